// The fight result, the destruction bookkeeping and the scene queries on a
// hand-made fight with flat-priced parts.
#include "src/world/setup/fight_result.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/story/story.h"
#include "src/tables/roster_tables.h"
#include "src/world/setup/fight_defeat.h"
#include "src/world/world.h"

namespace fight_result_test {

// Only the base is set, so the price is the same at every tune and the expected repairs can be
// worked out by hand.
RosterCurve flat(float price) {
  RosterCurve c;
  c.base = price;
  return c;
}

// The world keeps a plain pointer to the roster member, so a fixture has to stay where it was
// built for as long as its world is used.
struct ResultFight {
  RosterTables roster;
  std::unique_ptr<World> w = std::make_unique<World>();

  ResultFight() {
    roster.bodies.resize(2);
    roster.legs.resize(2);
    roster.arm_weapons.resize(2);
    roster.back_weapons.resize(2);
    roster.bodies[1].price = flat(5000);
    roster.legs[1].price = flat(3000);
    // 1,000 at tune 0, 100,000 at tune 99: the tuned and the base price differ.
    roster.arm_weapons[1].price.base = 1000;
    // The tuned part is added to the base: 1,000 + 99,000 = 100,000 at tune 99.
    roster.arm_weapons[1].price.at_max = 99000;
    roster.back_weapons[1].price = flat(624219);
    w->roster_tables = &roster;
    w->battle_state.live = 1;
    w->story.money_won = 3;
    w->story.money = 777;
    w->battle_state.steps = 4321;
    BuildRecord& b = w->rumble[0].roster[0].build;
    b.body = {1, 0, 0};
    b.leg = {1, 0, 0};
    b.arm_a = {1, 99, 0};
    // Mount 1 carries no weapon. The tests use it to tell a broken flag from a weapon that costs
    // something.
    b.arm_b = {-1, 0, 0};
    b.back_a = {1, 0, 0};
    b.back_b = {1, 0, 0};
    Fighter& f = player();
    f.active = 1;
    f.combat.durability = 100;
    f.combat.kills = 4;
  }
  Fighter& player() { return w->fighters[0]; }
  // Fighter k, active in slot k as a computer opponent.
  Fighter& computer(int k) {
    Fighter& c = w->fighters[k];
    c.active = 1;
    c.slot = k;
    // A seat of -1 is what marks a fighter as computer-controlled.
    c.seat = -1;
    return c;
  }
  const BattleResult& result() const { return w->battle_state.result; }
};

// The score is shifted right by the rental byte, multiplied by the factor and capped at
// 99,999,999. So 1,001 with rental 1 becomes 500, then 1,500, and 50,000,000 times 3 hits the cap.
// Factors of 1 or less pay the plain score. A score of -1 shifted by 31 as an unsigned number
// leaves 1, which pays 3.
TEST(FightResult, Prize) {
  struct Case {
    int32_t score;
    uint8_t rental;
    int8_t factor;
    int32_t prize;
  } cases[] = {
      {1000, 0, 3, 3000},         {1001, 1, 3, 1500},  // a rental halves the score first
      {50000000, 0, 3, 99999999}, {1000, 0, 1, 1000}, {1000, 0, 0, 1000},
      {1000, 0, -4, 1000},        {0, 0, 3, 0},       {-1, 31, 3, 3},  // the shift is unsigned
      {1000, 32, 3, 0},           {1000, 255, 3, 0},                   // a byte of 32 or more shifts every bit out
  };
  for (const Case& c : cases) {
    ResultFight f;
    f.player().combat.score = c.score;
    // The rental is an input although it sits inside the result, so it has to be in place before
    // the result is taken.
    f.w->battle_state.result.rental = c.rental;
    f.w->story.money_won = c.factor;
    world_fight_result(*f.w, f.player());
    EXPECT_EQ(f.result().prize, c.prize) << c.score << " rental " << int(c.rental) << " factor " << int(c.factor);
  }
}

// Amounts from tests/world/setup/repair_amounts.py (float32 through Python's
// struct): 624,219 at every tune repairs for 131,086 (double: 131,085).
TEST(FightResult, ReturnedPaysForBrokenWeaponsOnly) {
  ResultFight f;
  Fighter& p = f.player();
  world_fight_result(*f.w, p);
  EXPECT_EQ(f.result().returned, 1);
  EXPECT_EQ(f.result().repairs, 0);
  EXPECT_EQ(f.result().broken_weapons, 0);
  EXPECT_EQ(f.result().kills, 4);
  EXPECT_EQ(f.result().steps, 4321);
  EXPECT_EQ(f.result().money_before, 777);

  // The flags follow the mount order arm_a, arm_b, back_a, back_b, and weapon_repair uses the same
  // indices.
  p.combat.part_broken[0] = p.combat.part_broken[1] = p.combat.part_broken[3] = 1;
  // Taking the result again replaces the earlier one: the zero repairs from the first call give
  // way to the new amounts.
  world_fight_result(*f.w, p);
  const BattleResult& r = f.result();
  EXPECT_EQ(r.frame_repair, 0);
  EXPECT_EQ(r.weapon_repair[0], 1200);  // 100,000 · 0.01 + 1,000 · 0.2
  EXPECT_EQ(r.weapon_repair[1], 0);     // no weapon, yet broken
  EXPECT_EQ(r.weapon_repair[2], 0);
  // The exact sum is 6,242.19 + 124,843.80 = 131,085.99. Rounding in single precision lifts it to
  // 131,086, so the arithmetic has to stay in float to keep this amount.
  EXPECT_EQ(r.weapon_repair[3], 131086);
  // This counts broken flags, not paid repairs: mount 1 adds to the count although it costs
  // nothing.
  EXPECT_EQ(r.broken_weapons, 3);
  EXPECT_EQ(r.repairs, 1200 + 131086);
}

TEST(FightResult, DestroyedPaysBodyLegsAndEveryWeapon) {
  ResultFight f;
  Fighter& p = f.player();
  // Zero durability means the fighter did not return. From then on the frame is charged, and so is
  // every fitted weapon whether or not its flag is set.
  p.combat.durability = 0;
  p.combat.part_broken[1] = 1;
  world_fight_result(*f.w, p);
  const BattleResult& r = f.result();
  EXPECT_EQ(r.returned, 0);
  EXPECT_EQ(r.frame_repair, 1680);  // (5,000 + 3,000) · 0.01 + (5,000 + 3,000) · 0.2
  EXPECT_EQ(r.weapon_repair[0], 1200);
  EXPECT_EQ(r.weapon_repair[1], 0);
  EXPECT_EQ(r.weapon_repair[2], 131086);
  EXPECT_EQ(r.weapon_repair[3], 131086);
  // Three weapons are paid for, yet the count stays at the one flag that was set, on the empty
  // mount.
  EXPECT_EQ(r.broken_weapons, 1);
  EXPECT_EQ(r.repairs, 1680 + 1200 + 2 * 131086);
}

TEST(FightResult, TakenOnlyInALiveStoryFightWithTables) {
  // Each round spoils a single condition and leaves the other two met, so each is shown to block
  // the result by itself.
  for (int which = 0; which < 3; ++which) {
    ResultFight f;
    f.player().combat.score = 1000;
    if (which == 0) f.w->battle_state.live = 0;
    if (which == 1) f.w->battle_phase = 1;
    if (which == 2) f.w->roster_tables = nullptr;
    world_fight_result(*f.w, f.player());
    EXPECT_EQ(f.result().prize, 0) << which;
    // The player has 4 kills on record, so a zero here means the result was not taken at all, not
    // merely that the prize was nothing.
    EXPECT_EQ(f.result().kills, 0) << which;
  }
}

TEST(FightDefeat, NoteDefeatRecordsAndBossScene) {
  ResultFight f;
  World& w = *f.w;
  Fighter& v = f.computer(1);
  v.body_class = 6;
  RosterEntry& e = w.rumble[0].roster[1];
  e.ticket = {3, 2, 1, -1, 5};  // opponent 3, role 2 (fixed), pool 1, tournament 5
  // Role 2 together with queue 1 makes this a special venue, which is what leads to scene 19
  // below.
  e.queue = 1;
  Fighter computer;
  computer.seat = -1;
  world_note_defeat(w, v, computer);  // a computer's kill counts nothing
  EXPECT_EQ(w.battle_state.slots[1].downed_by_player, 0);

  // The kill record is already at its ceiling and must not move, while the drone record is counted
  // separately and still goes from 5 to 6.
  w.profile.kills = 999999;  // records stop here
  w.profile.drones_shot_down = 5;
  f.player().combat.score = 1000;
  world_note_defeat(w, v, f.player());
  const BattleSlot& s = w.battle_state.slots[1];
  EXPECT_EQ(s.downed_by_player, 1);
  EXPECT_EQ(w.profile.kills, 999999);
  EXPECT_EQ(w.profile.drones_shot_down, 6);
  EXPECT_EQ(w.battle_state.result.boss_destroyed, 1);
  EXPECT_EQ(w.battle_state.result.prize, 3000);  // the result is taken for the player
  EXPECT_EQ(s.scene, 19);
  EXPECT_EQ(s.scene_phase, 0);
  // The place repeats the ticket's last four fields, leaving out the opponent.
  EXPECT_EQ(story_beaten_state(w.story, TicketPlace{2, 1, -1, 5}), 1);

  // Free play counts no kills; a role-2 entrant from another queue on an
  // ordinary day is a boss but gets no scene.
  ResultFight g;
  // The value 42 stands for free play, so the profile's kill record stays at 0 even though the
  // player made the kill.
  g.w->battle_state.front_state = 42;
  g.w->fighters[1] = v;
  g.w->rumble[0].roster[1].ticket = {-1, 2, 0, -1, -1};
  g.w->rumble[0].roster[1].queue = 2;
  world_note_defeat(*g.w, g.w->fighters[1], g.player());
  EXPECT_EQ(g.w->profile.kills, 0);
  // Role 2 alone is enough to count as a boss. The scene also needs a special venue, and queue 2
  // without story tables is not one.
  EXPECT_EQ(g.w->battle_state.result.boss_destroyed, 1);
  EXPECT_EQ(g.w->battle_state.slots[1].scene, 0);
}

TEST(FightDefeat, DefeatSceneFreezesAShownDestroyer) {
  ResultFight f;
  World& w = *f.w;
  Fighter& a = f.computer(2);
  a.pos = {5, 6, 7};
  a.heading = 0x1234;
  // Movement, flags and the AI's remembered input all start non-zero, so the checks below prove
  // they were cleared and not just empty from the start.
  a.move_y = a.turn = 9;
  a.flags = 3;
  w.ai[2].last_sticks[1] = 4;
  w.ai[2].last_flags = 1;
  world_start_defeat_scene(w, f.player(), 2, true);
  const BattleSlot& s = w.battle_state.slots[0];
  EXPECT_EQ(s.scene, 7);
  EXPECT_EQ(s.scene_phase, 0);
  EXPECT_EQ(s.scene_arg, 2);
  // The victim's slot takes a copy of the destroyer's position and heading, and scene_arg names
  // the destroyer's slot.
  EXPECT_EQ(s.target.z, 7);
  EXPECT_EQ(s.target_facing, 0x1234u);
  EXPECT_EQ(a.combat.shot_immune, 0x3480000);
  EXPECT_EQ(w.battle_state.slots[2].ai_hold, 1);
  // Joined with OR, the values give zero only if each of them is zero.
  EXPECT_EQ(a.move_y | a.turn | static_cast<int32_t>(a.flags), 0);
  EXPECT_EQ(w.ai[2].last_sticks[1] | static_cast<int32_t>(w.ai[2].last_flags), 0);

  // With the last argument false the destroyer is not recorded, and scene_arg becomes -1 instead
  // of a slot number.
  world_start_defeat_scene(w, f.player(), 2, false);
  EXPECT_EQ(s.scene_arg, -1);
  Fighter& computer = w.fighters[2];
  world_start_defeat_scene(w, computer, 0, true);  // only seated victims
  EXPECT_EQ(w.battle_state.slots[2].scene, 0);
}

TEST(SceneQueries, SceneBlocks) {
  struct Case {
    int16_t seat;  // of fighter 1
    // For a seated fighter, scenes 3 and 6 block and scene 0 does not. For a computer, scene 7
    // blocks with role 2 but not with role 1, and scene 6 does not block. Passing 1 as the
    // exception leaves this fighter out.
    int32_t role, scene, phase, except;
    bool want;
  } cases[] = {
      {0, -1, 0, 0, -1, false}, {1, -1, 3, 0, -1, true},  {1, -1, 6, 0, -1, true},
      {1, -1, 3, 0, 1, false},  {1, -1, 3, 4, -1, false},  // never in the refill phase
      {-1, 1, 7, 0, -1, false}, {-1, 2, 7, 0, -1, true},  {-1, 2, 6, 0, -1, false},
  };
  for (const Case& c : cases) {
    auto w = std::make_unique<World>();
    Fighter& f = w->fighters[1];
    f.active = 1;
    f.slot = 1;
    f.seat = c.seat;
    w->rumble[0].roster[1].ticket.role = c.role;
    w->battle_state.slots[1].scene = c.scene;
    w->battle_phase = c.phase;
    EXPECT_EQ(world_scene_blocks(*w, c.except), c.want) << c.seat << " " << c.role << " " << c.scene;
  }
}

TEST(SceneQueries, EndingSceneAndSpecialVenue) {
  auto data = std::make_shared<BattleData>();
  data->scene_ending.loaded = 1;
  // Scene 11 reads shot 3, since the ending shots start at scene 8.
  data->scene_ending.shots[3].paper_a = 44;
  auto w = std::make_unique<World>();
  w->battle_data = data;
  Fighter& f = w->fighters[0];
  f.active = 1;
  w->battle_state.slots[0].scene = 11;
  EXPECT_EQ(world_ending_scene(*w), nullptr);  // phase 0
  w->battle_phase = 6;
  ASSERT_NE(world_ending_scene(*w), nullptr);
  EXPECT_EQ(world_ending_scene(*w)->paper_a, 44);
  // A scene on a computer fighter's slot does not count as an ending, even with phase and data in
  // order.
  f.seat = -1;
  EXPECT_EQ(world_ending_scene(*w), nullptr);
  f.seat = 0;
  // The world shares this object through the shared pointer, so the change reaches it without
  // being assigned again.
  data->scene_ending.loaded = 0;
  EXPECT_EQ(world_ending_scene(*w), nullptr);

  RosterEntry e;
  e.ticket.role = 2;
  e.queue = 1;
  EXPECT_TRUE(world_fighter_special_venue(*w, e));
  e.queue = 2;
  EXPECT_FALSE(world_fighter_special_venue(*w, e));  // no story tables: an ordinary day
  // Queue 1 does not make a venue special by itself; role 1 fails where role 2 passed.
  e.ticket.role = 1;
  e.queue = 1;
  EXPECT_FALSE(world_fighter_special_venue(*w, e));
}

}  // namespace fight_result_test
