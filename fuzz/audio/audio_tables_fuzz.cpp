// The audio engine's tables and the movie tables over arbitrary text: a sound
// bank, the music table, the volume curve, the reverb presets, the movie
// table and the ending subtitles. Whatever they read must leave the engine's
// promises standing; every preset read must keep the reverb's output finite.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "fuzz/tables_input.h"
#include "src/audio/audio.h"
#include "src/audio/movie_player.h"
#include "src/audio/movie_screen.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// A 16-bit mono wave of four frames, for the cues that name "w.wav".
const unsigned char kWave[] = {'R', 'I', 'F', 'F', 44, 0, 0,    0,    'W', 'A',  'V', 'E',  'f', 'm',  't', ' ', 16, 0,
                               0,   0,   1,   0,   1,  0, 0x80, 0xBB, 0,   0,    0,   0x77, 1,   0,    2,   0,   16, 0,
                               'd', 'a', 't', 'a', 8,  0, 0,    0,    0,   0x10, 0,   0x20, 0,   0x30, 0,   0x40};

void check_reverb(const ReverbPreset& preset) {
  static ReverbState reverb = [] {
    ReverbState r;
    audio_reverb_init(r);
    return r;
  }();
  audio_reverb_set_preset(reverb, preset);
  float send[64] = {1.0f};
  float out[128] = {};
  audio_reverb_process(reverb, send, out, 64);
  for (float x : out) check(std::isfinite(x));
  for (const ReverbComb& c : reverb.combs) check(c.length >= 64 && c.length <= static_cast<int>(c.buffer.size()));
  for (int t : reverb.early_taps) check(t >= 1 && t < static_cast<int>(reverb.pre_delay.size()));
  check(reverb.late_delay >= 1 && reverb.late_delay < static_cast<int>(reverb.pre_delay.size()));
  // Back to the defaults, so a NaN fed back by one preset can't hide in the next.
  audio_reverb_init(reverb);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kFiles[] = {"audio/se/b.sexp",   "audio/music.sexp",  "audio/volume.sexp",
                                       "audio/reverb.sexp", "audio/movies.sexp", "tables/ending_subtitles.sexp"};
  fuzz::TablesInput in = fuzz::split_tables_input(data, size);
  const int reader = in.reader % 6;
  const std::string root = fuzz::scratch_dir() + "/data";
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  if (!in.files.empty() && fuzz::scratch_file(std::string("data/") + kFiles[reader], in.files[0]).empty()) return 0;
  fuzz::scratch_file("data/w.wav", kWave, sizeof kWave);
  auto engine = std::make_unique<Audio>();
  engine->data_root = root;
  switch (reader) {
    case 0: {
      SoundBank bank;
      if (!engine->read_bank("b", bank)) break;
      check(bank.cues.size() <= 4097);
      for (const Cue& c : bank.cues) {
        check(!c.voices.empty() && c.voices.size() == c.mixer_voices.size() && c.finished_serials);
        check(c.voices.size() <= 4096);
        check(c.samples.size() == static_cast<size_t>(c.frames) * static_cast<size_t>(c.channels));
        check(std::isfinite(c.rate_ratio) && c.rate_ratio > 0);
      }
      break;
    }
    case 1:
      engine->load_music_table();
      check(engine->music_tracks.size() == AUDIO_MUSIC_TRACKS);
      break;
    case 2:
      engine->load_volume_curve();
      break;
    case 3:
      engine->load_reverb_presets();
      for (const NamedReverbPreset& p : engine->reverb_presets) check_reverb(p.preset);
      break;
    case 4: {
      MoviePlayer player;
      if (movie_load_table(player, root)) check(player.entries.size() == MOVIE_COUNT);
      break;
    }
    case 5: {
      EndingSubtitles subtitles;
      if (movie_load_ending_subtitles(subtitles, root))
        for (const Subtitle& s : subtitles) check(s.start >= 0 && s.end >= 0);
      break;
    }
  }
  return 0;
}

// SDL keeps one error buffer per thread for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }
