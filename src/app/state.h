// The whole game record, built once in main's frame.
#pragma once
#include <cstdint>

#include "src/app/options.h"
#include "src/battle/battle.h"
#include "src/frontend/frontend.h"
#include "src/input/input.h"
#include "src/world/world.h"

struct State {
  World world;
  GameOptions game_options;
  BattleView battle_view;
  Options options;
  SeatTable seats;
  bool running = true;
  double time_accumulator = 0.0;
  int32_t frame_count = 0;
};
