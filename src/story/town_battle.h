// The battle screens: state 6 (a story or versus fight) and the fights that
// borrow its routines, free play (42) and the test drive (47). They draw
// nothing of the fight itself; they ask the run loop for the fight, fade in,
// watch the World for its end, draw the letterbox and the route cue, run the
// pause with the versus quit question, play the World's sound events and
// settle the fight when they are left.
//
// Phases: 0 request, 1 waiting for the fight (fade in), 2 running, 3 fading
// out, 4 done. The pause is a flag over phases 1 and 2; while it stands the
// phases do not move and the run loop does not step the World.
//
// Exit code = outcome - 1: 0 the fight is over (state 30), 1..3 the versus
// results 2..4, 4 the versus quit (state 40), 5 the ending (state 10).
#pragma once
#include <cstdint>

#include "src/ui/glyph_text.h"

struct FrontEnd;
struct Ui;
struct UiRect;
struct PadState;
struct World;
struct BattleState;
struct SeatTable;
struct Jukebox;

enum BattleOutcome : int32_t {
  kBattleRunning = 0,
  kBattleOver = 1,     // the fight ended, or was left through begin_exit
  kBattleVsAgain = 2,  // versus result 2: the same fight again
  kBattleVsArea = 3,   // versus result 3: back to the area select
  kBattleVsBuild = 4,  // versus result 4: back to the build pick
  kBattleVsQuit = 5,   // the versus quit was confirmed
  kBattleEnding = 6,   // the World's ending flag
};

// The record of the battle states in the front end's per-screen record.
struct BattleScreen {
  int32_t timer = 0;  // updates left in the current wait
  int32_t outcome = kBattleRunning;
  uint8_t quit_confirm_open = 0;
  int32_t quit_cursor = 1;  // 0 confirms, 1 declines
  MessageBox quit_box;
  uint32_t seen_missing = 0;  // the pad-lost mask at the last pause check
};

// What the front end serves the screen: the screen includes nothing of the
// front end or PC CONFIG, which sit above it, so the front end fills these
// (frontend_town_battle_links).
struct TownBattleCalls {
  bool (*pad_lost)(const FrontEnd&);
  void (*clear_pad_lost)(FrontEnd&);
  void (*pad_lost_dialog)(FrontEnd&, Ui&, bool name_seats);
  bool (*menu_accept)(Ui&, const UiRect* hit);
  int (*menu_step_cursor)(Ui&, int& cursor, int first, int count, unsigned flags, int bank, int cue,
                          const UiRect* rects);
  void (*update_fight_music)(FrontEnd&, Ui&);
  void (*commit_playlist)(FrontEnd&);
  void (*pause_entries_update)(FrontEnd&, Ui&, bool one_column);
  int (*pause_entry_count)();
  UiRect (*pause_entry_box)(int entry, bool one_column);
  bool (*pause_entry_hit)(Ui&, const UiRect& box);
  void (*activate_pause_entry)(FrontEnd&, Ui&, int entry);
  bool (*report_screen_capturing)(const FrontEnd&);
  int32_t (*report_screen_state)(const FrontEnd&);
  int (*fighter_of_seat)(const World&, int seat);
};

// The parts of the front end's record the battle screen works on.
struct TownBattleLinks {
  int32_t current;
  int32_t tick;  // the update counter
  bool pause_allowed;
  int32_t pad_pause;
  int32_t& phase;
  int32_t& exit_code;
  int32_t& fight_selector;
  int32_t& fight_request;  // 1 asks the run loop for the fight
  uint8_t fight_running;
  uint8_t& end_fight;
  uint8_t& fight_paused;
  int32_t& pause_cursor;
  uint32_t& missing_seats;
  uint8_t& versus;
  const uint8_t* vs_joined;  // four seats
  int32_t& vs_return;        // the versus lobby's return request
  SeatTable* seats;
  bool& overlay_open;
  World* world;
  BattleScreen& screen;
  const TownBattleCalls& calls;
};
TownBattleLinks frontend_town_battle_links(FrontEnd& fe);

// State 6's routines; free play and the test drive call them from their own.
void town_battle_enter(FrontEnd& fe, Ui& ui);
void town_battle_update(FrontEnd& fe, Ui& ui);
void town_battle_leave(FrontEnd& fe, Ui& ui);
// Leaves the fight at once with outcome 1, unpausing without the pause cue.
void town_battle_begin_exit(FrontEnd& fe, Ui& ui);
// Opens or closes the pause; `request` asks for a toggle. A pad that goes
// missing opens it by itself; a press while paused closes it and, outside
// versus, forgets the missing pad. The run loop calls it every step of a
// live fight.
void town_battle_pause_check(FrontEnd& fe, Ui& ui, bool request);
// The versus pause menu: continue, quit (with its question), the PC entries.
void town_vs_pause_update(FrontEnd& fe, Ui& ui);
// Plays this step's battle-state events: cues, music tracks, themes.
void town_battle_world_sounds(FrontEnd& fe, Ui& ui);
// The letterbox bars (nothing while the letterbox is off).
void town_draw_letterbox(Ui& ui, const BattleState& battle_state);
// The route cue: image 3711 for a countdown of at most 30.0, 3712 up to
// 90.0, for the first seated fighter in a route scene; -1 when none shows.
int32_t town_route_cue_image(const World& world);
// The menu pad with the joined versus seats' buttons ORed in.
PadState town_merge_vs_seat_pads(FrontEnd& fe, Ui& ui);
