// Route test commands on a bare World: who "kill" and "killall" choose,
// whom "die" credits, where "door" lands, and that the damage step then
// destroys through the credited record.
#include "src/world/scenes/test_commands.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/world/combat/damage.h"
#include "src/world/motion/motion_states.h"
#include "src/world/scenes/slot_scenes.h"
#include "src/world/step_input.h"
#include "src/world/world.h"
#include "src/world/world_step.h"
#include "tests/world/motion_fight.h"

namespace test_commands_test {

constexpr Fixed k1 = kFixedOne;

// A small fight on a bare World: slot 0 is the player on seat 0, the others are computer fighters
// with seat -1, placed 10 units apart along x. Durability is 100 + i, a different amount for each
// slot, so an expected damage value also tells whose durability was taken.
struct Fight {
  std::unique_ptr<World> w = std::make_unique<World>();
  std::shared_ptr<BattleData> data = std::make_shared<BattleData>();
  Fight() {
    w->battle_data = data;
    w->stage.present = 1;
    w->step = 77;
    for (int i = 0; i < kFighterCount; ++i) {
      Fighter& f = w->fighters[i];
      f.active = 1;
      f.slot = i;
      f.seat = i == 0 ? 0 : -1;
      f.state = 0;
      f.combat.durability = 100 + i;
      f.combat.durability_max = 200;
      f.pos = FixedVec3{i * 10 * k1, 0, 0};
      w->battle_state.slots[i].scene = 0;
    }
  }
  Fighter& f(int i) { return w->fighters[i]; }
  RosterEntry& entrant(int i) { return w->rumble[0].roster[i]; }
  // The fighters whose damage record holds their whole durability for p.
  uint32_t credited(int p) const {
    uint32_t m = 0;
    for (int i = 0; i < kFighterCount; ++i) {
      const FighterCombat& c = w->fighters[i].combat;
      // The match must be exact, so call this before fighter_damage_step lowers durability. The
      // non-zero test keeps a fighter with durability 0 and no damage out of the mask.
      if (c.damage_from[p] != 0 && c.damage_from[p] == c.durability) m |= 1u << i;
    }
    return m;
  }
};

TEST(TestCommands, KillAllTakesEveryQualifyingOpponentAtOnce) {
  Fight t;
  t.f(4).active = 0;
  t.f(5).active = 0;
  world_apply_test_commands(*t.w, kTestKillAll);
  // Bits 1 to 3 are set; slots 4 and 5 were made inactive above, and the player, bit 0, is not hit
  // by its own command.
  EXPECT_EQ(t.credited(0), 0b1110u);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(t.f(i).combat.last_hit_weapon[0], 3);  // the player has no usable weapon
    EXPECT_EQ(t.f(i).combat.last_hit_step[0], 77);
    // The command only records damage. Durability falls to 0 here, and each call adds one to the
    // player's kills.
    fighter_damage_step(*t.w, t.f(i));
    EXPECT_EQ(t.f(i).combat.durability, 0);
  }
  EXPECT_EQ(t.f(0).combat.kills, 3);
}

