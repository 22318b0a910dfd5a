// The fight recorder and its replay on a seeded two-fighter World: what is
// recorded, the hash checks of a replay and the lines it prints, the World
// swaps, and the recording racing the watchdog's copy.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "src/battle/fight_recorder.h"
#include "src/versus/fightrec.h"
#include "src/versus/world_hash.h"
#include "src/world/world_step.h"
#include "tests/fixtures/fight_record_fixture.h"

namespace {

struct Recorded {
  fixtures::FightFixtureOptions o;
  std::unique_ptr<World> w;
  FightRecorder rec;

  explicit Recorded(int steps) {
    o.steps = 0;
    w = fixtures::fight_start_world(o);
    battle_record_start(rec, *w);
    for (int i = 0; i < steps; ++i) {
      const StepInput in = fixtures::fight_input(o, i);
      world_step(*w, in);
      record_step(rec, in, *w);
    }
  }
};

// Replays the whole recording on `w`; the captured standard output.
std::string replay(FightRecorder& rec, World& w, std::vector<uint64_t>* hashes = nullptr) {
  testing::internal::CaptureStdout();
  battle_replay_enter(rec, w);
  StepInput in;
  while (!rec.replay_done && battle_next_replay_input(rec, in)) {
    world_step(w, in);
    if (hashes) hashes->push_back(fightrec_hash_battle(w));
    check_replay_step(rec, w);
  }
  return testing::internal::GetCapturedStdout();
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FightRecorder, RecordsInputsAndHashesUpToTheCap) {
  Recorded r(3);
  EXPECT_EQ(r.rec.armed, 1);
  ASSERT_EQ(r.rec.inputs.size(), 3u);
  ASSERT_EQ(r.rec.hashes.size(), 3u);
  EXPECT_EQ(r.rec.hashes[2], fightrec_hash_battle(*r.w));
  const StepInput second = fixtures::fight_input(r.o, 1);
  EXPECT_EQ(std::memcmp(&r.rec.inputs[1], &second, sizeof second), 0);
  EXPECT_TRUE(battle_recorder_has_fight(r.rec));

  const StepInput in;
  for (int i = 3; i < kFightRecordSteps + 10; ++i) record_step(r.rec, in, *r.w);
  EXPECT_EQ(r.rec.inputs.size(), static_cast<size_t>(kFightRecordSteps));
  EXPECT_EQ(r.rec.hashes.size(), static_cast<size_t>(kFightRecordSteps));

  // Disarmed, nothing is appended; a new start empties the lists and keeps
  // their room.
  const size_t room = r.rec.inputs.capacity();
  battle_record_start(r.rec, *r.w);
  EXPECT_TRUE(r.rec.inputs.empty());
  EXPECT_EQ(r.rec.inputs.capacity(), room);
  EXPECT_FALSE(battle_recorder_has_fight(r.rec));
  r.rec.armed = 0;
  record_step(r.rec, in, *r.w);
  EXPECT_TRUE(r.rec.inputs.empty());
}

TEST(FightRecorder, AMatchingReplayPutsTheLiveWorldBack) {
  Recorded r(120);
  const uint64_t live_hash = fightrec_hash_battle(*r.w);
  const int64_t live_step = r.w->step;
  World& w = *r.w;
  const std::string out = replay(r.rec, w);
  EXPECT_EQ(count(out, "differs"), 0) << out;
  char final_line[128];
  std::snprintf(final_line, sizeof final_line,
                "replay: 120 of 120 steps, final hash %016llx matches the live fight's\n",
                static_cast<unsigned long long>(r.rec.hashes.back()));
  EXPECT_EQ(out, final_line);
  EXPECT_EQ(w.battle_phase, 2);
  EXPECT_EQ(r.rec.first_mismatch, -1);
  EXPECT_EQ(r.rec.replay_done, 1);

  battle_restore_live_world(r.rec, w);
  EXPECT_EQ(w.step, live_step);
  EXPECT_EQ(fightrec_hash_battle(w), live_hash);
  EXPECT_EQ(r.rec.replaying, 0);
  EXPECT_EQ(r.rec.replay_done, 1);
  EXPECT_EQ(r.rec.live_world, nullptr);
  // The recording stays for another replay, which hashes alike.
  std::vector<uint64_t> first, second;
  replay(r.rec, w, &first);
  battle_restore_live_world(r.rec, w);
  replay(r.rec, w, &second);
  battle_restore_live_world(r.rec, w);
  EXPECT_EQ(first, r.rec.hashes);
  EXPECT_EQ(second, first);
  EXPECT_EQ(fightrec_hash_battle(w), live_hash);
}

TEST(FightRecorder, AFlippedHashIsReportedOnceAndTheReplayRunsOn) {
  Recorded r(60);
  r.rec.hashes[10] ^= 1;
  r.rec.hashes[20] ^= 1;
  const std::string out = replay(r.rec, *r.w);
  EXPECT_EQ(count(out, " differs from the live fight's "), 1) << out;
  EXPECT_NE(out.find("replay: step 10 hash "), std::string::npos) << out;
  EXPECT_NE(out.find("replay: 60 of 60 steps, final hash "), std::string::npos) << out;
  EXPECT_NE(out.find(" DIFFERS from the live fight's\n"), std::string::npos) << out;
  EXPECT_EQ(r.rec.first_mismatch, 10);
  EXPECT_EQ(r.rec.cursor, 60);
}

// The fight's end word stops the replay short (the word set by hand also
// changes the hash); later checks print no second final line.
TEST(FightRecorder, AFightThatEndsEarlyEndsTheReplay) {
  Recorded r(30);
  World& w = *r.w;
  testing::internal::CaptureStdout();
  battle_replay_enter(r.rec, w);
  StepInput in;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(battle_next_replay_input(r.rec, in));
    world_step(w, in);
    if (i == 4) w.battle_state.mode = 1;
    check_replay_step(r.rec, w);
  }
  check_replay_step(r.rec, w);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(out, " steps, final hash "), 1) << out;
  EXPECT_NE(out.find("replay: 5 of 30 steps, final hash "), std::string::npos) << out;
  EXPECT_EQ(r.rec.replay_done, 1);
  EXPECT_EQ(r.rec.cursor, 6);
}

