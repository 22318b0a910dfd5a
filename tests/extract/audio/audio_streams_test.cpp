// Music and movies: the ADX decoder against ffmpeg and the header's edges,
// the program-stream demux against ffmpeg's own, and the music and movie
// imports' forms, refusals and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "src/audio/audio.h"
#include "tests/extract/audio/audio_test_util.h"
#include "tests/fixtures/sample_movies.h"
#include "tests/fixtures/states_table.h"
#include "tools/extract/audio/audio_cook.h"
#include "tools/extract/audio_streams/movie_import.h"
#include "tools/extract/audio_streams/music_import.h"

namespace audio_streams_test {

using audio_test::AudioRun;
using audio_test::FamilyRun;
using audio_test::fmt_body;
using audio_test::pcm_bytes;
using audio_test::riff_of;
using fixtures::AdxHeader;

using audio_test::bytes_of;

TEST(ExtractAudioAdx, MatchesFfmpegWithEveryScaleRaisedByOne) {
  fixtures::DataFolder dir("audio_adx_ffmpeg");
  for (const auto& [rate, channels] : std::vector<std::pair<int, int>>{{22050, 1}, {32000, 2}, {44100, 2}}) {
    SCOPED_TRACE(rate);
    std::vector<int16_t> pcm;
    for (int i = 0; i < rate / 5; ++i)
      for (int c = 0; c < channels; ++c)
        pcm.push_back(static_cast<int16_t>(9000 * std::sin(i * (0.05 + 0.03 * c)) + ((i * 7919) % 2001 - 1000)));
    const std::string wav = dir.path("in.wav"), adx = dir.path("out.adx"), raised = dir.path("raised.adx");
    ASSERT_TRUE(write_wav(wav, rate, channels, pcm));
    fixtures::checked_output("ffmpeg -v error -y -i '" + wav + "' -c:a adpcm_adx -f adx '" + adx + "'");
    std::vector<uint8_t> s = bytes_of(audio_test::read_text(adx));
    const size_t start = (size_t(s[2]) << 8 | s[3]) + 4;
    size_t frames = 0;
    while (start + 18 * (frames + 1) <= s.size() && !(s[start + 18 * frames] & 0x80)) ++frames;
    const uint32_t total = static_cast<uint32_t>(frames / channels * 32);
    for (int k = 0; k < 4; ++k) s[12 + k] = static_cast<uint8_t>(total >> (24 - 8 * k));
    AdxInfo info;
    std::string error;
    ASSERT_TRUE(decode_adx(s.data(), s.size(), info, error)) << error;
    EXPECT_EQ(info.total_samples, total);
    EXPECT_EQ(info.sample_rate, uint32_t(rate));
    EXPECT_EQ(info.channels, channels);
    std::vector<uint8_t> up = s;
    for (size_t f = 0; f < frames; ++f) {
      uint8_t* p = up.data() + start + 18 * f;
      const uint32_t scale = ((p[0] << 8) | p[1]) + 1;
      p[0] = static_cast<uint8_t>(scale >> 8);
      p[1] = static_cast<uint8_t>(scale);
    }
    audio_test::write_bytes(raised, up);
    std::vector<int16_t> ff = audio_test::ffmpeg_s16(raised);
    ASSERT_GE(ff.size(), info.samples.size());
    ff.resize(info.samples.size());
    EXPECT_EQ(info.samples, ff);
  }
}

TEST(ExtractAudioAdx, CoefficientsTruncate) {
  EXPECT_EQ(adx_coefficients(500, 48000).c1, 7400);
  EXPECT_EQ(adx_coefficients(500, 48000).c2, -3342);
  EXPECT_EQ(adx_coefficients(500, 44100).c1, 7334);
  EXPECT_EQ(adx_coefficients(500, 44100).c2, -3283);
}

TEST(ExtractAudioAdx, HeaderAndStreamEdges) {
  const std::vector<uint8_t> frames = fixtures::random_adx_frames(8, 5);  // 4 groups of 2 channels
  struct Case {
    const char* label;
    std::vector<uint8_t> stream;
    const char* error;  // null: decodes
    uint32_t samples;
  };
  AdxHeader h;
  h.total = 128;
  auto with = [&](auto change) {
    AdxHeader c = h;
    change(c);
    return fixtures::adx_stream(c, frames);
  };
  std::vector<uint8_t> ended = fixtures::adx_stream(h, frames);
  ended[ended.size() - 18 * 2] |= 0x80;  // the last group's first frame marks the end
  std::vector<uint8_t> no_cri = fixtures::adx_stream(h, frames);
  no_cri[0x3C + 4 - 6] = 'x';
  std::vector<uint8_t> bad_sig = fixtures::adx_stream(h, frames);
  bad_sig[1] = 1;
  const std::vector<Case> cases = {
      {"whole", fixtures::adx_stream(h, frames), nullptr, 128 * 2},
      {"fewer samples than frames", with([](AdxHeader& c) { c.total = 70; }), nullptr, 70 * 2},
      {"empty", with([](AdxHeader& c) { c.total = 0; }), nullptr, 0},
      {"cut", with([](AdxHeader& c) { c.total = 129; }), "ADX stream ends early", 0},
      {"end marker", ended, "ADX end marker before the last frame", 0},
      {"flags 8", with([](AdxHeader& c) { c.flags = 8; }), "encrypted ADX (flags 8)", 0},
      {"rate 0", with([](AdxHeader& c) { c.rate = 0; }), "unsupported ADX layout", 0},
      {"three channels", with([](AdxHeader& c) { c.channels = 3; }), "unsupported ADX layout", 0},
      {"no (c)CRI", no_cri, "unsupported ADX layout", 0},
      {"offset past the end", with([](AdxHeader& c) { c.offset_field = 0xFFF0; }), nullptr, 0},
      {"signature", bad_sig, "no ADX header", 0},
      {"short", std::vector<uint8_t>{0x80, 0, 0, 0x14}, "no ADX header", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> s = c.stream;
    if (std::string(c.label) == "offset past the end") s.resize(200);
    AdxInfo info;
    std::string error;
    const bool ok = decode_adx(s.data(), s.size(), info, error);
    if (std::string(c.label) == "offset past the end") {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, "unsupported ADX layout");
      continue;
    }
    EXPECT_EQ(ok, c.error == nullptr) << error;
    if (c.error) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_EQ(info.samples.size(), c.samples);
    }
  }
  // The count that stops short keeps the group's first samples exactly.
  AdxInfo whole, part;
  std::string error;
  const std::vector<uint8_t> a = fixtures::adx_stream(h, frames), b = with([](AdxHeader&c) { c.total = 70; });
  ASSERT_TRUE(decode_adx(a.data(), a.size(), whole, error));
  ASSERT_TRUE(decode_adx(b.data(), b.size(), part, error));
  EXPECT_EQ(std::vector<int16_t>(whole.samples.begin(), whole.samples.begin() + 140), part.samples);
}