TEST(TestCommands, KillPrefersKindTwoThenFlagOneThenLowestSlot) {
  struct Case {
    const char* name;
    // -1 leaves that roster field as it was in every slot.
    int fixed_at, flagged_at;
    int pick;
  } cases[] = {
      {"lowest slot", -1, -1, 1},
      {"flag 1 beats a lower slot", -1, 4, 4},
      {"kind 2 beats flag 1", 5, 3, 5},
      {"kind 2 first of equals stays", 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fight t;
    if (c.fixed_at >= 0) t.entrant(c.fixed_at).ticket.role = 2;
    if (c.flagged_at >= 0) t.entrant(c.flagged_at).queue = 1;
    world_apply_test_commands(*t.w, kTestKill);
    // Comparing the whole mask also shows that exactly one fighter is credited: with slot 5 at
    // role 2 and slot 3 at queue 1 it must be 1u << 5.
    EXPECT_EQ(t.credited(0), 1u << c.pick);
  }
}

TEST(TestCommands, KillNeverChoosesSceneImmuneParkedSeatedOrDestroyed) {
  // Slots 1 to 5 are each ruled out for a different reason, so one broken rule shows up as a set
  // bit in the mask.
  Fight t;
  t.w->battle_state.slots[1].scene = 1;   // walking in
  t.w->battle_state.slots[2].scene = 30;  // a lesson
  t.f(3).combat.immune = 1;
  t.w->battle_state.slots[4].parked = 1;
  t.f(5).seat = 1;
  world_apply_test_commands(*t.w, kTestKillAll);
  EXPECT_EQ(t.credited(0), 0u);
  t.f(5).seat = -1;
  // Durability is still 105 here, so the state alone has to rule slot 5 out.
  t.f(5).state = kStateDestroyed;
  world_apply_test_commands(*t.w, kTestKillAll);
  EXPECT_EQ(t.credited(0), 0u);
}

TEST(TestCommands, CreditedWeaponIsTheFirstUsable) {
  // Weapon 0 is left unusable, so the search must pass it and stop at 1.
  Fight t;
  t.f(0).combat.weapons[1].usable = 1;
  t.f(0).combat.weapons[2].usable = 1;
  world_apply_test_commands(*t.w, kTestKill);
  EXPECT_EQ(t.f(1).combat.last_hit_weapon[0], 1);
}

TEST(TestCommands, PlayerMustQualify) {
  struct Case {
    const char* name;
    void (*spoil)(Fight&);
  } cases[] = {
      {"leaving by a door", [](Fight& t) { t.w->battle_state.slots[0].scene = 6; }},
      {"parked", [](Fight& t) { t.w->battle_state.slots[0].parked = 1; }},
      {"destroyed", [](Fight& t) { t.f(0).combat.durability = 0; }},
      {"destroyed state", [](Fight& t) { t.f(0).state = kStateDestroyed; }},
      {"no seat 0", [](Fight& t) { t.f(0).seat = 1; }},
      {"no stage", [](Fight& t) { t.w->stage.present = 0; }},
      {"no battle data", [](Fight& t) { t.w->battle_data.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fight t;
    // The point lies 5 units from the player at x = 0, so a door command that got through would
    // show as a changed position.
    t.data->entry_points = {EntryPoint{5 * k1, 0, 0, 0}};
    c.spoil(t);
    const FixedVec3 before = t.f(0).pos;
    // All three commands go in together, so each case tests them all. "killall" would write to the
    // opponents and "die" to the player, which is why damage from every source is checked on every
    // fighter.
    world_apply_test_commands(*t.w, kTestKillAll | kTestDie | kTestDoor);
    for (int i = 0; i < kFighterCount; ++i)
      for (int32_t d : t.f(i).combat.damage_from) EXPECT_EQ(d, 0);
    EXPECT_EQ(t.f(0).pos.x, before.x);
  }
  Fight lesson;  // a lesson scene still takes commands
  // Scene 25 lets the player act while scene 6 above does not. For an opponent the rule is
  // stricter: scene 30 kept one from being chosen in an earlier test.
  lesson.w->battle_state.slots[0].scene = 25;
  world_apply_test_commands(*lesson.w, kTestKill);
  EXPECT_EQ(lesson.credited(0), 0b10u);
}

TEST(TestCommands, DieCreditsTheNearestOfEitherSide) {
  Fight t;
  // Fighter 4 ends up 3 units from the player and fighter 3 ends up 4 away. Height has to count:
  // without y, fighter 3 would be at distance 0 and win.
  t.f(0).pos = FixedVec3{40 * k1, 0, 0};
  t.f(4).seat = 1;  // a second player at 0 distance along x wins over computer 3
  t.f(4).pos = FixedVec3{40 * k1, 0, 3 * k1};
  t.f(3).pos = FixedVec3{40 * k1, 4 * k1, 0};
  t.f(4).combat.weapons[0].usable = 1;
  world_apply_test_commands(*t.w, kTestDie);
  const FighterCombat& c = t.f(0).combat;
  EXPECT_EQ(c.damage_from[4], 100);
  EXPECT_EQ(c.last_hit_weapon[4], 0);
  EXPECT_EQ(c.damage_from[3], 0);
  fighter_damage_step(*t.w, t.f(0));
  EXPECT_EQ(t.f(0).combat.durability, 0);
  EXPECT_EQ(t.f(4).combat.kills, 1);

  Fight ties;  // equal distances: the first wins; the dead do not count
  ties.f(1).combat.durability = 0;
  // Fighters 2 and 3 are both 5 away, one above and one below, so slot order decides.
  ties.f(2).pos = FixedVec3{0, 5 * k1, 0};
  ties.f(3).pos = FixedVec3{0, -5 * k1, 0};
  world_apply_test_commands(*ties.w, kTestDie);
  EXPECT_NE(ties.f(0).combat.damage_from[2], 0);
  EXPECT_EQ(ties.f(0).combat.damage_from[3], 0);

  Fight alone;
  for (int i = 1; i < kFighterCount; ++i) alone.f(i).combat.durability = 0;
  world_apply_test_commands(*alone.w, kTestDie);
  for (int32_t d : alone.f(0).combat.damage_from) EXPECT_EQ(d, 0);
}

TEST(TestCommands, DoorLandsOnTheFirstNearestPoint) {
  Fight t;
  t.f(0).radius = 2 * k1;
  t.f(0).vel = FixedVec3{k1, k1, k1};
  // From the origin the distances are about 9, 4, 4 and 4. The second point wins because a later
  // equal one does not replace it.
  t.data->entry_points = {EntryPoint{9 * k1, 0, 0, 0}, EntryPoint{0, 0, 4 * k1, 0}, EntryPoint{-4 * k1, 1, 0, 0},
                          EntryPoint{0, 0, -4 * k1, 0}};
  world_apply_test_commands(*t.w, kTestDoor);
  EXPECT_EQ(t.f(0).pos.z, 4 * k1);
  // Landing also stops the player and brings the hit centre along: y 0 with a radius of 2 gives 2.
  EXPECT_EQ(t.f(0).vel.x, 0);
  EXPECT_EQ(t.f(0).combat.hit_centre.y, 2 * k1);
  EXPECT_EQ(t.w->battle_state.slots[0].door_state, 1);
  t.w->battle_state.slots[0].door_state = 2;  // only 0 moves on
  world_apply_test_commands(*t.w, kTestDoor);
  EXPECT_EQ(t.w->battle_state.slots[0].door_state, 2);

  // With an empty entry_points list the command leaves position and door state alone.
  Fight none;
  world_apply_test_commands(*none.w, kTestDoor);
  EXPECT_EQ(none.f(0).pos.x, 0);
  EXPECT_EQ(none.w->battle_state.slots[0].door_state, 0);
}

TEST(TestCommands, WinKeepsThePlayerImmune) {
  Fight t;
  t.f(0).combat.immune = k1;
  t.f(0).state = kStateDestroyed;  // the hold does not ask the player to qualify
  // The hold is a lower limit of 2 units: 1 is raised to 2, while the longer 5 below is not
  // shortened.
  world_apply_test_commands(*t.w, kTestWinHold);
  EXPECT_EQ(t.f(0).combat.immune, 2 * k1);
  t.f(0).combat.immune = 5 * k1;
  world_apply_test_commands(*t.w, kTestWinHold);
  EXPECT_EQ(t.f(0).combat.immune, 5 * k1);
}

// Through the world step: the door check later in the same step finds the
// player on the point and starts the exit, which ends the fight.
TEST(TestCommands, DoorThroughTheStepEndsTheFight) {
  auto w = std::make_unique<World>();
  auto data = motion_fight::battle_data();
  data->entry_points = {EntryPoint{20 * k1, 0, 0, 0}, EntryPoint{-6 * k1, 0, 0, 0}};
  w->battle_data = data;
  w->stage.present = 1;
  w->battle_state.live = 1;
  motion_fight::setup_fighter(w->fighters[0], 0, 0);
  StepInput in;
  world_step(*w, in);
  EXPECT_EQ(w->battle_state.slots[0].scene, 0);
  in.test_commands = kTestDoor;
  world_step(*w, in);
  const BattleSlot& s = w->battle_state.slots[0];
  EXPECT_EQ(s.scene, kSceneDoorExit);
  EXPECT_EQ(s.scene_arg, 1);
  // The command sets door_state to 1 and the door check moves it on to 2 within the same step, so
  // 1 cannot be seen from here.
  EXPECT_EQ(s.door_state, 2);
  in.test_commands = 0;
  int steps = 0;
  // The limit of 400 keeps a walk that does not finish from looping for good; the checks after the
  // loop then fail instead.
  while (w->battle_state.mode == 0 && steps < 400) {
    world_step(*w, in);
    motion_fight::floor_step(*w);
    ++steps;
  }
  EXPECT_EQ(w->battle_state.mode, 1);
  EXPECT_EQ(steps, 241);  // the start, 239 steps of the walk from 240.0 to 1.0, the finish
}

}  // namespace test_commands_test
