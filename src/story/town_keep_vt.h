// The keep-VT screen (state 43): the kept versus builds as a strip of cards
// (five shown), each viewed in the machine details screen or deleted, and
// the keep button that sends the player to the hangar for a garage; when
// the hangar hands a garage back the screen writes its build as the versus
// build file "<machine name> for VS" (src/versus/vs_files.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"
#include "src/versus/vs_files.h"

struct FrontEnd;
struct Ui;
struct SpriteSlot;

// The dialogue steps and the box each shows.
enum KeepVtStep : int32_t {
  kKeepCards = 0,         // the strip, cursor on a card
  kKeepButton = 1,        // cursor on the keep button
  kKeepAskBuild = 2,      // box 1: view, delete, back
  kKeepAskBroken = 3,     // box 10: delete, back
  kKeepAskHangar = 4,     // box 0: yes, no
  kKeepKept = 5,          // box 2 with its confirm button
  kKeepAskReplace = 6,    // box 4: replace, keep it
  kKeepNoMachine = 7,     // box 14
  kKeepAskDelete = 8,     // box 3: delete, no
  kKeepBack = 9,          // cursor on the back button
  kKeepWriteFailed = 11,  // box 6
  kKeepDeleteFailed = 12  // box 7
};

// Exit codes.
enum : int32_t { kKeepExitSystem = 0, kKeepExitHangar = 1, kKeepExitSpec = 3 };

inline constexpr int32_t kKeepVtVisible = 5;
inline constexpr float kKeepVtIntroEnd = 75;

// Rebuilt at each entry of the state.
struct KeepVtScreen {
  int32_t came_from = 0;
  int32_t step = 0;
  int32_t exit = 0;
  int32_t choice = 0;
  int32_t top = 0, target_top = 0;
  int32_t row = 0;     // the selected card, place row + 1
  int32_t column = 0;  // 0 the cards, 1 the keep button, 2 the back button
  int32_t chosen = 0;  // top + row, -1 while a button is selected
  float intro_time = 0;
  float scroll_time = 0;
  int32_t scroll_state = 0;  // 1, 3 the first half of a scroll (3 towards the end), 2, 4 the second
  int32_t start_frame = -1;
  TextTicker help;
  std::vector<VsSave> saves;
  MessageBox boxes[15];
  TimelinePlayer meter;
  MusicTicker music;
};

void town_keep_vt_enter(FrontEnd& fe, Ui& ui);
void town_keep_vt_update(FrontEnd& fe, Ui& ui);
void town_keep_vt_leave(FrontEnd& fe, Ui& ui);

// Keeps garage n as a versus build and lists the files again; false (with a
// "keep vt: " line) when the write failed.
bool town_keep_vt_write(FrontEnd& fe, Ui& ui, KeepVtScreen& r, int32_t garage);
// The file name of a machine name: each glyph as the lowest character the
// font draws with it, full-width forms as ASCII, characters a file name
// must not hold and unknown glyphs as "_", "Vantoor" for an empty name;
// then " for VS".
std::string town_keep_vt_name(const Ui& ui, const int16_t name[9]);
// The kept build at place p (1..5 the visible cards), null outside the list.
const VsSave* town_keep_vt_save_at(const KeepVtScreen& r, int32_t place);
UiRect town_keep_vt_row_rect(Ui& ui, int32_t place);
// 0 the keep button, 1 the back button.
UiRect town_keep_vt_button_rect(Ui& ui, int32_t which);
// The local date and time of a file's `written`; false when the clock
// can't convert it.
bool town_keep_vt_local_time(int64_t written, int32_t out[6]);