TEST(ExtractAudioAdx, LoopDataOnlyWhereTheHeaderHasRoomForIt) {
  const std::vector<uint8_t> frames = fixtures::random_adx_frames(2, 1);
  struct Case {
    uint8_t version;
    uint16_t field;
    bool looped;
  };
  for (const Case& c : {Case{3, 40, false}, Case{3, 46, true}, Case{4, 0x3C, true}, Case{4, 56, false}}) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.field));
    AdxHeader h;
    h.total = 32;
    h.version = c.version;
    h.offset_field = c.field;
    h.looped = true;
    h.loop_start = 5;
    h.loop_end = 30;
    const std::vector<uint8_t> s = fixtures::adx_stream(h, frames);
    AdxInfo info;
    std::string error;
    ASSERT_TRUE(decode_adx(s.data(), s.size(), info, error)) << error;
    EXPECT_EQ(info.looped, c.looped);
    if (c.looped) {
      EXPECT_EQ(info.loop_start, 5u);
      EXPECT_EQ(info.loop_end, 30u);
    }
  }
}

TEST(ExtractAudioAdx, FalseTotalIsRefusedBeforeAnySamplesAreSized) {
  AdxHeader h;
  h.total = 0xFFFFFFFF;
  const std::vector<uint8_t> s = fixtures::adx_stream(h, fixtures::random_adx_frames(4, 2));
  AdxInfo info;
  std::string error;
  EXPECT_FALSE(decode_adx(s.data(), s.size(), info, error));
  EXPECT_EQ(error, "ADX stream ends early");
  EXPECT_EQ(info.samples.capacity(), 0u);
}

