// The engine without a device: commands, banks and voices, levels, 3D gain,
// streams and the reverb, checked on the mixer's own output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "tests/audio/audio_fixtures.h"

using namespace audio_test;

namespace audio_engine_test {

const float kTwoD = static_cast<float>(std::pow(10.0, -0.25));

class EngineTest : public ::testing::Test {
 protected:
  std::string root = make_root("engine");
  LogCapture log;
  AudioPtr engine;

  void SetUp() override {
    ASSERT_EQ(SDL_setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    write_text(root + "/audio/volume.sexp", volume_text(flat_curve()));
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::remove_all(root);
  }
  void start() {
    engine = quiet_engine(root);
    ASSERT_TRUE(engine);
  }
  // A mono 16-bit wave of `frames` samples of `value`.
  void dc_wave(const std::string& rel, int rate, int frames, int16_t value) {
    ASSERT_TRUE(write_wav16(root + "/" + rel, rate, 1, std::vector<int16_t>(static_cast<size_t>(frames), value)));
  }
  void bank(const std::string& name, const std::vector<CueSpec>& cues) {
    write_text(root + "/audio/se/" + name + ".sexp", bank_text(name, cues));
  }
  // Starts the engine with bank "b" in slot 0: one 3D cue, a full-scale
  // sample and then silence.
  void start_with_impulse_cue() {
    std::vector<int16_t> impulse(64, 0);
    impulse[0] = 32767;
    ASSERT_TRUE(write_wav16(root + "/imp.wav", 48000, 1, impulse));
    bank("b", {{0, "imp", "imp.wav", 48000, 1, 1}});
    start();
    ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  }
};

TEST_F(EngineTest, FullRingDrainsOnTheGameThreadAndLosesNoCommand) {
  start();
  AudioCommand c;
  c.kind = AudioCommandKind::effects_level;
  for (int i = 0; i < 8192; ++i) {
    c.value = i % 200;
    engine->post(c);
  }
  EXPECT_EQ(engine->ring_write.load(), 8192u);
  EXPECT_EQ(engine->ring_read.load(), 0u);
  EXPECT_EQ(engine->ring_full.load(), 0u);
  c.value = 77;
  engine->post(c);
  EXPECT_EQ(engine->ring_full.load(), 1u);
  EXPECT_EQ(engine->ring_read.load(), 8192u);
  EXPECT_EQ(engine->ring_write.load(), 8193u);
  EXPECT_EQ(engine->mixer.effects_level, 8191 % 200);
  mix(engine.get(), 16);
  EXPECT_EQ(engine->mixer.effects_level, 77);
}

// A cue start builds its command in the ring's next entry: on a full ring it
// drains the ring first, and the entry holds a default command with the
// start's fields, not what the entry held a lap before.
TEST_F(EngineTest, ACueStartOnAFullRingDrainsItAndPostsAFreshCommand) {
  start_with_impulse_cue();
  AudioCommand old;
  old.kind = AudioCommandKind::listener;
  old.value = 9;
  old.listener.position = {7, 8, 9};
  old.preset.room = -5;
  while (engine->ring_write.load() - engine->ring_read.load() < AUDIO_RING_SIZE) engine->post(old);
  const Vec3 at{4, 5, 6};
  EXPECT_EQ(engine->play_cue(0, 0, 2, &at), 0);
  EXPECT_EQ(engine->ring_full.load(), 1u);
  ASSERT_EQ(engine->ring_write.load() - engine->ring_read.load(), 1u);
  const AudioCommand& c = engine->ring[(engine->ring_write.load() - 1) % AUDIO_RING_SIZE];
  const AudioCommand fresh;
  EXPECT_EQ(c.kind, AudioCommandKind::start);
  EXPECT_EQ(std::make_tuple(c.slot, c.cue, c.voice, c.value, c.serial), std::make_tuple(0, 0, 0, 0, 1));
  EXPECT_EQ(std::make_tuple(c.numbers[0], c.numbers[1], c.numbers[2]), std::make_tuple(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(std::memcmp(&c.listener, &fresh.listener, sizeof c.listener), 0);
  EXPECT_EQ(std::memcmp(&c.preset, &fresh.preset, sizeof c.preset), 0);
}

// The other side of the above: an entry whose last command was built in
// place, here a looped placed start, holds none of its fields for the next.
TEST_F(EngineTest, AStopBuiltOverAStartHoldsADefaultCommand) {
  start_with_impulse_cue();
  const Vec3 at{4, 5, 6};
  while (engine->ring_write.load() - engine->ring_read.load() < AUDIO_RING_SIZE) engine->play_cue(0, 0, 3, &at);
  // The first stop takes the bank load's entry, the second a start's.
  engine->stop_cue(0, 0);
  engine->stop_cue(0, 0);
  ASSERT_EQ(engine->ring_write.load() - engine->ring_read.load(), 2u);
  const AudioCommand& c = engine->ring[(engine->ring_write.load() - 1) % AUDIO_RING_SIZE];
  const AudioCommand fresh;
  EXPECT_EQ(c.kind, AudioCommandKind::stop_cue);
  EXPECT_EQ(std::make_tuple(c.slot, c.cue, c.voice, c.value, c.serial), std::make_tuple(0, 0, -1, 0, 0));
  EXPECT_EQ(std::make_tuple(c.numbers[0], c.numbers[1], c.numbers[2]), std::make_tuple(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(c.bank, nullptr);
  EXPECT_EQ(std::memcmp(&c.listener, &fresh.listener, sizeof c.listener), 0);
  EXPECT_EQ(std::memcmp(&c.preset, &fresh.preset, sizeof c.preset), 0);
}

TEST_F(EngineTest, BankLoadReplaceAndFree) {
  dc_wave("audio/se/a/00.wav", 48000, 100, 1000);
  bank("sys", {{0, "click", "audio/se/a/00.wav", 48000, 0, 3}});
  bank("other", {{0, "", "audio/se/a/00.wav", 48000, 0, 1}});
  start();
  EXPECT_TRUE(engine->load_bank(0, "sys", 1.0f));
  EXPECT_TRUE(log.has("audio: bank sys, 1 cues, 1 waves"));
  EXPECT_TRUE(engine->load_bank(1, "sys", 0.5f));  // already loaded elsewhere
  EXPECT_EQ(engine->bank_slots[1], nullptr);
  EXPECT_FALSE(engine->load_bank(0, "other", 1.0f));  // slot taken
  EXPECT_FALSE(engine->load_bank(8, "other", 1.0f));
  EXPECT_FALSE(engine->load_bank(2, "nothing", 1.0f));
  EXPECT_TRUE(log.has("audio: no bank " + root + "/audio/se/nothing.sexp"));
  mix(engine.get(), 8);
  engine->unload_bank(0);
  EXPECT_TRUE(engine->load_bank(0, "other", 1.0f));
  EXPECT_EQ(engine->owned_banks.size(), 2u);
  engine->update();
  EXPECT_EQ(engine->owned_banks.size(), 2u);  // the mixer has not let go yet
  mix(engine.get(), 8);
  engine->update();
  ASSERT_EQ(engine->owned_banks.size(), 1u);
  EXPECT_EQ(engine->owned_banks[0]->name, "other");
}

TEST_F(EngineTest, CueFormsVoicesAndRefusals) {
  dc_wave("w.wav", 48000, 48000, 1000);
  std::vector<uint8_t> three = riff({{"fmt ", fmt_body(1, 3, 8000, 16)}, {"data", std::vector<uint8_t>(12, 0)}});
  write_bytes(root + "/three.wav", three);
  std::string text = bank_text(
      "b", {{0, "a", "w.wav", 48000, 0, 3}, {2, "s3", "w.wav", 48000, 1, 1}, {3, "bad", "three.wav", 8000, 0, 1}});
  text += "(cue (index 4097) (file \"w.wav\"))\n(outer (cue (index 0x10) (name \"hex\") (file \"w.wav\")))\n";
  write_text(root + "/audio/se/b.sexp", text);
  start();
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  EXPECT_TRUE(log.has("audio: b cue 3: can't read three.wav"));
  ASSERT_EQ(engine->bank_slots[0]->cues.size(), 17u);
  EXPECT_EQ(engine->bank_slots[0]->cues[16].name, "hex");
  EXPECT_EQ(engine->bank_slots[0]->cues[1].voices.size(), 1u);  // unfilled row still playable
  EXPECT_EQ(engine->play_cue(0, 0, 0, nullptr), 0);
  EXPECT_EQ(engine->play_cue(0, 0, 0, nullptr), 1);
  EXPECT_EQ(engine->play_cue(0, 0, 0, nullptr), 2);
  EXPECT_EQ(engine->play_cue(0, 0, 0, nullptr), 0);
  EXPECT_EQ(engine->play_cue(0, 0, 4, nullptr), -1);  // voice 1 still sounds
  EXPECT_EQ(engine->play_cue(0, 0, 0, nullptr), 2);   // the refusal moved the turn on
  EXPECT_EQ(engine->play_cue(0, 2, 0, nullptr), -1);  // 3D cue, no place
  Vec3 p{1, 0, 0};
  EXPECT_EQ(engine->play_cue(0, 0, 2, &p), -1);  // 2D cue, placed
  EXPECT_EQ(engine->play_cue(0, 2, 2, &p), 0);
  Vec3 zero{0, 0, 0};
  EXPECT_EQ(engine->play_cue(0, 2, 2, &zero), 0);
  EXPECT_FLOAT_EQ(engine->bank_slots[0]->cues[2].voices[0].position.x, 1.0f);  // all-zero keeps the old place
  EXPECT_EQ(engine->play_cue(0, 1, 0, nullptr), 0);                            // no wave: plays silently
  EXPECT_EQ(engine->play_cue(0, 99, 0, nullptr), -1);
  EXPECT_EQ(engine->play_cue(5, 0, 0, nullptr), -1);
  engine->mute_bank(0, true);
  EXPECT_EQ(engine->play_cue(0, 0, 0, nullptr), -1);
  EXPECT_EQ(engine->refused, 6u);
  EXPECT_TRUE(engine->cue_is_3d(0, 2));
  EXPECT_FALSE(engine->cue_is_3d(0, 0));
  EXPECT_FALSE(engine->cue_is_3d(3, 0));
  int32_t slot = -1, row = -1;
  EXPECT_TRUE(engine->find_cue("hex", slot, row));
  EXPECT_EQ(row, 16);
  EXPECT_FALSE(engine->find_cue("", slot, row));
}

TEST_F(EngineTest, CuePlaysAtItsOwnRateAgainstTheOutput) {
  // 2,205 frames at 22,050 Hz last 0.1 s: 4,800 output frames.
  dc_wave("slow.wav", 22050, 2205, 16384);
  bank("b", {{0, "slow", "slow.wav", 22050, 0, 1}});
  start();
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  EXPECT_NEAR(engine->bank_slots[0]->cues[0].rate_ratio, 22050.0 / 48000.0, 1e-12);
  ASSERT_EQ(engine->play_cue(0, 0, 0, nullptr), 0);
  auto out = mix(engine.get(), 6000);
  int sounding = 0;
  for (int j = 0; j < 6000; ++j)
    if (out[2 * static_cast<size_t>(j)] != 0.0f) ++sounding;
  EXPECT_NEAR(sounding, 4800, 2);
  EXPECT_NEAR(out[200], 0.5f * kTwoD, 1e-4);
  EXPECT_NEAR(out[201], 0.5f * kTwoD, 1e-4);
  // The mixer marks the play as ended: no longer sounding, a refuse-flag play goes through.
  EXPECT_EQ(engine->bank_slots[0]->cues[0].finished_serials[0].load(), 1);
  EXPECT_EQ(engine->play_cue(0, 0, 4, nullptr), 0);
}

TEST_F(EngineTest, PitchAnOctaveUpHalvesTheLength) {
  dc_wave("w.wav", 48000, 4800, 16384);
  bank("b", {{0, "w", "w.wav", 48000, 0, 1}});
  start();
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  ASSERT_EQ(engine->play_cue(0, 0, 0, nullptr), 0);
  engine->set_voice_pitch(0, 0, 0, 4096);
  auto out = mix(engine.get(), 6000);
  int n = 0;
  for (int j = 0; j < 6000; ++j) n += out[2 * static_cast<size_t>(j)] != 0.0f;
  EXPECT_NEAR(n, 2400, 1);
  engine->set_voice_pitch(0, 0, 0, 65536);
  EXPECT_EQ(engine->bank_slots[0]->cues[0].voices[0].pitch, 0);
}

TEST_F(EngineTest, ThreeDimensionalGainAndPanByDistanceAndSide) {
  dc_wave("w.wav", 48000, 48000, 16384);
  bank("b", {{0, "w", "w.wav", 48000, 1, 1}});
  start();
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  const float D4 = 1.0f / 1.1f;
  struct Case {
    const char* name;
    Vec3 where;
    float left, right;
  };
  // Listener at (0, 0.01, 0), facing +z, right +x.
  const Case cases[] = {
      {"4 ahead", {0, 0.01f, 4}, 0.5f * D4, 0.5f * D4},
      {"4 to the right", {4, 0.01f, 0}, 0.5f * D4 * std::sqrt(0.1f), 0.5f * D4 * std::sqrt(1.9f)},
      {"4 to the left", {-4, 0.01f, 0}, 0.5f * D4 * std::sqrt(1.9f), 0.5f * D4 * std::sqrt(0.1f)},
      {"1 behind", {0, 0.01f, -1}, 0.5f, 0.5f},
      {"22 ahead", {0, 0.01f, 22}, 0.25f, 0.25f},
  };
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      // The derived right vector agrees with the default one.
      engine->set_listener({0, 0.01f, 0}, {0, 0, 2}, {0, 3, 0});
      EXPECT_FLOAT_EQ(engine->listener.right.x, 1.0f);
    }
    for (const Case& c : cases) {
      engine->stop_all_cues();
      ASSERT_EQ(engine->play_cue(0, 0, 3, &c.where), 0) << c.name;
      auto out = mix(engine.get(), 2048);
      // After the low-pass settles on the constant input.
      EXPECT_NEAR(out[2 * 2000], c.left, 2e-4) << c.name << " pass " << pass;
      EXPECT_NEAR(out[2 * 2000 + 1], c.right, 2e-4) << c.name << " pass " << pass;
    }
  }
  // A listener turned to face +x hears a sound at +z on its left.
  engine->set_listener({0, 0.01f, 0}, {1, 0, 0}, {0, 1, 0});
  engine->stop_all_cues();
  Vec3 z{0, 0.01f, 4};
  ASSERT_EQ(engine->play_cue(0, 0, 3, &z), 0);
  auto out = mix(engine.get(), 2048);
  EXPECT_GT(out[2 * 2000], out[2 * 2000 + 1]);
}

TEST_F(EngineTest, DistanceGainAndLowPassCoefficient) {
  EXPECT_FLOAT_EQ(audio_distance_gain({0, 0, 0}, {0, 0, 2}), 1.0f);
  EXPECT_NEAR(audio_distance_gain({0, 0, 0}, {0, 0, 4}), 0.909091f, 1e-5);
  EXPECT_NEAR(audio_distance_gain({0, 0, 0}, {0, 22, 0}), 0.5f, 1e-6);
  dc_wave("w.wav", 48000, 48000, 16384);
  bank("b", {{0, "w", "w.wav", 48000, 1, 1}});
  start();
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  Vec3 behind{0, 0.01f, -1}, ahead{0, 0.01f, 4}, here{0, 0.01f, 0};
  struct Case {
    Vec3 where;
    float coefficient;
  } cases[] = {{behind, 0.480f}, {ahead, 0.927f}, {here, 0.927f}};
  for (const Case& c : cases) {
    engine->stop_all_cues();
    ASSERT_EQ(engine->play_cue(0, 0, 3, &c.where), 0);
    mix(engine.get(), 16);
    EXPECT_NEAR(engine->bank_slots[0]->cues[0].mixer_voices[0].lowpass_coefficient, c.coefficient, 1e-3);
  }
}

// A 3D voice's gains and cutoff follow each move of the voice or the
// listener (turning alone, stepping alone) exactly as a voice first placed
// there gets them.
TEST_F(EngineTest, PlacedGainsFollowEachMove) {
  dc_wave("w.wav", 48000, 48000, 16384);
  bank("b", {{0, "w", "w.wav", 48000, 1, 1}});
  start();
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  const struct {
    Vec3 voice, at, forward;
  } steps[] = {
      {{1, 0.01f, 2}, {0, 0, 0}, {0, 0, 1}},      {{1, 0.01f, 2}, {0, 0, 0}, {1, 0, 0}},
      {{1, 0.01f, 2}, {0, 0, 0}, {0, 0, -1}},     {{1, 0.01f, 2}, {3, 0, 1}, {0, 0, -1}},
      {{1, 0.01f, 2}, {3, 0, 1}, {0, 0.8f, -1}},  // a tilt: the same right, another front
      {{-2, 0.01f, 5}, {3, 0, 1}, {0, 0.8f, -1}},
  };
  ASSERT_EQ(engine->play_cue(0, 0, 3, &steps[0].voice), 0);
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "listener at " << s.at.x << " facing " << s.forward.x << "," << s.forward.z);
    engine->set_listener(s.at, s.forward, {0, 1, 0});
    engine->set_voice_position(0, 0, 0, s.voice);
    mix(engine.get(), 16);
    AudioPtr fresh = quiet_engine(root);
    ASSERT_TRUE(fresh->load_bank(0, "b", 1.0f));
    fresh->set_listener(s.at, s.forward, {0, 1, 0});
    ASSERT_EQ(fresh->play_cue(0, 0, 3, &s.voice), 0);
    mix(fresh.get(), 16);
    const MixVoice& a = engine->bank_slots[0]->cues[0].mixer_voices[0];
    const MixVoice& b = fresh->bank_slots[0]->cues[0].mixer_voices[0];
    EXPECT_EQ(a.gain_left, b.gain_left);
    EXPECT_EQ(a.gain_right, b.gain_right);
    EXPECT_EQ(a.lowpass_coefficient, b.lowpass_coefficient);
  }
}

TEST_F(EngineTest, LevelsThroughTheCurveAndSilenceBelowMinus9999) {
  std::vector<int> curve = flat_curve();
  curve[225] = -2000;
  curve[112] = -10000;
  write_text(root + "/audio/volume.sexp", volume_text(curve));
  dc_wave("w.wav", 48000, 48000, 16384);
  bank("b", {{0, "w", "w.wav", 48000, 0, 1}});
  bank("h", {{0, "w", "w.wav", 48000, 0, 1}});
  start();
  EXPECT_EQ(engine->volume_curve[225], -2000);
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  ASSERT_EQ(engine->play_cue(0, 0, 1, nullptr), 0);
  auto out = mix(engine.get(), 512);
  EXPECT_NEAR(out[600], 0.5f * kTwoD * 0.1f, 1e-5);  // -2000 mB at the default level 225
  engine->stop_all_cues();
  engine->unload_bank(0);
  ASSERT_TRUE(engine->load_bank(1, "h", 0.5f));  // 225 x 0.5 = entry 112: silence
  ASSERT_EQ(engine->play_cue(1, 0, 1, nullptr), 0);
  mix(engine.get(), 512);  // the old voice's tail ends here
  out = mix(engine.get(), 1024);
  for (float s : out) ASSERT_EQ(s, 0.0f);
  engine->set_volumes(2.0f, -1.0f, 0.5f);
  EXPECT_FLOAT_EQ(engine->master_volume, 1.0f);
  EXPECT_FLOAT_EQ(engine->music_volume, 0.0f);
}

TEST_F(EngineTest, ApproximateCurveWhenTheFileIsShort) {
  std::vector<int> curve(255, 0);
  write_text(root + "/audio/volume.sexp", volume_text(curve));
  start();
  EXPECT_TRUE(log.has("audio: no " + root + "/audio/volume.sexp, using an approximate volume curve"));
  EXPECT_EQ(engine->volume_curve[0], -9600);
  EXPECT_EQ(engine->volume_curve[1], -4845);
  EXPECT_EQ(engine->volume_curve[128], -682);
  EXPECT_EQ(engine->volume_curve[255], 0);
}

TEST_F(EngineTest, CutVoiceFadesThroughAReleaseTail) {
  dc_wave("w.wav", 48000, 48000, 16384);
  bank("b", {{0, "w", "w.wav", 48000, 0, 1}});
  start();
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  ASSERT_EQ(engine->play_cue(0, 0, 0, nullptr), 0);
  mix(engine.get(), 256);
  engine->stop_cue(0, 0);
  EXPECT_EQ(engine->stopped_while_sounding, 1u);
  auto out = mix(engine.get(), 256);
  EXPECT_NEAR(out[0], 0.5f * kTwoD, 1e-4);
  EXPECT_LT(out[2 * 100], out[0]);
  EXPECT_GT(out[2 * 100], 0.0f);
  EXPECT_NEAR(out[2 * 192], 0.0f, 1e-5);  // 192 steps of 1/192 in float
  EXPECT_EQ(out[2 * 200], 0.0f);
  // A restart every block with 32 busy tails replaces the quietest.
  for (int i = 0; i < 40; ++i) {
    engine->play_cue(0, 0, 0, nullptr);
    mix(engine.get(), 4);
  }
  int busy = 0;
  for (const ReleaseTail& t : engine->mixer.tails) busy += t.wave != nullptr;
  EXPECT_EQ(busy, 32);
}

TEST_F(EngineTest, CommandEdgeCases) {
  dc_wave("w.wav", 48000, 48000, 16384);
  bank("b", {{0, "w", "w.wav", 48000, 0, 2}});
  start();
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  mix(engine.get(), 4);
  AudioCommand c;
  c.kind = AudioCommandKind::start;
  c.slot = 0;
  c.cue = 0;
  c.voice = 3;  // a cue with two voices
  engine->post(c);
  c.kind = AudioCommandKind::pause_sounds;
  c.value = 3;
  engine->post(c);
  mix(engine.get(), 4);
  for (const MixVoice& v : engine->bank_slots[0]->cues[0].mixer_voices) EXPECT_EQ(v.active, 0);
  ASSERT_EQ(engine->play_cue(0, 0, 1, nullptr), 0);
  mix(engine.get(), 4);
  engine->post(c);  // pause mode 3: nothing
  mix(engine.get(), 4);
  EXPECT_EQ(engine->bank_slots[0]->cues[0].mixer_voices[0].paused_mark, 0u);
  engine->pause_sounds(0);
  mix(engine.get(), 4);
  EXPECT_EQ(engine->bank_slots[0]->cues[0].mixer_voices[0].paused_mark, 2u);
  EXPECT_EQ(engine->bank_slots[0]->cues[0].voices[0].paused_mark, 2);
  auto out = mix(engine.get(), 64);
  for (float s : out) ASSERT_EQ(s, 0.0f);
  engine->pause_sounds(2);
  out = mix(engine.get(), 64);
  EXPECT_NE(out[0], 0.0f);
  // Music stop on a slot that isn't mixing does nothing.
  c.kind = AudioCommandKind::music_stop;
  c.slot = 1;
  engine->post(c);
  mix(engine.get(), 4);
  EXPECT_EQ(engine->streams[1].stopping, 0);
}

class StreamTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::vector<int16_t> a(2 * 48000, 8192), b(2 * 48000, 8192);
    ASSERT_TRUE(write_wav16(root + "/audio/music/a.wav", 48000, 2, a));
    ASSERT_TRUE(write_wav16(root + "/audio/music/b.wav", 48000, 2, b));
    write_text(root + "/audio/music.sexp",
               ";; music\n(track (index 0) (name \"A\") (file \"audio/music/a.wav\") (rate 48000)\n"
               "  (loop (start 0) (end 48000)))\n(track (index 1) (name \"B\")\n  (file \"audio/music/b.wav\"))\n"
               "(track (index 4) (name \"N4\") (missing))\n(track (index 202) (file \"audio/music/a.wav\"))\n");
  }
  std::vector<float> run(int frames) {
    std::vector<float> all;
    for (int done = 0; done < frames; done += 1024) {
      audio_refill_streams(engine.get());
      auto out = mix(engine.get(), 1024);
      all.insert(all.end(), out.begin(), out.end());
    }
    return all;
  }
};

