// The music shop (state 20): ten songs in stock, drawn anew each night, and
// the chart of songs 0..77 on three tabs. A grid cell opens a small menu to
// buy the song or to listen to it with its story; bought songs become owned
// (song state 1) for the media player and the fights. Every exit goes to
// the town map.
#pragma once
#include <cstdint>

#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/ui/talk_text.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;

// The screen's phases.
enum ZererAraPhase : int32_t {
  kZererLoad = 0,
  kZererFadeIn = 1,
  kZererMenu = 2,
  kZererStock = 3,
  kZererChart = 4,
  kZererMessage = 5,
  kZererListen = 6,
  kZererLeaving = 7,
  kZererDone = 8,
};

// What the message panel says.
enum ZererAraMessage : int32_t {
  kZererAsk = 0,
  kZererBought = 1,
  kZererNoMoney = 2,
  kZererOwned = 3,
};

inline constexpr int32_t kZererLeaveItem = 4;   // main menu: 0 stock, 1..3 the chart tabs, 4 leave
inline constexpr int32_t kZererActionBack = 2;  // action menu: 0 buy, 1 listen, 2 back

// Rebuilt at each entry of the state.
struct ZererAraScreen {
  int32_t came_from = 0;
  int32_t action = 0;
  int32_t tab = 0;
  int32_t menu = 0;
  uint8_t grid_active = 1;
  int32_t column = 0, row = 0, page = 0;
  int32_t left_blink = 0, right_blink = 0;  // updates left of a lit page arrow
  int32_t listen_time = 0;                  // counted to 255
  int32_t rank_time = 0;                    // updates of the current rank line
  int32_t rank = 9;                         // the stock entry in the rank line, counting down
  int32_t message_time = 0;
  int32_t message = kZererAsk;
  int32_t fade_time = 0;
  int32_t banner_time = 15;
  uint8_t exit_lit = 0;
  int32_t intro_time = 0, meter_time = 0, trail = 0;
  int32_t listening = -1;
  int32_t panel_time = 0;  // updates since a chart grid opened: its panel's slide
  int32_t stock[10] = {};  // the profile's stock widened unsigned: an empty -1 matches no song
  TextTicker rank_line, banner, song_line;
  TalkScript talk;
  TalkRunner runner;
  TalkView view;
  uint8_t talk_started = 0;
  TimelinePlayer meter;
  MusicTicker music;
};

void music_zerer_ara_enter(FrontEnd& fe, Ui& ui);
void music_zerer_ara_update(FrontEnd& fe, Ui& ui);
void music_zerer_ara_leave(FrontEnd& fe, Ui& ui);

// The price of a song at the story's shop divisor, rounded to the nearest
// whole number; a divisor of 0 or below makes songs free.
int32_t music_song_price(int32_t divisor);
// The chart pages of a tab (tab 2 has a third page of one row) and the rows
// of one of its pages.
int32_t music_zerer_ara_pages(int32_t tab);
int32_t music_zerer_ara_page_rows(int32_t tab, int32_t page);
// The song under the grid cursor: a stock entry (main menu item 0) or a
// chart cell; it may name no catalogue row.
int32_t music_zerer_ara_cursor_song(const ZererAraScreen& r);
// The pointer and accept rectangle of cell (column, row) of the stock grid
// or of a chart page.
UiRect music_zerer_ara_cell(bool stock, int32_t column, int32_t row, bool one_row_page);