TEST(ExtractAudioDemux, EqualsFfmpegsOwnCopyAndStopsBeforeACutPacket) {
  fixtures::DataFolder dir("audio_demux");
  const std::string ps = dir.path("in.mpg"), ref = dir.path("ref.mp2");
  fixtures::checked_output(
      "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=2 -f lavfi -i "
      "sine=frequency=330:sample_rate=44100:duration=2 -c:v mpeg1video -c:a mp2 -f mpeg '" +
      ps + "'");
  fixtures::checked_output("ffmpeg -v error -y -i '" + ps + "' -map 0:a -c copy -f mp2 '" + ref + "'");
  const std::vector<uint8_t> stream = bytes_of(audio_test::read_text(ps));
  const std::vector<uint8_t> expected = bytes_of(audio_test::read_text(ref));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(cook_audio_demux_stream(stream.data(), stream.size(), 0xC0), expected);
  EXPECT_TRUE(cook_audio_demux_stream(stream.data(), stream.size(), 0xC1).empty());
  // Cut inside the last audio packet: what comes before it, no more.
  size_t last = 0;
  for (size_t c = 0; c + 4 <= stream.size(); ++c)
    if (stream[c] == 0 && stream[c + 1] == 0 && stream[c + 2] == 1 && stream[c + 3] == 0xC0) last = c;
  ASSERT_GT(last, 0u);
  const std::vector<uint8_t> before = cook_audio_demux_stream(stream.data(), last, 0xC0);
  EXPECT_EQ(cook_audio_demux_stream(stream.data(), last + 20, 0xC0), before);
  EXPECT_LT(before.size(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(before.size())),
            before);
}

TEST(ExtractAudioDemux, PackHeadersAndPacketHeaders) {
  // An MPEG-2 pack with 3 stuffing bytes, then a packet with only stuffing,
  // a packet with two time stamps, and one of another stream.
  std::vector<uint8_t> s = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xFB, 0xFF, 0xFF, 0xFF};
  const std::vector<std::vector<uint8_t>> packets = {
      {0, 0, 1, 0xC0, 0, 2, 0xFF, 0xFF},
      {0, 0, 1, 0xC0, 0, 13, 0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1, 'a', 'b', 'c'},
      {0, 0, 1, 0xE0, 0, 2, 0x0F, 'v'},
      {0, 0, 1, 0xC0, 0, 3, 0x0F, 'd', 'e', 0, 0, 1, 0xB9},
  };
  for (const auto& p : packets) s.insert(s.end(), p.begin(), p.end());
  EXPECT_EQ(cook_audio_demux_stream(s.data(), s.size(), 0xC0), bytes_of("abcde"));
  EXPECT_EQ(cook_audio_demux_stream(s.data(), s.size(), 0xE0), bytes_of("v"));
}

// Music: a game whose first rows name the given files.
struct MusicGame {
  fixtures::AudioGame g;
  void track(int t, const std::string& name, const std::string& disc_name, std::vector<uint8_t> bytes) {
    g.music_names[size_t(t)] = name;
    g.files["Media/sound/" + disc_name] = std::move(bytes);
  }
};

std::vector<uint8_t> music_wav(uint32_t channels, const std::vector<int16_t>& samples,
                               std::vector<std::pair<std::string, std::vector<uint8_t>>> more = {}) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks = {{"fmt ", fmt_body(1, channels, 44100, 16)},
                                                                      {"data", pcm_bytes(samples)}};
  chunks.insert(chunks.end(), more.begin(), more.end());
  return riff_of(chunks);
}

std::vector<uint8_t> cue_body(const std::vector<std::pair<uint32_t, uint32_t>>& points, int64_t count = -1) {
  std::vector<uint8_t> b;
  audio_test::le32(b, static_cast<uint32_t>(count < 0 ? static_cast<int64_t>(points.size()) : count));
  for (const auto& [id, frame] : points) {
    audio_test::le32(b, id);
    for (int k = 0; k < 4; ++k) audio_test::le32(b, 0);
    audio_test::le32(b, frame);
  }
  return b;
}

std::vector<uint8_t> labl(uint32_t id, const std::string& text) {
  std::vector<uint8_t> b = bytes_of("labl");
  audio_test::le32(b, static_cast<uint32_t>(4 + text.size() + 1));
  audio_test::le32(b, id);
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  if (b.size() & 1) b.push_back(0);
  return b;
}

