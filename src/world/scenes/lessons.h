// Lesson scenes (slot scenes 24..46): the tutorial's exercises. Each one
// locks the fighter's controls down to what it teaches, asks the front end
// for its opening event script, measures the fighter's progress after the
// motion step and, at the goal, asks for its completion script and moves on.
// The chains: 24 -> 25 -> 26 -> 27 -> 28 .. 31 -> 32 -> 33 -> 34 (the second
// stick layout: 25 -> 45 -> 46 -> 26 and 31 -> 34); 35 .. 41; 42 -> 43 -> 44.
// 34, 41 and 44 end the fight.
//
// A script is requested only when its id is in the BattleData's sorted
// script-id list; a request stays pending until the front end echoes the
// request count in the step input (world_script_acknowledge).
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct Fighter;
struct World;

// The fighter as the step found it before its slot scene ran.
struct FighterStepStart {
  Angle heading = 0;
  FixedVec3 pos;
  int32_t scene = 0;
  int32_t scene_phase = 0;
};

// Unlock patterns of fighter_lesson_begin (bits: the input_lock entries).
enum : uint32_t {
  kUnlockMoveY = 1,
  kUnlockTurn = 2,
  kUnlockLookY = 4,
  kUnlockStrafe = 8,
};

// The script id of scene s: kind 0 the opening script, 1 the completion
// script; variant c the stick layout (control_options bit 0).
int32_t lesson_script_id(int32_t scene, int32_t variant, int32_t kind);

// Before the fighter moves: the per-phase logic of its lesson scene.
void fighter_lesson_step(World& w, Fighter& f);
// After the motion and weapon steps, for a step that started in a lesson
// scene: the exercise's progress and its end.
void fighter_lesson_progress(World& w, Fighter& f, const FighterStepStart& start);

// Locks every command and action, returns while a script is pending, then
// frees the commands of `unlock`, admits the action bits `mask` and runs
// the exercise (phase 1) with fresh progress; `reset` also zeroes scene_arg.
void fighter_lesson_begin(World& w, Fighter& f, uint32_t mask, uint32_t unlock, bool reset);
// Unless a script is pending: scene n from phase 0, with its opening script.
void fighter_lesson_goto(World& w, Fighter& f, int32_t scene);
// The exercise is done: phase 2, everything locked, the completion script.
void fighter_lesson_done(World& w, Fighter& f);
// Holds every active computer fighter still (AI held, commands cleared), or
// lets them go again.
void world_hold_computer_fighters(World& w, bool release);
