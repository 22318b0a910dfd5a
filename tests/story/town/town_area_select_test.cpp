// The area select (state 3) through the front end's dispatch: slot status to
// the screen, the command menu's accepts and refusal boxes, the own
// machine's entry rules, the ranker's gate, the entry's effects and line,
// the intro's length, the boxes, the hangar trip and the screen's random
// draws; and the build of a garage.
#include <gtest/gtest.h>

#include <cstring>

#include "src/story/story.h"
#include "src/story/town_area_select.h"
#include "src/story/town_garage.h"
#include "src/world/random_table.h"
#include "tests/story/story_test_util.h"
#include "tests/story/town/town_area_fixture.h"

namespace {

using namespace town_hub_test;
using town_area_test::AreaFixture;

// Drives the area select one update at a time and checks the phase, cursors, money, random state,
// sounds and sprites after each press. Accepting an area slides the command menu in, accepting a
// command leads to the gate choice or to a refusal box, and accepting a gate fades the screen out.
// The exit code left at kAreaDone is then turned into the next state by state_next_rule. Cases in
// a table call SetUp again, which makes a new World, so they can't affect one another. The first
// test needs no screen: it checks how a garage's item indices become a build.
TEST(TownAreaGarage, BuildFromGarageCopiesSlotsAndLeavesEmptyOnesAtMinusOne) {
  Garages g;
  // The second field comes back as the part's tune and the fourth as its id, so a body slot
  // pointing at item 3 must give id 40 with tune 7.
  g.items[3] = InventoryItem{0, 7, 0, 40};
  g.items[4] = InventoryItem{0, -5, 1, 41};
  g.items[9] = InventoryItem{0, 9, 5, 77};
  g.items[254] = InventoryItem{0, 2, 3, 88};
  Garage& garage = g.garages[2];
  garage.body = 3;
  garage.leg = 4;
  // 254 is the highest index that still names an item; it must give id 88 and not count as empty.
  garage.back[1] = 254;
  garage.arm[0] = 255;  // 255 and above are empty
  garage.option[6] = 9;
  garage.colour = 200;
  garage.sticker = 205;
  const BuildRecord b = town_build_from_garage(g, 2);
  struct Case {
    const char* field;
    int32_t id, tune;
  } cases[] = {{"body", b.body.id, b.body.tune},       {"leg", b.leg.id, b.leg.tune},
               {"arm_a", b.arm_a.id, b.arm_a.tune},    {"arm_b", b.arm_b.id, b.arm_b.tune},
               {"back_a", b.back_a.id, b.back_a.tune}, {"back_b", b.back_b.id, b.back_b.tune},
               {"chip", b.chip.id, b.chip.tune}};
  // Rows follow the order of cases. The back[1] slot lands in back_b, and the arm slot set to 255
  // gives the same -1 and 0 as a slot left untouched.
  const int32_t want[7][2] = {{40, 7}, {41, -5}, {-1, 0}, {-1, 0}, {-1, 0}, {88, 2}, {-1, 0}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(cases[i].id, want[i][0]) << cases[i].field;
    EXPECT_EQ(cases[i].tune, want[i][1]) << cases[i].field;
  }
  // Options carry an id alone: item 9's tune of 9 shows up nowhere in the build.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b.option[i], i == 6 ? 77 : -1) << i;
  EXPECT_EQ(b.color, 200);
  EXPECT_EQ(b.sticker, 205);
  // An index outside the garages must give an empty build, with ids -1 and tunes, colour and
  // sticker 0. The value 10 matters most, as other cases here select it to mean no garage.
  for (int32_t outside : {10, -1, 99}) {
    const BuildRecord none = town_build_from_garage(g, outside);
    EXPECT_EQ(none.body.id, -1);
    EXPECT_EQ(none.back_b.id, -1);
    EXPECT_EQ(none.body.tune, 0);
    EXPECT_EQ(none.option[6], -1);
    EXPECT_EQ(none.color, 0);
    EXPECT_EQ(none.sticker, 0);
  }
}

// Accepting an area either opens the command menu or a box that returns to the area choice. The
// box number tells the reason: 0 for the fee, 5 for an area ranker tournament and 6 for the first
// ranker tournament that come too early.
TEST_F(AreaFixture, SlotStatusChoosesBoxOrMenuAndItemThreeLeavesForTheClub) {
  struct Case {
    const char* what;
    void (*set)(AreaFixture&);
    int32_t box;  // -1: the command menu opens
  } cases[] = {
      {"may enter", [](AreaFixture&) {}, -1},
      {"fee above money", [](AreaFixture& f) { f.world->story.money = 999; }, 0},
      {"area ranker early", [](AreaFixture& f) { f.fe.story_tables.area_ranker_tournaments[0] = 5; }, 5},
      {"first ranker early", [](AreaFixture& f) { f.fe.story_tables.first_ranker_tournament = 5; }, 6},
  };
  for (const Case& c : cases) {
    // gtest has already run SetUp once before the body. Running it again for each row gives a
    // fresh world and fresh tables, which c.set then changes before the screen opens.
    SetUp();
    c.set(*this);
    open(41);
    press(kA);
    update();
    if (c.box < 0) {
      EXPECT_EQ(fe.screen.phase, kAreaSlideIn) << c.what;
      EXPECT_EQ(world->story.area_selected, 0) << c.what;
    } else {
      EXPECT_EQ(fe.screen.phase, kAreaBox) << c.what;
      EXPECT_EQ(area().open_box, c.box) << c.what;
      EXPECT_EQ(area().box_return, kAreaChoice) << c.what;
      EXPECT_EQ(plays_of(0, 8), 1) << c.what;
    }
    TearDown();
  }
  // No TearDown follows in the body, because gtest's own call at the end of the test pairs with
  // this SetUp.
  SetUp();
  open(41);
  // Cancel only brings the cursor to the way back; accept then leaves.
  press(kBack);
  update();
  // The cursor moves to the way back while shown_area stays at 0, so the two fields must be kept
  // apart.
  EXPECT_EQ(area().area, kAreaBack);
  EXPECT_EQ(area().shown_area, 0);
  EXPECT_EQ(fe.screen.phase, kAreaChoice);
  press(kA);
  update();
  EXPECT_EQ(fe.screen.phase, kAreaFadeOut);
  ASSERT_TRUE(run_to_phase(kAreaDone));
  EXPECT_EQ(fe.exit_code, 1);
  int32_t next = -1;
  ASSERT_TRUE(state_next_rule(fe, 3, 1, next));
  EXPECT_EQ(next, 8);
}

// A refused command opens a box that returns to the command menu. For the own machine, box 1 means
// no garage, box 2 a machine that breaks the rule, and box 3 a rule that admits no own machine.
// Box 4 refuses a rental. Rules 0, 4 and 25 let a rental through and rule 1 does not; rule 25 at
// the same time refuses the own machine.
TEST_F(AreaFixture, CommandAcceptsAndRefusals) {
  struct Case {
    const char* what;
    void (*set)(AreaFixture&);
    int32_t command;
    int32_t box;  // -1: the gate choice
    uint8_t rental;
  } cases[] = {
      {"own machine", [](AreaFixture&) {}, 0, -1, 0},
      {"no garage", [](AreaFixture& f) { f.world->garages.selected = 10; }, 0, 1, 0},
      {"breaks the rule", [](AreaFixture& f) { f.fe.story_tables.rules[1].body_class = 2; }, 0, 2, 0},
      {"rule extra 0", [](AreaFixture& f) { f.fe.story_tables.rules[1].extra = 0; }, 0, 3, 0},
      {"rule 25 own", [](AreaFixture& f) { f.fe.story_tables.tournaments[5].rule = 25; }, 0, 3, 0},
      {"rule 25 rented", [](AreaFixture& f) { f.fe.story_tables.tournaments[5].rule = 25; }, 1, -1, 1},
      {"rule 0 rented", [](AreaFixture& f) { f.fe.story_tables.tournaments[5].rule = 0; }, 1, -1, 1},
      {"rule 4 rented", [](AreaFixture& f) { f.fe.story_tables.tournaments[5].rule = 4; }, 1, -1, 1},
      {"rule 1 rented", [](AreaFixture&) {}, 1, 4, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    c.set(*this);
    open_menu(0);
    // The menu opens on command 0, so the number of presses equals the command's index.
    for (int i = 0; i < c.command; ++i) {
      press(kDown);
      update();
    }
    ASSERT_EQ(area().command, c.command) << c.what;
    press(kA);
    update();
    if (c.box < 0) {
      EXPECT_EQ(fe.screen.phase, kAreaGate) << c.what;
      EXPECT_EQ(area().rental, c.rental) << c.what;
    } else {
      EXPECT_EQ(fe.screen.phase, kAreaBox) << c.what;
      EXPECT_EQ(area().open_box, c.box) << c.what;
      EXPECT_EQ(area().box_return, kAreaCommand) << c.what;
    }
    TearDown();
  }
}

// Each row breaks or relaxes one rule of a setup that otherwise passes. The legs carry 100, and
// the weight check has a small tolerance: a body of 100.049 is still let in and one of 100.05 is
// not.
TEST_F(AreaFixture, EntryRulesEachFailAlone) {
  struct Case {
    const char* what;
    void (*set)(AreaFixture&);
    bool allowed;
  } cases[] = {
      {"all hold", [](AreaFixture&) {}, true},
      {"no tournament", [](AreaFixture& f) { f.world->story.lineup[0] = -1; }, false},
      {"fee above money", [](AreaFixture& f) { f.world->story.money = 999; }, false},
      {"no garage", [](AreaFixture& f) { f.world->garages.selected = 10; }, false},
      {"no legs", [](AreaFixture& f) { f.world->garages.garages[0].leg = -1; }, false},
      {"body class", [](AreaFixture& f) { f.fe.story_tables.rules[1].body_class = 0; }, false},
      {"any body class", [](AreaFixture& f) { f.fe.story_tables.rules[1].body_class = 3; }, true},
      {"leg kind", [](AreaFixture& f) { std::fill_n(f.fe.story_tables.rules[1].leg_classes, 4, 3); }, false},
      {"leg kind listed",
       [](AreaFixture& f) {
         // The leg kind may match at any place in the list, here the third, so a check that
         // stopped at the first entry would fail this row.
         int32_t* lc = f.fe.story_tables.rules[1].leg_classes;
         lc[0] = 9;
         lc[1] = 3;
         lc[2] = 1;  // geometry 1's kind
         lc[3] = -1;
       },
       true},
      {"no weapon", [](AreaFixture& f) { f.world->garages.garages[0].arm[0] = -1; }, false},
      {"over capacity by 0.049", [](AreaFixture& f) { f.fe.roster_tables.bodies[0].weight.base = 100.049f; }, true},
      {"over capacity by 0.05", [](AreaFixture& f) { f.fe.roster_tables.bodies[0].weight.base = 100.05f; }, false},
      {"extra 0", [](AreaFixture& f) { f.fe.story_tables.rules[1].extra = 0; }, false},
      {"camouflage with extra 1",
       [](AreaFixture& f) {
         // Camouflage is refused under extra 1 and let in under extra 2, while extra 0 refuses
         // even a machine without it.
         f.fe.story_tables.rules[1].extra = 1;
         f.give_camouflage();
       },
       false},
      {"camouflage with extra 2",
       [](AreaFixture& f) {
         f.fe.story_tables.rules[1].extra = 2;
         f.give_camouflage();
       },
       true},
  };
  for (const Case& c : cases) {
    SetUp();
    c.set(*this);
    // The check is called directly on a record made by hand, with no screen opened; only the area
    // and its tournament are filled in.
    AreaSelectScreen r;
    r.area = 0;
    r.tournament[0] = world->story.lineup[0];
    EXPECT_EQ(town_area_entry_allowed(fe, r), c.allowed) << c.what;
    TearDown();
  }
}

// In a ranker tournament the picked gate belongs to the ranker, and the gate cursor must step over
// it. With three gates and pick 1, a press to the right goes from gate 0 straight to gate 2.
TEST_F(AreaFixture, ARankerTournamentNeverLetsThePlayerInAtTheRankersGate) {
  // Area 0 has three gates; its own ranker tournament with pick 1.
  fe.story_tables.area_ranker_tournaments[0] = 5;
  // All eight class tournaments of the area, 6 to 13, are marked as won; otherwise the ranker
  // tournament would count as too early and the area's accept would open box 5.
  for (int32_t t : {6, 7, 8, 9, 10, 11, 12, 13}) world->story.tournament_won[t] = 1;
  fe.story_tables.tournaments[5].night = 0;
  for (int32_t t : {6, 7, 8, 9, 10, 11, 12, 13}) fe.story_tables.class_tournaments[0][t - 6] = t;
  open_menu(0);
  // Set-up draws the pick at random, so it can only be forced once the screen has opened.
  area().gate_pick[0] = 1;
  press(kA);
  update();
  ASSERT_EQ(fe.screen.phase, kAreaGate);
  update();
  EXPECT_EQ(area().gate, 0);
  press(kRight);
  update();
  EXPECT_EQ(area().gate, 2);
  // Two gates with pick 0: the gate cursor cannot rest on gate 0.
  SetUp();
  world->story.lineup[1] = 5;
  fe.story_tables.area_ranker_tournaments[1] = 5;
  for (int32_t t = 0; t < 8; ++t) {
    fe.story_tables.class_tournaments[1][t] = 20 + t;
    world->story.tournament_won[20 + t] = 1;
  }
  open_menu(1);
  area().gate_pick[1] = 0;
  press(kA);
  update();
  ASSERT_EQ(fe.screen.phase, kAreaGate);
  // The first update in the gate phase moves the cursor off the ranker's gate without a press,
  // from 0 to 1.
  update();
  EXPECT_EQ(area().gate, 1);
  press(kA);
  testing::internal::CaptureStdout();
  update();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "area select: tournament 5 area 1 gate 1 entry\n");
  // The ranker's gate goes to the venue's entry point and the player's own gate to seat 0.
  EXPECT_EQ(world->battle_state.venue_entry_point, 0);
  EXPECT_EQ(world->battle_state.seat_entry_point[0], 1);
}

TEST_F(AreaFixture, EntryPaysWritesThePlayerAndTheBattleStateThenLeavesForTheFight) {
  open_menu(0);
  BattleResult& result = world->battle_state.result;
  // Filling the result with 0x5A makes the clearing visible: entry must zero the first 48 bytes
  // and leave tournament_won_before as it was.
  std::memset(static_cast<void*>(&result), 0x5A, sizeof result);
  // A name left over from before must be emptied by the entry, so one is planted here.
  world->rumble[0].roster[0].name[0] = 'x';
  press(kA);
  update();
  ASSERT_EQ(fe.screen.phase, kAreaGate);
  press(kRight);
  update();
  const int32_t money = world->story.money;
  // Taken just before the accept, since set-up and the walkers have already drawn from the table
  // by now.
  const int32_t random = world->random;
  press(kA);
  testing::internal::CaptureStdout();
  update();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "area select: tournament 5 area 0 gate 1 entry\n");
  // The 1000 is the entry fee that the fixture gives rule 1.
  EXPECT_EQ(world->story.money, money - 1000);
  EXPECT_EQ(world->random, random);  // the own machine draws nothing
  const RosterEntry& e = world->rumble[0].roster[0];
  EXPECT_EQ(e.build.body.id, 0);
  EXPECT_EQ(e.build.arm_a.id, 0);
  EXPECT_EQ(e.pilot.identity, fe.roster_tables.pilots[0].identity);
  EXPECT_EQ(e.pilot.base, fe.roster_tables.pilots[0].base);
  EXPECT_EQ(e.player, 0);
  EXPECT_EQ(e.ticket.opponent, -1);
  EXPECT_EQ(e.ticket.role, -1);
  EXPECT_EQ(e.start_set, 0);
  EXPECT_EQ(e.name[0], 0);
  EXPECT_EQ(world->battle_state.seat_entry_point[0], 1);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&result);
  for (size_t i = 0; i < 48; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(result.tournament_won_before, 0x5A);
  // Walking opponents start where they walked to.
  for (int i = 1; i <= 2; ++i) {
    const RosterEntry& o = world->rumble[0].roster[i];
    EXPECT_EQ(o.start_set, 1) << i;
    // The start is the point a walker is heading for, not where it stands, converted from map
    // units to fixed point.
    EXPECT_EQ(o.start_x, town_job_map_fixed(area().walkers[i].target_x)) << i;
    EXPECT_EQ(o.start_z, town_job_map_fixed(area().walkers[i].target_z)) << i;
  }
  EXPECT_EQ(fe.screen.phase, kAreaFadeOut);
  ASSERT_TRUE(run_to_phase(kAreaDone));
  // Exit code 2 means the entry was made; from state 3 it leads to state 6.
  EXPECT_EQ(fe.exit_code, 2);
  int32_t next = -1;
  ASSERT_TRUE(state_next_rule(fe, 3, 2, next));
  EXPECT_EQ(next, 6);
}

