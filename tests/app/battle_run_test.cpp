// The battle run's lifecycle through the run loop's tick on the cooked
// whole data folder: story and demo starts, the end, the recording and its
// replay, the BattleData's lifetime and the developer battle loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/app/run_game.h"
#include "src/battle/battle_internal.h"
#include "src/versus/fightrec.h"
#include "src/versus/world_hash.h"
#include "tests/app/run_harness.h"
#include "tests/fixtures/run_command.h"

namespace battle_run_test {

using run_harness::count_of;

// Each test gets an opened data folder and a run that is idle until a request is set. Tests write
// a request into ctx.front_end.fight and tick, so starts and ends take the run loop's own path;
// the tests that need the return value or error text of a start call battle_run_start directly.
struct BattleLife : ::testing::Test, run_harness::FightFolderRun {
  BattleLife() : FightFolderRun("battle_run_test_data") {}
  void SetUp() override { open_folder("battle_run_test_"); }
  void TearDown() override {
    close_folder();
    fightrec_stop();
  }
  // Sets the request and runs the tick that starts it (and its first step).
  bool request(int kind) {
    // Kind 1 starts a story fight, 2 a demo and 3 a replay of the recorded fight. The tick counts
    // as step one, so request(1) followed by tick(9) leaves ten recorded inputs.
    ctx.front_end.fight.fight_request = kind;
    tick(1);
    return ctx.battle.active;
  }
  void end_fight() {
    // The request is only acted on inside a tick, so the ended state can be checked once that tick
    // returns.
    ctx.front_end.fight.end_fight = 1;
    tick(1);
  }
};

TEST_F(BattleLife, StoryStartRecordsTheFightAndPrintsItsLines) {
  state.options.hash = 2;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(request(1)) << ctx.error;
  tick(9);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(out, "battle memory: "), 1) << out;
  EXPECT_EQ(count_of(out, "battle: selector 0 tournament "), 1) << out;
  EXPECT_EQ(count_of(err, "load: battle in "), 1) << err;
  EXPECT_EQ(count_of(out, "\nhash "), 5) << out;  // steps 2, 4, .., 10
  const BattleRun& b = ctx.battle;
  EXPECT_EQ(b.demo, 0);
  EXPECT_NE(b.scenery, nullptr);
  EXPECT_NE(b.effects, nullptr);
  // These pointers tie the parts together: the scenery points at the effects the run owns, and the
  // World's stage table points into the scenery. An end that frees the scenery therefore has to
  // clear the table too, which is checked after end_fight below.
  EXPECT_EQ(b.scenery->effects, b.effects.get());
  EXPECT_EQ(state.world.stage.table, &b.scenery->stage_props);
  EXPECT_EQ(b.hud.tables_loaded, 1);
  EXPECT_EQ(b.recorder.armed, 1);
  ASSERT_NE(b.recorder.start_snapshot, nullptr);
  EXPECT_EQ(b.recorder.start_snapshot->step, 0);
  ASSERT_EQ(b.recorder.inputs.size(), 10u);
  // A step's hash is taken after the step has run, so the newest one equals the hash of the World
  // as it stands now.
  EXPECT_EQ(b.recorder.hashes.back(), fightrec_hash_battle(state.world));
  EXPECT_NE(b.model_builds[0], -1);
  EXPECT_FALSE(fightrec_copy_for_report(&state.world).empty());
  EXPECT_GE(report_hang_allowance_ns(), 60'000'000'000);

  // The resident figure is this process's, as statm gives it.
  const size_t at = out.find("resident ");
  ASSERT_NE(at, std::string::npos);
  // The word and its space are nine characters, so the number begins at offset 9 from the match.
  const double printed = std::atof(out.c_str() + at + 9);
  const double own = static_cast<double>(battle_resident_pages("/proc/self/statm")) * 4096.0 / (1024.0 * 1024.0);
  EXPECT_GT(printed, 0.0);
  // The line was printed earlier than this reading, so the two may drift apart: a quarter of the
  // figure plus 8 MiB is allowed, which at 200 MiB means 58.
  EXPECT_NEAR(printed, own, own * 0.25 + 8.0);

  end_fight();
  EXPECT_FALSE(ctx.battle.active);
  EXPECT_EQ(ctx.battle.scenery, nullptr);
  EXPECT_EQ(ctx.battle.effects, nullptr);
  EXPECT_EQ(ctx.battle.recorder.armed, 0);
  EXPECT_EQ(ctx.battle.recorder.inputs.size(), 10u);  // the recording stays
  EXPECT_EQ(state.world.stage.table, nullptr);
  for (int32_t build : ctx.battle.model_builds) EXPECT_EQ(build, -1);
}

// A demo borrows the story's RumbleContext, tournament and result and puts
// them back; it loads no HUD and records nothing.
TEST_F(BattleLife, DemoLeavesTheStoryAsItFoundIt) {
  World& w = state.world;
  // A story fight comes first so that there is a recording of 21 inputs for the demo to leave
  // alone.
  ASSERT_TRUE(request(1)) << ctx.error;
  tick(20);
  end_fight();
  const FightRecorder& rec = ctx.battle.recorder;
  const auto snapshot = rec.start_snapshot;
  const size_t recorded = rec.inputs.size();
  // Values a fresh result would not hold, so a demo that merely reset the result instead of
  // restoring it would fail the comparison.
  w.battle_state.result.prize = 1234;
  w.battle_state.result.kills = 3;
  const int32_t slot = story_slot_of_area(w.story.area_selected);
  const auto rumble = std::make_unique<RumbleContext>(w.rumble[slot]);
  const int32_t tournament = w.story.lineup[slot];
  const BattleResult result = w.battle_state.result;
  const auto story = std::make_unique<StoryProgress>(w.story);

  ctx.front_end.demo_tournament = -1;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(request(2)) << ctx.error;
  EXPECT_EQ(ctx.battle.demo, 1);
  EXPECT_EQ(ctx.front_end.fight.fight_running, 0);
  EXPECT_EQ(ctx.battle.hud.tables_loaded, 0);
  EXPECT_EQ(rec.armed, 0);
  EXPECT_TRUE(fightrec_copy_for_report(&w).empty());
  ASSERT_NE(w.battle_data, nullptr);
  for (int32_t length : w.battle_data->bark_lengths) EXPECT_EQ(length, 0);
  tick(30);
  end_fight();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ctx.battle.demo, 0);
  // Comparing the raw bytes covers the whole struct, so a field added later is checked without a
  // change here.
  EXPECT_EQ(std::memcmp(&w.rumble[slot], rumble.get(), sizeof(RumbleContext)), 0);
  EXPECT_EQ(w.story.lineup[slot], tournament);
  EXPECT_EQ(std::memcmp(&w.battle_state.result, &result, sizeof result), 0);
  EXPECT_EQ(std::memcmp(&w.story, story.get(), sizeof(StoryProgress)), 0);
  EXPECT_EQ(w.battle_phase, 0);
  // The same snapshot pointer and input count show that the demo neither replaced the recording
  // nor added to it.
  EXPECT_EQ(rec.start_snapshot, snapshot);
  EXPECT_EQ(rec.inputs.size(), recorded);
}

