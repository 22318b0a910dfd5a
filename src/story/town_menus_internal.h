// Row helpers the menus around the town (the music shop, the media player,
// the record and keep-VT screens) share over their layout files.
#pragma once
#include <cstdint>
#include <string>

#include "src/frontend/screens_internal.h"
#include "src/ui/layouts.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"

namespace town_menus {

// trunc(seconds x the Ui's cadence).
inline int32_t seconds(const Ui& ui, double s) { return static_cast<int32_t>(ui.cadence * s); }

// A copy of row n of a table; sprite -1 when the table or the row is missing.
inline SpriteSlot slot_of(Ui& ui, const std::string& file, const std::string& table, int32_t n) {
  SpriteSlot s;
  ui_table_slot(s, ui, file, table, n);
  return s;
}

// Draws a row moved by (dx, dy); a -1 sprite draws nothing.
inline void draw_slot(Ui& ui, SpriteSlot s, float dx = 0, float dy = 0) {
  if (s.sprite < 0) return;
  s.x += dx;
  s.y += dy;
  ui.draw_sprite_entry(s);
}

// Rows from `first` up to the first negative sprite.
inline void draw_slot_list(Ui& ui, const std::string& file, const std::string& table, size_t first) {
  if (const LayoutTable* t = ui_find_table(ui, file, table)) screens::draw_slot_run(ui, *t, first);
}

// The row's image rectangle at its place moved by (dx, dy); empty for a -1 sprite.
inline UiRect slot_rect(const Ui& ui, const SpriteSlot& s, float dx = 0, float dy = 0) {
  UiRect r;
  if (s.sprite >= 0) ui_sprite_rect(r, ui, s.sprite, s.x + dx, s.y + dy, false);
  return r;
}

// String i of a table; empty when the table is missing.
inline std::string table_string(Ui& ui, const std::string& file, const std::string& table, int32_t i) {
  std::string s;
  if (ui_find_table(ui, file, table)) ui_table_string(s, ui, file, table, i);
  return s;
}

}  // namespace town_menus
