// The fight record in reports: the replay field and the crash's fight file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "src/reports/reports.h"
#include "src/versus/fightrec.h"
#include "src/versus/fightrec_read.h"
#include "src/world/world_step.h"
#include "tests/fixtures/fight_record_fixture.h"

namespace {

TEST(ReportFight, Base64) {
  EXPECT_EQ(base64_encode({}), "");
  // One byte leaves two padding signs, two bytes leave one, and six bytes, a multiple of three,
  // leave none.
  EXPECT_EQ(base64_encode({'f'}), "Zg==");
  EXPECT_EQ(base64_encode({'f', 'o'}), "Zm8=");
  EXPECT_EQ(base64_encode({'f', 'o', 'o', 'b', 'a', 'r'}), "Zm9vYmFy");
}

TEST(ReportFight, ReplayFieldOrNote) {
  QueuedReport none{"k", "m", {}, 0};
  // An empty record means no fight to send: neither a replay nor a note is added.
  report_replay_field({}, none);
  EXPECT_EQ(none.message, "m");
  EXPECT_TRUE(none.replay.empty());

  fixtures::FightFixtureOptions o;
  o.steps = 20;
  FightRecorder rec;
  const std::vector<uint8_t> fight = fixtures::record_fight(o, rec);
  QueuedReport r{"k", "m", {}, 0};
  report_replay_field(fight, r);
  EXPECT_EQ(r.message, "m");
  // The record is packed first and encoded second, while replay_bytes counts it before packing.
  EXPECT_EQ(r.replay, base64_encode(fightrec_pack_lz4(fight)));
  EXPECT_EQ(r.replay_bytes, int64_t(fight.size()));

  // Incompressible bytes that pack above 1.5 MiB are left out with a note.
  std::vector<uint8_t> noise(2000000);
  uint32_t x = 1;
  // A generator with a fixed start gives the same bytes on each run. The top byte is taken because
  // the low bits of such a generator repeat after a short period, which LZ4 could pack.
  for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  QueuedReport big{"k", "m", {}, 0};
  report_replay_field(noise, big);
  const size_t packed = fightrec_pack_lz4(noise).size();
  // The note gives the packed size in whole KiB, rounded down.
  EXPECT_EQ(big.message, "m (replay left out: " + std::to_string(packed / 1024) + " KiB)");
  EXPECT_TRUE(big.replay.empty());
}

// A child records a fight, notes the next step's input and crashes inside
// that step; the fight file then holds the record with that input last.
int crash_child(const std::string& path, bool armed) {
  std::string err;
  if (!report_install_fight_hooks(path, err)) _exit(3);
  fixtures::FightFixtureOptions o;
  o.steps = 30;
  FightRecorder rec;
  fixtures::record_fight(o, rec);
  // The hooks stay installed but the recorder is stopped, so the crash must leave no file.
  if (!armed) fightrec_stop();
  // Steps count from 0, so input 30 is the one after the 30 recorded steps.
  fightrec_note_step(fixtures::fight_input(o, 30));
  ::raise(SIGSEGV);
  // Reached only if the signal did not kill the child; a normal exit fails the parent's check.
  _exit(4);
}

TEST(ReportFight, CrashWritesTheFightFileOnlyWhenArmed) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / ("fight_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (bool armed : {true, false}) {
    const std::string path = (dir / (armed ? "armed.kgf" : "disarmed.kgf")).string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // crash_child ends the process, so the child never goes on with the loop.
    if (pid == 0) crash_child(path, armed);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    if (!armed) {
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    FightRecordContents c;
    std::string err;
    ASSERT_TRUE(fightrec_read(bytes, c, err)) << err;
    EXPECT_EQ(c.inputs.size(), 31u);
    const StepInput last = fixtures::fight_input({}, 30);
    EXPECT_EQ(std::memcmp(&c.inputs.back(), &last, sizeof last), 0);
    // The crash cut the fight off, so the record carries no end step.
    EXPECT_EQ(c.end_step, -1);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
