// AI state and driver: the think before and the bookkeeping after a
// computer fighter's motion, the reset at placement, and the context every
// handler takes. Thinking happens on even steps; odd steps replay the last
// sticks and flags.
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
  const AiTables* tables = nullptr;  // empty tables when the World has no BattleData
};

// Writes the fighter's sticks and flags; returns the flags.
uint32_t sim_ai_think(World& w, int i);
void sim_ai_after_step(World& w, int i);
// A computer fighter's AI state at placement.
void sim_ai_reset(World& w, int i, int32_t level, int32_t profile);
// The name of step s for the AI trace, "?" above 30.
const char* sim_ai_step_name(uint32_t s);
