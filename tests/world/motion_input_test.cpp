// The motion step's input rules: sticks, pad flags, triggers, aim, part
// clocks and lean.
#include <gtest/gtest.h>

#include <memory>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/motion/motion_step.h"
#include "src/world/stage.h"

namespace motion_input_test {

constexpr Fixed kOne = kFixedOne;

struct Rig {
  std::unique_ptr<Fighter> f = std::make_unique<Fighter>();
  std::unique_ptr<BattleData> data = std::make_unique<BattleData>();
  std::unique_ptr<StagePart> stage = std::make_unique<StagePart>();
  Rig() { f->on_ground = 1; }
  void step(const PadState& pad, SeatExtras extras = {}, bool over = false) {
    fighter_motion_step(*f, *data, pad, extras, 0, over, *stage, false, true);
  }
};

PadState pad_with(int16_t lx, int16_t ly, uint16_t held = 0, uint16_t pressed = 0) {
  PadState p;
  p.connected = 1;
  p.left_x = lx;
  p.left_y = ly;
  p.buttons = held;
  p.pressed = pressed;
  return p;
}

TEST(MotionInput, StickValues) {
  struct Case {
    int16_t axis;
    Fixed value;
  } cases[] = {{0, 0}, {327, 0}, {-327, 0}, {328, 1}, {32767, kOne}, {-32767, -kOne}, {-32768, -65538}, {16384, 32438}};
  for (const Case& c : cases) EXPECT_EQ(sim_stick_value(c.axis), c.value) << c.axis;
}

TEST(MotionInput, PadFlagsFromTheButtonMap) {
  Rig r;
  r.f->seat = 0;
  for (int i = 0; i < 11; ++i) r.f->button_map[i] = static_cast<uint16_t>(0x100 << (i % 8));
  r.f->button_map[8] = 0x2;  // a pressed-only mask
  r.f->button_map[9] = 0;    // a mask of 0 never matches
  // Held: triggers 0..3 (0x100..0x800), thrust (m[4] = 0x1000), run (m[5] = 0x2000),
  // dodges (0x4000, 0x8000) and the right stick click; pressed: jump, m[8], d-pad.
  r.step(pad_with(0, 0, 0xFF80, 0x100E));
  const uint32_t want = 0x40 | 0x80 | 0x100 | 0x200 | kActThrust | kActRun | kActDodgeRight | kActDodgeLeft |
                        kActPitchReset | kActJump | kActSpecial | kActCameraNext | kActCameraPrev;
  EXPECT_EQ(r.f->flags, want);
  EXPECT_EQ(r.f->input_touched, 1);
  r.step(pad_with(0, 0, 0xFF80, 0x100E), SeatExtras{}, true);
  EXPECT_EQ(r.f->flags, 0u);
}

TEST(MotionInput, MatchOverFreezesSticks) {
  Rig r;
  r.f->seat = 1;
  r.step(pad_with(32767, -32767), SeatExtras{1000, 2000});
  EXPECT_EQ(r.f->turn, kOne);
  EXPECT_EQ(r.f->move_y, -kOne);
  r.step(pad_with(32767, -32767), SeatExtras{1000, 2000}, true);
  EXPECT_EQ(r.f->turn, 0);
  EXPECT_EQ(r.f->move_y, 0);
  EXPECT_EQ(r.f->strafe, 0);
  EXPECT_EQ(r.f->look_y, 0);
  // A computer fighter keeps what the AI set and is never touched.
  Rig ai;
  ai.f->seat = -1;
  ai.f->move_y = 1234;
  ai.step(pad_with(32767, 0, 0xFFFF));
  EXPECT_EQ(ai.f->move_y, 1234);
  EXPECT_EQ(ai.f->input_touched, 0);
}

TEST(MotionInput, MouseLookAddsAndClamps) {
  Rig r;
  r.f->seat = 0;
  r.step(pad_with(32767, 0), SeatExtras{kOne, kOne / 2});
  EXPECT_EQ(r.f->turn, kOne);  // the first layout adds look_dx to strafe
  EXPECT_EQ(r.f->strafe, kOne);
  EXPECT_EQ(r.f->look_y, -kOne / 2);
  r.f->control_options = kControlAltSticks | kControlNoDodgeTap;
  r.step(pad_with(-32767, 0), SeatExtras{-kOne, 0});
  EXPECT_EQ(r.f->turn, -kOne);  // right stick centred, then the mouse's -1.0
  EXPECT_EQ(r.f->strafe, -kOne);
}

TEST(MotionInput, DodgeTapOfTheSecondLayout) {
  Rig r;
  r.f->seat = 0;
  r.f->control_options = kControlAltSticks;
  const int16_t left = -0x4000, right = 0x4000;
  r.step(pad_with(left, 0));
  EXPECT_EQ(r.f->flags, 0u);
  r.step(pad_with(0, 0));
  r.step(pad_with(left, 0));
  EXPECT_EQ(r.f->flags, kActDodgeLeft);
  r.step(pad_with(0, 0));
  r.step(pad_with(right, 0));
  r.step(pad_with(0, 0));
  r.step(pad_with(right, 0));
  EXPECT_EQ(r.f->flags, kActDodgeRight);
  // A pause of more than ten steps resets the detector.
  r.step(pad_with(left, 0));
  for (int i = 0; i < 11; ++i) r.step(pad_with(0, 0));
  r.step(pad_with(left, 0));
  EXPECT_EQ(r.f->flags, 0u);
  // Bit 2 turns the detector off.
  r.f->control_options |= kControlNoDodgeTap;
  r.f->dodge_tap_state = 0;
  for (int16_t x : {left, int16_t{0}, left}) r.step(pad_with(x, 0));
  EXPECT_EQ(r.f->flags, 0u);
}

TEST(MotionInput, ArmTriggerRaisesReportsAndLowers) {
  Fighter f;
  f.flags = kActTrigger0;
  fighter_trigger_step(f);
  f.flags = 0;
  for (int i = 2; i <= 10; ++i) {
    fighter_trigger_step(f);
    EXPECT_EQ(f.combat.triggers[0].trigger_code, 0u);
  }
  EXPECT_EQ(f.combat.triggers[0].raise, 10);
  fighter_trigger_step(f);
  EXPECT_EQ(f.combat.triggers[0].trigger_code, 3u);
  fighter_trigger_step(f);
  EXPECT_EQ(f.combat.triggers[0].trigger_code, 0u);
  EXPECT_EQ(f.combat.triggers[0].raise, 9);
  // Back weapons report 3 on the first held step, 2 after, 0 released.
  const uint32_t codes[] = {3, 2, 2};
  for (uint32_t c : codes) {
    f.flags = 0x200;
    fighter_trigger_step(f);
    EXPECT_EQ(f.combat.triggers[3].trigger_code, c);
  }
  f.flags = 0;
  fighter_trigger_step(f);
  EXPECT_EQ(f.combat.triggers[3].trigger_code, 0u);
}

TEST(MotionInput, PitchResetTurnsTheLegsByTheBodyTurn) {
  Fighter f;
  f.camera.aim_pitch = 0x08000000u;
  f.body_turn = 0x10000000u;
  f.body_turn_start = f.body_turn;
  f.heading = 0;
  f.flags = kActPitchReset;
  fighter_aim_step(f);  // starts the reset; this step still aims by hand
  f.flags = 0;
  for (int i = 0; i < 16; ++i) fighter_aim_step(f);
  EXPECT_EQ(f.camera.aim_pitch, 0u);
  EXPECT_EQ(f.body_turn, 0u);
  EXPECT_EQ(f.heading, 0x10000000u);
  EXPECT_EQ(f.camera.pitch_reset_steps, 0);
  // With automatic aim the pitch returns and the legs stay.
  Fighter g;
  g.camo.camo_auto = 1;
  g.camera.aim_pitch = 0x08000000u;
  g.flags = kActPitchReset;
  fighter_aim_step(g);
  g.flags = 0;
  const Angle pitch_after_first = g.camera.aim_pitch;
  for (int i = 0; i < 16; ++i) fighter_aim_step(g);
  EXPECT_EQ(g.camera.aim_pitch, 0u);
  EXPECT_NE(pitch_after_first, 0u);
  EXPECT_EQ(g.heading, 0u);
}

TEST(MotionInput, LookPitchIsLimited) {
  Fighter f;
  f.look_y = kOne;
  for (int i = 0; i < 400; ++i) fighter_aim_step(f);
  // The limit with the filtered rate near 1.0: pi/4 + pi/8.
  const Angle limit = sim_angle_from_radians(77208);
  EXPECT_LE(static_cast<int32_t>(f.camera.aim_pitch), static_cast<int32_t>(limit));
  EXPECT_GT(static_cast<int32_t>(f.camera.aim_pitch), static_cast<int32_t>(limit) - 2000000);
}

TEST(MotionInput, RestrictionHoldsForOneStep) {
  Rig r;
  r.f->seat = 0;
  r.f->input_restriction = 1;
  r.step(pad_with(0, -32767));
  EXPECT_EQ(r.f->move_y, -45875);
  EXPECT_EQ(r.f->input_restriction, 0);
  r.step(pad_with(0, -32767));
  EXPECT_EQ(r.f->move_y, -kOne);
  // Locks zero the locked sticks and mask the flags.
  r.f->input_locks_on = 1;
  r.f->input_lock[0] = 1;
  r.f->flags_mask = kActRun;
  r.f->button_map[5] = 1;
  r.f->button_map[4] = 2;
  r.step(pad_with(32767, -32767, 3));
  EXPECT_EQ(r.f->move_y, 0);
  EXPECT_EQ(r.f->turn, kOne);
  EXPECT_EQ(r.f->flags, kActRun);
}

TEST(MotionInput, LeanAndPartClocks) {
  Fighter f;
  f.state = 0;
  f.turn = kOne;
  fighter_lean_step(f);
  EXPECT_EQ(f.lean, sim_mul(sim_mul(kOne, 12868), 4233));
  f.state = 10;
  const Fixed kept = f.lean;
  fighter_lean_step(f);
  EXPECT_EQ(f.lean, kept);

  Fighter p;
  p.seat = -1;
  p.part_flags = 0x100;
  p.part_time_b = 13 * kOne;
  fighter_part_timers_step(p);
  EXPECT_EQ(p.part_time_b, 27 * kOne / 2);
  fighter_part_timers_step(p);
  EXPECT_EQ(p.part_time_b, 14 * kOne);
  p.part_flags = 0;
  p.part_time_b = 117 * kOne / 2;
  fighter_part_timers_step(p);
  EXPECT_EQ(p.part_time_b, 0);
  // Running: part_time_a climbs and drops by 30 from 44.
  p.state = 2;
  p.part_time_a = 44 * kOne;
  fighter_part_timers_step(p);
  EXPECT_EQ(p.part_time_a, 14 * kOne);
  // Otherwise it falls back to 0 below 14 and runs out to 59 above.
  p.state = 11;
  p.part_time_a = 3 * kOne;
  fighter_part_timers_step(p);
  EXPECT_EQ(p.part_time_a, 2 * kOne);
  p.part_time_a = 59 * kOne;
  fighter_part_timers_step(p);
  EXPECT_EQ(p.part_time_a, 0);
  // part_time_c of leg classes 0 and 5: a seated fighter's is 0.
  p.part_time_c = 20 * kOne;
  fighter_part_timers_step(p);
  EXPECT_EQ(p.part_time_c, 21 * kOne);
  p.seat = 0;
  fighter_part_timers_step(p);
  EXPECT_EQ(p.part_time_c, 0);
}

}  // namespace motion_input_test
