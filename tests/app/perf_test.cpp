/*
 * Checks the performance statistics through the log text they produce. A Capture routes SDL's log
 * into one shared list for the length of a test, and the tests search that list by line prefix.
 * The percentile test needs no log. The report tests feed counters and times in, end some frames,
 * ask for a report and compare its text. Because the statistics outlive each test, the later ones
 * first request a report to start a new period.
 */
#include "src/app/perf.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace perf_test {

// Shared by every Capture, whose constructor empties it, so two alive at once would mix their
// lines.
std::vector<std::string> g_lines;

void capture(void*, int, SDL_LogPriority, const char* message) { g_lines.emplace_back(message); }

struct Capture {
  Capture() {
    g_lines.clear();
    SDL_LogSetOutputFunction(capture, nullptr);
  }
  ~Capture() { SDL_LogSetOutputFunction(nullptr, nullptr); }
  int count(const std::string& prefix) const {
    int n = 0;
    // rfind from position 0 can match only at the start, so this is a starts-with test that adds 0
    // or 1.
    for (const auto& l : g_lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // Searches backwards for the newest match; with none it returns an empty string, which fails the
  // callers' text checks.
  std::string last(const std::string& prefix) const {
    for (auto it = g_lines.rbegin(); it != g_lines.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) return *it;
    }
    return {};
  }
};

void frames(int n) {
  for (int i = 0; i < n; ++i) run_perf_frame_end(run_perf_now());
}

// An unset variable leaves reports on. Text that atof cannot read gives 0 and so counts as off.
bool periodic_off() {
  const char* e = std::getenv("KESTRELGRIND_PERF");
  return e && std::atof(e) <= 0.0;
}

TEST(PerfPercentile, RanksAsTruncatedProducts) {
  std::vector<float> hundred;
  for (int i = 100; i >= 1; --i) hundred.push_back(static_cast<float>(i));
  auto a = hundred;
  // 100 values times 0.99 gives index 99, the largest; times 0.5 gives index 50, which holds 51.
  EXPECT_EQ(run_perf_percentile(a, 0.99f), 100.0f);
  auto b = hundred;
  EXPECT_EQ(run_perf_percentile(b, 0.5f), 51.0f);
  std::vector<float> one{7.0f};
  EXPECT_EQ(run_perf_percentile(one, 0.5f), 7.0f);
  EXPECT_EQ(run_perf_percentile(one, 0.99f), 7.0f);
  std::vector<float> none;
  EXPECT_EQ(run_perf_percentile(none, 0.5f), 0.0f);
  std::vector<float> ten{9, 1, 8, 2, 7, 3, 6, 4, 5, 0};
  EXPECT_EQ(run_perf_percentile(ten, 0.99f), 9.0f);  // rank min(9, 9.9 -> 9)
  EXPECT_EQ(run_perf_percentile(ten, 0.5f), 5.0f);
}

// Runs first in each binary: the statistics are process-wide.
TEST(PerfReport, FirstFrameThenFinalReportNeedsThirtyFrames) {
  Capture c;
  frames(1);
  EXPECT_EQ(c.count("load: start to the first frame in "), 1);
  frames(28);  // 29 since the period began
  run_perf_final_report();
  EXPECT_EQ(c.count("perf: "), 0);
  // The thirtieth frame: the refused report above must not have restarted the period, or this one
  // would be refused too.
  frames(1);
  run_perf_final_report();
  EXPECT_EQ(c.count("perf: "), periodic_off() ? 0 : 1);
  EXPECT_EQ(c.count("load: start to the first frame in "), 1);
}

TEST(PerfReport, CountsGpuAndSwapchainText) {
  if (periodic_off()) GTEST_SKIP() << "reports are off in this run";
  Capture c;
  run_perf_report(run_perf_now());                                                           // a fresh period
  for (int i = 1; i <= 4; ++i) run_perf_add_world_step(static_cast<uint64_t>(i) * 1000000);  // 1000..4000 us
  run_perf_count_pipeline(2500000);
  run_perf_count_pipeline(500000);
  run_perf_count_set();
  run_perf_count_upload(2048);
  run_perf_count_upload(1024);
  run_perf_note_swapchain(1, "fifo", 3, 1280, 960, 1280, 960);
  EXPECT_EQ(c.last("render: swapchain "), "render: swapchain 1 in flight, fifo, 3 images, 1280x960, targets 1280x960");
  frames(2);
  run_perf_report(run_perf_now());
  std::string line = c.last("perf: ");
  // Of four steps, p50 takes index 2 (3000) and p99 index 3, from 3.96 (4000).
  EXPECT_NE(line.find("; 4 steps, world p50 3000 p99 4000 us;"), std::string::npos) << line;
  EXPECT_NE(line.find("; gpu none; made 2 pipelines (3.0 ms) 1 sets, 2 uploads 3.0 KB; 1 in flight, fifo"),
            std::string::npos)
      << line;
  // The passes sum to 15 and 8 ms. Both percentiles pick index 1 of the two sorted sums, 15, while
  // each pass shows its mean, such as blit (5 + 0) / 2 = 2.50.
  run_perf_add_gpu_times(1.0f, 2.0f, 3.0f, 4.0f, 5.0f);
  run_perf_add_gpu_times(3.0f, 2.0f, 1.0f, 0.0f, 0.0f);
  frames(1);
  run_perf_report(run_perf_now());
  line = c.last("perf: ");
  EXPECT_NE(line.find("gpu p50 15.00 p99 15.00 ms (scene 2.00 composite 2.00 2d 2.00 gamma 2.00 blit 2.50)"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("; 0 steps, world p50 0 p99 0 us;"), std::string::npos) << line;  // the period restarted
  EXPECT_NE(line.find("made 0 pipelines (0.0 ms) 0 sets, 0 uploads 0.0 KB"), std::string::npos) << line;
}

TEST(PerfReport, WaitsBeyondTheFrameCountNoBusyTime) {
  if (periodic_off()) GTEST_SKIP() << "reports are off in this run";
  Capture c;
  run_perf_report(run_perf_now());
  // Ten seconds in nanoseconds, far longer than the frame itself, so frame time less waiting would
  // be negative; the report must show 0.00.
  run_perf_add_time(PERF_FENCE, 10'000'000'000ull);
  run_perf_frame_end(run_perf_now());
  run_perf_report(run_perf_now());
  const std::string line = c.last("perf: ");
  EXPECT_NE(line.find("cpu p50 0.00 p99 0.00 ms"), std::string::npos) << line;
  EXPECT_NE(line.find("blocked fence 10000.00"), std::string::npos) << line;
}

}  // namespace perf_test
