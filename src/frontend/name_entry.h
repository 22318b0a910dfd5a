// The name entry screen (state 22): up to eight glyphs typed into the name
// target of the front end from a grid of two glyph pages, the page buttons
// and the keyboard, with the end page to finish on. The grid's glyphs, the
// layout values, the drawing and the keyboard events are the town screens'
// (src/story/town_name_entry.h), and so is the state's record, which the
// drawing reads; these are the state's routines.
#pragma once
#include <cstdint>

#include "src/story/town_name_entry.h"
#include "src/ui/anchors.h"

struct FrontEnd;
struct Ui;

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