TEST_F(StreamTest, CrossFadeSumsToTheTrackLevel) {
  start();
  EXPECT_TRUE(log.has("audio: 2 music tracks"));
  engine->play_music(0, true, 1.0f, 0.0f);
  EXPECT_EQ(engine->music_slot, 0);
  EXPECT_EQ(engine->current_track(), 0);
  auto out = run(4096);
  EXPECT_EQ(out[2 * 1000], 0.0f);  // the reader fills only once the mixer started the slot
  EXPECT_NEAR(out[2 * 3000], 0.25f, 1e-6);
  engine->play_music(1, true, 1.0f, 0.1f);
  EXPECT_EQ(engine->music_slot, 1);
  EXPECT_EQ(engine->current_track(), 1);
  // The new slot starts with the next mix call and its ring fills on the
  // reader's next pass: a start offset of one frame here.
  auto first = mix(engine.get(), 1);
  out = run(8192);
  out.insert(out.begin(), first.begin(), first.end());
  for (int j = 0; j < 8192; ++j) ASSERT_NEAR(out[2 * static_cast<size_t>(j)], 0.25f, 1e-4) << j;
  EXPECT_NEAR(engine->streams[1].current_gain, 1.0f, 1e-6);
  EXPECT_EQ(engine->streams[0].playing_generation.load(), 0);
  EXPECT_NE(engine->streams[1].playing_generation.load(), 0);
  // A third track takes the slot stopped earlier.
  engine->play_music(0, false, 1.0f, 0.5f);
  EXPECT_EQ(engine->music_slot, 0);
}

