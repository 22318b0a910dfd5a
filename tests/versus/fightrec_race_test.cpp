// The hang watchdog copies the record from its own thread while the main
// thread begins, records and stops fights.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "src/versus/fightrec.h"
#include "src/world/world_step.h"
#include "tests/fixtures/fight_record_fixture.h"

namespace {

TEST(FightRecordRace, WatchdogCopiesWhileTheMainThreadRecords) {
  fixtures::FightFixtureOptions o;
  o.steps = 0;
  const auto start = fixtures::fight_start_world(o);
  const BattleLineup lineup = fixtures::fight_lineup(o);
  FightRecorder rec;
  std::atomic<bool> done{false};
  std::atomic<int> copies{0};
  std::thread watchdog([&] {
    while (!done.load()) {
      // The null argument names no live World: w belongs to the stepping thread and changes while
      // this copy is made. An empty result, as between two fights, isn't counted.
      const std::vector<uint8_t> r = fightrec_copy_for_report(nullptr);
      if (!r.empty()) {
        EXPECT_EQ(std::memcmp(r.data(), "KGFIGHT1", 8), 0);
        ++copies;
      }
    }
  });
  for (int fight = 0; fight < 6; ++fight) {
    World w = *start;
    rec.armed = 0;
    // Disarmed and stopped before battle_record_start refills rec, which the watchdog could
    // otherwise be copying from.
    fightrec_stop();
    battle_record_start(rec, w);
    fightrec_begin(rec, lineup);
    for (int i = 0; i < 150; ++i) {
      const StepInput in = fixtures::fight_input(o, i);
      // Noted before world_step and recorded after it, so a copy taken during the step already
      // holds its input.
      fightrec_note_step(in);
      world_step(w, in);
      record_step(rec, in, w);
    }
    rec.armed = 0;
  }
  fightrec_stop();
  done = true;
  watchdog.join();
  EXPECT_GT(copies.load(), 0);
}

}  // namespace
