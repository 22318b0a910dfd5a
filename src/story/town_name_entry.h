// The town screens' side of the name entry (state 22): the layout values of
// the screen, the glyph of a grid cell, the drawing of the screen from its
// record, the keyboard and text-input events that become pending name codes,
// and switching the platform's text input on and off. The state's routines
// and record are the front end's (src/frontend/name_entry.h).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

union SDL_Event;
struct FrontEnd;
struct Ui;
struct NameEntryScreen;

inline constexpr int32_t kNameCodeDelete = -2;
inline constexpr int32_t kNameCodeConfirm = -3;
inline constexpr int32_t kNameGridCells = 90;  // a page: 6 rows of 15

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
