// Small pieces the front end's menu screens share.
#pragma once
#include <cstdint>
#include <string>

#include "src/ui/ui_kit.h"

namespace screens {

// Half a second of updates at the current cadence.
inline float half_second(const Ui& ui) { return static_cast<float>(static_cast<int32_t>(ui.cadence * 0.5)); }
inline bool held_black(const Ui& ui) { return ui.fade_state == 2; }
inline bool fade_idle(const Ui& ui) { return ui.fade_state == 0; }

// The sprite rows of a layout table up to the first negative sprite, never
// past the table's end (a file without the end row draws what it has).
inline void draw_table_list(Ui& ui, const std::string& file, const std::string& table) {
  const LayoutTable* t = ui_find_table(ui, file, table);
  if (!t) return;
  for (const SpriteSlot& s : t->sprite_slots) {
    if (s.sprite < 0) break;
    ui.draw_sprite_entry(s);
  }
}

// Rows from `first` of a table up to the first negative sprite.
inline void draw_slot_run(Ui& ui, const LayoutTable& t, size_t first) {
  for (size_t i = first; i < t.sprite_slots.size() && t.sprite_slots[i].sprite >= 0; ++i)
    ui.draw_sprite_entry(t.sprite_slots[i]);
}

}  // namespace screens