TEST(ExtractAudioMusic, TrackFormsMarkersAndTheTable) {
  MusicGame m;
  std::vector<uint8_t> list = bytes_of("adtl");
  for (const auto& l : {labl(1, "intro"), labl(2, "loop"), labl(1, "start")})
    list.insert(list.end(), l.begin(), l.end());
  m.track(
      0, "Theme.wav", "THEME.WAV",
      music_wav(2, {100, -100, 200, -200, 300, -300}, {{"cue ", cue_body({{1, 2}, {2, 5}, {3, 9}})}, {"LIST", list}}));
  // Stereo with 2 stray bytes: the last partial frame dropped.
  std::vector<uint8_t> odd = music_wav(2, {1, 2, 3, 4, 5});
  m.track(1, "odd.wav", "odd.wav", odd);
  m.track(2, "nocue.wav", "NoCue.Wav", music_wav(1, {0, 0}, {{"cue ", cue_body({}, 0)}}));
  m.track(3, "gone.wav", "", {});
  m.g.files.erase("Media/sound/");
  for (int k : {40, 7, 12}) m.g.state_track[size_t(k)] = 0;
  m.g.catalogue_track[5] = 0;
  m.g.catalogue_track[9] = 3;
  AudioRun run("audio_music", m.g);
  const FamilyRun r =
      run.run([](const ExtractSource& s, ExtractOutput& o, FamilyManifest& f) { return import_music(s, o, f, 2); });
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "audio: 3 music files of 202 table rows (199 rows have no file)\n");
  const std::string t = run.file("audio/music.sexp");
  // The bytes behind the data chunk (cue and LIST) play as samples.
  const size_t played =
      music_wav(2, {100, -100, 200, -200, 300, -300}, {{"cue ", cue_body({{1, 2}, {2, 5}, {3, 9}})}, {"LIST", list}})
          .size() -
      44;
  const std::string frames = std::to_string(played / 4);
  EXPECT_NE(t.find("(track (index 0) (name \"Theme.wav\") (catalogue 5) (state 7) (state 12) (state 40)\n"
                   "  (file \"audio/music/Theme.wav\") (rate 44100) (channels 2) (frames " +
                   frames + ") (seconds "),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("(data-chunk-bytes 12) (played-bytes " + std::to_string(played) +
                   ")\n  (markers (marker (id 1) (frame 2) (label \"start\")) (marker (id 2) (frame 5) (label "
                   "\"loop\")) (marker (id 3) (frame 9))))\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("(track (index 1) (name \"odd.wav\")\n  (file \"audio/music/odd.wav\") (rate 44100) (channels 2) "
                   "(frames 2) (seconds 0.000)\n  (loop (start 0) (end 2)) (peak-db"),
            std::string::npos);
  EXPECT_NE(t.find("(data-chunk-bytes 10) (played-bytes 10))\n"), std::string::npos);
  EXPECT_NE(t.find("(track (index 2) (name \"nocue.wav\")\n"), std::string::npos);
  EXPECT_NE(t.find("(played-bytes 16)\n  (markers))\n"), std::string::npos) << t;
  EXPECT_NE(t.find("(track (index 3) (name \"gone.wav\") (catalogue 9) (missing))\n"), std::string::npos);
  EXPECT_NE(t.find("(track (index 4) (name \"\") (missing))\n"), std::string::npos);
  EXPECT_EQ(r.manifest.forms.front(),
            "(music (index 0) (source \"Media/sound/THEME.WAV\") (file \"audio/music/Theme.wav\"))");
  EXPECT_EQ(r.manifest.forms.back(), "(music-table (table 0x254398) (file \"audio/music.sexp\"))");
  std::vector<int16_t> samples;
  WaveInfo info;
  ASSERT_TRUE(audio_read_wave(run.out.path("audio/music/odd.wav"), samples, info));
  EXPECT_EQ(samples, (std::vector<int16_t>{1, 2, 3, 4}));
}

TEST(ExtractAudioMusic, FilesTheGameCantStreamEndTheImport) {
  // Chunks are padded to even sizes: 514 is the first data offset past 512.
  auto data_at = [](size_t pad) {
    return riff_of({{"fmt ", fmt_body(1, 1, 44100, 16)}, {"pad ", std::vector<uint8_t>(pad)}, {"data", {0, 0}}});
  };
  const std::vector<uint8_t> late = data_at(462);
  std::vector<uint8_t> rate0 = music_wav(1, {1});
  std::memset(rate0.data() + 24, 0, 4);
  const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
      {late, "audio: bad.wav is not a WAV the game can stream\n"},
      {riff_of({{"fmt ", fmt_body(1, 1, 44100, 8)}, {"data", {1, 2}}}), "audio: bad.wav is not PCM16\n"},
      {riff_of({{"fmt ", fmt_body(3, 1, 44100, 16)}, {"data", {1, 2}}}), "audio: bad.wav is not PCM16\n"},
      {riff_of({{"fmt ", fmt_body(1, 1, 44100, 16)}}), "audio: bad.wav is not a WAV the game can stream\n"},
      {rate0, "audio: bad.wav is not a WAV the game can stream\n"},
  };
  ASSERT_EQ(data_at(462).size(), 514u + 2);
  {
    MusicGame m;
    m.track(0, "edge.wav", "edge.wav", data_at(460));
    AudioRun run("audio_music_512", m.g);
    EXPECT_TRUE(
        run.run([](const ExtractSource& s, ExtractOutput& o, FamilyManifest& f) { return import_music(s, o, f, 1); })
            .ok);
  }
  for (const auto& [bytes, line] : cases) {
    SCOPED_TRACE(line);
    MusicGame m;
    m.track(0, "ok.wav", "ok.wav", music_wav(1, {5, 5}));
    m.track(1, "bad.wav", "bad.wav", bytes);
    AudioRun run("audio_music_bad", m.g);
    const FamilyRun r =
        run.run([](const ExtractSource& s, ExtractOutput& o, FamilyManifest& f) { return import_music(s, o, f, 1); });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, line);
    EXPECT_FALSE(run.has("audio/music.sexp"));
    EXPECT_TRUE(run.has("audio/music/ok.wav"));
  }
}

