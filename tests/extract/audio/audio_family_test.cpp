// The audio family's run: what a whole source comes to and how the audio
// engine reads it back, selections, a stop, an unknown stage ambience, the
// reverb and volume files, and worker threads writing what one thread does.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <map>

#include "src/audio/audio.h"
#include "src/audio/movie_player.h"
#include "tests/extract/audio/audio_test_util.h"
#include "tools/extract/audio/audio_family.h"

namespace audio_family_test {

using audio_test::AudioRun;
using audio_test::FamilyRun;

// A small whole set: 4 banks of 6 cues, 5 tracks, 11 movies.
fixtures::AudioGame small_game() { return fixtures::full_audio_game(6, 0.05, 5, 0.1, 0.1); }

auto family_on(int32_t workers) {
  return [workers](const ExtractSource& s, ExtractOutput& o, FamilyManifest& m) {
    return write_audio_family_on(s, o, m, workers);
  };
}

TEST(ExtractAudioFamily, WholeRunIsReadBackByTheEngine) {
  fixtures::AudioGame g = small_game();
  // Movie 0 carries real MPEG-1 pictures, its ADX packets behind them.
  fixtures::DataFolder scratch("audio_family_video");
  const std::string mpg = scratch.path("v.mpg");
  fixtures::checked_output(
      "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -c:v mpeg1video "
      "-f mpeg '" +
      mpg + "'");
  std::vector<uint8_t> movie = audio_test::bytes_of(audio_test::read_text(mpg));
  std::vector<uint8_t>& adx_movie = g.files["Media/movie/MOVIE0.SFD"];
  movie.insert(movie.end(), adx_movie.begin(), adx_movie.end());
  adx_movie = movie;
  AudioRun run("audio_family_whole", g);
  const FamilyRun r = run.run(family_on(1));
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out,
            "audio: 24 SE cues decoded, 0 unread\n"
            "audio: 5 music files of 202 table rows (197 rows have no file)\n"
            "audio: 11 movies copied, 11 ADX tracks decoded\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.asked, 5);
  ASSERT_EQ(r.manifest.forms.size(), 4u + 3u + 5u + 1u + 11u);
  EXPECT_EQ(r.manifest.forms[0].substr(0, 30), "(se-bank (asset 1923) (source ");
  EXPECT_EQ(
      r.manifest.forms[4],
      "(dsp-image (asset 1924) (source \"se+0x" +
          [&] {
            char b[16];
            std::snprintf(b, sizeof b, "%x", run.source.assets[1924].offset);
            return std::string(b);
          }() +
          "\") (not-converted \"Xbox APU DSP microcode: I3DL2 reverb and crosstalk\") (replaced-by "
          "\"audio/reverb.sexp\"))");
  EXPECT_EQ(r.manifest.forms[5], "(reverb (table 0x22e8a0) (file \"audio/reverb.sexp\"))");
  EXPECT_EQ(r.manifest.forms[6], "(volume (table 0x410318) (file \"audio/volume.sexp\"))");
  EXPECT_EQ(r.manifest.forms[12], "(music-table (table 0x254398) (file \"audio/music.sexp\"))");

  // Every WAV the family wrote reads back, by the engine's reader and by ffprobe.
  std::string probe_list;
  size_t waves = 0;
  for (const auto& [rel, bytes] : tree(run.out.root)) {
    if (rel.size() < 4 || rel.substr(rel.size() - 4) != ".wav") continue;
    ++waves;
    std::vector<int16_t> samples;
    WaveInfo info;
    EXPECT_TRUE(audio_read_wave(run.out.path(rel), samples, info)) << rel;
    EXPECT_EQ(samples.size() * 2 + 44, bytes.size()) << rel;
    probe_list += " '" + run.out.path(rel) + "'";
  }
  EXPECT_EQ(waves, 24u + 5u + 11u);
  const std::string codecs = fixtures::checked_output(
      "for f in" + probe_list + "; do ffprobe -v error -show_entries stream=codec_name -of csv=p=0 \"$f\"; done");
  EXPECT_EQ(codecs, [&] {
    std::string all;
    for (size_t i = 0; i < waves; ++i) all += "pcm_s16le\n";
    return all;
  }());

  ASSERT_EQ(SDL_setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  AudioStartOptions options;
  AudioPtr engine = audio_start(run.out.root, &options);
  ASSERT_TRUE(engine);
  const char* banks[] = {"sys", "battle", "battle_old", "battle_player"};
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(banks[slot]);
    ASSERT_TRUE(engine->load_bank(slot, banks[slot], 1.0f));
    ASSERT_NE(engine->bank_slots[slot], nullptr);
    EXPECT_EQ(engine->bank_slots[slot]->cues.size(), 6u);
    EXPECT_GT(engine->bank_slots[slot]->cues[5].frames, 0);
  }
  for (int i = 0; i < 256; ++i) EXPECT_EQ(engine->volume_curve[i], g.volume[size_t(i)]) << i;
  ReverbPreset city, tide, off;
  ASSERT_TRUE(engine->find_reverb_preset("city", city));
  EXPECT_EQ(city.room, -1000);
  EXPECT_FLOAT_EQ(city.decay_time, 1.49f);
  EXPECT_FLOAT_EQ(city.hf_reference, 5000.0f);
  ASSERT_TRUE(engine->find_reverb_preset("tideway", tide));
  EXPECT_EQ(tide.reverb, -2014);
  EXPECT_FLOAT_EQ(tide.reflections_delay, 0.3f);
  ASSERT_TRUE(engine->find_reverb_preset("off", off));
  EXPECT_EQ(off.room, -10000);
  ASSERT_EQ(engine->music_tracks.size(), size_t(AUDIO_MUSIC_TRACKS));
  EXPECT_NE(engine->music_tracks[4].find("audio/music/track4.wav"), std::string::npos);
  EXPECT_EQ(engine->music_tracks[5], "");

  MoviePlayer player;
  ASSERT_TRUE(movie_load_table(player, run.out.root));
  ASSERT_EQ(player.entries.size(), 11u);
  for (const MovieEntry& e : player.entries) {
    EXPECT_NE(e.audio.find("/audio/adx/MOVIE"), std::string::npos);
    EXPECT_NEAR(e.seconds, 0.099, 1e-6);  // 137 groups of 32 frames at 44.1 kHz, written "0.099"
  }
  std::vector<int16_t> sound;
  WaveInfo info;
  EXPECT_TRUE(audio_read_wave(player.entries[3].audio, sound, info));
  EXPECT_EQ(info.channels, 2);
  MovieStream stream;
  ASSERT_TRUE(movie_open_file(stream, player.entries[0].file));
  EXPECT_TRUE(movie_decode_next(stream));
  EXPECT_EQ(stream.width, 64);
}

TEST(ExtractAudioFamily, FullSetSummaries) {
  // The full set's counts (short sounds: the lines depend on the counts).
  AudioRun run("audio_family_full", fixtures::full_audio_game(50, 0.02, 89, 0.02, 0.02));
  const FamilyRun r = run.run(family_on(3));
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out,
            "audio: 200 SE cues decoded, 0 unread\n"
            "audio: 89 music files of 202 table rows (113 rows have no file)\n"
            "audio: 11 movies copied, 11 ADX tracks decoded\n");
}

