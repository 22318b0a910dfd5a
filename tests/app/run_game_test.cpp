// The run set-up, the accumulator and the fixed-step tick, driven without a
// window: a fake clock feeds the run and the tick is called frame by frame.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"
#include "src/app/run_game.h"
#include "src/world/random_table.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "src/reports/reports.h"
#include "src/garage/parts_catalog_internal.h"
#include "tests/app/run_harness.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/start_tables.h"
#include "tests/fixtures/states_table.h"
#include "tests/fixtures/talk_files.h"
#include "tests/fixtures/ui_sets.h"

namespace run_game_test {

using run_harness::g_fake_ns;

// The report's own log line follows the failure line on standard error.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// Joins the harness's framework and context to a data folder with small front-end tables. SetUp
// stops short of run_setup: most tests of the tick use ctx as built, while a test that needs a
// full start calls make_core_pack and then run_setup.
struct RunFixture : ::testing::Test, run_harness::RunHarness {
  fixtures::DataFolder data{"run_game_test_data"};  // the start tables the front end loads

  void SetUp() override {
    fixtures::write_start_tables(data, fixtures::sample_roster_tables(), fixtures::sample_story_tables());
    // The Ui's start files: the image table, the texture sets, the portraits and the font.
    data.write("manifest.sexp", fixtures::ui_sets_manifest_text() + fixtures::talk_manifest_text());
    data.write("ui/images.sexp", ui_images_text());
    fixtures::write_ui_sets(data, 8);
    fixtures::write_talk_files(data, 8);
    state.options.data_dir = data.root;
    // The list of reports is static and outlives a test, so it has to be emptied before this one
    // counts them.
    watch_asked_reports();
    make_dir("run_game_test_");
    start_framework();
  }
  void TearDown() override { stop(); }

  std::string write_file(const std::string& name, const std::string& text) {
    std::string path = (dir / name).string();
    std::ofstream(path) << text;
    return path;
  }

  static std::string ui_images_text() { return fixtures::ui_sets_image_forms() + fixtures::talk_image_forms(); }

  // A core pack holding a random table of the given number of values, the
  // Ui's image table and the state table.
  void make_core_pack(int values, const std::string& states = fixtures::states_table_text()) {
    std::string text = "(rand-table";
    for (int i = 0; i < values; ++i) text += " " + std::to_string(i);
    text += ")\n";
    PackBuilder b;
    b.add_entry(PACK_SEXP_TABLE, -1, "tables/rand_table.sexp", std::vector<uint8_t>(text.begin(), text.end()));
    std::string images = ui_images_text();
    b.add_entry(PACK_SEXP_TABLE, -1, "ui/images.sexp", std::vector<uint8_t>(images.begin(), images.end()));
    b.add_entry(PACK_SEXP_TABLE, -1, "tables/states.sexp", std::vector<uint8_t>(states.begin(), states.end()));
    std::string music = fixtures::table_file_text(fixtures::music_table_file());
    b.add_entry(PACK_SEXP_TABLE, -1, "tables/music.sexp", std::vector<uint8_t>(music.begin(), music.end()));
    // The parts catalogue's tables, as the data folder holds them.
    for (int32_t f = 0; f < kPartsFileCount; ++f) {
      const std::string name = parts_file_name(static_cast<PartsFile>(f));
      const std::string table = fixture_read_file(data.path(name));
      b.add_entry(PACK_SEXP_TABLE, -1, name, std::vector<uint8_t>(table.begin(), table.end()));
    }
    std::string path = (dir / "core.pack").string(), error;
    uint64_t size = 0;
    ASSERT_TRUE(b.write(path, dir.string(), 0, size, error)) << error;
    ASSERT_TRUE(load_pack_file(path, packs.core, error)) << error;
  }

