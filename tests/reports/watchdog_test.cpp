// The hang watchdog's wakes on a clock of the test's own, and once end to
// end in a child on a clock that libfaketime runs four times as fast.
#include "tests/fixtures/report_server.h"
#include "tests/fixtures/run_command.h"
#include "tests/reports/report_test_util.h"

namespace {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kS = 1'000'000'000;

// Wakes every 500 ms from `from` to `to`, a frame every 16 ms until
// `frames_until`; returns the seconds of each hang seen, with the time.
struct Clock {
  HangWatchdog dog;
  WatchdogTrack track;
  std::vector<std::pair<uint64_t, double>> hangs;
  uint64_t next_frame = 0;
  void go(uint64_t from, uint64_t to, uint64_t frames_until) {
    for (uint64_t now = from; now <= to; now += 500 * kMs) {
      for (; next_frame <= now && next_frame < frames_until; next_frame += 16 * kMs) {
        dog.last_frame.store(static_cast<int64_t>(next_frame));
        dog.allowance.store(0);
      }
      double seconds = 0;
      if (watchdog_wake(track, dog, now, seconds)) hangs.emplace_back(now, seconds);
    }
  }
};

TEST(HangWatchdog, FramesStallsGrantsAndSleeps) {
  {  // A frame every 16 ms never reports.
    Clock r;
    r.next_frame = 1 * kMs;
    r.track.previous_wake = 0;
    r.go(0, 120 * kS, 200 * kS);
    EXPECT_TRUE(r.hangs.empty());
  }
  {  // A stall from 10 s on: the first wake 15 s after the last frame.
    Clock r;
    r.next_frame = 1 * kMs;
    r.go(0, 60 * kS, 10 * kS);
    ASSERT_EQ(r.hangs.size(), 1u);
    EXPECT_GE(r.hangs[0].second, 15.0);
    EXPECT_LT(r.hangs[0].second, 15.5);
    EXPECT_EQ(static_cast<int64_t>(r.hangs[0].second), 15);
    // A second stall in the same session is not reported.
    r.next_frame = 61 * kS;
    r.go(61 * kS, 200 * kS, 70 * kS);
    EXPECT_EQ(r.hangs.size(), 1u);
  }
  {  // A grant of 60 s before a load stretches the limit to 75 s.
    Clock r;
    r.next_frame = 1 * kMs;
    r.go(0, 10 * kS, 10 * kS);
    r.dog.allowance.store(60 * kS);
    r.go(r.track.previous_wake + 500 * kMs, 100 * kS, 0);
    ASSERT_EQ(r.hangs.size(), 1u);
    EXPECT_GE(r.hangs[0].second, 75.0);
    EXPECT_LT(r.hangs[0].second, 75.5);
    // The next frame clears it.
    report_grant_hang_allowance(60);
    EXPECT_EQ(report_hang_allowance_ns(), int64_t(60 * kS));
    report_frame_heartbeat();
    EXPECT_EQ(report_hang_allowance_ns(), 0);
  }
  {  // An hour asleep restarts the clock and reports nothing; a stall after
     // it still counts from the wake.
    Clock r;
    r.next_frame = 1 * kMs;
    r.go(0, 10 * kS, 10 * kS);
    r.go(3610 * kS, 3610 * kS, 0);
    EXPECT_TRUE(r.hangs.empty());
    EXPECT_EQ(r.dog.last_frame.load(), int64_t(3610 * kS));
    r.go(3610 * kS + 500 * kMs, 3624 * kS, 0);
    EXPECT_TRUE(r.hangs.empty());
    r.go(3625 * kS, 3626 * kS, 0);
    EXPECT_EQ(r.hangs.size(), 1u);
  }
  {  // Before the first frame nothing counts.
    Clock r;
    r.go(0, 100 * kS, 0);
    EXPECT_TRUE(r.hangs.empty());
  }
  // Stopping a watchdog that never started does nothing.
  report_watchdog_stop();
}

TEST(HangWatchdog, EndToEndOnAFastClock) {
  const char* binary = std::getenv("DUSK_BINARY_DIR");
  ASSERT_NE(binary, nullptr);
  fixtures::ReportServer server;
  const std::string home = report_test::fresh_folder("watchdog");
  const std::string reports = home + "Duskmantle/Duskmantle/reports/";
  std::filesystem::create_directories(reports);
  report_test::write_text(reports + "consent.txt", "yes\n");
  const std::string log =
      fixtures::command_output("XDG_DATA_HOME='" + home + "' KESTRELGRIND_REPORT_URL='" + server.url() +
                               "' FAKETIME='+0 x4' LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1 "
                               "ASAN_OPTIONS=verify_asan_link_order=0 '" +
                               binary + "/tests/report_child' watchdog 2>&1");
  EXPECT_NE(log.find("report: no frame for 1"), std::string::npos) << log;
  EXPECT_NE(log.find("s: a hang"), std::string::npos) << log;
  EXPECT_NE(log.find("report: hang queued: no frame for 1"), std::string::npos) << log;
  ASSERT_TRUE(server.wait_hits(1, 20));
  const nlohmann::json body = nlohmann::json::parse(server.hits()[0].body);
  EXPECT_EQ(body["kind"], "hang");
  EXPECT_EQ(body["message"].get<std::string>().rfind("no frame for 1", 0), 0u);
}

}  // namespace
