// Mixing cost of 64 voices (half of them 3D) with the reverb on and three
// streams playing, reported as a multiple of real time on one core.
#include <benchmark/benchmark.h>

#include "tests/audio/audio_fixtures.h"

using namespace audio_test;

namespace {

void BM_Mix64VoicesReverbThreeStreams(benchmark::State& state) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string root = make_root("bench");
  write_text(root + "/audio/volume.sexp", volume_text(flat_curve()));
  std::vector<int16_t> wave(48000 * 2);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  write_wav16(root + "/w.wav", 44100, 2, wave);
  write_text(root + "/audio/se/b.sexp",
             bank_text("b", {{0, "flat", "w.wav", 44100, 0, 32}, {1, "placed", "w.wav", 44100, 1, 32}}));
  write_wav16(root + "/audio/music/a.wav", 44100, 2, wave);
  write_text(root + "/audio/music.sexp",
             "(track (index 0) (file \"audio/music/a.wav\"))\n(track (index 1) (file \"audio/music/a.wav\"))\n");
  AudioPtr e = quiet_engine(root);
  e->load_bank(0, "b", 1.0f);
  for (int i = 0; i < 32; ++i) {
    Vec3 p{static_cast<float>(i % 8) - 4, 0, static_cast<float>(i % 5)};
    e->play_cue(0, 0, 1, nullptr);
    e->play_cue(0, 1, 3, &p);
  }
  ReverbPreset p;
  p.room = -1000;
  p.reflections = -2000;
  p.reverb = -1000;
  p.decay_time = 1.5f;
  e->set_reverb(p);
  e->play_music(0, true, 1.0f, 0.0f);
  e->play_music(1, true, 1.0f, 30.0f);  // slot 0 fades out slowly while slot 1 fades in
  e->play_movie_sound(root + "/audio/music/a.wav");
  std::vector<float> out(2 * 1024);
  audio_mix(e.get(), out.data(), 1);
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    audio_refill_streams(e.get());
    state.ResumeTiming();
    audio_mix(e.get(), out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
    frames += 1024;
  }
  state.counters["voices"] = static_cast<double>(e->voices_mixed.load());
  // Seconds of sound made per second of one core's time.
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(frames) / AUDIO_RATE, benchmark::Counter::kIsRate);
  e.reset();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_Mix64VoicesReverbThreeStreams)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