TEST(FightRecorder, NothingToReplayAndNoLiveWorldToRestore) {
  FightRecorder rec;
  StepInput in;
  EXPECT_FALSE(battle_recorder_has_fight(rec));
  EXPECT_FALSE(battle_next_replay_input(rec, in));
  World w;
  w.step = 7;
  battle_restore_live_world(rec, w);  // not replaying: the World stays
  EXPECT_EQ(w.step, 7);
  rec.replaying = 1;
  battle_restore_live_world(rec, w);  // no live World kept: nothing to copy
  EXPECT_EQ(w.step, 7);
  EXPECT_EQ(rec.replaying, 0);
}

// A recording keeps its fight's BattleData alive until the next recording.
TEST(FightRecorder, TheSnapshotHoldsTheBattleDataUntilTheNextRecording) {
  Recorded r(2);
  std::weak_ptr<const BattleData> data = r.w->battle_data;
  r.w->battle_data.reset();
  EXPECT_FALSE(data.expired());
  World fresh;
  battle_record_start(r.rec, fresh);
  EXPECT_TRUE(data.expired());
}

// The watchdog copies the record while the main thread starts recordings on
// the recorder the record holds: the lists are emptied under the record's
// lock.
TEST(FightRecorderRace, RecordingStartsWhileTheWatchdogCopies) {
  Recorded r(0);
  const BattleLineup lineup = fixtures::fight_lineup(r.o);
  fightrec_begin(r.rec, lineup);
  std::atomic<bool> done{false};
  std::atomic<int> copies{0};
  std::thread watchdog([&] {
    while (!done.load()) copies += fightrec_copy_for_report(nullptr).empty() ? 0 : 1;
  });
  const StepInput in;
  for (int round = 0; round < 100; ++round) {
    battle_record_start(r.rec, *r.w);
    for (int i = 0; i < 10; ++i) record_step(r.rec, in, *r.w);
  }
  done = true;
  watchdog.join();
  fightrec_stop();
  EXPECT_EQ(r.rec.inputs.size(), 10u);
}

}  // namespace
