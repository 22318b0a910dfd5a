// The name entry screen (state 22): up to eight glyphs typed into the name
// target of the front end from a grid of two glyph pages, the page buttons
// and the keyboard, with the end page to finish on. The grid's glyphs, the
// layout values, the drawing and the keyboard events are the town screens'
// (src/story/town_name_entry.h); this is the state's record and routines.
#pragma once
#include <cstdint>
#include <vector>

#include "src/ui/talk_text.h"
#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;

// Fields as the screen steps them; the animation values drive the drawing.
struct NameEntryScreen {
  int32_t previous = 0;  // the state the screen was entered from
  int32_t timer = 0;     // updates left in the opening and closing fades
  int32_t length = 0;    // glyphs in the name, 0..8
  int32_t column = 0;    // 0..14
  int32_t row = 0;       // 0..5 on the grid, 6 on the page buttons
  int32_t in_menu = 0;   // on the page-button row
  int32_t was_in_menu = 0;
  int32_t menu_item = 0;  // the page button under the cursor
  int32_t menu_row = 6;   // the row a step on the buttons moves to; 6 stays
  int32_t page = 0;       // 0, 1 glyph pages, 2 the end page
  int32_t previous_page = 0;
  int32_t return_row = 0;
  float page_fade = 1.0f;  // cross-fade between pages
  float slide_x = 640.0f;  // the panel's slide (drawn as x)
  float panel_alpha = 0.0f;
  float header_alpha = 0.0f;  // the opening fade
  int32_t pop_count = 0;      // the name plate's growth step, 0..10
  int32_t first_frame = -1;   // Ui frame counter when input began
  int32_t box_choice = 0;     // machine-name question: 0 yes, 1 no
  int32_t pending_exit = 0;
  TextTicker help[3];   // one per page
  MessageBox boxes[3];  // empty pilot name, empty machine name, empty item name
  TimelinePlayer timeline;
  MusicTicker music;
  // Read once at set-up: the layout values and the grid's glyph codes, so
  // that the drawing looks nothing up per update.
  std::vector<double> layout;
  std::vector<int16_t> grid;  // by cell, -1 empty
  GlyphText one = {0, kGlyphEnd};
  UiRect hits[93];     // the cells, then the three page buttons
  UiRect box_hits[2];  // the open box's buttons
};

void name_entry_enter(FrontEnd& fe, Ui& ui);
void name_entry_screen(FrontEnd& fe, Ui& ui);
void name_entry_leave(FrontEnd& fe, Ui& ui);
void name_entry_set_help(FrontEnd& fe, Ui& ui, int32_t n);
void name_entry_commit(FrontEnd& fe, Ui& ui);

// The exit code that the name is accepted with, by the state the screen was
// entered from.
int32_t name_entry_exit_code(int32_t previous);
// The name's length from its glyph buffer: the first -1 among the first
// eight, 8 when only the ninth is -1, else 0.
int32_t name_entry_length(const int16_t* buffer);
// The hit rectangle of grid cell (row, column).
UiRect name_entry_cell_rect(int32_t row, int32_t column);
