// The route runner's steps that read the world: the player's fighter, the
// slot dump, "win" and "pose".
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "src/app/route.h"
#include "src/app/state.h"

namespace route_step_test {

// Both hooks clear the environment switch, so a value inherited from the shell or left by an
// earlier test can't add slot lines to the output compared here. A test that wants the dump sets
// the variable itself, after SetUp has run.
struct RouteWorld : ::testing::Test {
  State game;
  RouteRunner runner;

  void SetUp() override { unsetenv("KESTRELGRIND_DEV_ROUTE_SLOTS"); }
  void TearDown() override { unsetenv("KESTRELGRIND_DEV_ROUTE_SLOTS"); }

  // Replaces the whole runner before giving it the steps, so next_step, fight_bits and
  // standing_bits left by an earlier route don't leak into the new one.
  void route(std::initializer_list<RouteStep> steps) {
    runner = RouteRunner{};
    runner.steps = steps;
  }

  // A live fight on context 2: the player in fighter 1 (battle slot 4), a
  // computer opponent in fighter 3, the other fighters inactive.
  void live_fight() {
    // The player's fighter index is 1 and its battle slot is 4, so a lookup that mixes the two up
    // shows in the results: the win line must report scene 0x1a, which is set on slot 4.
    // rumble_slot 2 selects the context whose roster holds opponent 311.
    World& w = game.world;
    w.battle_state.live = 1;
    w.battle_state.rumble_slot = 2;
    Fighter& player = w.fighters[1];
    player.active = 1;
    player.seat = 0;
    player.slot = 4;
    player.combat.durability = 900;
    player.combat.kills = 2;
    player.combat.immune = 0x12C0000;  // 300.0 steps
    Fighter& other = w.fighters[3];
    other.active = 1;
    other.seat = -1;
    other.slot = 3;
    other.combat.durability = 45;
    other.combat.immune = -0x10000;
    w.battle_state.slots[4].scene = 0x1a;
    w.battle_state.slots[4].scene_phase = 0;
    w.battle_state.slots[3].parked = 1;
    RosterEntry& e = w.rumble[2].roster[3];
    e.ticket.opponent = 311;
    e.ticket.role = 1;
    e.queue = 2;
  }

  std::string steps_output(int32_t state, int calls) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < calls; ++i) run_route_step(runner, state, false, game);
    return testing::internal::GetCapturedStdout();
  }

  std::string dump_output() {
    testing::internal::CaptureStdout();
    route_dump_slots(game);
    return testing::internal::GetCapturedStdout();
  }
};

const char* kLiveDump =
    "  slot 0: -- opponent 0 role 0 queue 0 scene 0x0/1 durability 0 immune 0 parked 0 kills 0\n"
    "  slot 1: in opponent 0 role 0 queue 0 scene 0x0/1 durability 900 immune 300 parked 0 kills 2\n"
    "  slot 2: -- opponent 0 role 0 queue 0 scene 0x0/1 durability 0 immune 0 parked 0 kills 0\n"
    "  slot 3: in opponent 311 role 1 queue 2 scene 0x0/1 durability 45 immune -1 parked 1 kills 0\n"
    "  slot 4: -- opponent 0 role 0 queue 0 scene 0x1a/0 durability 0 immune 0 parked 0 kills 0\n"
    "  slot 5: -- opponent 0 role 0 queue 0 scene 0x0/1 durability 0 immune 0 parked 0 kills 0\n";

TEST_F(RouteWorld, ThePlayerIsTheFirstActiveFighterOnSeatZero) {
  // A constructed fighter sits on seat 0 but is inactive: never the player.
  EXPECT_EQ(route_player_fighter(game), nullptr);
  game.world.fighters[0].seat = -1;
  game.world.fighters[0].active = 1;
  game.world.fighters[2].seat = 1;
  game.world.fighters[2].active = 1;
  EXPECT_EQ(route_player_fighter(game), nullptr);
  // Fighters 4 and 5 keep their constructed seat 0, so both qualify and the lower index wins until
  // it goes inactive.
  game.world.fighters[4].active = 1;
  game.world.fighters[5].active = 1;
  EXPECT_EQ(route_player_fighter(game), &game.world.fighters[4]);
  game.world.fighters[4].active = 0;
  EXPECT_EQ(route_player_fighter(game), &game.world.fighters[5]);
}

