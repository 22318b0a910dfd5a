/*
 * Checks UI sound loading, playback and gain against a running SDL_mixer device. Tones made with
 * sox go into a temporary tree of assets and mods, are loaded into ctx.ui_sounds->sounds under
 * names such as "base:Click", and are played on channels whose state is read back through
 * SDL_mixer. The fixture starts and stops the mixer around a test, but the folder tree and the
 * resolved roots are shared by the suite. The last test reads the mixed samples from the file
 * named by SDL_DISKAUDIOFILE.
 */
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"
#include "tests/fixtures/run_command.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;

// A sine tone made with sox: mono, 48 kHz, peak amplitude `peak`.
void make_tone(const fs::path& path, double seconds, double peak) {
  fs::create_directories(path.parent_path());
  // Sox picks the container from the extension; the 16-bit option is left out for .ogg, as Vorbis
  // has no fixed sample width.
  std::string cmd = "sox -q -n -r 48000 -c 1 " + std::string(path.extension() == ".ogg" ? "" : "-b 16 ") + "'" +
                    path.string() + "' synth " + std::to_string(seconds) + " sine 1000 vol " + std::to_string(peak) +
                    " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  ASSERT_TRUE(fs::exists(path));
}

class UiSoundsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("lumek_ui_sounds_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    FrameworkConfig config;
    config.assets_root = (root / "assets").string();
    config.data_root = (root / "data").string();
    lumek_resolve_roots(config);
  }
  static void TearDownTestSuite() { fs::remove_all(root); }
  void SetUp() override {
    // One raw file per test. The variable has to be set before the start call, since SDL's disk
    // driver reads it when the device opens.
    raw = root / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".raw");
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ASSERT_TRUE(lumek_start_ui_sounds(ctx)) << SDL_GetError();
    ASSERT_EQ(ctx.ui_sounds->tracks.size(), 64u);
  }
  void TearDown() override { lumek_stop_ui_sounds(ctx); }

  static fs::path root;
  fs::path raw;
  FrameworkContext ctx;
};
fs::path UiSoundsTest::root;