TEST(ExtractAudioMusic, DamagedCueAndLabelChunksStayInsideTheFile) {
  // A labl whose size wraps a 32-bit position, a point count far past the
  // file: both walks end at the file's end.
  std::vector<uint8_t> list = bytes_of("adtl");
  const std::vector<uint8_t> wrap = {'l', 'a', 'b', 'l', 0xF0, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'x', 0, 0, 0};
  list.insert(list.end(), wrap.begin(), wrap.end());
  MusicGame m;
  m.track(0, "w.wav", "w.wav", music_wav(1, {1, 2}, {{"LIST", list}, {"cue ", cue_body({{1, 0}}, 0xFFFFFFFF)}}));
  AudioRun run("audio_music_wrap", m.g);
  const FamilyRun r =
      run.run([](const ExtractSource& s, ExtractOutput& o, FamilyManifest& f) { return import_music(s, o, f, 1); });
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_NE(run.file("audio/music.sexp").find("(markers (marker (id 1) (frame 0))))\n"), std::string::npos);
}

// Movies: an ADX stream in stream 0xC0 of a program stream.
std::vector<uint8_t> movie_bytes(const AdxHeader& h, size_t frames, uint32_t seed = 3) {
  return fixtures::program_stream(fixtures::adx_stream(h, fixtures::random_adx_frames(frames, seed)), 0xC0, 500);
}

