// The in-engine ending and free play on a World the test fills: the
// closing's keyframes against an exact model, the end marks' blink, the
// held picture across a shot change, the run to exit 0, and free play's
// set-up by kind and its pause menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "src/battle/battle.h"
#include "src/battle/battle_seats.h"
#include "src/frontend/ending.h"
#include "tests/frontend/screens_fixture.h"
#include "tests/fixtures/run_command.h"

namespace ending_test {

using screens_test::ScreenFixture;

constexpr uint16_t kDown = 0x2, kA = 0x100;

// Converts to 16.16 fixed point by cutting off the remainder: 3.7 becomes 242483, a little under
// 3.7.
Fixed fx(double v) { return static_cast<Fixed>(v * 65536.0); }

std::string run_model(const std::string& script) {
  return fixtures::command_output(fixtures::python_script(DUSK_TEST_MODELS "/" + script));
}

TEST(EndingClosing, KeyframesMatchExactModel) {
  std::istringstream lines(run_model("ending_closing.py"));
  for (int32_t a = 0; a <= 10; ++a) {
    // -1 is not a step of the model, so empty output from the script fails the first check instead
    // of passing as step 0.
    int32_t got_a = -1;
    double w = 0, h = 0, veil = 0;
    lines >> got_a >> w >> h >> veil;
    ASSERT_EQ(got_a, a);
    ClosingFrame c;
    ASSERT_TRUE(ending_closing_frame(a, c)) << a;
    EXPECT_NEAR(c.width, w, 1e-3) << a;
    EXPECT_NEAR(c.height, h, 1e-3) << a;
    EXPECT_NEAR(c.veil, veil, 1e-5) << a;
  }
  ClosingFrame c;
  EXPECT_FALSE(ending_closing_frame(11, c));
  EXPECT_FALSE(ending_closing_frame(-1, c));
}

TEST(BattleSeats, FighterOfSeat) {
  auto w = std::make_unique<World>();
  // Seats are cleared first so that just the fighters set below hold one. Fighter 2 has seat 0 but
  // is inactive, so the search must go on to fighter 5; seat 2 has nobody and gives -1.
  for (Fighter& f : w->fighters) f.seat = -1;
  w->fighters[2].seat = 0;
  w->fighters[4].seat = 1;
  w->fighters[4].active = 1;
  w->fighters[5].seat = 0;
  w->fighters[5].active = 1;
  EXPECT_EQ(battle_fighter_of_seat(*w, 0), 5) << "fighter 2 is not active";
  EXPECT_EQ(battle_fighter_of_seat(*w, 1), 4);
  EXPECT_EQ(battle_fighter_of_seat(*w, 2), -1);
}

struct EndingTest : ScreenFixture {
  std::shared_ptr<BattleData> data = std::make_shared<BattleData>();
  void SetUp() override {
    ScreenFixture::SetUp();
    data->scene_ending.shots[0].capture = fx(3.7);  // shot 8
    data->scene_ending.shots[1].fade_in = fx(10);   // shot 9
    data->scene_ending.shots[1].fade_out_at = fx(20);
    world->battle_data = data;
    world->fighters[1].active = 1;
    world->fighters[1].seat = 0;
    enter_as(10, 9);
    ending_data_enter(fe, ui);
  }
  // Sets the state the next step sees: time is what remains of the shot, and flag is 1 while the
  // shot runs. The slot has the same index as the fighter that SetUp puts in seat 0.
  void shot(int32_t scene, double time, int32_t flag) {
    BattleSlot& s = world->battle_state.slots[1];
    s.scene = scene;
    s.timer = fx(time);
    s.scene_phase = flag;
  }
};

TEST_F(EndingTest, AsksForTheFightAndWaitsForIt) {
  world->story.area_selected = 2;
  step(ending_data_update);
  EXPECT_EQ(fe.fight.fight_request, 1);
  EXPECT_EQ(fe.fight_selector, 3);
  EXPECT_EQ(frontend_battle_links(fe).variant, 3) << "the fight starts as the ending's shots";
  EXPECT_EQ(world->story.area_selected, 4);
  EXPECT_EQ(world->rumble[story_slot_of_area(4)].roster[0].player, 0);
  fe.fight.fight_request = 0;  // the start failed: nothing more happens
  // battle_phase 6 starts the closing in a test below, where the fight runs. Here fight_running
  // was not set, so the screen must stay in phase 1.
  world->battle_phase = 6;
  steps(10, ending_data_update);
  EXPECT_EQ(fe.screen.phase, 1);
}

TEST_F(EndingTest, EndMarksBlinkOnEveryOtherPairOfSteps) {
  step(ending_data_update);
  fe.fight.fight_running = 1;
  for (int64_t st = 0; st < 8; ++st) {
    world->step = st;
    shot(18, 60, 1);
    step(ending_data_update);
    // Steps 0 and 1 are dark, 2 and 3 lit, 4 and 5 dark, 6 and 7 lit.
    const bool on = ((st / 2) % 2) == 1;
    EXPECT_EQ(drawn(3063).size(), on ? 1u : 0u) << st;
    EXPECT_EQ(drawn(3074).size(), on ? 1u : 0u) << st;
  }
  // Step 2 belongs to a lit pair, so the empty results below come from the timer and the flag and
  // not from the blink.
  world->step = 2;
  shot(18, 60.5, 1);
  step(ending_data_update);
  EXPECT_TRUE(drawn(3063).empty()) << "only in the last 60 units";
  shot(18, 30, 0);
  step(ending_data_update);
  EXPECT_TRUE(drawn(3063).empty()) << "only while the shot runs";
}

TEST_F(EndingTest, ShotChangeHoldsThePictureOfACapturingShot) {
  step(ending_data_update);
  fe.fight.fight_running = 1;
  ui.fade_state = 0;
  // Shot 8 is the one with a capture, but the hold starts when it is left, not while it is shown.
  shot(8, 5, 1);
  step(ending_data_update);
  EXPECT_EQ(fe.screen.record<EndingScreen>().hold_length, 0);
  ui.fade_state = 2;
  shot(9, 30, 1);
  step(ending_data_update);
  EXPECT_EQ(fe.screen.record<EndingScreen>().hold_length, 6) << "int(3.7) x 2 frames";
  EXPECT_EQ(fe.screen.record<EndingScreen>().hold_start, ui.frame_counter);
  EXPECT_EQ(ui.fade_state, 3) << "shot 9 fades in";
  steps(6, ending_data_update);
  EXPECT_EQ(fe.screen.record<EndingScreen>().hold_length, 0) << "the hold runs out";
  // Shot 9 has no capture: changing from it holds nothing.
  shot(10, 30, 1);
  step(ending_data_update);
  EXPECT_EQ(fe.screen.record<EndingScreen>().hold_length, 0);
}

TEST_F(EndingTest, FadeOutAtItsTimeAndTheClosingRunsToExit0) {
  step(ending_data_update);
  fe.fight.fight_running = 1;
  ui.fade_state = 0;
  shot(9, 30, 1);
  step(ending_data_update);
  // The shot's time counts down, so going from 30 to 19.5 passes 20 even though 20 itself was not
  // hit. The fade lasts for the 19.5 that remain.
  shot(9, 19.5, 1);
  step(ending_data_update);
  EXPECT_EQ(ui.fade_state, 1) << "crossed fade_out_at 20";
  EXPECT_FLOAT_EQ(ui.fade_total, 19.5f);

  // The end of the battle moves the screen from phase 1 to 2: the fight is paused, and the fade
  // under way is cancelled.
  world->battle_phase = 6;
  step(ending_data_update);
  EXPECT_EQ(fe.screen.phase, 2);
  EXPECT_EQ(fe.fight.fight_paused, 1);
  EXPECT_EQ(ui.fade_state, 0);
  int updates = 0;
  // The cap of 100 ends the loop if the closing hangs, and the count below then fails.
  while (fe.screen.phase == 2 && updates < 100) {
    step(ending_data_update);
    ++updates;
  }
  EXPECT_EQ(updates, 11) << "a = 0..10, then the full veil";
  EXPECT_EQ(fe.screen.record<EndingScreen>().timer, 120);
  steps(121, ending_data_update);  // 120 counted, then the cut to black
  EXPECT_EQ(fe.screen.phase, 4);
  EXPECT_EQ(fe.exit_code, -1);
  // The exit code comes one step after the cut to black; until then it stays -1.
  step(ending_data_update);
  EXPECT_EQ(fe.exit_code, 0);

  ending_data_leave(fe, ui);
  EXPECT_EQ(fe.fight.end_fight, 1);
  EXPECT_EQ(fe.fight_selector, 0);
  EXPECT_EQ(world->story.area_selected, 0);
}

TEST(FreePlaySetup, ByKind) {
  struct Case {
    int32_t kind, tournament;
    bool second;
  } cases[] = {{-1, 55, false}, {0, 0, false}, {1, 55, false}, {2, 55, true}, {3, 0, false}};
  for (const Case& c : cases) {
    const FreePlaySetup f = free_play_setup(c.kind);
    EXPECT_EQ(f.tournament, c.tournament) << c.kind;
    EXPECT_EQ(f.second_entrant, c.second) << c.kind;
    EXPECT_EQ(f.fight_selector, 4);
    EXPECT_EQ(f.build, 1041);
    EXPECT_EQ(f.second_pilot_word, 11);
  }
}

struct FreePlayTest : ScreenFixture {};

TEST_F(FreePlayTest, EnterFillsTheWorldAndPauseQuitEndsTheFight) {
  // free_play_setup asks for build 1041, so the table needs 1042 entries. The ids 7 and 9 are
  // markers that show these entries were copied into the roster.
  fe.roster_tables.loadouts.resize(1042);
  fe.roster_tables.loadouts[1041].body.id = 7;
  fe.roster_tables.pilots.resize(1);
  fe.roster_tables.pilots[0].identity = 9;
  for (int32_t kind : {0, 2}) {
    fe.free_play_kind = kind;
    // Set again for each kind, so that reading 0 afterwards shows that entering free play cleared
    // it.
    world->vs.enabled = 1;
    enter_as(42, 19);
    free_play_enter(fe, ui);
    const RumbleContext& r = world->rumble[story_slot_of_area(6)];
    EXPECT_EQ(world->story.area_selected, 6);
    EXPECT_EQ(world->battle_state.lesson_set, kind);
    EXPECT_EQ(world->battle_state.front_state, 42);
    EXPECT_EQ(world->vs.enabled, 0);
    EXPECT_EQ(fe.fight_build, 1041);
    EXPECT_EQ(fe.fight_selector, 4);
    EXPECT_EQ(frontend_battle_links(fe).variant, 4) << "free play's fight refills";
    EXPECT_EQ(r.roster[0].build.body.id, 7);
    EXPECT_EQ(r.roster[0].pilot.identity, 9);
    EXPECT_EQ(r.roster[0].player, 0);
    if (kind == 2) {
      EXPECT_EQ(r.roster[1].build.body.id, 7);
      EXPECT_EQ(r.roster[1].pilot.unused_06, 11);
      EXPECT_EQ(r.roster[1].ai_profile, 4);
      EXPECT_EQ(r.roster[1].player, -1);
    }
  }
  int32_t next = -1;
  // The rule leads back to 19, the second number given to enter_as.
  ASSERT_TRUE(state_next_rule(fe, 42, 3, next));
  EXPECT_EQ(next, 19);

  fe.fight.fight_running = 1;
  fe.fight.fight_paused = 1;
  // The menu opens on resume, so A alone continues the fight. Quitting needs Down first, with a
  // step between the presses so that the cursor has moved before A is read; it ends the fight by
  // setting battle_phase to 6.
  press(kA);
  step(free_play_update);  // resume
  EXPECT_EQ(fe.fight.fight_paused, 0);
  EXPECT_EQ(plays(5), 1);
  EXPECT_EQ(plays(13), 1);
  fe.fight.fight_paused = 1;
  press(kDown);
  step(free_play_update);
  press(kA);
  step(free_play_update);  // quit
  EXPECT_EQ(world->battle_phase, 6);
  EXPECT_EQ(plays(13), 2);
}

}  // namespace ending_test
