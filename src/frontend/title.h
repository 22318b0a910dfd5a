// The front door: the attract demo (state 1) with its blinking prompt over a
// computer-only fight, the start prompt over the title backdrop (state 40)
// and the title menu (state 21) with its main items and its NEW GAME / LOAD
// sub menu.
#pragma once
#include <cstdint>
#include <vector>

struct FrontEnd;
struct Ui;

// Lit image at 2i and plain at 2i + 1 of items 0..4; each item's x at 2i,
// y at 2i + 1.
struct TitleMenuTables {
  std::vector<double> sprites;
  std::vector<double> at;
};

// The record of states 21 and 40 (the phase is the screen record's own).
struct TitleScreen {
  int32_t previous = 0;
  int32_t idle_timer = 0;
  int32_t main_cursor = 0;  // 0 start, 1 versus, 2 options
  int32_t sub_cursor = 3;   // 3 new game, 4 load
  // 40: the title hands over to the prompt; 21: the prompt to the title;
  // 1: a timeout; -1 otherwise. A hand-over keeps the picture and music.
  int32_t leave_mark = -1;
  int32_t pending_exit = 0;
  float scroll = 0;      // kept in float: the strips' drift is float arithmetic
  TitleMenuTables menu;  // read afresh each update, into the same storage
};

void attract_screen_update(FrontEnd& fe, Ui& ui);
void attract_screen_leave(FrontEnd& fe, Ui& ui);
void title_return_enter(FrontEnd& fe, Ui& ui);
void title_return_update(FrontEnd& fe, Ui& ui);
void title_return_leave(FrontEnd& fe, Ui& ui);
void title_screen_enter(FrontEnd& fe, Ui& ui);
void title_screen_update(FrontEnd& fe, Ui& ui);
void title_screen_leave(FrontEnd& fe, Ui& ui);

// The demo's tournament: entry r mod 6 taken as a non-negative remainder,
// so a negative table value still names one of the six; -1 unless the
// table holds exactly six numbers.
int32_t attract_demo_pick(const std::vector<double>& tournaments, int32_t r);

// Served from the Ui's layout cache on every call; zeros where missing.
void title_read_menu_tables(Ui& ui, TitleMenuTables& out);
// Both draw from the screen's menu tables as last read.
void title_draw_main_menu(Ui& ui, TitleScreen& screen);
void title_draw_sub_menu(Ui& ui, TitleScreen& screen);
// Draws the strips and moves them on by 0.2, back to 0 past 640.
void title_draw_backdrop(Ui& ui, float& scroll);
// A new game's progress, options, jukebox and line-up.
void title_new_game_setup(FrontEnd& fe);
