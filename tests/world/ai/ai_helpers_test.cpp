/*
 * Checks the small decision helpers behind the computer fighter: chance and spread draws, weighted
 * picks, state entry, transitions, threat lists and angle conversions. A test plants the value the
 * next draw will read, calls the helper through a context and compares the result, often with the
 * number of draws used. Draw counts matter because the random table position is shared by the
 * whole World, so an extra draw shifts later results. The context refers to the live World:
 * changes made after it was taken still count.
 */
#include "src/world/ai/ai_helpers.h"

#include <gtest/gtest.h>

#include "tests/world/ai/ai_fight.h"

using ai_test::Fight;

TEST(AiChance, DrawsOnlyWhenUndecided) {
  struct Case {
    int32_t a, b, value;
    bool result;
    int draws;
  };
  // A draw happens only for a between 1 and b - 1. Otherwise a of zero or less fails, and a at or
  // above b, or b of zero or less, succeeds. The draw is value * 255 >> 15 and holds when it is at
  // most a: 257 gives 1 and passes for a = 1, 258 gives 2 and fails.
  const Case cases[] = {
      {0, 255, 0, false, 0},   {0, 100, 0, false, 0},   {255, 255, 0, true, 0},       {300, 255, 32767, true, 0},
      {5, 0, 32767, true, 0},  {5, -3, 32767, true, 0}, {1, 255, 0, true, 1},         {1, 255, 257, true, 1},
      {1, 255, 258, false, 1}, {-4, 255, 0, false, 0},  {0x10001, 255, 257, true, 1},  // a read as the signed 16-bit 1
  };
  for (const Case& k : cases) {
    Fight t;
    t.next_value(k.value);
    AiContext c = t.ctx();
    const int32_t before = t.w->random;
    SCOPED_TRACE(testing::Message() << k.a << "/" << k.b << " value " << k.value);
    EXPECT_EQ(sim_ai_chance(c, k.a, k.b), k.result);
    EXPECT_EQ(t.w->random - before, k.draws);
  }
}

TEST(AiSpread, StretchesByTheDraw) {
  struct Case {
    int32_t a, b, value, result;
  };
  // (r * b + 327670) * |a| / 327670, signed like a.
  const Case cases[] = {{-26, 2, 0, -26}, {-26, 2, 32767, -31}, {26, 2, 16384, 28}, {0, 2, 32767, 0}, {100, 0, 9, 100}};
  // The divisor is 10 * 32767, so the stretch reaches at most b tenths. For -26 and b = 2 the top
  // draw gives 393204 * 26 / 327670 = 31, cut to a whole number before the sign returns.
  for (const Case& k : cases) {
    Fight t;
    t.next_value(k.value);
    AiContext c = t.ctx();
    const int32_t before = t.w->random;
    EXPECT_EQ(sim_ai_spread(c, k.a, k.b), k.result) << k.a << " " << k.value;
    // Unlike the chance, this draws even when a or b is zero.
    EXPECT_EQ(t.w->random, before + 1);
  }
}

TEST(AiSearchMove, WeightedPickAlwaysDraws) {
  Fight t;
  AiContext c = t.ctx();
  int32_t before = t.w->random;
  EXPECT_EQ(sim_ai_pick_search_move(c), 0);  // empty list
  EXPECT_EQ(t.w->random, before + 1);
  t.data->ai.search_move_weights = {1, 2, 3};
  // The running totals are 1, 3 and 6, and a draw equal to a total still picks that move, so 3
  // selects move 1 and not move 2.
  const struct { int32_t value, move; } cases[] = {{0, 0}, {16384, 1}, {32767, 2}};  // below(6): 0, 3, 5
  for (const auto& k : cases) {
    t.next_value(k.value);
    before = t.w->random;
    EXPECT_EQ(sim_ai_pick_search_move(c), k.move) << k.value;
    EXPECT_EQ(t.w->random, before + 1);
  }
}