TEST_F(BattleLife, EndTwiceOnlyResetsAgain) {
  ASSERT_TRUE(request(1)) << ctx.error;
  tick(5);
  battle_run_end(ctx.battle, state, nullptr);
  // Dirtied after the first end, so the checks below can only pass if the second end resets the
  // World and the build numbers again, even with no fight active.
  state.world.fighters[0].active = 1;
  ctx.battle.model_builds[2] = 7;
  battle_run_end(ctx.battle, state, nullptr);
  EXPECT_FALSE(ctx.battle.active);
  EXPECT_EQ(state.world.battle_data, nullptr);
  EXPECT_EQ(state.world.fighters[0].active, 0);
  EXPECT_EQ(ctx.battle.model_builds[2], -1);
  // One step from the request and five more; neither end clears the inputs.
  EXPECT_EQ(ctx.battle.recorder.inputs.size(), 6u);
}

// A stage without entry points fails the start after the scenery and
// before the World is set up; the next start replaces the scenery.
TEST_F(BattleLife, AFailedStartLeavesTheRunIdle) {
  state.world.story.area_selected = 6;
  std::string error;
  ctx.front_end.fight.fight_request = 0;
  EXPECT_FALSE(battle_run_start(ctx.battle, state, ctx.front_end, ctx.ui, renderer, packs, nullptr, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ctx.battle.active);
  // The scenery loaded before the failure stays with the run, so an idle run may still hold one.
  EXPECT_NE(ctx.battle.scenery, nullptr);
  EXPECT_EQ(ctx.battle.recorder.start_snapshot, nullptr);
  state.world.story.area_selected = 0;
  EXPECT_TRUE(battle_run_start(ctx.battle, state, ctx.front_end, ctx.ui, renderer, packs, nullptr, error)) << error;
}

TEST_F(BattleLife, ReplayRunsTheLastStoryFightAndPutsTheLiveWorldBack) {
  std::string error;
  ctx.front_end.fight.fight_request = 3;
  EXPECT_FALSE(battle_run_start(ctx.battle, state, ctx.front_end, ctx.ui, renderer, packs, nullptr, error));
  EXPECT_EQ(error, "replay: nothing recorded");

  testing::internal::CaptureStdout();
  ASSERT_TRUE(request(1)) << ctx.error;
  tick(119);
  end_fight();
  const FightRecorder& rec = ctx.battle.recorder;
  ASSERT_EQ(rec.inputs.size(), 120u);
  // Taken after the fight's end: this is the live World every replay has to put back. The next
  // value is different, the hash of the fight's last step, which the replay has to reach.
  const uint64_t live = fightrec_hash_battle(state.world);
  const uint64_t last = rec.hashes.back();
  // A weak pointer watches the BattleData without keeping it alive. After the end the World no
  // longer needs it, yet it must live on through the recorder's snapshot, or there would be
  // nothing to replay from.
  std::weak_ptr<const BattleData> recorded = rec.start_snapshot->battle_data;
  EXPECT_FALSE(recorded.expired());

  // The second round shows that a replay uses up neither the recording nor the live World.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(request(3)) << ctx.error;
    EXPECT_EQ(state.world.battle_phase, 2);
    EXPECT_EQ(state.world.stage.table, &ctx.battle.scenery->stage_props);
    // The bound lies above the 120 recorded steps, so a replay that never reports its end fails
    // the next check instead of hanging the test.
    for (int i = 0; i < 200 && !ctx.front_end.fight.replay_ended; ++i) tick(1);
    EXPECT_EQ(rec.replay_done, 1);
    end_fight();
    // Cleared by hand, since a flag left set would stop the next round's loop before its first
    // tick.
    ctx.front_end.fight.replay_ended = 0;
    EXPECT_EQ(fightrec_hash_battle(state.world), live);
    EXPECT_EQ(rec.replaying, 0);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_of(out, "replay: 120 steps from step 0\n"), 2) << out;
  char final_line[128];
  std::snprintf(final_line, sizeof final_line,
                "replay: 120 of 120 steps, final hash %016llx matches the live fight's\n",
                static_cast<unsigned long long>(last));
  EXPECT_EQ(count_of(out, final_line), 2) << out;
  EXPECT_EQ(count_of(out, "differs"), 0) << out;

  // The next story fight records anew and lets the old BattleData go.
  ASSERT_TRUE(request(1)) << ctx.error;
  // The new snapshot replaced the old one, which held the last reference.
  EXPECT_TRUE(recorded.expired());
}