TEST_F(StreamTest, MissingTracksAndLevels) {
  start();
  engine->play_music(0, true, 1.0f, 0.0f);
  run(2048);
  engine->play_music(202, true, 1.0f, 0.0f);
  EXPECT_EQ(engine->music_slot, 0);
  engine->play_music(4, true, 1.0f, 0.5f);  // not in the table: the old track fades out
  EXPECT_EQ(engine->music_slot, -1);
  EXPECT_EQ(engine->current_track(), -1);
  EXPECT_TRUE(engine->streams[0].stopping || engine->stop_serial == 1u);
  engine->set_music_level(300, 2.0f);
  EXPECT_EQ(engine->music_level, 255u);
  EXPECT_FLOAT_EQ(engine->music_scale, 1.0f);
  size_t posted = engine->ring_write.load();
  engine->stop_movie_sound();
  EXPECT_EQ(engine->ring_write.load(), posted);
}

TEST_F(StreamTest, StopWithFadeZeroRampsOverFourMilliseconds) {
  start();
  engine->play_music(0, true, 1.0f, 0.0f);
  run(2048);
  engine->stop_music(0.0f);
  auto out = run(1024);
  EXPECT_GT(out[2 * 100], 0.0f);
  EXPECT_EQ(out[2 * 192], 0.0f);
  EXPECT_EQ(engine->streams[0].playing_generation.load(), 0);
}

