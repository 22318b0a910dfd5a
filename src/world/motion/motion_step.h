// Fighter motion step: once a world step for every active fighter that is
// not parked. A seated fighter's pad and mouse look become its stick values
// and action flags (a computer fighter's are set by the AI first); then input
// locks and restrictions, the camera mode, aiming, view and triggers, the
// motion states, the part clocks and lean, contact with the stage and the pose
// update, in that order, which is part of the replay contract.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"
#include "src/world/step_input.h"

struct BattleData;
struct Fighter;
struct PreparedShape;
struct StagePart;

// Action flags of Fighter::flags.
inline constexpr uint32_t kActRun = 0x1;
inline constexpr uint32_t kActThrust = 0x2;
inline constexpr uint32_t kActJump = 0x4;     // newly pressed
inline constexpr uint32_t kActSpecial = 0x8;  // newly pressed
inline constexpr uint32_t kActDodgeRight = 0x10;
inline constexpr uint32_t kActDodgeLeft = 0x20;
inline constexpr uint32_t kActTrigger0 = 0x40;  // 0x80, 0x100, 0x200: slots 1..3
inline constexpr uint32_t kActCockpitCamera = 0x400;
inline constexpr uint32_t kActChaseCamera = 0x800;
inline constexpr uint32_t kActCameraNext = 0x1000;  // d-pad right
inline constexpr uint32_t kActCameraPrev = 0x2000;  // d-pad left
inline constexpr uint32_t kActPitchReset = 0x4000;  // right stick click held

// Fighter::control_options bits.
inline constexpr uint32_t kControlAltSticks = 0x1;
inline constexpr uint32_t kControlInvertLook = 0x2;
inline constexpr uint32_t kControlNoDodgeTap = 0x4;

// match_over freezes the inputs; hold (battle phase 5) stops the block clips;
// few_humans is true when fewer than two humans play; shapes is the contact
// step's (contact.h). Returns the fighter's head height from the pose update.
int32_t fighter_motion_step(Fighter& f, const BattleData& data, const PadState& pad, const SeatExtras& extras,
                            int64_t step, bool match_over, StagePart& stage, bool hold, bool few_humans,
                            PreparedShape* shapes = nullptr);

// One stick axis to 16.16: a 1% dead zone cut off and the rest stretched to
// 0..1.0 (-32,768 gives -65,538).
Fixed sim_stick_value(int16_t v);
// Stick values and action flags of a seated fighter.
void fighter_read_pad(Fighter& f, const PadState& pad, const SeatExtras& extras, bool match_over);
// The four trigger records from this step's flags: a press raises an arm
// weapon over ten steps, reports code 3 once, then lowers it.
void fighter_trigger_step(Fighter& f);
// Aim pitch, body turn, the right-stick pitch reset and quick turns.
void fighter_aim_step(Fighter& f);
// The three part-clip clocks (0..59.0).
void fighter_part_timers_step(Fighter& f);
// The body's lean toward the turn (kept in state 10).
void fighter_lean_step(Fighter& f);