TEST(ExtractAudioFamily, WorkerThreadsWriteWhatOneThreadWrites) {
  const fixtures::AudioGame g = small_game();
  AudioRun one("audio_family_one", g), four("audio_family_four", g);
  const FamilyRun a = one.run(family_on(1)), b = four.run(family_on(4));
  ASSERT_TRUE(a.ok);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(a.manifest.forms, b.manifest.forms);
  EXPECT_TRUE(tree(one.out.root) == tree(four.out.root));
}

TEST(ExtractAudioFamily, SelectionsAndAStop) {
  const fixtures::AudioGame g = small_game();
  {
    AudioRun run("audio_family_1920", g);
    const FamilyRun r = run.run(family_on(2), {1920});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "audio: 6 SE cues decoded, 0 unread\n");
    ASSERT_EQ(r.manifest.forms.size(), 1u);
    EXPECT_NE(r.manifest.forms[0].find("(bank 1) (table \"audio/se/battle.sexp\")"), std::string::npos);
    EXPECT_FALSE(run.has("audio/se/sys.sexp"));
    for (const char* f : {"audio/reverb.sexp", "audio/volume.sexp", "audio/music.sexp", "audio/movies.sexp"})
      EXPECT_FALSE(run.has(f)) << f;
    EXPECT_EQ(r.asked, 5);
  }
  {
    AudioRun run("audio_family_1924", g);
    const FamilyRun r = run.run(family_on(2), {1924});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "audio: 0 SE cues decoded, 0 unread\n");
    ASSERT_EQ(r.manifest.forms.size(), 1u);
    EXPECT_EQ(r.manifest.forms[0].substr(0, 24), "(dsp-image (asset 1924) ");
  }
  {
    // A stop: banks and the DSP form are passed over (each still asked);
    // the reverb, volume, music and movies are written all the same.
    AudioRun run("audio_family_stop", g);
    run.progress.stop = true;
    const FamilyRun r = run.run(family_on(2));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.asked, 5);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "audio: 0 SE cues decoded, 0 unread");
    EXPECT_FALSE(run.has("audio/se/sys.sexp"));
    EXPECT_EQ(r.manifest.forms[0], "(reverb (table 0x22e8a0) (file \"audio/reverb.sexp\"))");
    for (const char* f : {"audio/reverb.sexp", "audio/volume.sexp", "audio/music.sexp", "audio/movies.sexp"})
      EXPECT_TRUE(run.has(f)) << f;
  }
}