// The fight record a report would carry replays on the fight record tool
// with the hash lines the game printed (the opponent thinks for itself here,
// nothing but the inputs steering the fight).
TEST_F(BattleLife, TheFightRecordToolPrintsTheGamesHashes) {
  const char* bin = std::getenv("DUSK_BINARY_DIR");
  ASSERT_NE(bin, nullptr);
  state.options.hash = 60;
  testing::internal::CaptureStdout();
  ctx.front_end.fight.fight_request = 1;
  // Steps the context directly, one fixed step of time per pass, so the test itself changes
  // nothing in the World between steps that the record would not carry.
  for (int i = 0; i < 240; ++i) {
    state.time_accumulator = kFixedStep;
    ctx.tick_fixed_steps();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ctx.battle.active) << ctx.error;
  // Copied while the fight is still running, as its final state is part of what the tool must
  // reproduce.
  const std::vector<uint8_t> record = fightrec_copy_for_report(&state.world);
  ASSERT_FALSE(record.empty());
  const std::string path = (dir / "fight.kgf").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(record.data(), 1, record.size(), f);
  std::fclose(f);
  const std::string cmd = std::string(bin) + "/bin/fightrec " + path + " --data " + data.root + " --cooked " +
                          (dir / "cache").string() + " --hash 60";
  int status = -1;
  const std::string tool = fixtures::command_output(cmd, &status);
  EXPECT_EQ(status, 0) << tool;
  std::string game_hashes, tool_hashes;
  // Gathers only lines that begin with "hash "; a match inside a line is passed over up to that
  // line's end. A last line without a line feed is still taken whole, because substr clamps the
  // length.
  auto hash_lines = [](const std::string& text, std::string& into) {
    for (size_t at = 0; (at = text.find("hash ", at)) != std::string::npos; at = text.find('\n', at)) {
      if (at != 0 && text[at - 1] != '\n') {
        ++at;
        continue;
      }
      into += text.substr(at, text.find('\n', at) - at) + "\n";
    }
  };
  hash_lines(out, game_hashes);
  hash_lines(tool, tool_hashes);
  // 240 steps with a hash every 60 give steps 60, 120, 180 and 240.
  EXPECT_EQ(count_of(game_hashes, "hash "), 4) << out;
  EXPECT_EQ(tool_hashes, game_hashes) << tool;
}

