// The versus lobby (front-end state 44): up to four players at one machine
// take seats with their own devices, each picks a build (a preset or a
// stored one), they choose the area and the lobby hands the fight over to
// state 6 with the front end's versus flag set. The fight start reads
// `joined`, `preset`, `save_index`, `saves` and `area`; after a fight the
// battle screen sets `entry_mode` to reopen the build pick (1) or the area
// select (2).
//
// The lobby's own flag and seat table are the front end's (`versus`,
// `seat_table`): the lobby turns the table on, fills it and frees it.
// Everything runs on the main thread inside front-end updates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/ui/glyph_text.h"
#include "src/ui/menu_anims.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"
#include "src/versus/vs_files.h"

struct FrontEnd;
struct Ui;

inline constexpr int32_t kVsLobbyState = 44;
inline constexpr int kVsSeats = 4;

// Panel element states.
enum : int32_t { kVsHidden = 0, kVsOpening = 1, kVsShown = 2, kVsClosing = 3 };

struct VsSeat {
  // Element 0 the panel frame, 1 its occupied or available content, 2 the
  // start or ready mark, 3 the content of a seat that can't be filled.
  int32_t anim_state[4] = {};
  float anim_time[4] = {};  // updates spent opening or closing
  bool ready = false;       // the build is confirmed
  int32_t cursor = 0;       // highlighted row of the three visible
  int32_t top = 0;          // first visible item as drawn
  int32_t target_top = 0;   // first visible item being scrolled to
  int32_t scroll = 0;       // 0 idle, 1 or 3 sliding out, 2 or 4 sliding in
  float scroll_time = 0;    // updates left in the current slide
  bool notice = false;      // the stored-build notice is open
  float notice_time = 0;
  bool hold = false;        // just joined; the join press not released yet
  int32_t join_update = 0;  // the front end's update when the seat joined
};

struct VsLobby {
  uint8_t joined[kVsSeats] = {};
  int32_t preset[kVsSeats] = {-1, -1, -1, -1};      // roster loadout of the preset build, -1 none
  int32_t save_index[kVsSeats] = {-1, -1, -1, -1};  // index into saves, -1 none
  std::vector<VsSave> saves;                        // listed when the build pick opens
  int32_t entry_mode = -1;  // the next entry: 1 build pick, 2 area select, else joining; -1 after use
  int32_t area = 0;         // 0..7: pair x 2 + variant
  int32_t phase = 0;
  int32_t step = 0;    // within phases 11 and 13
  int32_t ticks = 0;   // updates of the current phase or step
  int32_t choice = 0;  // the question's and the quit box's cursor: 0 first button
  VsSeat seat[kVsSeats];
  TextTicker help[3];
  MessageBox quit_box;
  // The area select.
  int32_t area_cursor = 0;    // 0..3 a pair, 4 random, 5 back
  int32_t area_shown = 0;     // the item whose picture shows when no exchange runs
  int32_t area_step = 0;      // 0 item, 1 panel opening, 2 variant, 3 panel closing, 4 variant chosen, 5 random
  int32_t area_ticks = 0;     // the variant panel's opening and closing
  int32_t area_choice = 0;    // 0..7
  int32_t variant = 0;        // highlighted variant
  int32_t variant_other = 0;  // the variant whose picture is being replaced
  int32_t fade_start = -1;    // Ui frame the picture exchange began, -1 none
  int32_t random_shown = 0;   // the area the random item shows
  UiSlide slide;
  uint32_t random_state = 1;  // the lobby's menu random numbers
  TimelinePlayer meter;       // "level_meter_a"
  MusicTicker music;
};

// The front end's dispatchers try these first; each does nothing and
// returns false unless the current state is the lobby's.
bool vs_lobby_enter(FrontEnd& fe, Ui& ui, int32_t state);
bool vs_lobby_update(FrontEnd& fe, Ui& ui);
bool vs_lobby_leave(FrontEnd& fe, Ui& ui);
// Exit 1 gives state 6, the fight; any other gives state 40 with the
// versus flag cleared and the seat table off.
bool vs_lobby_next(FrontEnd& fe, int32_t exit_code, int32_t& next);
