// Frame pacing on a fake clock: the frame counter, the frame duration the
// wait aims at, the wait itself, the settled-resize save and the frame's
// timing statistics.
#include <gtest/gtest.h>

#include <vector>

#include "src/app/perf.h"
#include "src/reports/reports.h"
#include "src/settings/settings.h"
#include "tests/settings/fake_displays.h"

namespace {

using settings_test::fake_mode;

// A hand-driven clock stands in for real time: code under test reads g_now through fake_clock, and
// a wait is logged in g_waits and moves g_now on by its length. The fixture plugs both into the
// settings and adds one 144 Hz display. Tests then either step whole frames with run_frames or
// call settings_pace_frame once with a chosen start. Both globals outlive a test, so SetUp resets
// them.
uint64_t g_now = 0;
std::vector<uint64_t> g_waits;
uint64_t fake_clock() { return g_now; }
void fake_wait(uint64_t ns) {
  g_waits.push_back(ns);
  g_now += ns;
}

class Pacing : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000000000ull;  // a clock of 0 would read as "not started"
    g_waits.clear();
    s_.clock_ns = fake_clock;
    s_.delay_ns = fake_wait;
    display_ = fake_.add("Screen", {0, 0, 1920, 1080}, {fake_mode(1920, 1080, 144)}).id;
  }
  // Frames of `period_ns` each, paced without waiting, for `seconds`.
  void run_frames(uint64_t period_ns, double seconds) {
    const uint64_t end = g_now + static_cast<uint64_t>(seconds * 1e9);
    // The last frame may run past the end: 16 ms frames over 100 ms make 7 frames and stop at 112
    // ms.
    while (g_now < end) {
      const uint64_t start = g_now;
      g_now += period_ns;
      settings_pace_frame(s_, start, true, false);
    }
  }
  settings_test::FakeDisplays fake_;
  uint32_t display_ = 0;
  InstallSettings s_;
};

TEST_F(Pacing, CountsFramesEveryHalfSecond) {
  for (int rate : {60, 144, 30}) {
    SCOPED_TRACE(rate);
    s_.fps = 0;
    // Zero marks the window as not started, so each rate begins a fresh count.
    s_.fps_window_start = 0;
    run_frames(1000000000ull / static_cast<uint64_t>(rate), 0.45);
    EXPECT_EQ(s_.fps, 0);  // the first window has not closed yet
    run_frames(1000000000ull / static_cast<uint64_t>(rate), 0.2);
    EXPECT_EQ(s_.fps, rate);
  }
}

TEST_F(Pacing, FrameDurationTable) {
  const struct {
    int cap;
    bool vsync;
    bool to_display;
    int display_num;  // the display's refresh
    double seconds;
  } cases[] = {
      {0, true, false, 144, 0.002},       {0, false, false, 144, 0.002},    {0, false, true, 144, 1.0 / 144},
      {0, true, true, 144, 0.002},        {30, false, true, 144, 1.0 / 30}, {30, false, false, 144, 1.0 / 30},
      {500, false, true, 144, 1.0 / 144}, {0, false, true, 15, 1.0 / 60},   {0, false, true, 0, 1.0 / 60},
      {1000, true, true, 60, 0.001},      {-5, false, false, 60, 0.002},
  };
  // Without vsync the longer of cap and display period wins: a cap of 500 on a 144 Hz display
  // gives 1/144, a cap of 30 gives 1/30. With vsync on, to_display changes nothing. Refreshes of
  // 15 and 0 count as 60, and a cap of 0 or below means 2 ms.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cap << " " << c.vsync << " " << c.to_display << " " << c.display_num);
    s_.frame_cap = c.cap;
    s_.video.vsync = c.vsync;
    fake_.find(display_)->current = fake_mode(1920, 1080, c.display_num);
    EXPECT_DOUBLE_EQ(settings_frame_seconds(s_, c.to_display), c.seconds);
  }
  fake_.remove(display_);
  EXPECT_EQ(settings_display_refresh(s_), 60.0);
}

TEST_F(Pacing, WaitsOutTheRestOfTheFrameOnly) {
  s_.frame_cap = 60;
  // The cast drops the fraction: 16666666 ns, so a 3 ms frame leaves a wait of 13666666 ns.
  const uint64_t period = static_cast<uint64_t>(1e9 / 60);
  uint64_t start = g_now;
  g_now += 3000000;  // a 3 ms frame
  settings_pace_frame(s_, start, false, false);
  ASSERT_EQ(g_waits.size(), 1u);
  EXPECT_EQ(g_waits[0], period - 3000000);
  EXPECT_EQ(g_now, start + period);

  start = g_now;
  g_now += 20000000;  // longer than the period: no wait
  settings_pace_frame(s_, start, false, false);
  start = g_now;
  g_now += 3000000;
  settings_pace_frame(s_, start, true, false);  // an automated run never waits
  EXPECT_EQ(g_waits.size(), 1u);
}

TEST_F(Pacing, ClosesTheFramesTimingOncePerFrame) {
  // The counter isn't part of s_ and may already hold other tests' frames, so the difference is
  // checked.
  const int before = run_perf_counters().frames;
  run_frames(16000000, 0.1);
  EXPECT_EQ(run_perf_counters().frames - before, 7);
}

TEST_F(Pacing, SavesASettledResizeOnce) {
  settings_publish_to_report(s_);
  s_.window_width = 1000;
  s_.window_height = 700;
  s_.resize_stamp = g_now;
  // Four 100 ms frames leave the size unsaved; the fifth, half a second after the stamp, saves it
  // and zeroes the stamp.
  run_frames(100000000, 0.4);
  EXPECT_NE(s_.resize_stamp, 0u);
  EXPECT_NE(report_settings().at(1).second, "1000x700");
  run_frames(100000000, 0.1);
  EXPECT_EQ(s_.resize_stamp, 0u);
  EXPECT_EQ(report_settings().at(1), (std::pair<std::string, std::string>("video.window_size", "1000x700")));
}

}  // namespace
