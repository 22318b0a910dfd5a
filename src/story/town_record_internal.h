// What the record screen's two files share: the layout file, the trophies'
// 3D list and small slot helpers over it.
#pragma once
#include <cstdint>
#include <string>

#include "src/story/town_menus_internal.h"
#include "src/ui/layouts.h"

struct Ui;
struct UiRect;

namespace town_record {

inline const std::string kFile = "record";
inline constexpr int32_t kRecordTrophyLayer = 2;  // drawn in the first scene pass

// trunc(seconds x the Ui's cadence), in single precision.
inline int32_t ticks(const Ui& ui, float seconds) {
  return static_cast<int32_t>(seconds * static_cast<float>(ui.cadence));
}
inline SpriteSlot slot_of(Ui& ui, const std::string& table, int32_t n) {
  return town_menus::slot_of(ui, kFile, table, n);
}
using town_menus::draw_slot;
using town_menus::slot_rect;
inline void draw_slot_list(Ui& ui, const std::string& table, size_t first) {
  town_menus::draw_slot_list(ui, kFile, table, first);
}
inline std::string table_string(Ui& ui, const std::string& table, int32_t i) {
  return town_menus::table_string(ui, kFile, table, i);
}

}  // namespace town_record
