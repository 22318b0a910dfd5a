// The story's system menu (state 39): save, load, keep machine, options and
// back to the garage, each with its scrolling help line, over the garage's
// name plate, the day and money counters and a level meter.
#pragma once
#include <cstdint>
#include <string>

#include "src/ui/glyph_text.h"
#include "src/ui/numbers.h"
#include "src/ui/timelines.h"

struct FrontEnd;
struct Ui;
struct UiRect;

inline constexpr int32_t kSystemItems = 5;
inline constexpr int32_t kSystemGarageItem = 4;

struct SystemScreen {
  int32_t previous = 0;
  int32_t cursor = 0;
  int32_t first_frame = -1;  // the frame the menu became active
  TextTicker help[kSystemItems];
  TimelinePlayer meter;
  MusicTicker music;
};

// The fixed item images and their places from the layout.
struct SystemItems {
  int32_t lit[kSystemItems];
  int32_t plain[kSystemItems];
  float x[kSystemItems], y[kSystemItems];
  bool placed[kSystemItems];  // false where the position table is too short
};

void system_menu_enter(FrontEnd& fe, Ui& ui);
void system_menu_update(FrontEnd& fe, Ui& ui);
void system_menu_draw(FrontEnd& fe, Ui& ui);
void system_menu_leave(FrontEnd& fe, Ui& ui);
// Item i's help line; empty when the table or the string is missing.
std::string system_help_text(Ui& ui, int32_t i);
SystemItems system_read_items(Ui& ui);
// The cursor the menu opens on, by the state it was entered from.
int32_t system_start_cursor(int32_t previous);