  // Sets the accumulator instead of adding to it, so whatever the last call left owed is dropped.
  // Returns the number of steps that ran.
  int tick_with(double accumulator) {
    state.time_accumulator = accumulator;
    return ctx.tick_fixed_steps();
  }
};

// ---- the tick ----

TEST_F(RunFixture, JustBelowOneStepRunsNothing) {
  EXPECT_EQ(tick_with(kFixedStep - 1e-9), 0);
  EXPECT_FALSE(ctx.front_end_updated);
  EXPECT_EQ(ctx.front_end.tick, 0);
}

TEST_F(RunFixture, TenStepsOwedRunEightAndTheRestIsClampedToOne) {
  state.time_accumulator = 10 * kFixedStep;
  // Eight steps is the most one call runs. Of 10 owed, 2 are left, and run_frame_steps cuts them
  // to 1, so slow frames can't build up a growing debt.
  EXPECT_EQ(run_frame_steps(ctx), 8);
  EXPECT_EQ(ctx.front_end.tick, 8);
  EXPECT_TRUE(ctx.front_end_updated);
  EXPECT_DOUBLE_EQ(state.time_accumulator, kFixedStep);

  // Without the clamp the tick itself leaves the two steps owed.
  EXPECT_EQ(tick_with(10 * kFixedStep), 8);
  EXPECT_NEAR(state.time_accumulator, 2 * kFixedStep, 1e-12);
}

TEST_F(RunFixture, CadenceThirtyUpdatesEveryOtherStepAndCarriesPresses) {
  ctx.ui.cadence = 30;
  for (StateInfo& row : ctx.front_end.states) row.cadence = 30;  // the state changes keep it
  EXPECT_EQ(tick_with(6 * kFixedStep + 1e-9), 6);
  EXPECT_EQ(ctx.front_end.tick, 3);  // steps 1, 3 and 5
  // step_parity counts steps at this cadence, and the front end updates on the odd ones, so after
  // 6 the next step updates.
  EXPECT_EQ(ctx.step_parity, 6);

  // Step 7 updates; step 8 skips and carries the start press seen in it.
  EXPECT_EQ(tick_with(kFixedStep), 1);
  EXPECT_TRUE(ctx.front_end_updated);
  input.presses.push_back(InputPress{kPressKey, -1, SDL_SCANCODE_RETURN});  // Start, tapped before the step
  EXPECT_EQ(tick_with(kFixedStep), 1);
  EXPECT_FALSE(ctx.front_end_updated);
  EXPECT_EQ(ctx.front_end.tick, 4);
  // The press falls in a step with no update, so its bit waits here until the next update puts it
  // into pad.pressed and clears the store. Without that, a tap between two updates would be lost.
  EXPECT_EQ(ctx.carried_presses, kPadStart);
  EXPECT_EQ(tick_with(kFixedStep), 1);
  EXPECT_TRUE(ctx.front_end_updated);
  EXPECT_EQ(ctx.ui.pad.pressed & kPadStart, kPadStart);
  EXPECT_EQ(ctx.carried_presses, 0);
}

TEST_F(RunFixture, CadenceSixtyUpdatesEveryStepWithoutMovingTheParity) {
  EXPECT_EQ(tick_with(3 * kFixedStep + 1e-9), 3);
  EXPECT_EQ(ctx.front_end.tick, 3);
  EXPECT_EQ(ctx.step_parity, 0);
}

TEST_F(RunFixture, PressActsInTheUpdateThatBeginsAfterThatManyUpdates) {
  // The low 16 bits are pad buttons and the bits above them go to extra_bits, so 1 << 16 arrives
  // as 1. The leading 2 means two updates pass first and the third carries the press.
  state.options.presses.push_back({2, kPadStart | (1u << 16)});
  tick_with(2 * kFixedStep + 1e-9);
  EXPECT_EQ(ctx.front_end.tick, 2);
  EXPECT_EQ(ctx.ui.pad.pressed, 0);
  tick_with(kFixedStep);
  EXPECT_EQ(ctx.ui.pad.buttons & kPadStart, kPadStart);
  EXPECT_EQ(ctx.ui.pad.pressed & kPadStart, kPadStart);
  EXPECT_EQ(ctx.ui.pad.repeat & kPadStart, kPadStart);
  EXPECT_EQ(ctx.ui.extra_bits, 1u);
}

TEST_F(RunFixture, DragPressesHoldsAndReleasesAlongItsLine) {
  // The line takes 20 updates: x = 100 + 200 * d / 20, with d counting updates since the press.
  // That gives 100 at d = 0, 200 at d = 10 and 300 at d = 20, where the pointer is released.
  state.options.drags.push_back({0, 100, 100, 300, 100});
  tick_with(kFixedStep);
  EXPECT_FLOAT_EQ(ctx.ui.pointer.x, 100);
  EXPECT_TRUE(ctx.ui.pointer.pressed);
  tick_with(10 * kFixedStep);  // 8 run: updates 1..8
  tick_with(2 * kFixedStep);   // updates 9 and 10: d = 10 on the last
  EXPECT_FLOAT_EQ(ctx.ui.pointer.x, 200);
  EXPECT_TRUE(ctx.ui.pointer.held);
  EXPECT_FALSE(ctx.ui.pointer.pressed);
  for (int i = 0; i < 10; ++i) tick_with(kFixedStep);
  EXPECT_FLOAT_EQ(ctx.ui.pointer.x, 300);
  EXPECT_TRUE(ctx.ui.pointer.released);
  EXPECT_FALSE(ctx.ui.pointer.held);
}

TEST_F(RunFixture, AClickDuringAFadeIsLost) {
  state.options.clicks.push_back({0, 50, 60});
  ctx.ui.fade_state = 1;
  tick_with(kFixedStep);
  // The click is dropped whole: the pointer isn't pressed and doesn't even move to 50, 60.
  EXPECT_FALSE(ctx.ui.pointer.pressed);
  EXPECT_FLOAT_EQ(ctx.ui.pointer.x, -1);  // where the pointer starts
}

TEST_F(RunFixture, AStoryFightThatCannotStartEndsTheRunAfterTheStepsBefore) {
  tick_with(kFixedStep);
  ctx.front_end.fight.fight_request = 1;
  testing::internal::CaptureStderr();
  // Three steps are owed, but the failed start ends the call at once and none is counted.
  EXPECT_EQ(tick_with(3 * kFixedStep), 0);
  std::string err = testing::internal::GetCapturedStderr();
  // The start's load line, then the failure.
  EXPECT_EQ(err.rfind("INFO: load: battle in ", 0), 0u) << err;
  EXPECT_NE(err.find("\nbattle: "), std::string::npos) << err;
  EXPECT_FALSE(state.running);
  ASSERT_EQ(asked_reports().size(), 1u);
  EXPECT_EQ(asked_reports()[0].kind, "startup");
}

TEST_F(RunFixture, AReplayThatCannotStartMarksItsEndAndTheRunGoesOn) {
  ctx.front_end.fight.fight_request = 3;
  testing::internal::CaptureStderr();
  // Unlike a story fight that fails to start, this one lets the step count and leaves the run
  // going. The cleared request keeps the next step from trying the same start again.
  EXPECT_EQ(tick_with(kFixedStep), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(state.running);
  EXPECT_TRUE(ctx.front_end.fight.replay_ended);
  EXPECT_EQ(ctx.front_end.fight.fight_request, 0);
}

TEST_F(RunFixture, RouteRequestsReachTheTickInOrder) {
  make_core_pack(kRandomTableSize);
  // The shot's file name is put behind this path's folder, so one.png becomes shots/run/one.png.
  state.options.capture = "shots/run/last.png";
  // One step acts per update. A wait of 2 lets the second update act, while 0 and 1 both act on
  // the first one offered, which is why the four steps end on update 5.
  state.options.route = write_file("r.route", "# a small route\n* 2 a\n* 0 click:10:20\n0 1 shot:one.png\n* 0 quit\n");
  ASSERT_EQ(run_setup(ctx), 0);
  // State 0 without its screen entered and no fade: the route alone moves.
  ctx.front_end.pending = -1;
  ctx.front_end.current = 0;
  ctx.ui.fade_state = 0;
  testing::internal::CaptureStdout();
  tick_with(kFixedStep);  // update 1: waiting
  EXPECT_EQ(ctx.ui.pad.pressed, 0);
  tick_with(kFixedStep);  // update 2: the chord
  EXPECT_EQ(ctx.ui.pad.pressed, 0x100);
  tick_with(kFixedStep);  // update 3: the click
  EXPECT_TRUE(ctx.ui.pointer.pressed);
  EXPECT_FLOAT_EQ(ctx.ui.pointer.x, 10);
  EXPECT_FLOAT_EQ(ctx.ui.pointer.y, 20);
  EXPECT_EQ(ctx.ui.pad.pressed, 0);
  tick_with(kFixedStep);  // update 4: the shot
  EXPECT_EQ(ctx.route.shot_path, "shots/run/one.png");
  EXPECT_FALSE(ctx.route.quit);
  tick_with(kFixedStep);
  EXPECT_TRUE(ctx.route.quit);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "route: r.route:2 in state 0x0: a\n"
            "route: r.route:3 in state 0x0: click:10:20\n"
            "route: r.route:4 in state 0x0: shot:one.png\n"
            "route: r.route:5 in state 0x0: quit\n");
}

// ---- the accumulator from the clock ----

TEST_F(RunFixture, InteractiveRunsAddTheClockTime) {
  ctx.last_time = 1.0;
  run_advance_time(ctx, 1.025);
  EXPECT_NEAR(state.time_accumulator, 0.025, 1e-12);
  EXPECT_DOUBLE_EQ(ctx.last_time, 1.025);
}

TEST_F(RunFixture, AutomatedRunsStepOnSimulatedTime) {
  ctx.automated = true;
  ctx.fast_steps = 3;
  run_advance_time(ctx, 100.0);
  EXPECT_DOUBLE_EQ(state.time_accumulator, 3 * kFixedStep);
}

TEST_F(RunFixture, BetweenFramesSetTheAccumulatorRatherThanAdd) {
  ctx.automated = true;
  ctx.fast_steps = 2;
  ctx.between_frames = 3;
  state.time_accumulator = 0.5;  // anything left over is overwritten
  // With between_frames 3, the first two calls set 1/3 and 2/3 of a step, too little for the tick
  // to run. The third sets the full 2 steps of fast_steps and takes between_count back to 0.
  run_advance_time(ctx, 0);
  EXPECT_DOUBLE_EQ(state.time_accumulator, 1 * kFixedStep / 3);
  run_advance_time(ctx, 0);
  EXPECT_DOUBLE_EQ(state.time_accumulator, 2 * kFixedStep / 3);
  run_advance_time(ctx, 0);
  EXPECT_DOUBLE_EQ(state.time_accumulator, 2 * kFixedStep);
  EXPECT_EQ(ctx.between_count, 0);
}

TEST_F(RunFixture, FramesOnTheFakeClockRunOneStepEachAtSixtyHertz) {
  ctx.last_time = 0;
  int total = 0;
  for (int frame = 1; frame <= 60; ++frame) {
    // Whole-number division gives 16666666 ns for frame 1, a little less than a step. The fixed
    // 1000 ns offset, gained once in the first frame, keeps the sum above the steps owed, so each
    // frame can run its one step.
    g_fake_ns = static_cast<uint64_t>(frame) * 1000000000ull / 60 + 1000;
    run_advance_time(ctx, static_cast<double>(ctx.clock_ns()) / 1e9);
    total += run_frame_steps(ctx);
  }
  EXPECT_EQ(total, 60);
  // A stall of one second pays at most 8 steps and keeps one step owed.
  g_fake_ns += 1000000000ull;
  run_advance_time(ctx, static_cast<double>(ctx.clock_ns()) / 1e9);
  EXPECT_EQ(run_frame_steps(ctx), 8);
  EXPECT_DOUBLE_EQ(state.time_accumulator, kFixedStep);
}

// ---- set-up ----

TEST_F(RunFixture, BadScriptsExitWithTwoBeforeAnythingElseAndQueueNoReport) {
  // Both scripts are bad, but the battle script is read first and its error ends the set-up, so no
  // route line appears. No core pack is loaded either: the code 2 shows that the scripts are
  // checked before the random table, whose failure would give 1.
  state.options.battle_script = write_file("fight.txt", "10 0 0 0 0 zz\n");
  state.options.route = (dir / "missing.route").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_setup(ctx), 2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("battle script: ", 0), 0u) << err;
  EXPECT_EQ(err.find("route: "), std::string::npos);
  EXPECT_TRUE(asked_reports().empty());