TEST(AiSetState, EntryStepAndTimerRow) {
  Fight t;
  sim_ai_reset(*t.w, 0, -3, 0);
  AiContext c = t.ctx();
  // All low bits are set so that the clearing shows: state entry drops 0x37 and leaves 0xFFC8.
  t.f().flags = 0xFFFF;
  sim_ai_set_state(c, 3);
  EXPECT_EQ(t.ai().step, 6);
  EXPECT_EQ(t.ai().timer, (4000 + 125) >> 1);
  EXPECT_EQ(t.ai().settle_timer, 120);
  EXPECT_EQ(t.ai().mode, -1);
  EXPECT_EQ(t.f().flags, 0xFFFFu & ~0x37u);
  // A row has only six timers, so index 6 runs on from row 125 into row 126, column 0: 1126 >> 1 =
  // 563.
  sim_ai_set_state(c, 6);  // timer 0 of the next row
  EXPECT_EQ(t.ai().step, 14);
  EXPECT_EQ(t.ai().timer, (1000 + 126) >> 1);
  // The timer is the unsigned low half: 0xFFFE halves to 0x7FFF.
  t.data->ai.level_timing[125][2] = 0x1FFFE;
  // Read as signed, 0xFFFE would be -2 and halve to -1.
  sim_ai_set_state(c, 2);
  EXPECT_EQ(t.ai().timer, 0x7FFF);
}

TEST(AiTransition, PicksByProfileAndThresholds) {
  Fight t;
  sim_ai_reset(*t.w, 0, 0, 2);
  AiTables& tab = t.data->ai;
  AiContext c = t.ctx();
  AiState& ai = t.ai();
  ai.state = 3;
  // A result of -1 means no choice was made, while returning the current state, 3, means a choice
  // was made to stay.
  EXPECT_EQ(sim_ai_pick_transition(c), -1);  // still settling
  ai.settle_timer = -1;
  ai.timer = 5;
  EXPECT_EQ(sim_ai_pick_transition(c), -1);  // nothing calls for a change
  ai.timer = -1;                             // condition 0, health band 0: cell 0
  tab.selection_profiles[2][0] = 7;
  int32_t before = t.w->random;
  EXPECT_EQ(sim_ai_pick_transition(c), 3);  // all thresholds 0: stay, no draws
  EXPECT_EQ(t.w->random, before);

  tab.transition_normal[7][0] = 10;   // tried: one draw
  tab.transition_normal[7][2] = 255;  // picks
  tab.result_map[2] = 5;
  t.next_value(32767);
  before = t.w->random;
  // Entry 0 draws 254, above 10, and fails; entry 1 is zero and entry 2 is 255, both settled
  // without a draw. That leaves one draw and result_map[2].
  EXPECT_EQ(sim_ai_pick_transition(c), 5);
  EXPECT_EQ(t.w->random, before + 1);
  tab.result_map[2] = 9;  // above the states: stay like a negative one
  EXPECT_EQ(sim_ai_pick_transition(c), 3);
  tab.result_map[2] = -1;
  EXPECT_EQ(sim_ai_pick_transition(c), 3);
  tab.result_map[2] = 0;  // a second draw picks route or stand_fire
  // The first planted value makes entry 0 fail again; the second lies one draw further on and
  // decides between the two states.
  t.next_value(32767);
  t.next_value(16513, 1);  // below(255) = 128: route
  EXPECT_EQ(sim_ai_pick_transition(c), 1);
  t.next_value(32767);
  t.next_value(16640, 1);  // 129: stand_fire
  EXPECT_EQ(sim_ai_pick_transition(c), 0);

  // The alternate mode reads the other table; profile 12 or more reads 0.
  t.w->battle_phase = 1;
  ai.profile = 12;
  tab.selection_profiles[0][0] = 8;
  // 300 exceeds 255, so this entry is certain and needs no draw.
  tab.transition_alternate[8][4] = 300;
  tab.result_map[4] = 6;
  EXPECT_EQ(sim_ai_pick_transition(c), 6);
  // Out of ammunition outranks the rest: condition 4.
  ai.out_of_ammo = 1;
  // Each condition spans five cells, one per health band, so condition 4 with band 0 is cell 20.
  // The timer is still below zero, and reading cell 0 would lead to 6 again.
  tab.selection_profiles[0][20] = 9;
  tab.transition_alternate[9][1] = 255;
  tab.result_map[1] = 4;
  EXPECT_EQ(sim_ai_pick_transition(c), 4);
}

