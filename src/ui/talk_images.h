// Portraits, the UI image table and the texture sets: the tables that talk
// sprites and portraits are drawn from (ui/images.sexp, ui/layouts/
// portraits.sexp and the texture-set forms of manifest.sexp), the request of
// a set's files into a slot map, and the draw item of one image.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/ui/talk_draw.h"
#include "src/ui/talk_text.h"

inline constexpr int32_t kTalkPortraitSprites = 180;
inline constexpr int32_t kTalkMaxImageId = 0x10000;
inline constexpr int32_t kTalkMaxTextureIndex = 0xFFFF;
inline constexpr int32_t kTalkPortraitSlotBase = 534;

struct UiImage {
  int32_t slot = -1;   // texture slot before bias; negative: not drawn
  int32_t asset = -1;  // texture set that provides the picture
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float sheet_width = 1, sheet_height = 1;
};

struct TextureSetEntry {
  int32_t first_slot = -1;
  std::vector<std::string> files;  // by texture index: <data>/<dir>/<file>
};

struct PortraitActor {
  int32_t texture = -1;                       // texture set of the actor's pictures
  int32_t expression[kTalkExpressions] = {};  // portrait sprite row; negative none
};

struct PortraitSprite {
  int32_t base = -1;      // image of the face
  int32_t phase[3] = {};  // mouth images closed, half, open; -1 none
  int32_t overlay = -1;   // closed-eyes image
  int32_t phase_offset[3][2] = {};
  int32_t overlay_offset[2] = {};
};

struct ImageRegistry {
  std::vector<UiImage> images;
  std::map<int32_t, TextureSetEntry> texture_sets;
  std::vector<PortraitActor> actors;             // 28 after a good load
  std::vector<PortraitSprite> portrait_sprites;  // 180 after a good load
  int32_t bias[kTalkActors] = {};                // added to cast slot k's texture slots
};

// Slot -> picture path.
using TextureRequests = std::map<int32_t, std::string>;

// ui/images.sexp, ui/layouts/portraits.sexp, manifest.sexp, stopping at the
// first failure; what was read before it stays.
bool talk_load_portraits(ImageRegistry& registry, const std::string& data_folder, std::string& error);
// False when the set is unknown; else the set's files at first_slot (the
// set's own first slot when negative) and up.
bool talk_request_texture_set(TextureRequests& requests, const ImageRegistry& registry, int set, int first_slot);
// One item for an image; nothing for a number outside the table or a negative slot.
void talk_draw_image(std::vector<SpriteItem>& draw, const ImageRegistry& registry, int image, float x, float y,
                     int layer, uint32_t color, float opacity, int bias);
// Value i of a list (its child i + 1) as talk_atom_int reads it.
int talk_arg_int(lsexp::SexpRef list, int i);