  state.options.battle_script.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_setup(ctx), 2);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("route: ", 0), 0u) << err;
  EXPECT_TRUE(asked_reports().empty());
}

TEST_F(RunFixture, AMissingRandomTableExitsWithOneAndQueuesAStartupReport) {
  packs.core.name = "core";
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_setup(ctx), 1);
  std::string err = first_line(testing::internal::GetCapturedStderr());
  EXPECT_EQ(err, "start: pack core has no tables/rand_table.sexp\n");
  ASSERT_EQ(asked_reports().size(), 1u);
  EXPECT_EQ(asked_reports()[0].kind, "startup");
  EXPECT_EQ(asked_reports()[0].message, "start: pack core has no tables/rand_table.sexp");
}

TEST_F(RunFixture, AShortRandomTableIsAStartFailure) {
  make_core_pack(100);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_setup(ctx), 1);
  EXPECT_EQ(first_line(testing::internal::GetCapturedStderr()), "start: rand_table.sexp: not 0x7FF values\n");
}

// The front end's load refuses a state table, or a start table, with fewer
// rows than the manifest names; one read of the counts serves them all.
struct CutTableRun : RunFixture {
  void SetUp() override {
    RunFixture::SetUp();
    // Replaces the manifest from the base SetUp with one that also has forms for the state and
    // start tables, giving the load row counts to compare with.
    data.write("manifest.sexp", fixtures::ui_sets_manifest_text() + fixtures::talk_manifest_text() +
                                    fixtures::states_table_manifest_form() + fixtures::start_tables_manifest_text());
  }
  std::string start_failure() {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_setup(ctx), 1);
    return first_line(testing::internal::GetCapturedStderr());
  }
};

