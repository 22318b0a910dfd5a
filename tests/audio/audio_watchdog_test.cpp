// The device watchdog over a fake playback layer: the test decides which
// devices exist, which is the default, when the open device asks for sound,
// and what the clock says, and reads the watchdog's log lines.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "platform/audio_playback.h"
#include "platform/time.h"
#include "tests/audio/audio_fixtures.h"

using namespace audio_test;

namespace audio_watchdog_test {

class FakePlayback : public IAudioPlayback {
 public:
  struct Device : PlatformPlayback {
    Uint32 id = 0;
    PlatformPlaybackFn fn = nullptr;
    void* user = nullptr;
  };

  std::map<Uint32, std::string> names;  // every device ever seen, as SDL's registry keeps them
  std::vector<Uint32> present;
  Uint32 default_id = 0;
  Device* open_device = nullptr;

  void plug(Uint32 id, const std::string& name) {
    names[id] = name;
    present.push_back(id);
  }
  void unplug(Uint32 id) { present.erase(std::remove(present.begin(), present.end(), id), present.end()); }
  // One callback of the open device, as its audio thread would run it.
  void ask() {
    if (open_device) open_device->fn(open_device->user, nullptr, 4096, 4096);
  }

  std::vector<Uint32> devices() override { return present; }
  std::string device_name(Uint32 id) override {
    if (id == PLATFORM_AUDIO_DEFAULT) id = default_id;
    auto it = names.find(id);
    return it == names.end() ? std::string() : it->second;
  }
  Uint32 event_device_id(const SDL_AudioDeviceEvent&, const PlatformPlayback*) override { return 0; }
  // Opening the default plays on the device that is the default now.
  PlatformPlayback* open(Uint32 id, int, int, PlatformPlaybackFn fn, void* user) override {
    if (id == PLATFORM_AUDIO_DEFAULT) id = default_id;
    if (std::find(present.begin(), present.end(), id) == present.end()) {
      SDL_SetError("no such device");
      return nullptr;
    }
    auto* d = new Device();
    d->id = id;
    d->fn = fn;
    d->user = user;
    open_device = d;
    return d;
  }
  bool resume(PlatformPlayback*) override { return true; }
  void close(PlatformPlayback* p) override {
    if (p == open_device) open_device = nullptr;
    delete p;
  }
  Uint32 device(const PlatformPlayback* p) override { return static_cast<const Device*>(p)->id; }
  bool format(const PlatformPlayback*, SDL_AudioSpec* out, int* frames) override {
    out->channels = 2;
    out->freq = 48000;
    *frames = 1024;
    return true;
  }
  float gain(const PlatformPlayback*) override { return 1.0f; }
};

// The watchdog's clock: the real one (which the callbacks stamp) plus an
// offset the test moves on, or a fixed time.
double g_offset = 0;
double g_fixed = -1;
double test_clock() {
  if (g_fixed >= 0) return g_fixed;
  return static_cast<double>(platform_ticks_ns()) * 1e-9 + g_offset;
}

class WatchdogTest : public ::testing::Test {
 protected:
  std::string root = make_root(::testing::UnitTest::GetInstance()->current_test_info()->name());
  LogCapture log;
  FakePlayback fake;
  AudioPtr engine;