TEST_F(RouteWorld, TheSlotDumpNeedsTheSwitchAndALiveFight) {
  live_fight();
  EXPECT_EQ(dump_output(), "");
  setenv("KESTRELGRIND_DEV_ROUTE_SLOTS", "", 1);  // any value, even empty
  EXPECT_EQ(dump_output(), kLiveDump);
  game.world.battle_state.live = 0;
  EXPECT_EQ(dump_output(), "");
}

TEST_F(RouteWorld, FightCommandsDumpTheSlotsBeforeTheirBit) {
  live_fight();
  setenv("KESTRELGRIND_DEV_ROUTE_SLOTS", "1", 1);
  route({{-1, 0, "kill", "r:1"}, {-1, 0, "killall", "r:2"}, {-1, 0, "die", "r:3"}, {-1, 0, "door", "r:4"}});
  const uint32_t bits[] = {0x1, 0x2, 0x4, 0x8};
  const char* lines[] = {"route: r:1 in state 0x7: kill\n", "route: r:2 in state 0x7: killall\n",
                         "route: r:3 in state 0x7: die\n", "route: r:4 in state 0x7: door\n"};
  for (int i = 0; i < 4; ++i) {
    // Nothing here runs the tick that clears the bits, so they are reset by hand and the check
    // below sees just this step's bit.
    runner.fight_bits = 0;
    EXPECT_EQ(steps_output(7, 1), std::string(lines[i]) + kLiveDump) << lines[i];
    EXPECT_EQ(runner.fight_bits, bits[i]) << lines[i];
  }
}

TEST_F(RouteWorld, WinAsksForKillsThenTheDoorAndHoldsWhileTheStateLasts) {
  // The wanted number starts at the fifth character and is 30 when the action is too short to have
  // one. Kills at or above it, or a fixed opponent already down, ask for the door (0x8); otherwise
  // the step asks for a kill (0x1). 4294967326 is 2^32 + 30, so cutting it to 32 bits would leave
  // 30, and 35 kills would wrongly ask for the door.
  struct Case {
    const char* action;
    int32_t kills;
    uint8_t fixed_down;
    uint32_t bits;
    const char* line;
  } cases[] = {
      {"win:3", 2, 0, 0x1, "route: win: 2 kills, fixed opponent up, durability 900, scene 0x1a: kill\n"},
      {"win:3", 3, 0, 0x8, "route: win: 3 kills, fixed opponent up, durability 900, scene 0x1a: door\n"},
      {"win:3", 0, 1, 0x8, "route: win: 0 kills, fixed opponent down, durability 900, scene 0x1a: door\n"},
      {"win", 29, 0, 0x1, "route: win: 29 kills, fixed opponent up, durability 900, scene 0x1a: kill\n"},
      {"win", 30, 0, 0x8, "route: win: 30 kills, fixed opponent up, durability 900, scene 0x1a: door\n"},
      // Past four characters the number is read as it stands: none wants no kills.
      {"winning", 0, 0, 0x8, "route: win: 0 kills, fixed opponent up, durability 900, scene 0x1a: door\n"},
      {"win:40", 35, 0, 0x1, "route: win: 35 kills, fixed opponent up, durability 900, scene 0x1a: kill\n"},
      // A number past 32 bits counts as the largest, not as what is left of it.
      {"win:4294967326", 35, 0, 0x1, "route: win: 35 kills, fixed opponent up, durability 900, scene 0x1a: kill\n"},
  };
  for (const Case& c : cases) {
    game = State{};
    live_fight();
    game.world.fighters[1].combat.kills = c.kills;
    game.world.battle_state.result.boss_destroyed = c.fixed_down;
    route({{0x15, 5, c.action, "main.txt:3"}, {-1, 0, "quit", "main.txt:4"}});
    const std::string head = std::string("route: main.txt:3 in state 0x15: ") + c.action + "\n";
    // A wait of 5 means the fifth matching call acts, so the first four are silent.
    EXPECT_EQ(steps_output(0x15, 4), "") << c.action;
    EXPECT_EQ(steps_output(0x15, 1), head + c.line) << c.action;
    EXPECT_EQ(runner.fight_bits, c.bits) << c.action;
    EXPECT_EQ(runner.standing_bits, 0x10u) << c.action;
    // It repeats every wait while the state lasts; the tick clears the bits.
    runner.fight_bits = 0;
    // The count starts again after the step has acted, so five more calls give one more pair of
    // lines, and next_step stays on the win step.
    EXPECT_EQ(steps_output(0x15, 5), head + c.line) << c.action;
    EXPECT_EQ(runner.fight_bits, c.bits) << c.action;
    EXPECT_EQ(runner.next_step, 0u) << c.action;
    // Leaving the state releases it and the next step runs.
    EXPECT_EQ(steps_output(0x16, 1), "route: main.txt:4 in state 0x16: quit\n") << c.action;
    EXPECT_EQ(runner.standing_bits, 0u) << c.action;
    EXPECT_TRUE(runner.quit) << c.action;
  }
}