TEST_F(StreamTest, MovieSoundClockAndGain) {
  std::vector<int> curve = flat_curve();
  write_text(root + "/audio/volume.sexp", volume_text(curve));
  start();
  ASSERT_TRUE(engine->play_movie_sound(root + "/audio/music/a.wav"));
  EXPECT_NEAR(engine->streams[2].ring.size(), 2u * AUDIO_STREAM_FRAMES, 0);
  auto out = run(4096);
  EXPECT_NEAR(out[2 * 2000], 0.25f * std::pow(10.0f, -0.25f), 1e-5);
  EXPECT_NEAR(engine->movie_sound_seconds(), 3072.0 / 48000.0, 1e-9);
  // It runs to the end of its data (one second) and stops by itself.
  run(48000 + 8192);
  EXPECT_EQ(engine->streams[2].playing_generation.load(), 0);
  EXPECT_NEAR(engine->movie_sound_seconds(), 1.0, 1e-9);
  EXPECT_FALSE(engine->play_movie_sound(root + "/nothing.wav"));
  std::vector<int> d24(64, 1 << 20);
  ASSERT_TRUE(write_wav_int(root + "/d24.wav", 48000, 1, SF_FORMAT_PCM_24, false, d24));
  EXPECT_FALSE(engine->play_movie_sound(root + "/d24.wav"));
  EXPECT_TRUE(log.has("audio: can't stream " + root + "/d24.wav"));
}

TEST_F(EngineTest, ReversePresetFileAndLookup) {
  ReverbPreset city;
  city.room = -1000;
  city.reverb = -2000;
  city.decay_time = 1.49f;
  ReverbPreset other;
  other.room = 0;
  write_text(root + "/audio/reverb.sexp", ";; I3DL2\n" + reverb_text("city", city) + reverb_text("city", other) +
                                              reverb_text("tideway", other) +
                                              "(stage-reverb (selector 2) (enter x) (preset tideway) (exit off))\n");
  start();
  EXPECT_TRUE(log.has("audio: 3 reverb presets"));
  ReverbPreset got;
  ASSERT_TRUE(engine->find_reverb_preset("city", got));
  EXPECT_EQ(got.room, -1000);
  EXPECT_FLOAT_EQ(got.decay_time, 1.49f);
  ReverbPreset untouched;
  untouched.room = 5;
  EXPECT_FALSE(engine->find_reverb_preset("none", untouched));
  EXPECT_EQ(untouched.room, 5);
}

TEST(Reverb, PresetRules) {
  ReverbState r;
  audio_reverb_init(r);
  EXPECT_EQ(r.enabled, 0);
  ReverbPreset p;
  p.room = 0;
  p.reverb = -2000;
  audio_reverb_set_preset(r, p);
  EXPECT_EQ(r.enabled, 1);
  EXPECT_EQ(r.early_gain, 0.0f);
  double mean = 0;
  for (const ReverbComb& c : r.combs) mean += c.feedback;
  mean /= 8;
  EXPECT_NEAR(r.late_gain, 0.1 * std::sqrt((1 - mean * mean) * 8), 1e-6);
  p.density = 0;
  p.reflections_delay = 0.5f;
  p.reverb_delay = -1;
  p.hf_reference = 30000;
  p.room_hf = 500;
  audio_reverb_set_preset(r, p);
  const int lengths[8] = {570, 710, 789, 839, 907, 1022, 1151, 1300};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(r.combs[k].length, lengths[k]);
  EXPECT_EQ(r.early_taps[0], static_cast<int>(0.3 * 48000));
  EXPECT_EQ(r.late_delay, static_cast<int>(0.3 * 48000));
  EXPECT_EQ(r.input_coefficient, 1.0f);
  p.room = -10000;
  audio_reverb_set_preset(r, p);
  EXPECT_EQ(r.enabled, 0);
}