TEST_F(CutTableRun, AStateTableCutShortIsAStartFailure) {
  std::string states = fixtures::states_table_text();
  // Cutting where row 80 begins keeps rows 0 to 79, hence the 80 in the message.
  states.resize(states.find("(state (id 80)"));
  make_core_pack(kRandomTableSize, states);
  EXPECT_EQ(start_failure(),
            "start: tables/states.sexp: 80 of the 160 rows the manifest names (kg_extract --only tables)\n");
}

TEST_F(CutTableRun, ARosterTableCutShortIsAStartFailure) {
  make_core_pack(kRandomTableSize);
  data.write("tables/opponents.sexp", "(opponent (id 0))\n");
  EXPECT_EQ(start_failure(),
            "start: tables/opponents.sexp: 1 of the 1187 rows the manifest names (kg_extract --only tables)\n");
}

TEST_F(RunFixture, SeedAndRunSwitches) {
  make_core_pack(kRandomTableSize);
  // The index is the seed modulo the table size: 5000 - 2 * 2047 = 906, and 2047 gives 0. With
  // seed -1 an interactive run takes the clock, so 5000 ns gives 906 again, while a run with a
  // frame limit starts at 0 even with the clock at 12345, so it can be repeated.
  struct Case {
    int seed, frames;
    uint64_t clock;
    int32_t index;
  } cases[] = {{5000, 0, 0, 906}, {2047, 0, 0, 0}, {-1, 10, 12345, 0}, {-1, 0, 5000, 906}};
  for (const Case& c : cases) {
    state.options.seed = c.seed;
    state.options.frames = c.frames;
    g_fake_ns = c.clock;
    ASSERT_EQ(run_setup(ctx), 0);
    EXPECT_EQ(state.world.random, c.index) << c.seed << " " << c.frames;
    EXPECT_EQ(ctx.automated, c.frames > 0);
  }
  // The index moves on before the value is read: 2045 becomes 2046, and the counting table holds
  // 2046 there.
  int32_t index = kRandomTableSize - 2;
  EXPECT_EQ(sim_random_next(index), kRandomTableSize - 1) << "the table holds the pack's values";
}

