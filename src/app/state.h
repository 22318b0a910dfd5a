// The whole game record, built once in main's frame.
#pragma once
#include <cstdint>

#include "src/app/options.h"
#include "src/battle/battle.h"
#include "src/input/input.h"
#include "src/world/world.h"

// The console game's own options block, as the save slots store it.
struct ConsoleOptions {
  int32_t music_volume = 255;
  int32_t se_volume = 225;
  int32_t screen_shift[2] = {0, 0};  // x, y
  int32_t vibration = 0;
  int32_t flag_31 = 0;
};
static_assert(sizeof(ConsoleOptions) == 24);

struct State {
  World world;
  ConsoleOptions game_options;
  BattleView battle_view;
  Options options;
  SeatTable seats;
  bool running = true;
  double time_accumulator = 0.0;
  int32_t frame_count = 0;
};