// The reverb's SSE2 stretches against its one-sample-at-a-time path: calls
// longer than the shortest comb (density 0), odd lengths, short early taps,
// a preset change while it sounds, output that already holds a mix.
TEST(Reverb, WideAndScalarPathsAreBitIdentical) {
  ReverbState wide, scalar;
  audio_reverb_init(wide);
  audio_reverb_init(scalar);
  scalar.wide = 0;
  ReverbPreset p;
  p.room = -300;
  p.room_hf = -900;
  p.reflections = -500;
  p.reflections_delay = 0;
  p.reverb = 0;
  p.reverb_delay = 0.001f;
  p.decay_time = 3;
  p.diffusion = 80;
  p.density = 0;
  const int sizes[] = {1000, 37, 1, 256, 3, 6, 700, 255, 2048};
  std::vector<float> send, a, b;
  uint32_t seed = 12345;
  for (int k = 0; k < 9; ++k) {
    if (k == 4) {
      p.density = 60;
      p.reflections_delay = 0.05f;
      p.hf_reference = 9000;
    }
    audio_reverb_set_preset(wide, p);
    audio_reverb_set_preset(scalar, p);
    const int n = sizes[k];
    send.resize(static_cast<size_t>(n));
    a.resize(2 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      send[static_cast<size_t>(i)] = k == 6 ? 0.0f : static_cast<float>(static_cast<int32_t>(seed)) * 0x1p-31f;
    }
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(i % 13) * 0.01f - 0.06f;
    b = a;
    audio_reverb_process(wide, send.data(), a.data(), n);
    audio_reverb_process(scalar, send.data(), b.data(), n);
    ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(float) * a.size()), 0) << "call " << k;
  }
  // Then 25,600 samples more in mixer-sized blocks, so the 21,184-sample
  // pre-delay line wraps too.
  a.assign(2 * AUDIO_BLOCK, 0.0f);
  send.resize(AUDIO_BLOCK);
  for (int block = 0; block < 100; ++block) {
    for (float& x : send) {
      seed = seed * 1664525u + 1013904223u;
      x = static_cast<float>(static_cast<int32_t>(seed)) * 0x1p-31f;
    }
    b = a;
    audio_reverb_process(wide, send.data(), a.data(), AUDIO_BLOCK);
    audio_reverb_process(scalar, send.data(), b.data(), AUDIO_BLOCK);
    ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(float) * a.size()), 0) << "block " << block;
  }
  EXPECT_EQ(wide.write_index, scalar.write_index);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(wide.combs[k].index, scalar.combs[k].index);
    EXPECT_EQ(std::memcmp(wide.combs[k].buffer.data(), scalar.combs[k].buffer.data(),
                          sizeof(float) * wide.combs[k].buffer.size()),
              0);
    EXPECT_EQ(wide.combs[k].damping_state, scalar.combs[k].damping_state);
  }
  EXPECT_NE(wide.combs[0].damping_state, 0.0f);
}

// Each comb is written back with its row of the Sylvester Hadamard matrix
// over the eight damped outputs, in both paths (one sample at a time, and
// four at once): no send, so only the combs' own contents sound, and a
// damping coefficient of 1, so each damped output is the slot times its
// feedback.
TEST(Reverb, CombsMixThroughTheHadamardRows) {
  const int rows[8][8] = {{1, 1, 1, 1, 1, 1, 1, 1},     {1, -1, 1, -1, 1, -1, 1, -1}, {1, 1, -1, -1, 1, 1, -1, -1},
                          {1, -1, -1, 1, 1, -1, -1, 1}, {1, 1, 1, 1, -1, -1, -1, -1}, {1, -1, 1, -1, -1, 1, -1, 1},
                          {1, 1, -1, -1, -1, -1, 1, 1}, {1, -1, -1, 1, -1, 1, 1, -1}};
  for (uint8_t wide : {0, 1}) {
    ReverbState r;
    audio_reverb_init(r);
    r.wide = wide;
    ReverbPreset p;
    p.room = 0;
    p.reverb = 0;
    p.decay_hf_ratio = 1;
    audio_reverb_set_preset(r, p);
    ASSERT_EQ(r.enabled, 1);
    float v[8][4];
    for (int k = 0; k < 8; ++k) {
      ASSERT_EQ(r.combs[k].damping_coefficient, 1.0f);
      for (int s = 0; s < 4; ++s) {
        v[k][s] = static_cast<float>((k * 7 + s * 3) % 11 - 5);
        r.combs[k].buffer[static_cast<size_t>(r.combs[k].index + s)] = v[k][s];
      }
    }
    int start[8];
    for (int k = 0; k < 8; ++k) start[k] = r.combs[k].index;
    const float send[4] = {};
    float out[8] = {};
    audio_reverb_process(r, send, out, 4);
    for (int s = 0; s < 4; ++s) {
      for (int k = 0; k < 8; ++k) {
        double sum = 0;
        for (int j = 0; j < 8; ++j) sum += rows[k][j] * static_cast<double>(v[j][s] * r.combs[j].feedback);
        EXPECT_NEAR(r.combs[k].buffer[static_cast<size_t>(start[k] + s)], 0.35355338 * sum, 1e-5)
            << "wide " << int{wide} << " sample " << s << " comb " << k;
      }
    }
  }
}

double rms(const std::vector<float>& out, int from, int to) {
  double s = 0;
  for (int j = from; j < to; ++j)
    s += static_cast<double>(out[2 * static_cast<size_t>(j)]) * out[2 * static_cast<size_t>(j)];
  return std::sqrt(s / (to - from));
}

TEST_F(EngineTest, ThreeDimensionalImpulseDecaysSixtyDecibelsPerDecayTime) {
  start_with_impulse_cue();
  if (HasFatalFailure()) return;
  ReverbPreset p;
  p.room = 0;
  p.room_hf = 0;
  p.decay_time = 1.0f;
  p.decay_hf_ratio = 1.0f;
  p.reflections = -10000;
  p.reverb = 0;
  engine->set_reverb(p);
  Vec3 at{0, 0.01f, 1};
  ASSERT_EQ(engine->play_cue(0, 0, 2, &at), 0);
  auto out = mix(engine.get(), 48000 * 2);
  double early = rms(out, 12000, 16800);  // 0.25 .. 0.35 s
  double late = rms(out, 60000, 64800);   // 1.25 .. 1.35 s
  ASSERT_GT(early, 0.0);
  double db = 20 * std::log10(early / late);
  EXPECT_NEAR(db, 60.0, 60.0 * 0.05);
}

}  // namespace audio_engine_test

