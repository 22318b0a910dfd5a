// The club (state 8): six items on a wheel that turns 45 degrees a step:
// the day's jobs, the host's talk, the record, the schedule, the name entry
// and the way back to the town map, under the jukebox's menu music.
#pragma once
#include <cstdint>

#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;

inline constexpr int32_t kClubItems = 6;
inline constexpr int32_t kClubBackToMap = 5;  // the item (and exit code) of the way out

// Rebuilt at each entry of the state.
struct ClubLanternScreen {
  int32_t previous_state = 0;
  int32_t item = 0;        // under the cursor; also the exit code
  int32_t shown_item = 0;  // facing the player while the wheel stands
  uint8_t turning = 0;
  int32_t turn_step = 0;  // 0..8 of the turn under way
  int32_t timer = 0;      // updates left of a fade
  TextTicker labels[kClubItems];
  int32_t plate_start = -1;  // Ui frame of the garage plate's slide, -1 hidden
  TimelinePlayer meter;
  MusicTicker music;
};

void town_club_lantern_enter(FrontEnd& fe, Ui& ui);
void town_club_lantern_update(FrontEnd& fe, Ui& ui);
void town_club_lantern_leave(FrontEnd& fe, Ui& ui);
// The item the club opens on for the state it came from.
int32_t town_club_first_item(int32_t previous_state);
// The wheel's turn while it moves from `shown` to `item`: one step the short
// way round between the ends (0 and 5), else the difference.
float town_club_turn(int32_t shown, int32_t item);
