// Stored versus builds: one S-expression file a build in <save folder>/vs,
// named <name>.sexp. The keep-VT screen writes, lists and deletes them; the
// lobby's build pick lists them and the versus fight reads the chosen one.
//
// The file is ASCII, read and written byte for byte:
//
//   (vs-save (version 1) (written 1700000000)
//     (mech 12 4 30) (chip-name 5 6) (pilot)
//     (body 3 0) (leg 7 -2) (chip 1 5) (weapons (10 0) (11 3) (-1 0) (20 1))
//    (color 4) (sticker 17) (option 2 -1 -1 -1 -1 -1 -1 -1 -1 -1)
//    (buttons 0 0 0 5 4 1 3 7 6 0 2))
//
// Fields may come in any order (the first of a word wins, other words are
// ignored); `buttons` may be left out. Values are numbers in any base the
// reader knows, narrowed to their field without range checks, except the
// eight pad buttons, which must be 0..7. A file that breaks any rule is
// still listed, with `ok` false.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/saves/saves.h"
#include "src/world/roster_records.h"

// Control, view change, beginner, then the pad button (0 a, 1 b, 2 x, 3 y,
// 4 left trigger, 5 right trigger, 6 white, 7 black) of arm-a, arm-b,
// back-a, back-b, left-step, right-step, jump and camouflage. Preset builds
// in a versus fight play with these too.
inline constexpr int32_t vs_default_buttons[11] = {0, 0, 0, 5, 4, 1, 3, 7, 6, 0, 2};

inline constexpr int kVsMechGlyphs = 9;
inline constexpr int kVsChipGlyphs = 9;
inline constexpr int kVsPilotGlyphs = 10;
inline constexpr int kVsButtons = 11;

// One stored build as listed or written. The glyph names hold glyph codes,
// -1 after the name's end.
struct VsSave {
  std::string name;     // the file name without ".sexp"; not in the file
  bool ok = false;      // the listing read the whole file and it passed every rule
  int64_t written = 0;  // seconds since 1970-01-01 UTC, the writer's caller's
  BuildRecord build;    // unused_00 is not stored and reads 0
  int16_t mech[kVsMechGlyphs] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int16_t chip_name[kVsChipGlyphs] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int16_t pilot[kVsPilotGlyphs] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t buttons[kVsButtons] = {0, 0, 0, 5, 4, 1, 3, 7, 6, 0, 2};  // vs_default_buttons
};

// <folder>/vs/<name>.sexp
std::string vs_save_path(const std::string& folder, const std::string& name);

// Replaces out with one entry for every regular file (links followed) of
// <save folder>/vs whose extension is exactly ".sexp", sorted by `written`,
// equal times by name byte by byte. Never fails: a missing folder gives an
// empty list, a file that can't be read or breaks a rule an entry with `ok`
// false (and `written` 0 when it failed before that field).
void vs_list_saves(std::vector<VsSave>& out, const SaveStore& store);

// One file's text into save (its name left alone); true when every rule
// passed. Fields read before a failing rule keep their values.
bool vs_read_save_text(const std::string& text, VsSave& save);

// The file text of save, exactly as vs_write_save puts it on the disk.
std::string vs_save_text(const VsSave& save);

// Writes save to the file of its name (creating <save folder>/vs), whole or
// not at all: a failure leaves an earlier file of that name as it was,
// leaves no temporary behind and sets error to "can't write " and the
// final path.
bool vs_write_save(const SaveStore& store, const VsSave& save, std::string& error);

// Removes the file of name; true only when a file was there and went.
bool vs_delete_save(const SaveStore& store, const std::string& name);