namespace audio_engine_test {

// "nan", "inf" and a float past the range are malformed values: each takes its
// default, while the integers and the sound stay intact.
TEST_F(EngineTest, NonFiniteReverbValuesTakeTheDefaults) {
  write_text(root + "/audio/reverb.sexp",
             "(reverb-preset (name hall) (room 0) (reverb 0) (decay-time nan) (decay-hf-ratio -nan)\n"
             "  (reflections-delay inf) (reverb-delay -infinity) (diffusion 1e39) (density nan)\n"
             "  (hf-reference NAN) (room-rolloff 0.5))\n");
  start();
  ReverbPreset got;
  ASSERT_TRUE(engine->find_reverb_preset("hall", got));
  const ReverbPreset d;
  EXPECT_EQ(got.room, 0);
  EXPECT_EQ(got.reverb, 0);
  EXPECT_EQ(got.decay_time, d.decay_time);
  EXPECT_EQ(got.decay_hf_ratio, d.decay_hf_ratio);
  EXPECT_EQ(got.reflections_delay, d.reflections_delay);
  EXPECT_EQ(got.reverb_delay, d.reverb_delay);
  EXPECT_EQ(got.diffusion, d.diffusion);
  EXPECT_EQ(got.density, d.density);
  EXPECT_EQ(got.hf_reference, d.hf_reference);
  EXPECT_EQ(got.room_rolloff, 0.5f);
}

// A gain past the I3DL2 range overflows to infinity, which would silence the
// mix: each millibel field is held to its range when read, with one line for
// the preset that needed it.
TEST_F(EngineTest, OutOfRangeMillibelsAreHeldAtLoad) {
  write_text(root + "/audio/reverb.sexp",
             "(reverb-preset (name loud) (room 5000) (reflections 200000) (reverb 80000) (room-hf 500))\n"
             "(reverb-preset (name wide) (room -20000) (reverb 5000000000))\n"
             "(reverb-preset (name edge) (room 0) (reflections 1000) (reverb 2000))\n");
  start();
  EXPECT_TRUE(
      log.has("audio: reverb preset \"loud\": room 5000 held to 0, reflections 200000 held to 1000, "
              "reverb 80000 held to 2000"));
  EXPECT_TRUE(log.has("audio: reverb preset \"wide\": room -20000 held to -10000, reverb 5000000000 held to 2000"));
  EXPECT_EQ(log.count_prefix("audio: reverb preset "), 2u);
  const struct {
    const char* name;
    int32_t room, reflections, reverb;
  } want[] = {{"loud", 0, 1000, 2000}, {"wide", -10000, -10000, 2000}, {"edge", 0, 1000, 2000}};
  for (const auto& w : want) {
    ReverbPreset got;
    ASSERT_TRUE(engine->find_reverb_preset(w.name, got)) << w.name;
    EXPECT_EQ(got.room, w.room) << w.name;
    EXPECT_EQ(got.reflections, w.reflections) << w.name;
    EXPECT_EQ(got.reverb, w.reverb) << w.name;
  }
  ReverbPreset loud;
  ASSERT_TRUE(engine->find_reverb_preset("loud", loud));
  ReverbState r;
  audio_reverb_init(r);
  audio_reverb_set_preset(r, loud);
  EXPECT_TRUE(std::isfinite(r.early_gain) && std::isfinite(r.late_gain));
  std::vector<float> send(4096, 0.5f), out(2 * send.size(), 0.0f);
  audio_reverb_process(r, send.data(), out.data(), static_cast<int32_t>(send.size()));
  float peak = 0;
  for (float x : out) {
    ASSERT_TRUE(std::isfinite(x));
    peak = std::max(peak, std::fabs(x));
  }
  EXPECT_GT(peak, 0.0f);
}

// The volume curve and the bank tables hold integers only: a "nan" there is
// no whole integer atom, so the curve falls back and the cue keeps one voice.
TEST_F(EngineTest, NanInTheCurveAndTheBankIsMalformed) {
  std::vector<int> curve = flat_curve();
  std::string text = volume_text(curve);
  text.replace(text.find(" 0", text.find("(volume-millibels")), 2, " nan");
  write_text(root + "/audio/volume.sexp", text);
  dc_wave("w.wav", 48000, 64, 1000);
  write_text(
      root + "/audio/se/b.sexp",
      "(cue (index 0) (file \"w.wav\") (voices nan) (rate nan) (is3d nan))\n(cue (index nan) (file \"w.wav\"))\n");
  start();
  EXPECT_TRUE(log.has("audio: no " + root + "/audio/volume.sexp, using an approximate volume curve"));
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  const Cue* c = engine->cue_at(0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(engine->bank_slots[0]->cues.size(), 1u);
  EXPECT_EQ(c->voices.size(), 1u);
  EXPECT_EQ(c->is3d, 0);
  EXPECT_EQ(c->rate_ratio, 1.0);
}

// The tables read through lsexp's loader: a file that doesn't parse says so,
// and integers are whole base-0 atoms ("0x10" yes, "1.5" and "+" no).
TEST_F(EngineTest, TableFilesThroughTheSharedLoader) {
  write_text(root + "/audio/reverb.sexp", "(reverb-preset (name x)");
  write_text(root + "/audio/music.sexp",
             "(track (index 0x10) (file a.wav))\n(track (index 1.5) (file b.wav))\n(track (index +) (file c.wav))\n"
             "(list (track (index 010) (file \"d.wav\")))\n");
  start();
  EXPECT_TRUE(log.has("audio: " + root + "/audio/reverb.sexp doesn't parse"));
  EXPECT_TRUE(log.has("audio: 0 reverb presets"));
  EXPECT_TRUE(log.has("audio: 2 music tracks"));
  EXPECT_EQ(engine->music_tracks[16], root + "/a.wav");
  EXPECT_EQ(engine->music_tracks[8], root + "/d.wav");
  EXPECT_EQ(engine->music_tracks[1], "");
}

// A preset handed to the mixer with NaN and infinite fields: the reverb runs
// on the defaults for those fields and its output stays finite.
TEST_F(EngineTest, NonFinitePresetKeepsTheMixFinite) {
  start_with_impulse_cue();
  if (HasFatalFailure()) return;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  ReverbPreset p;
  p.room = 0;
  p.reverb = 0;
  p.reflections = 0;
  p.decay_time = nan;
  p.decay_hf_ratio = inf;
  p.reflections_delay = nan;
  p.reverb_delay = -inf;
  p.density = nan;
  p.diffusion = inf;
  p.hf_reference = nan;
  engine->set_reverb(p);
  Vec3 at{0, 0.01f, 1};
  ASSERT_EQ(engine->play_cue(0, 0, 2, &at), 0);
  auto out = mix(engine.get(), 48000);
  double energy = 0;
  for (float x : out) {
    ASSERT_TRUE(std::isfinite(x));
    energy += static_cast<double>(x) * x;
  }
  EXPECT_GT(energy, 0.0);
  const ReverbState& r = engine->mixer.reverb;
  const int taps[8] = {960, 1166, 1300, 1502, 1051, 1233, 1387, 1588};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(r.early_taps[k], taps[k], 1) << k;
  EXPECT_NEAR(r.late_delay, (0.02 + 0.04) * 48000, 1);
  EXPECT_EQ(engine->stats.bad_blocks.load(), 0);
}

// The output clamp turns a non-finite sample into silence and counts the call.
TEST_F(EngineTest, OutputClampSilencesNonFiniteSamples) {
  start();
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    engine->mixer.master_volume = bad;
    engine->stats.bad_blocks = 0;
    std::vector<float> out(2 * 600, 0.5f);
    audio_mix(engine.get(), out.data(), 600);
    for (float x : out) ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(engine->stats.bad_blocks.load(), 1);
    EXPECT_TRUE(std::isfinite(engine->take_peak()));
  }
}

TEST_F(EngineTest, TraceLines) {
  dc_wave("w.wav", 48000, 48000, 16384);
  bank("b", {{0, "a", "w.wav", 48000, 0, 3}, {0x1A, "", "w.wav", 48000, 1, 1}});
  start();
  ASSERT_TRUE(engine->load_bank(0, "b", 1.0f));
  engine->trace = 1;
  engine->set_trace_step(5);
  Vec3 p{0, 0.01f, 3};
  EXPECT_EQ(engine->play_cue(0, 0, 2, &p), -1);
  EXPECT_TRUE(log.has("sound step 5 refused 0/0x0 a voice -1/3 (2D cue, placed)"));
  EXPECT_EQ(engine->play_cue(0, 0, 0, nullptr), 0);
  EXPECT_TRUE(log.has("sound step 5 start 0/0x0 a voice 0/3"));
  EXPECT_EQ(engine->play_cue(0, 0x1A, 2, &p), 0);
  EXPECT_TRUE(log.has("sound step 5 start 0/0x1A ? voice 0/1 3d 3.0 units away"));
  EXPECT_EQ(engine->play_cue(0, 0x1A, 6, &p), -1);
  EXPECT_TRUE(log.has("sound step 5 refused 0/0x1A ? voice 0/1 3d 3.0 units away (flag 4: still playing)"));
  engine->stop_cue(0, 0);
  EXPECT_TRUE(log.has("sound step 5 stop 0/0x0 a voice 0/3"));
}

}  // namespace audio_engine_test