TEST_F(RouteWorld, WinWithoutAPlayerOrALiveFightOnlyStands) {
  for (int variant = 0; variant < 2; ++variant) {
    game = State{};
    live_fight();
    // In variant 0 the fight is live and the dump switch is on, yet no slot lines follow: without
    // a player the step stops after its own line. The standing bit is still set.
    if (variant == 0) game.world.fighters[1].active = 0;
    if (variant == 1) game.world.battle_state.live = 0;
    setenv("KESTRELGRIND_DEV_ROUTE_SLOTS", "1", 1);
    route({{0x15, 0, "win:3", "r:1"}});
    EXPECT_EQ(steps_output(0x15, 1), "route: r:1 in state 0x15: win:3\n") << variant;
    EXPECT_EQ(runner.fight_bits, 0u) << variant;
    EXPECT_EQ(runner.standing_bits, 0x10u) << variant;
  }
}

TEST_F(RouteWorld, WinWithTheSlotSwitchDumpsAfterItsLine) {
  live_fight();
  setenv("KESTRELGRIND_DEV_ROUTE_SLOTS", "1", 1);
  route({{0x15, 0, "win:3", "r:1"}});
  EXPECT_EQ(steps_output(0x15, 1),
            std::string("route: r:1 in state 0x15: win:3\n"
                        "route: win: 2 kills, fixed opponent up, durability 900, scene 0x1a: kill\n") +
                kLiveDump);
}

TEST_F(RouteWorld, PosePrintsThePlayersPlaceInDegrees) {
  route({{-1, 0, "pose", "r:1"}, {-1, 0, "pose", "r:2"}});
  // No player yet: only the step's own line.
  EXPECT_EQ(steps_output(2, 1), "route: r:1 in state 0x2: pose\n");
  // The first pose step was used up although there was no player, so the next call runs r:2.
  Fighter& f = game.world.fighters[2];
  f.active = 1;
  f.pos = {0x18000, -0x24000, 0x10};  // 1.5, -2.25, 1/4096
  f.heading = 1 << 30;                // a quarter turn
  f.camera.view_pitch = static_cast<Angle>(-(1 << 29));
  f.camera.aim_pitch = 0;
  f.state = 28;
  game.world.step = 123456789012LL;
  EXPECT_EQ(steps_output(2, 1),
            "route: r:2 in state 0x2: pose\n"
            "route: pose: at 1.500 -2.250 0.000 heading 90.00 pitch -45.00 aim 0.00 motion 28 step 123456789012\n");
  EXPECT_EQ(runner.next_step, 2u);
}

TEST(RouteAngles, DegreesGoThroughRoundedSixteenSixteenRadians) {
  // A full turn is 2^32 units. 1 << 30 is pi/2, or about 102943.7 in 16.16, which rounds to 102944
  // and so gives about 90.0003 degrees instead of 90. An angle of 1 is about 0.0001 of a 16.16
  // unit and rounds to zero.
  struct Case {
    int32_t angle;
    double degrees;
  } cases[] = {
      {0, 0.0},
      {1 << 30, 102944 / 65536.0 * 57.29577951308238},  // pi/2 rounds to 102944 in 16.16
      {-(1 << 30), -102944 / 65536.0 * 57.29577951308238},
      {INT32_MIN, -205887 / 65536.0 * 57.29577951308238},  // the most negative angle has no positive twin
      {1, 0.0},                                            // far below one unit of 16.16
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(route_angle_degrees(c.angle), c.degrees) << c.angle;
}

}  // namespace route_step_test
