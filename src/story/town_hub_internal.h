// Small pieces the town hub's screens (map, club, night, schedule) share.
#pragma once
#include <cstdint>

#include "src/ui/numbers.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace town_hub {

// The whole part of half a second of updates: the length of every fade.
inline int32_t half_second(const Ui& ui) { return static_cast<int32_t>(ui.cadence * 0.5); }

// The day badge and the money, both in one draw code.
inline void draw_counters(Ui& ui, const World& world, uint32_t layer) {
  ui_draw_day_counter(ui, world, layer);
  ui_draw_money_counter(ui, world, layer);
}

// Every town screen leaves with the music stopped on a black backdrop.
inline void leave_screen(Ui& ui) {
  ui_stop_music(ui);
  ui.backdrop_colour = 0xFF000000u;
}

}  // namespace town_hub
