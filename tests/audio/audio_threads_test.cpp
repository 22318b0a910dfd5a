// The command ring and the stream reader under real threads: a mixer thread,
// the "audio reader" thread and the game thread posting at full speed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio_playback.h"
#include "tests/audio/audio_fixtures.h"

using namespace audio_test;

namespace audio_threads_test {

TEST(AudioThreads, RingAndReaderUnderLoad) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string root = make_root("threads");
  write_text(root + "/audio/volume.sexp", volume_text(flat_curve()));
  ASSERT_TRUE(write_wav16(root + "/w.wav", 48000, 1, std::vector<int16_t>(4800, 4000)));
  write_text(root + "/audio/se/b.sexp",
             bank_text("b", {{0, "w", "w.wav", 48000, 0, 4}, {1, "p", "w.wav", 48000, 1, 2}}));
  ASSERT_TRUE(write_wav16(root + "/audio/music/a.wav", 44100, 2, std::vector<int16_t>(44100, 2000)));
  ASSERT_TRUE(write_wav16(root + "/audio/music/b.wav", 22050, 1, std::vector<int16_t>(22050, 2000)));
  write_text(root + "/audio/music.sexp",
             "(track (index 0) (file \"audio/music/a.wav\"))\n(track (index 1) (file \"audio/music/b.wav\"))\n");
  AudioStartOptions o;
  o.open_device = 0;
  o.start_reader = 1;
  AudioPtr e = audio_start(root, &o);
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->load_bank(0, "b", 1.0f));

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> mixed{0};
  std::thread mixer([&] {
    std::vector<float> out(2 * 512);
    while (!stop.load()) {
      audio_mix(e.get(), out.data(), 512);
      mixed.fetch_add(1);
    }
  });
  const int rounds = 20000;
  for (int i = 0; i < rounds; ++i) {
    Vec3 p{static_cast<float>(i % 7), 0, 1};
    e->play_cue(0, 0, 0, nullptr);
    e->play_cue(0, 1, 2, &p);
    e->set_voice_position(0, 1, -1, p);
    if (i % 500 == 0) e->play_music(i / 500 % 2, true, 1.0f, 0.05f);
    if (i % 700 == 0) e->play_movie_sound(root + "/audio/music/b.wav");
    if (i % 97 == 0) e->stop_cue(0, 0);
    if (i % 50 == 0) {
      e->update();
      (void)e->movie_sound_seconds();
      (void)e->current_track();
    }
  }
  // The last command posted is the one in force once everything drained.
  AudioCommand c;
  c.kind = AudioCommandKind::effects_level;
  c.value = 123;
  e->post(c);
  while (e->ring_read.load() != e->ring_write.load()) std::this_thread::yield();
  // The reader runs on its own clock: give it time to write before looking.
  auto streamed = [&] {
    uint64_t n = 0;
    for (const MusicStream& s : e->streams) n += s.frames_written.load();
    return n;
  };
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (streamed() == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop.store(true);
  mixer.join();
  EXPECT_EQ(e->mixer.effects_level, 123);
  EXPECT_GT(mixed.load(), 0u);
  EXPECT_GT(streamed(), 0u);
  EXPECT_EQ(e->ring_write.load(), e->ring_read.load());
  // Nothing was dropped: every posted command was drained once.
  uint64_t posted = e->ring_write.load();
  EXPECT_GT(posted, static_cast<uint64_t>(rounds) * 3);
  e.reset();
  std::filesystem::remove_all(root);
}

// A mixer that reads a looped track as fast as the reader converts it (a
// loaded machine, a device pulling in bursts) must not keep a refill pass, and
// with it the stream lock the game thread opens streams under, going forever.
TEST(AudioThreads, RefillEndsWhileTheMixerKeepsUp) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string root = make_root("keepup");
  write_text(root + "/audio/volume.sexp", volume_text(flat_curve()));
  ASSERT_TRUE(write_wav16(root + "/audio/music/a.wav", 48000, 2, std::vector<int16_t>(2 * 4800, 2000)));
  write_text(root + "/audio/music.sexp", "(track (index 0) (file \"audio/music/a.wav\"))\n");
  AudioStartOptions o;
  o.open_device = 0;
  o.start_reader = 0;
  AudioPtr e = audio_start(root, &o);
  ASSERT_TRUE(e);
  e->play_music(0, true, 1.0f, 0.0f);
  std::vector<float> out(2 * 512);
  audio_mix(e.get(), out.data(), 512);  // the mixer takes the stream up
  MusicStream* live = nullptr;
  for (MusicStream& s : e->streams) {
    if (s.generation_seen.load() == s.generation && s.more_to_come.load()) live = &s;
  }
  ASSERT_NE(live, nullptr);
  std::atomic<bool> stop{false};
  std::thread reader_of_everything([&] {
    while (!stop.load()) live->frames_read.store(live->frames_written.load());
  });
  std::atomic<bool> done{false};
  std::thread refill([&] {
    for (int i = 0; i < 3; ++i) audio_refill_streams(e.get());
    done.store(true);
  });
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done.load() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done.load()) << "the refill pass chased the mixer";
  stop.store(true);
  reader_of_everything.join();
  refill.join();
  EXPECT_GT(live->frames_written.load(), 0u);
  e.reset();
  std::filesystem::remove_all(root);
}

// SDL's event watch runs on whichever thread pushes the event and looks at the
// open device under the event lock, while the game thread closes and reopens
// that device: the close must take the device from the watch before freeing it.
TEST(AudioThreads, DeviceEventsWhileTheDeviceClosesAndReopens) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string root = make_root("hotplug");
  write_text(root + "/audio/volume.sexp", volume_text(flat_curve()));
  AudioStartOptions o;
  o.open_device = 1;
  o.start_reader = 0;
  AudioPtr e = audio_start(root, &o);
  ASSERT_TRUE(e);
  ASSERT_NE(e->output, nullptr);
  const SDL_AudioDeviceID dev = platform_playback_handle(e->output);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> pushed{0};
  std::thread events([&] {
    SDL_Event ev{};
    ev.adevice.type = SDL_AUDIODEVICEREMOVED;
    ev.adevice.iscapture = 0;
    while (!stop.load()) {
      for (SDL_AudioDeviceID which : {dev, dev + 1, 0u}) {
        ev.adevice.which = which;
        SDL_PushEvent(&ev);
      }
      // Keep SDL's queue short of full (a full queue sets this thread's
      // error text, which SDL never frees for threads it didn't start).
      if (pushed.fetch_add(1) % 256 == 255) SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
    }
  });
  // Each close joins SDL's device thread, some tens of milliseconds apiece.
  for (int i = 0; i < 60; ++i) {
    audio_close_device(e.get());
    ASSERT_TRUE(audio_open_device(e.get(), AUDIO_DEFAULT_DEVICE));
  }
  stop.store(true);
  events.join();
  EXPECT_GT(pushed.load(), 0u);
  SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
  {
    std::lock_guard<std::mutex> g(e->event_lock);
    EXPECT_FALSE(e->device_events.empty());
    EXPECT_LE(e->device_events.size(), 256u);
  }
  e.reset();
  std::filesystem::remove_all(root);
}

}  // namespace audio_threads_test
