// What the record screen's two files share: the layout file, the trophies'
// 3D list and small slot helpers over it.
#pragma once
#include <cstdint>
#include <string>

#include "src/ui/layouts.h"

struct Ui;
struct UiRect;

namespace town_record {

inline const std::string kFile = "record";
inline constexpr int32_t kRecordTrophyLayer = 2;  // drawn in the first scene pass

// trunc(seconds x the Ui's cadence), in single precision.
int32_t ticks(const Ui& ui, float seconds);
// A copy of row n of a table; sprite -1 when the table or row is missing.
SpriteSlot slot_of(Ui& ui, const std::string& table, int32_t n);
// Draws a row moved by (dx, dy); a -1 sprite draws nothing.
void draw_slot(Ui& ui, SpriteSlot s, float dx = 0, float dy = 0);
// Rows from `first` up to the first negative sprite.
void draw_slot_list(Ui& ui, const std::string& table, size_t first);
// The image's rectangle at the row's place; empty for a -1 sprite.
UiRect slot_rect(const Ui& ui, const SpriteSlot& s);
std::string table_string(Ui& ui, const std::string& table, int32_t i);

}  // namespace town_record