TEST_F(AreaFixture, RentalDrawsItsLoadoutFromTheRandomTable) {
  fe.story_tables.tournaments[5].rule = 4;
  open_menu(0);
  press(kDown);
  update();
  press(kA);
  update();
  ASSERT_EQ(fe.screen.phase, kAreaGate);
  update();
  const int32_t random = world->random;
  press(kA);
  testing::internal::CaptureStdout();
  update();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "area select: tournament 5 area 0 gate 0 rental\n");
  // The draw is replayed on a copy of the random state. Since both states must match afterwards,
  // the entry may draw exactly once. A draw of 0 to 3 picks one of the loadouts 84 to 87.
  int32_t model = random;
  const int32_t r4 = sim_random_below(model, 4);
  EXPECT_EQ(world->random, model);
  EXPECT_EQ(fe.rental_loadout, 84 + r4);
  EXPECT_EQ(world->rumble[0].roster[0].build.body.id, fe.roster_tables.loadouts[84 + r4].body.id);
  EXPECT_EQ(world->battle_state.result.rental, 1);
}

// The intro is not simply halved at half the cadence: it takes 59 updates at 60 and 53 at 30. The
// music ticker starts on update 11 and update 5.
TEST_F(AreaFixture, IntroLengthFollowsTheCadence) {
  struct Case {
    int32_t cadence, updates, ticker;
  } cases[] = {{60, 59, 11}, {30, 53, 5}};
  for (const Case& c : cases) {
    SetUp();
    set_cadence(3, c.cadence);
    enter(3, 41);
    // This update performs the set-up and is left out of n.
    update();  // set-up
    ASSERT_EQ(fe.screen.phase, kAreaIntro);
    int32_t ticker_at = -1, n = 0;
    // The cap of 200 makes an intro that never ends fail the count instead of hanging the test.
    while (fe.screen.phase == kAreaIntro && n < 200) {
      update();
      ++n;
      if (ticker_at < 0 && area().music.active) ticker_at = n;
    }
    EXPECT_EQ(n, c.updates) << c.cadence;
    EXPECT_EQ(ticker_at, c.ticker) << c.cadence;
    EXPECT_EQ(fe.screen.phase, kAreaChoice);
    TearDown();
  }
}

