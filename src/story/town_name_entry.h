// The town screens' side of the name entry (state 22): the layout values of
// the screen, the glyph of a grid cell, the drawing of the screen from its
// record, the keyboard and text-input events that become pending name codes,
// and switching the platform's text input on and off, with the state's
// record that the drawing reads. The state's routines are the front end's
// (src/frontend/name_entry.h).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/talk_text.h"
#include "src/ui/timelines.h"

union SDL_Event;
struct FrontEnd;
struct Ui;
struct World;

inline constexpr int32_t kNameCodeDelete = -2;
inline constexpr int32_t kNameCodeConfirm = -3;
inline constexpr int32_t kNameGridCells = 90;  // a page: 6 rows of 15

// The name entry's record (state 22), kept in the front end and rebuilt at
// each entry.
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

// The parts of the front end's record these operations work on: the state
// now running and its phase, the name target's kind and glyphs, the cursor
// phase, the World and the typed codes. They include nothing of the front
// end, which fills this (frontend_name_entry_links).
struct TownNameEntryLinks {
  int32_t current;
  bool entered;
  int32_t phase;  // the screen record's phase
  int32_t name_kind;
  float name_blink;
  const int16_t* name;  // the name target's glyphs
  const World* world;   // none before the run loop links it
  std::vector<int32_t>& name_codes;
  bool has_window;  // text input needs one; headless runs have none
};
TownNameEntryLinks frontend_name_entry_links(FrontEnd& fe);

// The third row of table name_entry_layout; empty when the table is missing
// or has fewer than three rows (a missing value then reads 0).
std::vector<double> town_name_entry_layout(Ui& ui);
// The first glyph of the cell's string; -1 for a missing table, a cell past
// its end, an empty string or one that reads no glyph.
int32_t town_name_entry_glyph(Ui& ui, int32_t page, int32_t row, int32_t column);
void town_name_entry_draw(FrontEnd& fe, Ui& ui, NameEntryScreen& screen, bool live);
// Consumed only while state 22 runs its typing phase.
bool town_name_entry_text_event(FrontEnd& fe, Ui& ui, const SDL_Event& event);
void town_name_entry_text_input(FrontEnd& fe, bool on);
// The pending codes of one text-input text: a space is glyph 0, every other
// character the glyph of the first grid cell that holds its full-width form
// (page 0 only for a machine's name); a character no cell holds adds nothing.
void town_name_entry_text_codes(Ui& ui, int32_t kind, std::string_view text, std::vector<int32_t>& out);
