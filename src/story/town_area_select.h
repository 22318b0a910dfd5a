// The club's job board (state 3): the day's three areas and the way back to
// the club; an area's command menu over its job map; entry with the own or a
// rented machine through a gate, the hangar trip, the two info views and
// seven refusal boxes. Entry pays the fee, writes the player's roster entry
// and the battle state's entry fields and leaves for the fight.
#pragma once
#include <cstdint>

#include "src/story/town_area_draw.h"
#include "src/story/town_job_map.h"
#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/menu_anims.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"
#include "src/world/roster_records.h"

struct FrontEnd;
struct Ui;
struct Garages;

inline constexpr int32_t kAreaItems = 4;  // areas 0..2 and the way back
inline constexpr int32_t kAreaBack = 3;
inline constexpr int32_t kAreaCommands = 6;
inline constexpr int32_t kAreaBoxes = 7;
inline constexpr int32_t kAreaHelpLines = 13;
inline constexpr int32_t kFirstRentalLoadout = 84;

// Phases of the screen.
enum AreaSelectPhase : int32_t {
  kAreaSetUp = 0,
  kAreaIntro = 1,
  kAreaChoice = 2,
  kAreaSlideIn = 3,
  kAreaCommand = 4,
  kAreaSlideOut = 5,
  kAreaGate = 6,
  kAreaBox = 7,
  kAreaFadeOut = 8,
  kAreaDone = 9,
  kAreaOpponentsView = 10,
  kAreaTournamentView = 11,
};

struct AreaSelectScreen {
  int32_t previous_state = 0;
  int32_t area = 0;
  int32_t from_area = 0;
  int32_t command = 0;
  int32_t gate = 0;
  int32_t opponent = 1;
  int32_t timer = 0;
  int32_t slide = 0;  // 0 still, 1 to the command menu, 2 back
  int32_t intro_start = 0;
  int32_t menu_start = 0;
  int32_t plate_start = -1;
  int32_t gate_pick[3] = {};
  int32_t tournament[4] = {-1, -1, -1, -1};
  uint8_t affordable[4] = {};
  uint8_t entry_allowed = 0;
  int32_t open_box = -1;
  int32_t box_return = 0;
  int32_t exit_code = 0;
  int32_t leaving = 0;  // 0 the hangar, 1 the club, 2 the fight
  UiAnim info_anim;
  int32_t info_view = 0;  // 0 none, 1 the opponents, 2 the tournament
  JobMapWalker walkers[6];
  int32_t shown_area = 0;
  int32_t area_change_frame = -1;
  uint8_t picture_moving = 0;
  TextTicker help[kAreaHelpLines];
  MessageBox boxes[kAreaBoxes];
  uint8_t rental = 0;
  int32_t menu_open = 0;
  int32_t slide_start = 0;
  UiRect area_rects[kAreaItems];
  UiRect command_rects[kAreaCommands];
  UiRect gate_rects[3];
  TimelinePlayer meter;
  MusicTicker music;
};

void town_area_select_enter(FrontEnd& fe, Ui& ui);
void town_area_select_update(FrontEnd& fe, Ui& ui);
void town_area_select_leave(FrontEnd& fe, Ui& ui);
// The own machine may enter the shown area's tournament.
bool town_area_entry_allowed(FrontEnd& fe, AreaSelectScreen& r);
// 3 gates for area 0, 2 for areas 1 and 2, none otherwise.
int32_t town_gate_count(int32_t area);
// The tournament of area a in the screen's record (-1 outside 0..3).
int32_t town_area_tournament(const AreaSelectScreen& r, int32_t area);