TEST_F(RunFixture, AStartStateBeginsAFreshGameBehindAHeldFade) {
  make_core_pack(kRandomTableSize);
  state.options.state = 3;
  state.world.story.money = 7;
  ASSERT_EQ(run_setup(ctx), 0);
  EXPECT_EQ(ctx.front_end.pending, 3);
  EXPECT_EQ(ctx.ui.fade_state, 2);
  EXPECT_EQ(state.world.story.money, 20000);
  tick_with(kFixedStep);
  EXPECT_EQ(ctx.front_end.current, 3);
}

// The load builds the default line-up (tournament 0 everywhere, area 0); a
// start state then builds the day's contexts 0..2 over it and applies the
// developer entry to the current context.
TEST_F(RunFixture, AStartStateBuildsTheLineupAndAppliesTheDeveloperEntry) {
  make_core_pack(kRandomTableSize);
  // The variable counts as an entry when it is a number, decimal or with 0x; a word such as twelve
  // is ignored. With start state -1 the entry isn't used even though it is set.
  struct Case {
    int32_t start_state;
    const char* dev_entry;  // null: unset
    bool lineup_built;
    bool entry_applied;
  } cases[] = {
      {3, "12", true, true},      {3, "0x1f", true, true},  {3, nullptr, true, false},
      {3, "twelve", true, false}, {-1, "12", false, false},
  };
  for (const Case& c : cases) {
    // ctx refers to this State, so it is replaced in place, and data_dir has to be given again
    // because the options go with it.
    state = State{};
    state.options.data_dir = data.root;
    state.options.state = c.start_state;
    // Values 5 to 8 are marks: a slot the set-up failed to rewrite would show up in the checks.
    for (int k = 0; k < 4; ++k) state.world.story.lineup[k] = 5 + k;
    state.world.story.area_selected = 4;  // context 2, until the load's line-up
    state.world.rumble[2].roster[0].ticket.opponent = 9;
    state.world.battle_state.result.boss_destroyed = 1;
    if (c.dev_entry)
      setenv("KESTRELGRIND_DEV_ENTRY", c.dev_entry, 1);
    else
      unsetenv("KESTRELGRIND_DEV_ENTRY");
    ASSERT_EQ(run_setup(ctx), 0);
    const StoryProgress& story = state.world.story;
    EXPECT_EQ(story.area_selected, 0);
    const DaySchedule& day0 = ctx.front_end.story_tables.days[0];
    for (int k = 0; k < 3; ++k) EXPECT_EQ(story.lineup[k], c.lineup_built ? day0.tournament[k] : 0) << k;
    EXPECT_EQ(story.lineup[3], 0) << "slot 3 is never part of the day";
    // Context 0: the entry's, else the day's fresh roster, else the default
    // line-up's player seat.
    const RosterEntry& entry = state.world.rumble[0].roster[0];
    // With the line-up built and no entry applied, the first seat has player -2 and opponent 0. In
    // the other cases it is the player's own seat, with player 0 and opponent -1.
    const bool player_seat = c.entry_applied || !c.lineup_built;
    EXPECT_EQ(entry.player, player_seat ? 0 : -2);
    EXPECT_EQ(entry.ticket.opponent, player_seat ? -1 : 0);
    EXPECT_EQ(entry.queue, 0);
    EXPECT_EQ(state.world.battle_state.result.boss_destroyed, c.entry_applied ? 0 : 1);
    EXPECT_EQ(state.world.rumble[2].roster[0].ticket.opponent, c.lineup_built ? 0 : -1);
    EXPECT_EQ(state.world.rumble[3].roster[0].player, 0) << "context 3 keeps the default line-up";
  }
  unsetenv("KESTRELGRIND_DEV_ENTRY");
}