TEST(ExtractAudioFamily, ReverbAndVolumeFiles) {
  fixtures::AudioGame g = small_game();
  AudioRun run("audio_family_reverb", g);
  ASSERT_TRUE(run.run(family_on(1)).ok);
  const std::string reverb = run.file("audio/reverb.sexp");
  EXPECT_EQ(reverb.substr(0, reverb.find("(reverb-preset (name room)")),
            ";; I3DL2 listener reverb per stage: written by kg_extract (tools/extract/audio), see "
            "docs/audio-assets.md\n"
            "(reverb-preset (name city) (source \"reverb_city 0x22E8A0 (city_ambience_enter 0x736BF and "
            "stage_ambience_enter_67 0x742A8 build the same values in code)\")\n"
            "  (room -1000) (room-hf -300) (room-rolloff 0) (decay-time 1.49000001) (decay-hf-ratio 0.540000021)\n"
            "  (reflections -2560) (reflections-delay 0.162) (reverb -613) (reverb-delay 0.0109999999)\n"
            "  (diffusion 100) (density 100) (hf-reference 5000))\n");
  EXPECT_NE(reverb.find("(reverb-preset (name room-2) (source \"reverb_room_2 0x22E900\")\n  (room -1200) "),
            std::string::npos);
  EXPECT_NE(reverb.find("(reverb-preset (name tideway) (source \"built in code, tide_ambience_enter 0x74020\")\n"
                        "  (room -1000) (room-hf -2500) (room-rolloff 0) (decay-time 1.49000001) (decay-hf-ratio "
                        "0.209999993)\n"),
            std::string::npos);
  EXPECT_NE(reverb.find("(reverb-preset (name off) (source \"built in code by every stage exit "
                        "(city_ambience_exit 0x73AD0)\")\n  (room -10000)"),
            std::string::npos);
  EXPECT_NE(reverb.find("(diffusion 0) (density 0) (hf-reference 5000))\n"
                        "(stage-reverb (selector 0) (enter city_ambience_enter) (preset city) (exit off))\n"
                        "(stage-reverb (selector 1) (enter aokawa_ambience_enter) (preset city) (exit off)\n"
                        "  (area 0 room) (area 3 room) (area 2 room-2) (area 4 room-2) (area 1 city))\n"
                        "(stage-reverb (selector 2) (enter tide_ambience_enter) (preset tideway) (exit off))\n"
                        "(stage-reverb (selector 3) (enter stage_ambience_enter_67) (preset city) (exit off))\n"),
            std::string::npos)
      << reverb;
  EXPECT_EQ(reverb.substr(reverb.rfind("(stage-reverb")),
            "(stage-reverb (selector 7) (enter stage_ambience_enter_67) (preset city) (exit off))\n");
  const std::string volume = run.file("audio/volume.sexp");
  std::string expected =
      ";; volume levels 0..255 to millibels: the short[256] at 0x410318 (volume_millibels 0xDD2D0), written by "
      "kg_extract (tools/extract/audio), see docs/audio-assets.md\n(volume-millibels";
  for (int i = 0; i < 256; ++i) {
    if (i % 16 == 0) expected += "\n ";
    expected += " " + std::to_string(g.volume[size_t(i)]);
  }
  EXPECT_EQ(volume, expected + ")\n");
  EXPECT_NE(volume.find("(volume-millibels\n  -10000 -10160 "), std::string::npos);
}

TEST(ExtractAudioFamily, UnknownAmbienceAndFailedWritesStopTheFamily) {
  {
    fixtures::AudioGame g = small_game();
    g.ambiences[0] = 0;
    AudioRun run("audio_family_selector", g);
    const FamilyRun r = run.run(family_on(1));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "audio: stage selector 0 enters at 0x0, not a known ambience\n");
    EXPECT_FALSE(run.has("audio/reverb.sexp"));
    EXPECT_FALSE(run.has("audio/volume.sexp"));
  }
  {
    AudioRun run("audio_family_bankfail", small_game());
    std::filesystem::create_directories(run.out.path("audio/se/battle/00_roller_run_start_ai.wav"));
    const FamilyRun r = run.run(family_on(2));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "audio: can't write audio/se/battle/00_roller_run_start_ai.wav\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.manifest.forms.size(), 1u);  // sys only, no DSP form
  }
  {
    fixtures::AudioGame g = small_game();
    g.files["Media/sound/TRACK2.WAV"][20] = 3;  // a float tag
    AudioRun run("audio_family_musicfail", g);
    const FamilyRun r = run.run(family_on(3));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "audio: track2.wav is not PCM16\n");
    EXPECT_FALSE(run.has("audio/music.sexp"));
    EXPECT_FALSE(run.has("audio/movies.sexp"));
  }
}

}  // namespace audio_family_test
