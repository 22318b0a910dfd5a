// The UI image registry: every row of the console game's render registry
// (3,763 rectangles on texture sheets, by texture slot) written as an
// `image` form of ui/images.sexp, and each drawable one cropped out of its
// decoded texture set into ui/images/<set>/<id>.png
// (ui/images/portraits/<set>/<id>.png for portrait slots, 534 and up).
// Then one `image-set` form per set that gave images, the standard images
// (standard_images.h), and the file itself, last.
//
// Console tables (little-endian, through XbeImage):
//   0x276598  render registry: 3,763 rows of 8 bytes, +0 address of six
//             floats (left, top, right, bottom, sheet width, height), +4
//             s32 texture slot
//   0x1C42E8  portrait_actor_table: 28 rows of 40 bytes, +0 the portrait
//             set's asset index, +4 nine expressions (portrait sprite rows)
//   0x1C4748  portrait_sprite_table: 180 rows of 28 bytes, the first five
//             words sprite ids (-1 none)
//
// A slot of 533 or less takes its texture from the lowest texture-set asset
// whose (first slot, count) parameters cover it; a higher slot is texture
// slot - 534 of the portrait set of the first actor whose portrait names
// the row's id. Rows that resolve to nothing, to a texture the set lacks or
// to an empty rectangle are written unresolved with the reason.
//
// Threads: the setup worker resolves the rows and decodes each set once;
// the crops, art guesses and PNG saves run on `workers` threads, each into
// its own row's slot, and the document is put together in id order after
// they are joined, so it is the same for any number of workers.
#pragma once

#include <cstdint>
#include <string>

#include "tools/extract/ui/ui_text.h"

struct ExtractSource;
struct FamilyManifest;

inline constexpr uint32_t UI_PORTRAIT_ACTORS = 0x1C42E8;
inline constexpr int32_t UI_PORTRAIT_ACTOR_ROWS = 28;
inline constexpr uint32_t UI_PORTRAIT_ACTOR_ROW = 40;
inline constexpr uint32_t UI_PORTRAIT_SPRITES = 0x1C4748;
inline constexpr int32_t UI_PORTRAIT_SPRITE_ROWS = 180;
inline constexpr uint32_t UI_PORTRAIT_SPRITE_ROW = 28;
inline constexpr int32_t UI_LAST_SHEET_SLOT = 533;  // higher slots are portraits
inline constexpr int32_t UI_FIRST_PORTRAIT_SLOT = 534;

// The folder name of a texture set: its archive's name, or its own file's
// stem without a final "_tex" (kept when the stem is shorter than five).
std::string cook_ui_image_set_name(const ExtractSource& source, int32_t asset);

// Writes the PNG files and ui/images.sexp below root (ROOT/ui/images must
// exist), adding the `ui-image-set` forms and the final `ui-images` form,
// and prints "ui: I sprite images from S texture sets, U registry rows
// unresolved". False after "ui: can't write images/DIR/ID.png" or "ui:
// can't write ui/images.sexp", or when a standard image can't be saved.
bool cook_ui_images(const ExtractSource& source, const std::string& root, const UiUsage& usage,
                    FamilyManifest& manifest);
// What one call did, for its callers' checks.
struct UiImagesStats {
  int32_t images = 0;      // PNG files written
  int32_t unresolved = 0;  // registry rows without one
  int32_t decodes = 0;     // texture sets read and decoded
};
bool cook_ui_images_on(const ExtractSource& source, const std::string& root, const UiUsage& usage,
                       FamilyManifest& manifest, int32_t workers, UiImagesStats* stats = nullptr);