// A look total becomes steps of -2^20 per unit, nearest with halves away
// from zero, saturated; python3 computes the same from the float32 value.
TEST(BattleLook, StepsMatchPython) {
  // 4.76837158e-7 is 2^-21, so it lands on -0.5 and becomes -1, while 1e-7 gives about -0.1 and
  // becomes 0. 2048 reaches -2^31 exactly, but -2048 would be 2^31 and saturates to 2^31-1.
  const float cases[] = {0.0f, 1e-7f,       -1e-7f,     4.76837158e-7f, -4.76837158e-7f, 0.3f, -0.3f,
                         1.5f, -2047.9999f, 2047.9999f, 2048.0f,        -2048.0f,        3e9f, -3e9f};
  std::string list;
  for (float f : cases) {
    char b[48];
    // Nine significant digits carry a float32 through text unchanged, so both sides round the same
    // value.
    std::snprintf(b, sizeof b, "%.9g,", static_cast<double>(f));
    list += b;
  }
  const std::string cmd =
      "python3 -c \"import struct,math\n"
      "for x in [" +
      list +
      "]:\n"
      " f=struct.unpack('<f',struct.pack('<f',x))[0]; v=-f*2**20\n"
      " r=math.floor(abs(v)+0.5)*(1 if v>=0 else -1)\n"
      " print(max(-2**31,min(2**31-1,r)))\"";
  const std::vector<std::string> expected = fixtures::lines_of(fixtures::checked_output(cmd));
  ASSERT_EQ(expected.size(), std::size(cases));
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(battle_look_steps(cases[i]), std::stoll(expected[i])) << cases[i];
  EXPECT_EQ(battle_look_steps(std::nanf("")), 0);
  // The factor is negative, so the infinities saturate at the opposite ends.
  EXPECT_EQ(battle_look_steps(-HUGE_VALF), INT32_MAX);
  EXPECT_EQ(battle_look_steps(HUGE_VALF), INT32_MIN);

  // The header takes the totals and zeroes them; the next tick has none.
  BattleView view;
  view.look_x = 0.25f;
  view.key_right = 1;
  view.key_fast = 1;
  StepInput in;
  battle_fly_camera_input(in, view);
  // 0.25 times -2^20.
  EXPECT_EQ(in.look_yaw, -262144);
  EXPECT_EQ(in.fly_axes[0], 1);
  EXPECT_EQ(in.fly_speed, 1);
  EXPECT_EQ(in.script_done, -1);
  battle_fly_camera_input(in, view);
  EXPECT_EQ(in.look_yaw, 0);
  EXPECT_EQ(in.look_pitch, 0);
}

TEST(BattleMemory, ResidentPagesOfAShortOrMissingFile) {
  const std::string dir = testing::TempDir();
  const std::string two = dir + "statm_two", one = dir + "statm_one";
  std::FILE* f = std::fopen(two.c_str(), "w");
  std::fputs("1000 250 3 4\n", f);
  std::fclose(f);
  f = std::fopen(one.c_str(), "w");
  std::fputs("1000\n", f);
  std::fclose(f);
  // The second field is the resident page count; a file without it, or no file, gives 0.
  EXPECT_EQ(battle_resident_pages(two.c_str()), 250);
  EXPECT_EQ(battle_resident_pages(one.c_str()), 0);
  EXPECT_EQ(battle_resident_pages((dir + "no_such_statm").c_str()), 0);
}

// Both numbers must be present and fit an int32_t; leading spaces and a negative step count are
// accepted.
TEST(BattleLoopSetting, ChecksItsNumbers) {
  struct Case {
    const char* text;
    bool ok;
    int32_t steps, loops;
  } cases[] = {{"600:3", true, 600, 3},
               {" 600: 3", true, 600, 3},
               {"600", false, 0, 0},
               {"600:", false, 0, 0},
               {"x:3", false, 0, 0},
               {"99999999999:3", false, 0, 0},
               {"600:99999999999", false, 0, 0},
               {"-5:2", true, -5, 2}};
  for (const Case& c : cases) {
    int32_t s = 0, n = 0;
    EXPECT_EQ(battle_parse_loop(c.text, s, n), c.ok) << c.text;
    // The outputs are compared only on success; what a rejected text leaves in them is not pinned
    // down.
    if (c.ok) {
      EXPECT_EQ(s, c.steps) << c.text;
      EXPECT_EQ(n, c.loops) << c.text;
    }
  }
}

}  // namespace battle_run_test