TEST(ExtractAudioMovies, CopiesDecodesAndNotesUnreadSound) {
  fixtures::AudioGame g;
  AdxHeader h;
  h.total = 32 * 40;
  g.movie_paths[0] = "d:\\media\\movie\\Intro.sfd";
  g.files["Media/movie/INTRO.SFD"] = movie_bytes(h, 80);
  g.movie_paths[1] = "plain.sfd";  // no backslash: the whole path is the name
  g.files["Media/movie/plain.sfd"] = fixtures::program_stream(bytes_of("not adx at all, long enough"), 0xC0);
  g.movie_paths[2] = "d:\\media\\movie\\silent.sfd";
  g.files["Media/movie/silent.sfd"] = fixtures::program_stream(bytes_of("video"), 0xE0);
  AdxHeader enc = h;
  enc.flags = 8;
  g.movie_paths[3] = "d:\\media\\movie\\enc.sfd";
  g.files["Media/movie/enc.sfd"] = movie_bytes(enc, 80);
  AdxHeader cut = h;
  cut.total = 32 * 41;
  g.movie_paths[4] = "d:\\media\\movie\\cut.sfd";
  g.files["Media/movie/cut.sfd"] = movie_bytes(cut, 80);
  g.movie_paths[5] = "d:\\media\\movie\\away.sfd";
  AudioRun run("audio_movies", g);
  const FamilyRun r =
      run.run([](const ExtractSource& s, ExtractOutput& o, FamilyManifest& f) { return import_movies(s, o, f, 3); });
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "audio: 5 movies copied, 1 ADX tracks decoded\n");
  EXPECT_EQ(r.err,
            "audio: plain.sfd: no ADX header\n"
            "audio: silent.sfd: no ADX stream\n"
            "audio: enc.sfd: encrypted ADX (flags 8)\n"
            "audio: cut.sfd: ADX stream ends early\n"
            "audio: movie away.sfd is not on the disc\n"
            "audio: movie  is not on the disc\n"
            "audio: movie  is not on the disc\n"
            "audio: movie  is not on the disc\n"
            "audio: movie  is not on the disc\n"
            "audio: movie  is not on the disc\n");
  const std::string t = run.file("audio/movies.sexp");
  EXPECT_NE(t.find("(movie (index 0) (name \"Intro.sfd\") (file \"movies/Intro.sfd\")\n  (audio (file "
                   "\"audio/adx/Intro.wav\") (format adx) (rate 44100) (channels 2) (frames 1280) (seconds 0.029)\n"
                   "    (adx-version 4) (cutoff 500) (adx-bytes " +
                   std::to_string(fixtures::adx_stream(h, fixtures::random_adx_frames(80, 3)).size()) +
                   ") (loop none) (peak-db"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("(movie (index 3) (name \"enc.sfd\") (file \"movies/enc.sfd\") (audio-unread \"encrypted ADX "
                   "(flags 8)\"))\n"),
            std::string::npos);
  EXPECT_NE(t.find("(movie (index 5) (name \"away.sfd\") (missing))\n"), std::string::npos);
  EXPECT_EQ(run.file("movies/Intro.sfd"), audio_test::read_text(run.game.path("Media/movie/INTRO.SFD")));
  EXPECT_EQ(r.manifest.forms,
            std::vector<std::string>{"(movie (index 0) (source \"Media/movie/INTRO.SFD\") (file \"movies/Intro.sfd\") "
                                     "(audio \"audio/adx/Intro.wav\"))"});
  std::vector<int16_t> samples;
  WaveInfo info;
  ASSERT_TRUE(audio_read_wave(run.out.path("audio/adx/Intro.wav"), samples, info));
  EXPECT_EQ(samples.size(), 1280u * 2);
  EXPECT_EQ(info.sample_rate, 44100);
}

// The sample data folder's movies, imported as the console game's: the import
// writes the same table and sound files, and copies the movies unchanged.
TEST(ExtractAudioMovies, TheSampleFoldersMoviesAreWhatTheImportWrites) {
  fixtures::DataFolder sample("audio_sample_movies");
  fixtures::write_sample_movies(sample);
  fixtures::AudioGame g;
  for (size_t i = 0; i < 11; ++i) {
    const std::string& name = fixtures::movie_file_names()[i];
    g.movie_paths[i] = "d:\\media\\movie\\" + name;
    const std::string bytes = audio_test::read_text(sample.path("movies/" + name));
    g.files["Media/movie/" + name] = std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  AudioRun run("audio_sample_movies", g);
  const FamilyRun r =
      run.run([](const ExtractSource& s, ExtractOutput& o, FamilyManifest& f) { return import_movies(s, o, f, 2); });
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "audio: 11 movies copied, 11 ADX tracks decoded\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(run.file("audio/movies.sexp"), audio_test::read_text(sample.path("audio/movies.sexp")));
  const std::map<std::string, std::string> got = ::tree(run.out.root), want = ::tree(sample.root);
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [rel, bytes] : want) {
    ASSERT_TRUE(got.count(rel)) << rel;
    EXPECT_TRUE(got.at(rel) == bytes) << rel;
  }
}

TEST(ExtractAudioMovies, AMovieThatCantBeCopiedEndsTheImport) {
  fixtures::AudioGame g;
  g.movie_paths[0] = "d:\\media\\movie\\empty.sfd";
  g.files["Media/movie/empty.sfd"] = {};
  AudioRun run("audio_movies_empty", g);
  const FamilyRun r =
      run.run([](const ExtractSource& s, ExtractOutput& o, FamilyManifest& f) { return import_movies(s, o, f, 1); });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err, "audio: can't copy empty.sfd\n");
  EXPECT_FALSE(run.has("audio/movies.sexp"));
}

}  // namespace audio_streams_test