TEST(AiThreats, ListingCopiesShotsAndClampsRecords) {
  Fight t;
  World& w = *t.w;
  ThreatLists& l = w.combat.threats[2];
  l.missile_count = 2;
  l.missiles_at_me[0] = 5;
  l.missiles_at_me[1] = 4000;  // outside the pool: an empty entry
  l.nearby_count = 500;        // above the cap: the cap
  for (int k = 0; k < 29; ++k) l.nearby[k] = k;
  w.combat.shots[5].weapon = 17;
  w.combat.shots[5].pos = {1, 2, 3};
  w.combat.shots[5].vel = {7, 8, 9};
  w.combat.shots[5].noticed_by = 0x21;
  w.combat.shots[0].weapon = -1;
  ThreatListing out;
  ASSERT_TRUE(world_list_threats(w, 2, out));
  EXPECT_EQ(out.missile_count, 2);
  EXPECT_EQ(out.missiles_at_me[0].shot, 5);
  // The test sets no owner: weapon 17 comes out as owner 3, and the negative weapon of shot 0 as
  // -1.
  EXPECT_EQ(out.missiles_at_me[0].owner, 3);
  EXPECT_EQ(out.missiles_at_me[0].pos.z, 3);
  EXPECT_EQ(out.missiles_at_me[0].vel.x, 7);
  EXPECT_EQ(out.missiles_at_me[0].noticed_by, 0x21);
  EXPECT_EQ(out.missiles_at_me[1].shot, -1);
  EXPECT_EQ(out.missiles_at_me[1].owner, -1);
  // Entries past the count read as empty too.
  EXPECT_EQ(out.missiles_at_me[2].shot, -1);
  EXPECT_EQ(out.nearby_count, 29);
  EXPECT_EQ(out.nearby[0].owner, -1);
  EXPECT_EQ(out.nearby[28].shot, 28);
  EXPECT_EQ(out.melee_count, 0);

  world_mark_threat_seen(w, 5, 4);
  // Fighter 4 adds bit 0x10 to 0x21. The calls below, with a shot or fighter out of range, must
  // change nothing; 0xFFFFFFFF is what an empty entry's -1 becomes when unsigned.
  EXPECT_EQ(w.combat.shots[5].noticed_by, 0x31);
  world_mark_threat_seen(w, 1024, 1);
  world_mark_threat_seen(w, 5, 6);
  world_mark_threat_seen(w, 0xFFFFFFFFu, 1);
  EXPECT_EQ(w.combat.shots[5].noticed_by, 0x31);
}

TEST(AiHelpers, AnglesSightAndSlotTimers) {
  Fight t;
  AiContext c = t.ctx();
  // A full turn is 2^32, and the upper half counts as negative, so 0xC0000000 is minus a quarter
  // turn.
  EXPECT_EQ(sim_ai_angle_radians(0x40000000u), 102944);  // a quarter turn
  EXPECT_EQ(sim_ai_angle_radians(0xC0000000u), -102944);
  t.f().camera.aim_pitch = 0x40000000u;
  // The aim pitch has the opposite sign to the camera's angle.
  EXPECT_EQ(sim_ai_aim_pitch(c), -102944);
  t.ai().sight_target = -1;
  EXPECT_EQ(sim_ai_target_sight(c), nullptr);
  t.ai().sight_target = 4;
  EXPECT_EQ(sim_ai_target_sight(c), &t.w->huds[0].sight[4]);
  t.ai().sight_target = 6;
  EXPECT_EQ(sim_ai_target_sight(c), nullptr);
  // Slots lie 279 apart: -22620 + 5 * 279 = -21225. An index out of range gets slot 0's value, as
  // 0xA7A4 is -22620 in 16 bits.
  EXPECT_EQ(static_cast<int16_t>(sim_ai_slot_route_timer(0)), -22620);
  EXPECT_EQ(static_cast<int16_t>(sim_ai_slot_route_timer(5)), -21225);
  EXPECT_EQ(sim_ai_slot_route_timer(9), 0xA7A4);
  EXPECT_EQ(sim_ai_level(c), 0);
  t.w->battle_phase = 1;
  EXPECT_EQ(sim_ai_level(c), 99);
}