TEST_F(AreaFixture, RefusalBoxClosesOnlyOnceFullyOpen) {
  world->garages.selected = 10;
  open_menu(0);
  press(kA);
  update();
  ASSERT_EQ(fe.screen.phase, kAreaBox);
  // Accept held through the opening: the box grows 0.15 a draw from 0.1
  // and takes the accept of the update whose draw opens it fully, the sixth.
  int updates = 0;
  // Six steps of 0.15 on top of 0.1 make 1.0, which is why the sixth update closes the box. The
  // first five accepts must have no effect.
  while (fe.screen.phase == kAreaBox && updates < 20) {
    press(kA);
    update();
    ++updates;
  }
  EXPECT_EQ(updates, 6);
  EXPECT_EQ(fe.screen.phase, kAreaCommand);
  EXPECT_EQ(area().open_box, -1);
  EXPECT_EQ(plays_of(0, 12), 2);  // the box's opening and its close
  EXPECT_EQ(plays_of(0, 5), 2);   // the area's accept and the box's
}

TEST_F(AreaFixture, ABoxTheLayoutLacksClosesOnAccept) {
  world->garages.selected = 10;
  open_menu(0);
  press(kA);
  update();
  ASSERT_EQ(fe.screen.phase, kAreaBox);
  // Box 1 is the one for a missing garage. An accept has to close it even though it is not open,
  // or the screen would stay in the box phase for good.
  area().boxes[1] = MessageBox{};  // never loaded: it can never open
  update();
  EXPECT_EQ(fe.screen.phase, kAreaBox);  // no accept, no close
  press(kA);
  update();
  EXPECT_EQ(fe.screen.phase, kAreaCommand);
  EXPECT_EQ(area().open_box, -1);
}

