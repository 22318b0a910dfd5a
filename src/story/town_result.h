// The result screen (state 30) after a story fight: a header caption chosen
// from the kills, the won tournament's trophy, rows that count up one after
// another (the money before, the prize, the repairs, the money after) while
// the story's money rolls to its new amount, then a two-item menu: the
// replay (state 5, which comes back here) or on to the night (state 24),
// which books the fight.
//
// Phases: 0 delay, 1 set-up, 2 fade-in set-up, 3 fade-in, 8 trophy, 4
// counting, 5 menu, 6 fade-out, 7 done. Back from the replay the rows show
// complete at once and the money does not move again.
#pragma once
#include <cstdint>
#include <string>

#include "src/story/town_trophies.h"
#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;
struct UiRect;
struct World;

struct ResultScreen {
  int32_t came_from = 0;  // 5: back from the replay
  int32_t delay = 16;
  int32_t cursor = 0;  // 0 the replay, 1 going on
  float count_time = 0;
  float trophy_time = 180;
  float fade_time = 0;
  int32_t header = 1;   // caption 0..6, -1 none
  int32_t trophy = -1;  // trophy id 0..7, -1 none
  int32_t settlement = 0;
  int32_t kills = 0, duration = 0;
  uint32_t prize = 0;
  uint32_t weapon_repair[4] = {};
  uint32_t frame_repair = 0;
  uint32_t repairs = 0;
  int64_t rows[11] = {};  // the numbers of the list's rows
  float spin = 0;
  TextTicker help;
  TimelinePlayer meter;
  MusicTicker music;
  bool ticker_on = false;
  TrophyModels trophies;  // released at the leave
};

// What the front end serves the screen (frontend_town_result_links).
struct TownResultLinks {
  int32_t previous;  // the state before this one
  int32_t& phase;
  int32_t& exit_code;
  int32_t& fight_request;  // 2: the backdrop fight
  uint8_t& end_fight;
  World* world;
  ResultScreen& screen;
  bool (*menu_accept)(Ui&, const UiRect* hit);
  bool (*menu_cancel)(Ui&);
  int (*menu_step_cursor)(Ui&, int& cursor, int first, int count, unsigned flags, int bank, int cue,
                          const UiRect* rects);
  int (*menu_wheel_step)(Ui&, int& cursor, int first, int count, bool wrap, int bank, int cue);
  // The trophy's renderer side; null where none can be drawn.
  const TrophySceneCalls* trophy_scene;
};
TownResultLinks frontend_town_result_links(FrontEnd& fe);

void town_result_enter(FrontEnd& fe, Ui& ui);
void town_result_update(FrontEnd& fe, Ui& ui);
void town_result_leave(FrontEnd& fe, Ui& ui);
void town_result_draw(FrontEnd& fe, Ui& ui, ResultScreen& r);
void town_result_draw_menu(Ui& ui, ResultScreen& r);
// Completes every counter; unless back from the replay the story's money
// takes its settled amount.
void town_result_finish(World& world, ResultScreen& r);

// The trophy's place and turn at trophy time g: from its pose's start to
// its end as the time runs out (0 while g >= 0).
void town_result_trophy_pose(int32_t trophy, float g, float position[3], float rotation[3]);
