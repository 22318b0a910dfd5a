// The PC CONFIG pieces other screens place: the button box every PC button
// and entry hits with, the pause menus' PC entries and the options menu's
// PC CONFIG entry.
//
// Least form, for the pc-settings issue to grow in place: the entry is a
// plain "PC CONFIG" in the console font (the PC font, the pages, the
// runner and the overlay come with that issue).
#pragma once
#include <cstdint>

struct FrontEnd;
struct Ui;
struct UiRect;

// 192 x 40 from (x, y), no anchor image.
UiRect pcconfig_button_box(float x, float y);
// OPTIONS, PC CONFIG, MUSIC, and REPORT A BUG when reports can be sent.
int pcconfig_pause_entry_count();
// One column at x 224 from y 300, or two (x 122 and 326) from y 258; rows
// 42 apart.
UiRect pcconfig_pause_entry_box(int entry, bool one_column);
// The options menu's entry at its row's place; lit draws it white.
void pcconfig_draw_options_entry(FrontEnd& fe, Ui& ui, float x, float y, bool lit, int32_t layer, uint32_t flags);