// The trip leaves with exit code 0 for state 14. Coming back from there skips the area choice and
// restores the menu on the same area and command.
TEST_F(AreaFixture, TheHangarTripComesBackToCommandTwo) {
  open_menu(1);
  press(kDown);
  update();
  press(kDown);
  update();
  ASSERT_EQ(area().command, 2);
  press(kA);
  update();
  ASSERT_TRUE(run_to_phase(kAreaDone));
  EXPECT_EQ(fe.exit_code, 0);
  EXPECT_EQ(fe.last_area, 1);
  int32_t next = -1;
  ASSERT_TRUE(state_next_rule(fe, 3, 0, next));
  EXPECT_EQ(next, 14);
  // Cleared so that the 2 checked below, twice the area, can only have been written by the return.
  world->story.area_selected = 0;
  enter(3, 14);
  ASSERT_TRUE(run_to_phase(kAreaCommand));
  EXPECT_EQ(area().area, 1);
  EXPECT_EQ(area().from_area, 1);
  EXPECT_EQ(area().command, 2);
  EXPECT_EQ(area().menu_open, 1);
  EXPECT_EQ(world->story.area_selected, 2);
  EXPECT_EQ(area().walkers[1].on_route, 1);  // the job map was set up again
}

TEST_F(AreaFixture, SetUpDrawsTheGatePicksThenTheWalkersInOrder) {
  world->random = 100;
  // Marks the routes of area 0 as loaded before the screen starts, because the walkers are drawn
  // from the route nodes.
  fe.job_route_stage = 0;
  enter(3, 41);
  update();
  int32_t model = 100;
  // Area 0 has three gates and the other two have two each. A braced list is evaluated from left
  // to right, so the draws happen in area order.
  const int32_t picks[3] = {sim_random_below(model, 3), sim_random_below(model, 2), sim_random_below(model, 2)};
  for (int a = 0; a < 3; ++a) EXPECT_EQ(area().gate_pick[a], picks[a]) << a;
  EXPECT_EQ(world->random, model);
  ASSERT_TRUE(run_to_phase(kAreaChoice));
  press(kA);
  update();
  // Each walker: a node, then its timer.
  for (int c = 1; c <= 2; ++c) {
    // The result is not used, but the draw must be made or the model would fall out of step with
    // the screen before the timer.
    sim_random_below(model, static_cast<int32_t>(fe.job_routes.size()));  // the node
    const int32_t scaled = sim_random_scaled(model, 65536);
    // The timer runs from 7200 up to about 14100. A scaled draw of 32768, for example, gives 7200
    // + 3450 = 10650.
    const int32_t timer = 120 * 60 + static_cast<int32_t>(static_cast<float>(scaled) / 65536.0f * (115.0f * 60));
    EXPECT_EQ(area().walkers[c].timer, timer) << c;
  }
  EXPECT_EQ(world->random, model);
}

}  // namespace

