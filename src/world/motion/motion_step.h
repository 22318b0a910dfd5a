// Fighter motion step: the pad mapping, motion states, jumps and dodges,
// contact, pose and camera of one fighter.
// Least form: the step calls it at its place in the order; it does
// nothing yet and the issue that builds the rule grows it here.
#pragma once
#include <cstdint>

#include "src/world/step_input.h"

struct BattleData;
struct Fighter;
struct StagePart;

void fighter_motion_step(Fighter& f, const BattleData& data, const PadState& pad, const SeatExtras& extras,
                         int64_t step, bool match_over, StagePart& stage, bool motion_phase, bool few_humans);