TEST_F(RunFixture, VersusSeatsTheKeyboardThenPlaceholders) {
  make_core_pack(kRandomTableSize);
  struct Case {
    // The count includes the keyboard's seat and is cut to the 4 seats there are, so 9 seats 4.
    int vs;
    int seated;
  } cases[] = {{1, 1}, {3, 3}, {9, 4}};
  for (const Case& c : cases) {
    // Seats taken in an earlier case would be counted again, so the lobby starts empty each time.
    ctx.front_end.lobby = VsLobby{};
    ctx.front_end.versus = 0;
    state.options.vs = c.vs;
    state.options.stage = 4;
    ASSERT_EQ(run_setup(ctx), 0);
    int seated = 0;
    for (int s = 0; s < 4; ++s) seated += ctx.front_end.lobby.joined[s];
    EXPECT_EQ(seated, c.seated) << c.vs;
    EXPECT_EQ(ctx.front_end.lobby.preset[0], 1082);
    if (c.vs >= 3) {
      EXPECT_EQ(ctx.front_end.lobby.preset[1], 1081);
      EXPECT_EQ(ctx.front_end.lobby.preset[2], 1083);
      EXPECT_EQ(state.seats.seats[2].device, seat_device_pad(-102));
    }
    // The set-up itself turns the versus switch into start state 6 and passes the stage on as
    // lobby.area.
    EXPECT_EQ(state.options.state, 6);
    EXPECT_EQ(ctx.front_end.lobby.area, 4);
    EXPECT_TRUE(ctx.front_end.versus);
  }
}

TEST(RunSwitches, DevCountsAndCaptureFolder) {
  // No value, zero and a word all fall back to 1, and larger numbers stop at the given maximum.
  EXPECT_EQ(clamp_dev_count(nullptr, 8), 1);
  EXPECT_EQ(clamp_dev_count("0", 8), 1);
  EXPECT_EQ(clamp_dev_count("fast", 8), 1);
  EXPECT_EQ(clamp_dev_count("5", 8), 5);
  EXPECT_EQ(clamp_dev_count("12", 8), 8);
  EXPECT_EQ(clamp_dev_count("40", 16), 16);
  // The folder keeps its trailing slash, so a file name can be appended directly; a bare file name
  // gives an empty folder.
  EXPECT_EQ(route_capture_folder("shots/run/last.png"), "shots/run/");
  EXPECT_EQ(route_capture_folder("last.png"), "");
}

}  // namespace run_game_test