namespace {

using town_area_test::AreaFixture;
using namespace town_hub_test;

TEST_F(AreaFixture, AreaItemsRestInARowAndSlideOutWithTheMenu) {
  open(41);
  const float rest[4] = {50, 152, 254, 356};
  for (int k = 0; k < 4; ++k) {
    // The resting places are 102 apart, and each item must be drawn exactly where its row says.
    const SpriteQuad q = only(810 + k);
    EXPECT_FLOAT_EQ(q.position[0], rest[k]) << k;
    EXPECT_FLOAT_EQ(q.position[1], 371) << k;
  }
  // The tab of the area under the cursor is drawn with sprite 800 and pulses; its other sprite,
  // 801, must not appear.
  EXPECT_EQ(only(800).flags & kUiPulse, kUiPulse);
  EXPECT_TRUE(drawn(801).empty());
  // Four updates into the slide: c = 0.5, item k half way to e_k.
  press(kA);
  update();
  fe.job_route_stage = 0;
  ASSERT_EQ(fe.screen.phase, kAreaSlideIn);
  for (int i = 0; i < 4; ++i) update();
  EXPECT_FLOAT_EQ(town_area_slide_factor(ui, area()), 0.5f);
  // The end points are 142 apart, against 102 at rest, so the items spread as they leave. Half
  // way, item 0 is at (50 - 520) / 2 = -235.
  const float end[4] = {-520, -378, -236, -94};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(only(810 + k).position[0], (rest[k] + end[k]) / 2) << k;
  // The sixth command waits for the slide's end.
  EXPECT_FALSE(drawn(600).empty());
  EXPECT_TRUE(drawn(610).empty());
  ASSERT_TRUE(run_to_phase(kAreaCommand));
  EXPECT_FALSE(drawn(610).empty());
  EXPECT_FLOAT_EQ(town_area_slide_factor(ui, area()), 1.0f);
}

// Command j is drawn with sprite 600 + 2 * j. The two ways to enter are dimmed when the rules
// refuse them, and the other four stay white.
TEST_F(AreaFixture, CommandColoursFollowTheRulesAndOverlaysCrossFade) {
  world->garages.selected = 10;  // the own machine may not enter
  open_menu(0);
  EXPECT_EQ(only(600).colour, 0xFF404040u);  // own entry
  EXPECT_EQ(only(602).colour, 0xFF404040u);  // rental under rule 1
  for (int j = 2; j < 6; ++j) EXPECT_EQ(only(600 + 2 * j).colour, 0xFFFFFFFFu) << j;
  // Overlay 0 fades in over ten frames, then hands over to 1 and 2.
  const auto opacity = [&](int32_t image) { return drawn(image).empty() ? -1.0f : drawn(image)[0].opacity; };
  while (static_cast<int32_t>(ui.frame_counter) - area().menu_start < 15) update();
  // Frame 15 is the middle of the handover from overlay 0 to 1, so both are at one half. Ten
  // frames later the same holds for 1 and 2, and overlay 0 is no longer drawn.
  EXPECT_FLOAT_EQ(opacity(720), 0.5f);
  EXPECT_FLOAT_EQ(opacity(721), 0.5f);
  EXPECT_EQ(only(721).colour, 0xFF6DFFF1u);
  while (static_cast<int32_t>(ui.frame_counter) - area().menu_start < 25) update();
  EXPECT_TRUE(drawn(720).empty());
  EXPECT_FLOAT_EQ(opacity(721), 0.5f);
  EXPECT_FLOAT_EQ(opacity(722), 0.5f);
  // From frame 40 on the last overlay stays.
  while (static_cast<int32_t>(ui.frame_counter) - area().menu_start < 60) update();
  // By now overlay 2 has faded out fully but is still in the draw list, so 0 is expected here and
  // not -1.
  EXPECT_FLOAT_EQ(opacity(722), 0.0f);
  EXPECT_FLOAT_EQ(opacity(723), 1.0f);
}

}  // namespace