  void SetUp() override {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_offset = 0;
    g_fixed = -1;
    audio_set_clock(test_clock);
    fake.plug(2, "Speakers");
    fake.plug(3, "Headset");
    fake.default_id = 2;
  }
  void TearDown() override {
    engine.reset();
    audio_set_clock(nullptr);
    std::filesystem::remove_all(root);
  }
  void start() {
    AudioStartOptions o;
    o.open_device = 1;
    engine = audio_start(root, &o, &fake);
    ASSERT_TRUE(engine);
  }
  // Moves the clock on and runs the watchdog, asking first when `asks`. The
  // callbacks stamp the real clock, so a healthy device that asks for more
  // than 3 s in all needs real time to pass: `asking_for`.
  void step(double seconds, bool asks) {
    g_offset += seconds;
    if (asks) fake.ask();
    engine->update();
  }
  void asking_for(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    step(0, true);
  }
  // An open line, with its time taken (the one real duration) shown as "#".
  static std::string open_line(const std::string& label, Uint32 id, const std::string& name, int opens) {
    return "audio: open " + label + " as=" + std::to_string(id) + " on=\"" + name +
           "\" device 2 ch 48000 Hz 1024 frames, took #ms, opens=" + std::to_string(opens);
  }
  static std::string hide_time_taken(std::string line) {
    size_t at = line.find(", took ");
    size_t end = at == std::string::npos ? at : line.find("ms", at);
    if (end != std::string::npos) line.replace(at + 7, end - at - 7, "#");
    return line;
  }
  bool has_open(const std::string& label, Uint32 id, const std::string& name, int opens) {
    for (const std::string& l : log.lines)
      if (hide_time_taken(l) == open_line(label, id, name, opens)) return true;
    return false;
  }
};

TEST_F(WatchdogTest, LostDeviceComesBackAndIsReopenedByItsId) {
  start();
  EXPECT_TRUE(has_open("default", 2, "Speakers", 1));
  step(0.1, true);
  ASSERT_EQ(engine->asking, 1);
  // The speakers go away; the default is the headset now, which opens but
  // has not asked yet when the speakers come back.
  fake.unplug(2);
  fake.default_id = 3;
  audio_queue_device_event(engine.get(), false, 2);
  log.clear();
  step(0.1, false);
  EXPECT_TRUE(log.has("audio: device removed id=2 name=\"Speakers\" (ours)"));
  EXPECT_TRUE(log.has("audio: our device went away (Speakers); opening again (miss 0)"));
  EXPECT_TRUE(has_open("default", 3, "Headset", 2));
  fake.plug(2, "Speakers");
  audio_queue_device_event(engine.get(), true, 2);
  log.clear();
  step(0.1, false);
  EXPECT_TRUE(log.has("audio: device added id=2 name=\"Speakers\" (the lost one back)"));
  EXPECT_TRUE(log.has("audio: the lost device came back; opening again (miss 0)"));
  EXPECT_TRUE(has_open("\"Speakers\"", 2, "Speakers", 3));
  EXPECT_EQ(engine->named_device, 1);
}

TEST_F(WatchdogTest, NotOnTheDefaultAfterThreeChecks) {
  start();
  asking_for(0.55);
  EXPECT_TRUE(log.has("audio: default now=\"Speakers\""));
  fake.default_id = 3;
  log.clear();
  asking_for(0.55);
  EXPECT_TRUE(log.has("audio: default now=\"Headset\""));
  asking_for(0.55);
  EXPECT_EQ(engine->not_on_default, 2);
  EXPECT_FALSE(log.has_prefix("audio: not on the default"));
  asking_for(0.55);
  EXPECT_TRUE(log.has("audio: not on the default (on=\"Speakers\" default=\"Headset\"); opening again (miss 0)"));
  EXPECT_TRUE(has_open("default", 3, "Headset", 2));
  // On the default now: the count starts again.
  asking_for(0.55);
  EXPECT_EQ(engine->not_on_default, 0);
  EXPECT_EQ(engine->opens, 2);
}

// A device that never asks: reopened 2 s after each open, at once after the
// first miss, then after 0.5, 1 and 2 s; the fourth miss tries the second
// playback device.
TEST_F(WatchdogTest, NeverAskedBacksOffThenTriesAnotherDevice) {
  g_fixed = 10.0;
  start();
  struct Seen {
    double time;
    std::string line;
  };
  std::vector<Seen> seen;
  for (int i = 0; i < 120 && engine->opens < 5; ++i) {
    g_fixed += 0.125;  // exact in binary, so the times below are exact
    log.clear();
    engine->update();
    for (const std::string& l : log.lines)
      if (l.find("opening again") != std::string::npos || l.rfind("audio: open ", 0) == 0)
        seen.push_back({g_fixed, hide_time_taken(l)});
  }
  const std::string never = "audio: the new stream never asked for sound; opening again (miss ";
  std::vector<Seen> want = {
      {12.125, never + "1)"}, {12.125, open_line("default", 2, "Speakers", 2)},
      {14.25, never + "2)"},  {14.75, open_line("default", 2, "Speakers", 3)},
      {16.875, never + "3)"}, {17.875, open_line("default", 2, "Speakers", 4)},
      {20.0, never + "4)"},   {22.0, open_line("\"Headset\"", 3, "Headset", 5)},
  };
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seen[i].time, want[i].time) << want[i].line;
    EXPECT_EQ(seen[i].line, want[i].line);
  }
  EXPECT_EQ(engine->misses, 4);
}

// A mix that runs on for over 3 s is waited for, not reopened; once it ends,
// its length is logged.
TEST_F(WatchdogTest, OneLongAskIsWaitedFor) {
  start();
  step(0.1, true);
  ASSERT_EQ(engine->asking, 1);
  std::thread ask;
  {
    std::lock_guard<std::mutex> hold(engine->mixer_lock);
    ask = std::thread([this] { fake.ask(); });
    while (engine->stats.in_callback.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    log.clear();
    for (int i = 0; i < 10; ++i) step(0.5, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a slow ask in real time too
  }
  ask.join();
  EXPECT_TRUE(log.has("audio: asks stopped on=\"Speakers\""));
  EXPECT_EQ(log.count_prefix("audio: one ask has taken "), 1u);
  for (const std::string& l : log.lines) {
    if (l.rfind("audio: one ask has taken ", 0) == 0) {
      EXPECT_NE(l.find("ms (the mix itself); waiting"), std::string::npos);
    }
  }
  EXPECT_FALSE(log.has_prefix("audio: the device stopped asking"));
  EXPECT_EQ(engine->opens, 1);
  log.clear();
  engine->update();
  EXPECT_EQ(log.count_prefix("audio: one ask took "), 1u);
  for (const std::string& l : log.lines) {
    if (l.rfind("audio: one ask took ", 0) == 0) {
      EXPECT_NE(l.find("ms (the mix made late: the machine busy, or a lock held)"), std::string::npos);
    }
  }
}

}  // namespace audio_watchdog_test
