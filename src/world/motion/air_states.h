// The airborne and special motion states: the jump with its thrust, the fall
// and landing, the vertical integration they share, the dodge, the stagger,
// the melee lunge, the destroyed state and the ground slide after stops and
// landings. Each handler sets the clip phase, heading and the step's velocity
// and records its velocity change in `thrust` for the contact step.
#pragma once
#include <cstdint>

struct BattleData;
struct Fighter;

void fighter_jump_step(Fighter& f, const BattleData& data, int64_t step);
void fighter_fall_step(Fighter& f, const BattleData& data, int64_t step);
void fighter_dodge_step(Fighter& f, const BattleData& data, int64_t step);
void fighter_stagger_step(Fighter& f, const BattleData& data);
void fighter_lunge_step(Fighter& f, const BattleData& data);
void fighter_destroyed_step(Fighter& f, const BattleData& data);
// Vertical integration, air turn, air control and drag; returns the change
// of vel.y.
int32_t fighter_air_step(Fighter& f, int64_t step);
void fighter_land(Fighter& f);
void fighter_slide(Fighter& f);
// Starts a dodge when a dodge flag is set and the fighter may dodge.
bool fighter_start_dodge(Fighter& f, const BattleData& data);