namespace audio_engine_test {

// The mixer's SSE2 path against its scalar path on one scene: stereo and
// mono waves, 2D and 3D, looping and ending voices, pitches, a listener that
// moves (gain ramps) or stays, and calls whose length is not a multiple of four.
// Bank "t" holds waves of a few dozen frames, so its voices wrap and end
// many times inside one block, next to voices that run a whole block.
std::vector<float> mix_scene(const std::string& root, bool wide, bool round = true) {
  AudioPtr e = quiet_engine(root);
  e->mixer.wide_mix = wide ? 1 : 0;
  if (!round) e->mixer.round_positions = 0;
  e->mixer.reverb.wide = wide ? 1 : 0;
  e->load_bank(0, "b", 1.0f);
  e->load_bank(1, "m", 0.7f);
  e->load_bank(2, "t", 0.9f);
  for (int i = 0; i < 7; ++i) {
    Vec3 p{static_cast<float>(i % 4) - 2, 0.5f, static_cast<float>(i % 3) - 1};
    e->play_cue(0, 0, 1, nullptr);
    e->play_cue(0, 1, 3, &p);
    e->play_cue(1, 0, i % 2, nullptr);
    e->play_cue(1, 1, 2 | (i % 2), &p);
    e->set_voice_pitch(0, 1, i, i * 700 - 2000);
    e->set_voice_pitch(1, 0, i, 3000 - i * 900);
    for (int c = 0; c < 4; ++c) {
      e->play_cue(2, c, (c & 1 ? 2 : 0) | (i % 3 != 0), c & 1 ? &p : nullptr);
      e->set_voice_pitch(2, c, i, i * 1100 - 3000 + c * 500);
    }
  }
  ReverbPreset rp;
  rp.room = -1000;
  rp.reflections = -2000;
  rp.reverb = -1000;
  e->set_reverb(rp);
  std::vector<float> all;
  // The last calls keep the listener, so no gain ramps there.
  const int sizes[] = {1000, 37, 513, 6, 256, 1, 2048, 700, 1024};
  for (int k = 0; k < 9; ++k) {
    const float at = static_cast<float>(std::min(k, 6));
    e->set_listener({0.3f * at, 0, -0.5f * at}, {std::sin(0.9f * at), 0, std::cos(0.9f * at)}, {0, 1, 0});
    if (k == 3) e->stop_voice(0, 1, 2);
    if (k == 4) e->set_sfx_level(150);  // 2D gains ramp too
    auto out = mix(e.get(), sizes[k]);
    all.insert(all.end(), out.begin(), out.end());
    all.push_back(e->take_peak());
  }
  return all;
}

// The wide mix against the one-frame mix, bit for bit, with more than
// `sounding` samples not silent.
// A wave of n samples that sweeps the 16-bit range in steps of `step`
// (modulo 2 * half + 1), so no two neighbouring samples agree.
std::vector<int16_t> sweep_wave(size_t n, size_t step, int half) {
  std::vector<int16_t> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = static_cast<int16_t>(static_cast<int>((i * step) % (2 * half + 1)) - half);
  return w;
}

void expect_bit_identical(const std::vector<float>& wide, const std::vector<float>& scalar, size_t sounding) {
  ASSERT_EQ(wide.size(), scalar.size());
  size_t differ = 0, heard = 0;
  for (size_t i = 0; i < wide.size(); ++i) {
    if (std::memcmp(&wide[i], &scalar[i], sizeof(float)) != 0) ++differ;
    if (scalar[i] != 0) ++heard;
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(heard, sounding);
}

TEST(MixerPaths, WideAndScalarMixesAreBitIdentical) {
  ASSERT_EQ(SDL_setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  std::string root = make_root("paths");
  std::vector<int> curve(256);
  for (int i = 0; i < 256; ++i) curve[static_cast<size_t>(i)] = (i - 255) * 12;
  write_text(root + "/audio/volume.sexp", volume_text(curve));
  const std::vector<int16_t> stereo = sweep_wave(30011 * 2, 7919, 30000), mono = sweep_wave(7001, 104729, 25000);
  ASSERT_TRUE(write_wav16(root + "/s.wav", 44100, 2, stereo));
  ASSERT_TRUE(write_wav16(root + "/m.wav", 22050, 1, mono));
  write_text(root + "/audio/se/b.sexp",
             bank_text("b", {{0, "s2", "s.wav", 44100, 0, 8}, {1, "s3", "s.wav", 44100, 1, 8}}));
  write_text(root + "/audio/se/m.sexp",
             bank_text("m", {{0, "m2", "m.wav", 22050, 0, 8}, {1, "m3", "m.wav", 22050, 1, 8}}));
  const std::vector<int16_t> short_stereo = sweep_wave(61 * 2, 4001, 25000), short_mono = sweep_wave(23, 6007, 20000);
  ASSERT_TRUE(write_wav16(root + "/ss.wav", 44100, 2, short_stereo));
  ASSERT_TRUE(write_wav16(root + "/sm.wav", 32000, 1, short_mono));
  write_text(root + "/audio/se/t.sexp", bank_text("t", {{0, "t2s", "ss.wav", 44100, 0, 8},
                                                        {1, "t3s", "ss.wav", 44100, 1, 8},
                                                        {2, "t2m", "sm.wav", 32000, 0, 8},
                                                        {3, "t3m", "sm.wav", 32000, 1, 8}}));
  std::vector<float> wide = mix_scene(root, true), scalar = mix_scene(root, false);
  expect_bit_identical(wide, scalar, wide.size() / 2);
  // Where the processor has SSE4.1 the wide runs above truncate with it;
  // the SSE2 runs must give the same samples.
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(quiet_engine(root)->mixer.round_positions != 0, __builtin_cpu_supports("sse4.1") != 0);
#endif
  std::vector<float> sse2 = mix_scene(root, true, false);
  expect_bit_identical(sse2, scalar, sse2.size() / 2);
  std::filesystem::remove_all(root);
}

// Many voices per cue, so the groups of four the wide path takes are full
// and pairs of them run side by side: 2D and 3D stereo, looping and
// ending voices (a short wave ends some inside a block), pitches, a listener
// that moves and then stays, one voice moved while the others stay, and odd
// call lengths. The wide mixes (with and without SSE4.1's truncation and
// AVX's pairs) must match the scalar one, and the hash pins the samples.
std::vector<float> mix_crowd(const std::string& root, bool wide, bool round = true, bool pairs = true) {
  AudioPtr e = quiet_engine(root);
  e->mixer.wide_mix = wide ? 1 : 0;
  if (!round) e->mixer.round_positions = 0;
  if (!pairs) e->mixer.pair_avx = 0;
  e->mixer.reverb.wide = wide ? 1 : 0;
  e->load_bank(0, "c", 1.0f);
  for (int i = 0; i < 20; ++i) {
    Vec3 p{static_cast<float>(i % 8) - 4, 0.25f, static_cast<float>(i % 5) - 1};
    for (int c = 0; c < 4; ++c) {
      e->play_cue(0, c, (c & 1 ? 2 : 0) | (c < 2 || i % 7 != 3), c & 1 ? &p : nullptr);
      e->set_voice_pitch(0, c, i, (i * 613) % 5000 - 2500);
    }
  }
  ReverbPreset rp;
  rp.room = -1000;
  rp.reflections = -2000;
  rp.reverb = -1000;
  e->set_reverb(rp);
  std::vector<float> all;
  const int sizes[] = {1024, 333, 256, 7, 1000, 2048, 1024, 515};
  for (int k = 0; k < 8; ++k) {
    const float at = static_cast<float>(std::min(k, 3));
    e->set_listener({0.4f * at, 0, -0.3f * at}, {std::sin(0.7f * at), 0, std::cos(0.7f * at)}, {0, 1, 0});
    if (k == 5) e->set_voice_position(0, 1, 6, {2, 0, 2});
    auto out = mix(e.get(), sizes[k]);
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

TEST(MixerPaths, CrowdedCuesMatchTheScalarMixAndTheirHash) {
  ASSERT_EQ(SDL_setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  std::string root = make_root("crowd");
  write_text(root + "/audio/volume.sexp", volume_text(flat_curve()));
  const std::vector<int16_t> wave = sweep_wave(20011 * 2, 7919, 30000), short_wave = sweep_wave(1499 * 2, 4001, 25000);
  ASSERT_TRUE(write_wav16(root + "/w.wav", 44100, 2, wave));
  ASSERT_TRUE(write_wav16(root + "/s.wav", 32000, 2, short_wave));
  write_text(root + "/audio/se/c.sexp", bank_text("c", {{0, "w2", "w.wav", 44100, 0, 20},
                                                        {1, "w3", "w.wav", 44100, 1, 20},
                                                        {2, "s2", "s.wav", 32000, 0, 20},
                                                        {3, "s3", "s.wav", 32000, 1, 20}}));
  std::vector<float> wide = mix_crowd(root, true), scalar = mix_crowd(root, false);
  expect_bit_identical(wide, scalar, wide.size() * 9 / 10);
  expect_bit_identical(mix_crowd(root, true, false), scalar, wide.size() * 9 / 10);
  expect_bit_identical(mix_crowd(root, true, true, false), scalar, wide.size() * 9 / 10);
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the samples' bytes
  for (float x : wide) {
    uint32_t b;
    std::memcpy(&b, &x, 4);
    for (int i = 0; i < 4; ++i) h = (h ^ ((b >> (8 * i)) & 0xFF)) * 1099511628211ull;
  }
  EXPECT_EQ(h, 0x9f313401dca5e2b6ull);
  std::filesystem::remove_all(root);
}

// Music and movie streams through the wide and the one-frame paths: two
// tracks cross-fading (gains ramping up and down, slowly and in a few
// hundred frames), odd call lengths, and enough frames that every ring wraps
// inside a call.
std::vector<float> mix_streams_scene(const std::string& root, bool wide) {
  AudioPtr e = quiet_engine(root);
  e->mixer.wide_mix = wide ? 1 : 0;
  e->mixer.reverb.wide = wide ? 1 : 0;
  e->play_music(0, true, 1.0f, 0.0f);
  e->play_movie_sound(root + "/audio/music/b.wav");
  std::vector<float> all;
  const int sizes[] = {1001, 37, 513, 6, 256, 1, 2047};
  for (int k = 0; all.size() < 2 * 150000; ++k) {
    if (k == 20) e->play_music(1, true, 1.0f, 1.0f);  // slot 0 fades out, slot 1 in
    // Short fades reach their targets inside calls, at any frame of a call.
    if (k == 45 || k == 52) e->play_music(k == 45 ? 0 : 1, true, k == 45 ? 0.7f : 1.0f, 0.0047f);
    audio_refill_streams(e.get());
    auto out = mix(e.get(), sizes[k % 7]);
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

TEST(MixerPaths, WideAndScalarStreamsAreBitIdentical) {
  ASSERT_EQ(SDL_setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  std::string root = make_root("stream-paths");
  write_text(root + "/audio/volume.sexp", volume_text(flat_curve()));
  const std::vector<int16_t> a = sweep_wave(2 * 30011, 7919, 30000), b = sweep_wave(2 * 17011, 104729, 25000);
  ASSERT_TRUE(write_wav16(root + "/audio/music/a.wav", 48000, 2, a));
  ASSERT_TRUE(write_wav16(root + "/audio/music/b.wav", 48000, 2, b));
  write_text(root + "/audio/music.sexp",
             "(track (index 0) (file \"audio/music/a.wav\"))\n(track (index 1) (file \"audio/music/a.wav\"))\n");
  std::vector<float> wide = mix_streams_scene(root, true), scalar = mix_streams_scene(root, false);
  expect_bit_identical(wide, scalar, wide.size() * 9 / 10);
  std::filesystem::remove_all(root);
}

// A stream's gain ramp, four sums at a time in the wide path, against the
// one-step path over blocks of assorted lengths: slow fades through many
// binades, steps that tie halfway between two floats (from an odd last bit,
// where the first step differs from the later ones), steps too small to
// move the gain, one step to the target, and ramps below zero.
TEST(MixerPaths, WideStreamGainsMatchOneStepAtATime) {
  const float q = 0x1p-24f;  // a float's spacing in [0.5, 1)
  const struct {
    float level, target, step;
  } cases[] = {
      {0, 1, 1.0f / (30 * 48000)},
      {1, 0, 1.0f / (30 * 48000)},
      {0.3f, 0.7f, 1.0f / (0.0047f * 48000)},
      {0.5f + q, 1, 1.5f * q},
      {0.5f + q, 1, 0.5f * q},
      {0.75f + q, 0.25f, 2.5f * q},
      {0.9f, 1, 0x1p-30f},
      {0, 1, 1},
      {0.25f, -0.5f, 1e-3f},
      {-0.5f, 0.0f, 3e-4f},
  };
  const int sizes[] = {256, 255, 7, 0, 1, 130, 4, 3};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " target " << c.target << " step " << c.step);
    MusicStream wide, one;
    for (MusicStream* s : {&wide, &one}) {
      s->current_gain = c.level;
      s->target_gain = c.target;
      s->gain_step = c.step;
    }
    for (int b = 0; b < 400; ++b) {
      const int k = sizes[b % 8];
      float gw[AUDIO_BLOCK], g1[AUDIO_BLOCK];
      audio_stream_gains(wide, gw, k, true);
      audio_stream_gains(one, g1, k, false);
      ASSERT_EQ(std::memcmp(gw, g1, sizeof(float) * static_cast<size_t>(k)), 0) << "block " << b;
      ASSERT_EQ(std::memcmp(&wide.current_gain, &one.current_gain, sizeof(float)), 0) << "block " << b;
    }
  }
}

// Voices blend in single precision; each output sample of a lone looping 2D
// voice stays within a few float rounding errors of the formula evaluated
// in double, through full-scale jumps, pitches and wraps.
TEST(MixerPaths, SinglePrecisionBlendStaysNearTheDoubleFormula) {
  ASSERT_EQ(SDL_setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  std::string root = make_root("blend");
  write_text(root + "/audio/volume.sexp", volume_text(flat_curve()));
  std::vector<int16_t> stereo(997 * 2), mono(613);
  for (size_t i = 0; i < stereo.size(); ++i)
    stereo[i] = static_cast<int16_t>(i % 7 == 0 ? (i % 2 ? 32767 : -32768) : (i * 7919) % 60001 - 30000);
  for (size_t i = 0; i < mono.size(); ++i)
    mono[i] = static_cast<int16_t>(i % 5 == 0 ? -32768 : (i * 104729) % 65535 - 32767);
  ASSERT_TRUE(write_wav16(root + "/s.wav", 44100, 2, stereo));
  ASSERT_TRUE(write_wav16(root + "/m.wav", 22050, 1, mono));
  write_text(root + "/audio/se/b.sexp",
             bank_text("b", {{0, "s", "s.wav", 44100, 0, 1}, {1, "m", "m.wav", 22050, 0, 1}}));
  const double gain = static_cast<float>(std::pow(10.0, -0.25));
  const struct { int cue, pitch; } cases[] = {{0, 0}, {0, -2900}, {0, 4000}, {1, 0}, {1, 1777}, {1, -4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "cue " << c.cue << " pitch " << c.pitch);
    AudioPtr e = quiet_engine(root);
    e->load_bank(0, "b", 1.0f);
    ASSERT_EQ(e->play_cue(0, c.cue, 1, nullptr), 0);
    e->set_voice_pitch(0, c.cue, 0, c.pitch);
    const Cue& cue = e->bank_slots[0]->cues[static_cast<size_t>(c.cue)];
    const int16_t* s = cue.samples.data();
    const int n = cue.channels;
    std::vector<float> out = mix(e.get(), 3000);
    double p = 0, step = std::pow(2.0, c.pitch / 4096.0) * cue.rate_ratio;
    for (int j = 0; j < 3000; ++j) {
      int32_t i = static_cast<int32_t>(p);
      int32_t next = i + 1 < cue.frames ? i + 1 : 0;
      for (int ch = 0; ch < 2; ++ch) {
        double a = s[i * n + ch % n], b = s[next * n + ch % n];
        double want = ((b - a) * (p - i) + a) / 32768.0 * gain;
        // Three roundings of terms no larger than |a| + |b|, and the gain's.
        double bound = (std::fabs(a) + std::fabs(b)) / 32768.0 * gain * 0x1p-22 + std::fabs(want) * 0x1p-23;
        double err = std::fabs(out[2 * static_cast<size_t>(j) + static_cast<size_t>(ch)] - want);
        ASSERT_LE(err, bound) << "frame " << j << " channel " << ch;
      }
      p += step;
      if (p >= cue.frames) p = std::fmod(p, static_cast<double>(cue.frames));
    }
  }
  std::filesystem::remove_all(root);
}

}  // namespace audio_engine_test
