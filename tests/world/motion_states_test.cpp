// Motion states, jumps, falls and dodges on a leg class with plain clip
// records (no root motion, speeds as distances).
#include <gtest/gtest.h>

#include <memory>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/motion/air_states.h"
#include "src/world/motion/motion_states.h"
#include "src/world/motion/motion_step.h"
#include "tests/world/motion_fight.h"

namespace motion_states_test {

// Drives fighter_motion_states one step at a time and checks the state, phase and velocity it
// leaves on the fighter. Rig builds a grounded, idle fighter with round speeds, and run() sets the
// flags and stick for one step before calling the state code. The rest of the motion step is
// bypassed, so tests write inputs such as prev_vel, on_ground or thrust_left by hand. Some begin
// in the middle of a motion by calling fighter_set_motion, then overwrite fields, in that order.
constexpr Fixed kOne = kFixedOne;

struct Rig {
  std::unique_ptr<BattleData> data = std::make_unique<BattleData>();
  std::unique_ptr<Fighter> f = std::make_unique<Fighter>();
  int64_t step = 0;
  Rig() {
    // The clip records go in first, because fighter_set_motion below is handed the same data.
    motion_fight::clip_records(*data);
    f->on_ground = 1;
    f->grounded_once = 1;
    f->walk = kOne;
    f->run = 2 * kOne;
    f->turn_rate = 0x01000000u;
    f->jump_speed_half = kOne / 2;
    f->jump_thrust = 20000;
    f->radius = kOne;
    f->slide_ratio = kOne / 2;
    f->slide_root = kOne / 2;
    f->dodge_ground = kOne;
    f->dodge_air = kOne / 2;
    f->speed_cap = kOne;
    fighter_set_motion(*f, *data, kClipIdle, kStateIdle, kModeEnding, 0);
  }
  // Flags and stick last for one call: a bare run() is a step with everything released. The step
  // number is raised before use, so the first step is 1.
  void run(uint32_t flags = 0, Fixed move_y = 0) {
    f->flags = flags;
    f->move_y = move_y;
    fighter_motion_states(*f, *data, ++step);
  }
};

// The phase advances by the size of the stick, but by no less than 0.5: a push of 0.2 still gives
// 0.5, and -1.0 gives 1.0 in the backward state. The entering step already advances, hence twice
// the rate after two steps.
TEST(MotionStates, WalkRateFollowsTheStickWithAHalfRateFloor) {
  struct Case {
    Fixed stick, phase;
  } cases[] = {{kOne, kOne}, {kOne / 2, kOne / 2}, {kOne / 5, kOne / 2}, {-kOne, kOne}};
  for (const Case& c : cases) {
    Rig r;
    r.run(0, c.stick);
    EXPECT_EQ(r.f->state, c.stick < 0 ? kStateWalkBack : kStateWalk);
    EXPECT_EQ(r.f->phase, c.phase) << c.stick;
    r.run(0, c.stick);
    EXPECT_EQ(r.f->phase, 2 * c.phase) << c.stick;
  }
}

// The step that enters the walk does not count towards the run. Each later full push adds 1.0 to
// motion_count and a step at 0.5 takes 1.0 off, so 20 up and 5 down leave 15.0.
TEST(MotionStates, WalkPushedPastSevenTenthsBecomesARun) {
  Rig r;
  r.run(0, kOne);
  for (int i = 0; i < 32; ++i) {
    r.run(0, kOne);
    ASSERT_EQ(r.f->state, kStateWalk) << i;
  }
  r.run(0, kOne);
  EXPECT_EQ(r.f->state, kStateRun);
  EXPECT_EQ(r.f->clip, kClipRun);
  EXPECT_EQ(r.f->part_flags & 0x100, 0x100u);
  // A short dip below 0.7 moves the counter back down.
  Rig d;
  d.run(0, kOne);
  for (int i = 0; i < 20; ++i) d.run(0, kOne);
  for (int i = 0; i < 5; ++i) d.run(0, kOne / 2);
  EXPECT_EQ(d.f->motion_count, 15 * kOne);
}

TEST(MotionStates, ReleasingAFullSpeedRunSlidesToAStop) {
  Rig r;
  for (int i = 0; i < 6; ++i) r.run(kActRun, kOne);
  ASSERT_EQ(r.f->state, kStateRun);
  ASSERT_EQ(r.f->at_speed, 1);
  // The slide starts from the previous step's velocity, given here by hand; half of 2.0 leaves
  // 1.0.
  r.f->prev_vel = FixedVec3{0, 0, 2 * kOne};
  r.run(0, 0);
  EXPECT_EQ(r.f->state, kStateRunStop);
  EXPECT_EQ(r.f->clip, kClipRunStop);
  EXPECT_EQ(r.f->slide_vel.z, kOne);
  // A run that never reached its loop goes straight to idle.
  Rig s;
  s.run(kActRun, kOne);
  ASSERT_EQ(s.f->state, kStateRun);
  s.run(0, 0);
  EXPECT_EQ(s.f->state, kStateIdle);
}

TEST(MotionStates, WalkRampDownScalesByTheRestOfTheClip) {
  Rig r;
  fighter_set_motion(*r.f, *r.data, kClipWalk, kStateWalk, kModeEnding, 20 * kOne);
  r.f->walk_backward = 1;  // not moving on: the command rules stop it first
  r.f->state = kStateWalk;
  r.f->mode = kModeEnding;
  r.f->phase = 20 * kOne;
  r.f->flags = 0;
  // Drive the walk handler alone through a state the command rules skip.
  r.f->on_ground = 0;
  // Off the ground with no air steps yet, the fighter stays in its walk, so the ramp can be read
  // without a stop or a fall replacing it.
  r.f->air_steps = 0;
  fighter_motion_states(*r.f, *r.data, 1);
  EXPECT_EQ(r.f->phase, 21 * kOne);
  // 3/20 of 65536 is 9830.4, cut to 9830; dividing by 4 would give 49152.
  EXPECT_EQ(r.f->vel.z, 9830);  // 1.0 * (24 - 21) / 20, not / (24 - 20)
}

TEST(MotionStates, IdleChattersEvery900UntouchedSteps) {
  Rig r;
  int chatters = 0;
  for (int i = 1; i <= 1800; ++i) {
    // Cleared before each step, so a set bit can only come from the step just run.
    r.f->chatter_events = 0;
    r.run();
    if (r.f->chatter_events & (uint64_t{1} << 33)) {
      ++chatters;
      EXPECT_EQ(i % 900, 0) << i;
    }
  }
  EXPECT_EQ(chatters, 2);
  EXPECT_EQ(r.f->state, kStateIdle);
}

TEST(MotionStates, StateEightDoesNothing) {
  Rig r;
  r.f->state = kStateNone;
  r.f->phase = 3 * kOne;
  r.f->vel = FixedVec3{1, 2, 3};
  r.run();
  EXPECT_EQ(r.f->state, kStateNone);
  EXPECT_EQ(r.f->phase, 3 * kOne);
  EXPECT_EQ(r.f->vel.z, 3);
}

// The jump stays grounded through its starting phase, and vel.y becomes jump_speed_half only at
// take-off. Thrust begins two steps later.
TEST(AirStates, TakeOffThrustAndTheFallAfterIt) {
  Rig r;
  r.run(kActJump | kActThrust);
  ASSERT_EQ(r.f->state, kStateJump);
  for (int i = 0; i < 7; ++i) r.run(kActThrust);
  EXPECT_EQ(r.f->on_ground, 1);
  r.run(kActThrust);  // starting phase 8.0: take off
  EXPECT_EQ(r.f->on_ground, 0);
  EXPECT_EQ(r.f->mode, kModeLooping);
  EXPECT_EQ(r.f->vel.y, kOne / 2);
  r.run(kActThrust);  // the first airborne step skips the integration
  EXPECT_EQ(r.f->vel.y, kOne / 2);
  EXPECT_EQ(r.f->thrust_accel, 0);
  r.run(kActThrust);
  EXPECT_EQ(r.f->thrust_accel, 446);
  // The budget falls by four times the acceleration: 4 * 446 = 1784.
  EXPECT_EQ(r.f->thrust_left, 20000 - 1784);
  // Jump pressed in the air outside the jump state ends the thrust at once.
  fighter_set_motion(*r.f, *r.data, kClipFall, kStateFall, kModeLooping, 5 * kOne);
  r.f->thrust_accel = 0;
  r.run(kActJump);
  EXPECT_EQ(r.f->thrust_over, 1);
  EXPECT_EQ(r.f->thrust_accel, -2676);
}

// With 10,000 of the 20,000 budget spent, the bar is 5,000. Rising at 4,000 ends the thrust for
// good and pulls down at once; 6,000 leaves it open, with no acceleration on this step.
TEST(AirStates, ThrustAfterAReleaseCannotRestartBelowHalfTheSpentBudget) {
  struct Case {
    Fixed vel_y;
    uint8_t over;
    Fixed accel;
  } cases[] = {{4000, 1, -2676}, {6000, 0, 0}};
  for (const Case& c : cases) {
    Rig r;
    fighter_set_motion(*r.f, *r.data, kClipJump, kStateJump, kModeLooping, 12 * kOne);
    r.f->on_ground = 0;
    r.f->thrust_released = 1;
    r.f->thrust_left = r.f->jump_thrust - 10000;  // half the spent budget: 5,000
    r.f->vel = FixedVec3{0, c.vel_y, 0};
    r.f->thrust_accel = 0;
    r.run(kActThrust);
    EXPECT_EQ(r.f->thrust_over, c.over) << c.vel_y;
    EXPECT_EQ(r.f->thrust_accel, c.accel) << c.vel_y;
  }
}

// Rig leaves on_ground at 1, so a fall state lands on its first step. The impact is read from
// prev_vel and picks a share of the last 15.0 before phase 120.0: about 0.05 for no downward
// speed, all of it at 4.0 down, giving 105.0.
TEST(AirStates, SoftLandingStartsAtTheLeastShare) {
  Rig r;
  fighter_set_motion(*r.f, *r.data, kClipFall, kStateFall, kModeLooping, 6 * kOne);
  r.f->prev_vel = FixedVec3{kOne, 0, 0};
  r.run();
  EXPECT_EQ(r.f->landed, 1);
  EXPECT_EQ(r.f->mode, kModeStopping);
  // 120.0 - round(0.05 * 15.0): the shortest landing.
  EXPECT_EQ(r.f->phase, 120 * kOne - sim_mul(3277, 15 * kOne));
  EXPECT_EQ(r.f->slide_vel.x, kOne / 2);
  // A hard landing from 4.0 a step down starts far earlier.
  Rig h;
  fighter_set_motion(*h.f, *h.data, kClipFall, kStateFall, kModeLooping, 6 * kOne);
  h.f->prev_vel = FixedVec3{0, -4 * kOne, 0};
  h.run();
  EXPECT_EQ(h.f->phase, 105 * kOne);
}

TEST(AirStates, DodgeOnTheGroundAndInTheAir) {
  Rig r;
  r.run(kActDodgeLeft);
  EXPECT_EQ(r.f->state, kStateDodge);
  EXPECT_EQ(r.f->clip, 14);
  EXPECT_EQ(r.f->combat.shot_immune, 819200);
  // Left is +x at heading 0, and the first step already scales the speed by 65371/65536. The air
  // dodge below starts from dodge_air, half as fast, towards -x.
  EXPECT_EQ(r.f->dodge_vel.x, sim_mul(kOne, 65371));
  Rig a;
  a.f->on_ground = 0;
  a.run(kActDodgeRight);
  EXPECT_EQ(a.f->clip, 15);
  EXPECT_EQ(a.f->dodge_vel.x, sim_mul(-kOne / 2, 65371));
  // A fighter that never touched the ground cannot dodge.
  Rig n;
  n.f->on_ground = 0;
  n.f->grounded_once = 0;
  n.run(kActDodgeRight);
  EXPECT_NE(n.f->state, kStateDodge);
  // The burst turns into the glide at an even whole step past loop_start.
  int steps = 1;
  // The dodge runs on without its flag. The limit of 10 ends the loop even if the glide never
  // starts.
  while (r.f->mode == kModeStarting && steps < 10) {
    r.run();
    ++steps;
  }
  EXPECT_EQ(r.f->phase, 4 * kOne);
  EXPECT_EQ(r.f->dodge_glide, 1);
}

// The melee is armed and vel.y is 446 in both cases; only the forward speed depends on which side
// the target is.
TEST(AirStates, LungeAtATargetBehindStaysPut) {
  for (const Fixed z : {-10 * kOne, 10 * kOne}) {
    Rig r;
    fighter_set_motion(*r.f, *r.data, kClipIdle, kStateLunge, kModeStarting, 0);
    r.f->loop_end = 10 * kOne;
    FighterCombat& c = r.f->combat;
    c.track_shot_valid = c.track_fighter_valid = 1;
    c.track_fighter_pos = FixedVec3{0, 0, z};
    r.run();
    EXPECT_EQ(c.melee_armed, 1);
    EXPECT_EQ(r.f->vel.z, z < 0 ? 0 : kOne) << z;  // capped by speed_cap
    EXPECT_EQ(r.f->vel.y, 446);
  }
}

// The phase stops at 5.0, the end of this clip, and gone_steps counts only the steps after that: 8
// steps give 3.
TEST(AirStates, DestroyedCountsStepsPastItsClip) {
  Rig r;
  fighter_set_motion(*r.f, *r.data, kClipDestroyed, kStateDestroyed, kModeStarting, 0);
  for (int i = 0; i < 5; ++i) r.run();
  EXPECT_EQ(r.f->gone_steps, 0);
  for (int i = 0; i < 3; ++i) r.run();
  EXPECT_EQ(r.f->gone_steps, 3);
  EXPECT_EQ(r.f->phase, 5 * kOne);
}

}  // namespace motion_states_test
