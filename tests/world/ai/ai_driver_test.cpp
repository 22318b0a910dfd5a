/*
 * Runs the computer fighter's reset, think and after-step calls on an in-memory World and compares
 * the resulting record with fixed numbers. The think tests reset first and change single fields
 * afterwards, since a reset could overwrite them. The parity of w->step decides the path: an even
 * step thinks and may draw random numbers, an odd one only replays the last controls. w->random is
 * the position in the random table and advances by one per draw, so its difference counts draws.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "src/world/ai/ai_driver.h"
#include "tests/world/ai/ai_fight.h"

using ai_test::Fight;

TEST(AiReset, LevelSetUp) {
  struct Case {
    int32_t level;
    int16_t fire_chance, fire_wait, burst_wait, camo_wait, camo_chance;
    Fixed camo_share, yaw, pitch;
  };
  // The rows follow ramps over the level: camo_share is 32768 + 256 * level, so -5 gives 31488.
  // The angle limits are 16.16 radians, with yaw going from 34315 (30 degrees) at level 0 to
  // 205887 (half a turn) at 99; level 50 gives 34315 + 171572 * 50 / 99 = 120968. Pitch stops at a
  // quarter turn, 102944, and at level -5 neither limit has shrunk further. burst_wait may go
  // negative.
  const Case cases[] = {
      {0, 92, 26, 30, 190, 64, 32768, 34315, 34315},
      {-5, 81, 27, 32, 183, 48, 31488, 34315, 34315},
      {50, 194, 13, 8, 265, 224, 45568, 120968, 102944},
      {99, 294, 1, -12, 339, 380, 58112, 205887, 102944},
  };
  for (const Case& k : cases) {
    Fight t;
    sim_ai_reset(*t.w, 0, k.level, 0);
    const AiState& ai = t.ai();
    SCOPED_TRACE(k.level);
    EXPECT_EQ(ai.fire_chance, k.fire_chance);
    EXPECT_EQ(ai.fire_wait_base, k.fire_wait);
    EXPECT_EQ(ai.burst_wait_base, k.burst_wait);
    EXPECT_EQ(ai.camo_wait, k.camo_wait);
    EXPECT_EQ(ai.camo_wait_base, k.camo_wait);
    EXPECT_EQ(ai.camo_chance, k.camo_chance);
    EXPECT_EQ(ai.camo_share, k.camo_share);
    EXPECT_EQ(ai.view_yaw_limit, k.yaw);
    EXPECT_EQ(ai.view_pitch_limit, k.pitch);
  }
  // The alternate battle mode sets up as level 99 whatever the entrant's level.
  Fight t;
  t.w->battle_phase = 1;
  sim_ai_reset(*t.w, 0, -40, 0);
  // Both numbers equal those of the level 99 row above, so the passed -40 had no effect.
  EXPECT_EQ(t.ai().fire_chance, 294);
  EXPECT_EQ(t.ai().view_yaw_limit, 205887);
}

TEST(AiReset, ClearsFieldsKeepsPadsAndLastControlsAndDrawsOnce) {
  Fight t;
  std::memset(static_cast<void*>(&t.ai()), 0xAB, sizeof(AiState));  // poisoned: the reset must set what it clears
  t.next_value(32767);  // 32767 mod 5 = 2: range 25
  const int32_t before = t.w->random;
  sim_ai_reset(*t.w, 0, 10, 3);
  const AiState& ai = t.ai();
  EXPECT_EQ(t.w->random, before + 1);
  EXPECT_EQ(ai.preferred_range, 25 * 65536);
  EXPECT_EQ(ai.level, 10);
  EXPECT_EQ(ai.profile, 3);
  EXPECT_EQ(ai.target, -1);
  EXPECT_EQ(ai.sight_target, -1);
  EXPECT_EQ(ai.memory_target, -1);
  EXPECT_EQ(ai.route_current, -1);
  EXPECT_EQ(ai.crate, -1);
  EXPECT_EQ(ai.spare_word, -1);
  EXPECT_EQ(ai.think_state, 1);
  EXPECT_EQ(ai.node_kind, 3);
  EXPECT_EQ(ai.since_jump, 91);
  EXPECT_EQ(ai.recover_steps, 31);
  EXPECT_EQ(ai.route_valid, 0);
  EXPECT_EQ(ai.think_count, 0);
  EXPECT_EQ(ai.last_durability, 100);
  EXPECT_EQ(ai.state, 1);
  EXPECT_EQ(ai.step, 2);
  EXPECT_EQ(ai.mode, -1);
  EXPECT_EQ(ai.settle_timer, 120);
  // Timer 1 of row 10 + 128, halved.
  EXPECT_EQ(ai.timer, (2000 + 138) >> 1);
  EXPECT_EQ(ai.gap_15[0], 0xAB);
  EXPECT_EQ(ai.gap_13d[2], 0xAB);
  EXPECT_EQ(ai.weapons[3].gap_09, 0xAB);
  // An odd-step think replays the last flags and sticks, so a reset that cleared them would change
  // what the next odd step returns.
  EXPECT_EQ(ai.last_flags, 0xABABABABu);
  EXPECT_EQ(static_cast<uint32_t>(ai.last_sticks[3]), 0xABABABABu);
}

TEST(AiThink, OddStepReplaysWithoutDrawingOrChangingState) {
  Fight t;
  sim_ai_reset(*t.w, 0, 0, 0);
  t.ai().last_flags = 0xFFFFFFFFu;
  t.ai().last_sticks[0] = 11;
  t.ai().last_sticks[3] = -44;
  t.f().contact = 0x2;  // would draw on an even step
  t.w->step = 7;
  AiState before;
  // Copied as raw bytes because the memcmp below also compares any padding, which a plain
  // assignment need not preserve.
  std::memcpy(&before, &t.ai(), sizeof before);
  const int32_t random = t.w->random;
  // The replay drops the bits in 0x7C0C from the stored flags: all ones become 0xFFFF83F3, both as
  // the return value and in the fighter. The sticks come back unscaled.
  EXPECT_EQ(sim_ai_think(*t.w, 0), ~0x7C0Cu);
  EXPECT_EQ(t.f().flags, ~0x7C0Cu);
  EXPECT_EQ(t.f().move_y, 11);
  EXPECT_EQ(t.f().strafe, -44);
  EXPECT_EQ(t.w->random, random);
  EXPECT_EQ(std::memcmp(&before, &t.ai(), sizeof before), 0);
}

TEST(AiThink, StickScaleByLevel) {
  struct Case {
    int32_t level;
    int32_t phase;
    Fixed scale;
  };
  const Case cases[] = {{-99, 0, 0x8000}, {-30, 0, 64874}, {-29, 0, 0x10000}, {-99, 1, 0x10000}};
  for (const Case& k : cases) {
    Fight t;
    sim_ai_reset(*t.w, 0, k.level, 0);
    // Set after the reset, so the full scale in the last row comes from the think reading the
    // phase, not from the level set up earlier.
    t.w->battle_phase = k.phase;
    t.ai().move_y = 0x10000;
    t.ai().strafe = -0x8000;
    t.ai().look_y = -0x20000;  // clamped after scaling
    t.w->step = 2;
    sim_ai_think(*t.w, 0);
    SCOPED_TRACE(k.level);
    EXPECT_EQ(t.f().move_y, k.scale);
    EXPECT_EQ(t.f().strafe, -k.scale / 2);
    // At level -99, -2.0 halved is exactly -1.0; clamping before scaling would leave -0.5.
    EXPECT_EQ(t.f().look_y, -0x10000);
    EXPECT_EQ(t.ai().last_sticks[0], k.scale);
  }
}

TEST(AiThink, EvenStepBookkeeping) {
  Fight t;
  sim_ai_reset(*t.w, 0, 0, 0);
  Fighter& f = t.f();
  f.pos = {3 * 65536, 0, 4 * 65536};
  // A maximum of zero must still yield a health band, here 0.
  f.combat.durability_max = 0;
  t.ai().reckless_count = 10;  // no reckless redraw in these thinks
  // The position (3, 0, 4) makes the distance from the origin exactly 5.0.
  t.ai().state = 3;            // no target: dist from the stage origin
  t.w->step = 4;
  // A blocked-by-wall contact counts without a draw; contact bit 2 draws.
  f.contact = 0x10;
  int32_t r = t.w->random;
  sim_ai_think(*t.w, 0);
  EXPECT_EQ(t.w->random, r);
  EXPECT_EQ(t.ai().blocked, 1);
  EXPECT_EQ(t.ai().dist, 5 * 65536);
  EXPECT_EQ(t.ai().flat_dist, 5 * 65536);
  EXPECT_EQ(t.ai().health_band, 0);
  EXPECT_EQ(t.ai().think_state, 3);
  EXPECT_EQ(t.ai().since_jump, 92);
  EXPECT_EQ(t.ai().settle_timer, 119);
  EXPECT_EQ(t.ai().think_count, 1);
  EXPECT_EQ(t.ai().node_kind, -1);
  sim_ai_after_step(*t.w, 0);
  EXPECT_EQ(t.ai().prev_contact, 0x10u);

  // The kept contact stays in the test until the next even step.
  f.contact = 0x2;
  // Drops the 0x10 kept from the first think, which would otherwise count as blocked without a
  // draw and hide the chance tested here.
  t.ai().prev_contact = 0;
  t.next_value(8224);  // 8224 * 255 >> 15 = 63: blocked
  r = t.w->random;
  sim_ai_think(*t.w, 0);
  EXPECT_EQ(t.w->random, r + 1);
  EXPECT_EQ(t.ai().blocked, 1);
  t.next_value(8353);  // 65: free
  sim_ai_think(*t.w, 0);
  EXPECT_EQ(t.ai().blocked, 0);
  t.w->step = 5;
  f.contact = 0x7;
  sim_ai_after_step(*t.w, 0);  // odd: keeps the even step's contact
  EXPECT_EQ(t.ai().prev_contact, 0u);
}

TEST(AiThink, OutOfRangeRecordFieldsReadAsNone) {
  Fight t;
  sim_ai_reset(*t.w, 0, 0, 0);
  t.f().pos = {65536, 0, 0};
  t.ai().target = 77;  // a damaged record: no target
  t.ai().state = 40;   // reads as route
  t.ai().route_point = {65536, 0, 2 * 65536};
  t.w->step = 0;
  sim_ai_think(*t.w, 0);
  // State 40 falls back to 1, and the distance then runs to the route point: (1, 0, 0) to (1, 0,
  // 2) is 2.0. Measuring from the stage origin would give 1.0.
  EXPECT_EQ(t.ai().think_state, 1);
  EXPECT_EQ(t.ai().dist, 2 * 65536);
}

TEST(AiStepName, NamesAndUnknown) {
  EXPECT_STREQ(sim_ai_step_name(0), "stand_fire");
  EXPECT_STREQ(sim_ai_step_name(9), "search_upd");
  EXPECT_STREQ(sim_ai_step_name(19), "crate_start");
  EXPECT_STREQ(sim_ai_step_name(30), "rk_strafe_upd");
  // Step 30 still has a name and 31 does not, which fixes the upper bound; an unknown step yields
  // a printable string, not null.
  EXPECT_STREQ(sim_ai_step_name(31), "?");
}
