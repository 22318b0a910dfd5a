// AI state and driver: the think before and the bookkeeping after a
// computer fighter's motion, and the context every handler takes.
// Least form: the step calls the think and the after-step at their places
// in the order and the placement calls the reset; they do nothing yet and
// the issue that builds the AI grows them here.
#pragma once
#include <cstdint>

struct World;
struct Fighter;
struct AiState;
struct FighterHud;
struct AiTables;  // the BattleData's AI tables

// What one AI entry point works on, built on the stack by each.
struct AiContext {
  World* world = nullptr;
  int index = 0;
  Fighter* fighter = nullptr;
  AiState* ai = nullptr;
  FighterHud* hud = nullptr;
  const AiTables* tables = nullptr;  // none until the BattleData holds them
};

void sim_ai_think(World& w, int i);
void sim_ai_after_step(World& w, int i);
// A computer fighter's AI state at placement.
void sim_ai_reset(World& w, int i, int32_t level, int32_t profile);
