// The engine on SDL2's "disk" audio driver: real callbacks write the output
// to a file, which the tests read back and measure.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <limits>
#include <map>

#include "platform/audio_playback.h"
#include "platform/time.h"
#include "tests/audio/audio_fixtures.h"

using namespace audio_test;

namespace audio_device_test {

double g_offset = 0;
double offset_clock() { return static_cast<double>(platform_ticks_ns()) * 1e-9 + g_offset; }

class DeviceTest : public ::testing::Test {
 protected:
  std::string root = make_root(::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string out_file = root + "/out.raw";
  LogCapture log;
  AudioPtr engine;

  void SetUp() override {
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", out_file.c_str(), 1);
    write_text(root + "/audio/volume.sexp", volume_text(flat_curve()));
  }
  void TearDown() override {
    engine.reset();
    audio_set_clock(nullptr);
    std::filesystem::remove_all(root);
  }
  void start(bool reader) {
    AudioStartOptions o;
    o.open_device = 1;
    o.start_reader = reader;
    engine = audio_start(root, &o);
    ASSERT_TRUE(engine);
  }
  void run_for(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      engine->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The samples written so far, stereo floats.
  std::vector<float> output() {
    std::ifstream f(out_file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
  }
  // First and one past the last frame whose left or right sample is not 0.
  static std::pair<size_t, size_t> span(const std::vector<float>& v, size_t from = 0) {
    size_t a = SIZE_MAX, b = 0;
    for (size_t j = from; j < v.size() / 2; ++j)
      if (v[2 * j] != 0.0f || v[2 * j + 1] != 0.0f) {
        if (a == SIZE_MAX) a = j;
        b = j + 1;
      }
    return {a, b};
  }
};

TEST_F(DeviceTest, CueLengthGainAndThreeDimensionalSide) {
  ASSERT_TRUE(write_wav16(root + "/c.wav", 22050, 1, std::vector<int16_t>(2205, 16384)));
  write_text(root + "/audio/se/b.sexp",
             bank_text("b", {{0, "c", "c.wav", 22050, 0, 1}, {1, "p", "c.wav", 22050, 1, 1}}));
  start(false);
  EXPECT_TRUE(log.has_prefix("audio: start driver=disk default=\""));
  EXPECT_TRUE(log.has_prefix("audio: open default as=4294967295 on=\"\" device 2 ch 48000 Hz"));
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  run_for(0.1);
  ASSERT_EQ(engine->play_cue(0, 0, 0, nullptr), 0);
  run_for(0.3);
  auto v = output();
  auto [a, b] = span(v);
  ASSERT_NE(a, SIZE_MAX);
  EXPECT_NEAR(static_cast<double>(b - a), 4800.0, 2.0);  // 0.1 s at the cue's own rate
  EXPECT_NEAR(v[2 * (a + 100)], 0.5f * std::pow(10.0f, -0.25f), 1e-4);
  EXPECT_FLOAT_EQ(v[2 * (a + 100)], v[2 * (a + 100) + 1]);
  // A 3D voice 4 units to the right: louder on the right, by distance.
  Vec3 right{4, 0.01f, 0};
  ASSERT_EQ(engine->play_cue(0, 1, 2, &right), 0);
  run_for(0.3);
  v = output();
  auto [c, d] = span(v, b);
  ASSERT_NE(c, SIZE_MAX);
  size_t mid = c + 2000;
  const float D = 1.0f / 1.1f;
  EXPECT_NEAR(v[2 * mid], 0.5f * D * std::sqrt(0.1f), 2e-4);
  EXPECT_NEAR(v[2 * mid + 1], 0.5f * D * std::sqrt(1.9f), 2e-4);
  EXPECT_GT(engine->stats.callbacks.load(), 0u);
  EXPECT_TRUE(log.has_prefix("audio: asking on=\"\" (default) after="));
}

// A cue's own "rate" sets its speed, whatever rate its wave file gives: 2,205
// frames written at 22,050 Hz last 2,205 / rate seconds of output.
TEST_F(DeviceTest, CueRateOverridesTheWaveRate) {
  ASSERT_TRUE(write_wav16(root + "/c.wav", 22050, 1, std::vector<int16_t>(2205, 16384)));
  write_text(root + "/audio/se/b.sexp",
             bank_text("b", {{0, "fast", "c.wav", 44100, 0, 1}, {1, "slow", "c.wav", 11025, 0, 1}}));
  start(false);
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  run_for(0.1);
  size_t from = 0;
  struct Case {
    int row;
    double frames;  // 2205 x 48000 / rate
  } cases[] = {{0, 2400.0}, {1, 9600.0}};
  for (const Case& c : cases) {
    ASSERT_EQ(engine->play_cue(0, c.row, 0, nullptr), 0);
    run_for(0.4);
    auto v = output();
    auto [a, b] = span(v, from);
    ASSERT_NE(a, SIZE_MAX) << c.row;
    EXPECT_NEAR(static_cast<double>(b - a), c.frames, 2.0) << c.row;
    from = b;
  }
}

TEST_F(DeviceTest, CrossFadeThroughTheReader) {
  ASSERT_TRUE(write_wav16(root + "/audio/music/a.wav", 44100, 2, std::vector<int16_t>(2 * 44100 * 2, 8192)));
  ASSERT_TRUE(write_wav16(root + "/audio/music/b.wav", 48000, 1, std::vector<int16_t>(48000 * 2, 8192)));
  write_text(root + "/audio/music.sexp",
             "(track (index 0) (file \"audio/music/a.wav\"))\n(track (index 1) (file \"audio/music/b.wav\"))\n");
  start(true);
  engine->play_music(0, true, 1.0f, 0.0f);
  run_for(0.4);
  size_t mark = output().size() / 2;
  engine->play_music(1, true, 1.0f, 0.2f);
  run_for(0.9);
  engine.reset();
  auto v = output();
  ASSERT_GT(v.size() / 2, mark + 30000);
  // The old track at full level before the switch.
  EXPECT_NEAR(v[2 * (mark - 100)], 0.25f, 1e-3);
  // Both slots ramp linearly over 9,600 frames; the new one starts late by the
  // reader's first pass on it. So the sum falls by that offset's share, stays
  // flat while both ramp, and comes back to the level.
  const float fade = 9600;
  float lowest = 1, highest = 0;
  std::map<int, int> bins;
  for (size_t j = mark; j < mark + 30000; ++j) {
    lowest = std::min(lowest, v[2 * j]);
    highest = std::max(highest, v[2 * j]);
    if (v[2 * j] < 0.25f - 1e-3f) bins[static_cast<int>(std::lround(v[2 * j] * 1e4f))] += 1;
  }
  ASSERT_FALSE(bins.empty());
  auto most = std::max_element(bins.begin(), bins.end(), [](auto& x, auto& y) { return x.second < y.second; });
  float plateau = static_cast<float>(most->first) * 1e-4f;
  float offset = (0.25f - plateau) / 0.25f * fade;
  EXPECT_LE(highest, 0.25f + 1e-3);
  EXPECT_GE(lowest, plateau - 2e-3f);  // resampling ripple only
  EXPECT_LT(offset, 4800.0f);          // well under 100 ms
  int flat = 0;
  for (size_t j = mark; j < mark + 30000; ++j) flat += std::fabs(v[2 * j] - plateau) < 2e-4f;
  EXPECT_GE(static_cast<float>(flat), fade - offset - 2100.0f);
  EXPECT_NEAR(v[2 * (mark + 30000)], 0.25f, 1e-3);  // after the fade: the new track alone
}

TEST_F(DeviceTest, RemovedDeviceReopensInTheSameCall) {
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  start(false);
  run_for(0.1);
  ASSERT_TRUE(engine->output);
  log.clear();
  SDL_Event e{};
  e.type = SDL_AUDIODEVICEREMOVED;
  e.adevice.which = platform_playback_handle(engine->output);
  e.adevice.iscapture = 0;
  SDL_PushEvent(&e);
  engine->update();
  EXPECT_TRUE(log.has("audio: device removed id=4294967295 name=\"?\" (ours)"));
  EXPECT_TRUE(log.has("audio: our device went away (); opening again (miss 0)"));
  EXPECT_TRUE(log.has_prefix("audio: open default as=4294967295 on=\"\" device 2 ch 48000 Hz"));
  EXPECT_EQ(engine->opens, 2);
  EXPECT_TRUE(engine->output);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(DeviceTest, EventQueueHoldsAtMost256) {
  start(false);
  engine->device_events.clear();
  for (int i = 0; i < 300; ++i) audio_queue_device_event(engine.get(), true, 2);
  EXPECT_EQ(engine->device_events.size(), 256u);
}

TEST_F(DeviceTest, SilenceStopsAsksThenReopensAndHealthEveryTenSeconds) {
  g_offset = 0;
  audio_set_clock(offset_clock);
  start(false);
  run_for(0.2);
  ASSERT_EQ(engine->asking, 1);
  EXPECT_EQ(log.count_prefix("audio: health "), 1u);
  // The clock runs ahead of the callbacks: they look silent.
  log.clear();
  for (int i = 0; i < 8 && !log.has_prefix("audio: the device stopped"); ++i) {
    g_offset += 0.5;
    engine->update();
  }
  EXPECT_TRUE(log.has("audio: asks stopped on=\"\""));
  EXPECT_TRUE(log.has_prefix("audio: the device stopped asking for sound ("));
  EXPECT_TRUE(log.has_prefix("audio: open default"));
  EXPECT_EQ(engine->misses, 1);
  // Ten seconds on (a stall of the game, so no silence checks): one health line.
  run_for(0.2);
  log.clear();
  g_offset += 10.5;
  engine->update();
  EXPECT_EQ(log.count_prefix("audio: health asks/s="), 1u);
  EXPECT_FALSE(log.has_prefix("audio: the device stopped"));
}

TEST(DeviceStart, TraceSwitch) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string root = make_root("trace");
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"01", false}, {"1", true}, {"yes", true}};
  for (const Case& c : cases) {
    if (c.value)
      setenv("KESTRELGRIND_SOUND_TRACE", c.value, 1);
    else
      unsetenv("KESTRELGRIND_SOUND_TRACE");
    AudioPtr e = quiet_engine(root);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->trace != 0, c.on) << (c.value ? c.value : "unset");
  }
  unsetenv("KESTRELGRIND_SOUND_TRACE");
  audio_destroy(nullptr);
  std::filesystem::remove_all(root);
}

TEST(DeviceStart, CallbackBlocksAndBadSamples) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string root = make_root("blocks");
  AudioPtr e = quiet_engine(root);
  ASSERT_TRUE(e);
  audio_callback_block(e.get(), nullptr, 10000);  // 1024 + 226 frames
  EXPECT_EQ(e->stats.frames_delivered.load(), 1250u);
  EXPECT_EQ(e->stats.bad_blocks.load(), 0);
  // A NaN gain makes every sample NaN: the block is zeroed and counted.
  e->mixer.master_volume = std::numeric_limits<float>::quiet_NaN();
  audio_callback_block(e.get(), nullptr, 64);
  EXPECT_EQ(e->stats.bad_blocks.load(), 1);
  std::filesystem::remove_all(root);
}

}  // namespace audio_device_test
