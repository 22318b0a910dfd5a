// Motion states: the once-a-step state machine that turns a fighter's command
// words (move_y, turn, strafe, the action flags) into its motion state, clip
// and phase, heading and the velocity of the step. The ground states live
// here, the airborne and special ones in air_states; every rule that changes
// a fighter's clip goes through fighter_set_motion.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct BattleData;
struct Fighter;

// Motion states (Fighter::state).
enum MotionState : int32_t {
  kStateWalk = 0,
  kStateWalkBack = 1,
  kStateRun = 2,
  kStateRunBack = 3,
  kStateJump = 4,
  kStateFall = 5,
  kStateDodge = 6,
  kStateStagger = 7,
  kStateNone = 8,  // no handler: the state does nothing
  kStateLunge = 9,
  kStateDestroyed = 10,
  kStateIdle = 11,
  kStateTurn = 12,
  kStateRunStop = 13,
  kStateSideStep = 14,
};

// Clip numbers of a leg class's motion set.
inline constexpr int32_t kClipWalk = 0, kClipWalkBack = 1, kClipRun = 2, kClipRunBack = 5;
inline constexpr int32_t kClipTurnLeft = 8, kClipTurnRight = 9;  // also the side steps
inline constexpr int32_t kClipJump = 10, kClipFall = 11, kClipDestroyed = 12, kClipDodge = 13;
inline constexpr int32_t kClipRunStop = 27, kClipIdle = 28;

// Fighter::mode: the phase of a state.
inline constexpr int32_t kModeEnding = 0, kModeStarting = 1, kModeLooping = 2, kModeStopping = 3;

void fighter_motion_states(Fighter& f, const BattleData& data, int64_t step);
// Starts clip c of the fighter's leg class: its timing record, state s, mode
// m, phase t; the move velocity is copied into vel and the pose cross-fade
// restarts.
void fighter_set_motion(Fighter& f, const BattleData& data, int32_t c, int32_t s, int32_t m, Fixed t);
// Chooses and starts the run clip (banked one way or the other for the legs
// that bank).
void fighter_run_clip(Fighter& f, const BattleData& data);
void fighter_start_run(Fighter& f, const BattleData& data);
// heading -= turn_rate * turn (clamped to +-1.0); returns the step turned.
int32_t fighter_turn(Fighter& f);
// The clip's root motion between prev_phase and phase, x only in states 4
// and above; zero without a root-motion record.
FixedVec3 fighter_clip_root_motion(const Fighter& f, const BattleData& data);