// The gain is master x effects x volume / 128, kept within 0 to 1: 1.0 x 0.5 x 64 / 128 gives
// 0.25, while a master of -1 gives 0 and a volume of 4294967295 gives 1.
TEST(UiSoundGain, Rule) {
  struct Case {
    float master, effects;
    uint32_t volume;
    float gain;
  } cases[] = {
      {1.0f, 0.5f, 64, 0.25f},  {1.0f, 1.0f, 4294967295u, 1.0f}, {1.5f, 1.0f, 128, 1.0f},
      {-1.0f, 1.0f, 128, 0.0f}, {1.0f, 2.0f, 200, 1.0f},         {0.5f, 0.5f, 0, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(lumek_ui_sound_gain(c.master, c.effects, c.volume), c.gain);
}

TEST_F(UiSoundsTest, NamesFromAssetsAndMods) {
  fs::path sounds = root / "assets" / "sounds";
  make_tone(sounds / "Click.WAV", 0.05, 0.5);
  make_tone(sounds / "ui_confirm.wav", 0.05, 0.5);
  make_tone(sounds / "ui_confirm.ogg", 0.2, 0.5);
  make_tone(sounds / "beep.mp3.wav", 0.05, 0.5);
  // Sox would choose an encoder from .mp3, so the file is written as WAV and renamed. Its absence
  // from the loaded names shows that the extension decides.
  fs::rename(sounds / "beep.mp3.wav", sounds / "beep.mp3");
  make_tone(sounds / "sub" / "inner.wav", 0.05, 0.5);
  fs::path mods = root / "mods";
  make_tone(mods / "retro" / "sounds" / "ui_confirm.ogg", 0.1, 0.5);
  fs::create_directories(mods / "empty");

  lumek_load_builtin_ui_sounds(ctx);
  auto& loaded = ctx.ui_sounds->sounds;
  // Click and ui_confirm remain: .WAV matches despite its capitals and the name keeps its case,
  // while beep.mp3 and the file in the subfolder are passed over.
  EXPECT_EQ(loaded.size(), 2u);
  ASSERT_TRUE(loaded.count("base:Click"));
  ASSERT_TRUE(loaded.count("base:ui_confirm"));
  // The one listed later wins.
  fs::path later;
  // Directory order is unspecified, so the same folder is walked and the last match kept, rather
  // than fixing on .wav or .ogg.
  for (const auto& e : fs::directory_iterator(sounds))
    if (e.path().stem() == "ui_confirm") later = e.path();
  Uint32 expected = 0;
  {
    // The probe is converted to the same device format, so byte lengths compare directly; 0.05 s
    // against 0.2 s tells the two files apart.
    Mix_Chunk* probe = Mix_LoadWAV(later.c_str());
    ASSERT_NE(probe, nullptr);
    expected = probe->alen;
    Mix_FreeChunk(probe);
  }
  EXPECT_EQ(loaded["base:ui_confirm"]->alen, expected) << later;

  Mix_Chunk* base_confirm = loaded["base:ui_confirm"];
  lumek_load_ui_sounds(ctx, mods.string());
  EXPECT_EQ(loaded.size(), 3u);
  ASSERT_TRUE(loaded.count("retro:ui_confirm"));
  EXPECT_EQ(loaded["base:ui_confirm"], base_confirm);

  // An empty root falls back to the data root's mods folder.
  fs::path data_mods = root / "data" / "mods";
  make_tone(data_mods / "neon" / "sounds" / "ui_left.wav", 0.05, 0.5);
  lumek_load_ui_sounds(ctx, "");
  EXPECT_TRUE(loaded.count("neon:ui_left"));
  // With a mods state, its root is the default; an empty root still falls back.
  fs::path state_mods = root / "state_mods";
  make_tone(state_mods / "pixel" / "sounds" / "ui_back.wav", 0.05, 0.5);
  ASSERT_TRUE(create_mods_state(ctx, state_mods.string()));
  lumek_load_ui_sounds(ctx, "");
  EXPECT_TRUE(loaded.count("pixel:ui_back"));
  // A new file name is needed here: neon:ui_left is already in the map, so finding it would not
  // prove a fresh scan.
  fs::remove(data_mods / "neon" / "sounds" / "ui_left.wav");
  make_tone(data_mods / "neon" / "sounds" / "ui_right.wav", 0.05, 0.5);
  ASSERT_TRUE(create_mods_state(ctx, ""));
  lumek_load_ui_sounds(ctx, "");
  EXPECT_TRUE(loaded.count("neon:ui_right"));
  EXPECT_FALSE(lumek_load_ui_sound(ctx, "base:missing", (root / "nothing.wav").string()));
}

TEST_F(UiSoundsTest, TrackPoolAndChannelGain) {
  fs::path tone = root / "pool" / "tone.wav";
  make_tone(tone, 0.05, 0.5);
  ASSERT_TRUE(lumek_load_ui_sound(ctx, "base:a", tone.string()));
  ASSERT_TRUE(lumek_load_ui_sound(ctx, "base:b", tone.string()));
  Mix_Chunk* a = ctx.ui_sounds->sounds["base:a"];
  Mix_Chunk* b = ctx.ui_sounds->sounds["base:b"];

  lumek_play_ui_sound(ctx, "base:nothing", 0, 128);
  EXPECT_EQ(Mix_Playing(-1), 0);

  // SDL_mixer channel volumes run from 0 to 128, so the gain is scaled by 128 and made whole: 0.3
  // gives 38.4, stored as 38.
  struct Case {
    float master, effects;
    uint32_t volume;
    int channel_volume;
  } cases[] = {{1.0f, 0.5f, 64, 32}, {1.0f, 1.0f, 4294967295u, 128}, {1.5f, 1.0f, 128, 128}, {0.3f, 1.0f, 128, 38}};
  for (const Case& c : cases) {
    ctx.master_volume = c.master;
    ctx.sfx_volume = c.effects;
    lumek_play_ui_sound(ctx, "base:a", 0, c.volume);
    EXPECT_EQ(Mix_Volume(0, -1), c.channel_volume) << c.master << " " << c.effects << " " << c.volume;
    Mix_HaltChannel(0);
  }

  ctx.master_volume = ctx.sfx_volume = 1.0f;
  // Looping forever (-1) keeps the 0.05 s tones busy until the checks below.
  for (int i = 0; i < 64; ++i) lumek_play_ui_sound(ctx, "base:a", -1, 128);
  for (int k = 0; k < 64; ++k) {
    EXPECT_TRUE(Mix_Playing(k)) << k;
    EXPECT_EQ(Mix_GetChunk(k), a) << k;
  }
  // With 64 channels busy, the next sound takes over channel 0, and the playing count stays 64.
  lumek_play_ui_sound(ctx, "base:b", -1, 64);
  EXPECT_EQ(Mix_GetChunk(0), b);
  EXPECT_EQ(Mix_Volume(0, -1), 64);
  EXPECT_EQ(Mix_GetChunk(1), a);
  EXPECT_EQ(Mix_Playing(-1), 64);

  // Replacing a loaded name frees the old sound, halting what played it.
  ASSERT_TRUE(lumek_load_ui_sound(ctx, "base:a", tone.string()));
  EXPECT_FALSE(Mix_Playing(1));
  EXPECT_TRUE(Mix_Playing(0));
}

// The mixed output read back with sox: peak follows the gain, length the loop count.
TEST_F(UiSoundsTest, SamplesOnDiskDevice) {
  int freq = 0, channels = 0;
  Uint16 format = 0;
  // The return value counts how often the device was opened. The float format checked next is what
  // the sox options and the float buffer below rely on.
  ASSERT_EQ(Mix_QuerySpec(&freq, &format, &channels), 1);
  ASSERT_EQ(format, AUDIO_F32SYS);
  fs::path tone = root / "disk" / "tone.wav";
  make_tone(tone, 0.2, 0.5);
  ASSERT_TRUE(lumek_load_ui_sound(ctx, "base:tone", tone.string()));
  ctx.master_volume = 1.0f;
  ctx.sfx_volume = 0.5f;
  lumek_play_ui_sound(ctx, "base:tone", 1, 64);  // gain 0.25, played twice
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  EXPECT_FALSE(Mix_Playing(0));
  lumek_stop_ui_sounds(ctx);  // closes the device and its file

  std::string stat = fixtures::command_output("sox -t raw -e floating-point -b 32 -c " + std::to_string(channels) +
                                              " -r " + std::to_string(freq) + " '" + raw.string() + "' -n stat 2>&1");
  size_t at = stat.find("Maximum amplitude:");
  ASSERT_NE(at, std::string::npos) << stat;
  double peak = std::atof(stat.c_str() + at + 18);
  EXPECT_NEAR(peak, 0.5 * 0.25, 0.01) << stat;

  std::vector<float> data;
  {
    std::ifstream f(raw, std::ios::binary);
    f.seekg(0, std::ios::end);
    data.resize(static_cast<size_t>(f.tellg()) / sizeof(float));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(float)));
  }
  // A silent file leaves first at data.size(), which the assertion below catches.
  size_t first = data.size(), last = 0;
  for (size_t i = 0; i < data.size(); ++i)
    if (data[i] != 0.0f) {
      first = std::min(first, i);
      last = i;
    }
  ASSERT_LT(first, data.size());
  // Indices count interleaved samples: at 2 channels and 48000 Hz, 38400 between first and last is
  // 38400 / 2 / 48000 = 0.4 s.
  double seconds = static_cast<double>(last - first) / channels / freq;
  EXPECT_NEAR(seconds, 0.4, 0.01);
}

}  // namespace
}  // namespace lumek
