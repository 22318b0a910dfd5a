/*
 * Puts WAV files of many shapes through audio_read_wave and checks the 16-bit samples, the
 * WaveInfo fields or the refusal that comes back. Ordinary files are written by libsndfile, so the
 * reader is measured against another implementation; odd and broken ones are put together byte by
 * byte with riff and fmt_body. The fixture tests write into a temporary folder that is removed
 * after each test. The seed test at the end reads files from the source tree instead and finds
 * them through an environment variable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "tests/audio/audio_fixtures.h"

using namespace audio_test;

namespace audio_wave_test {

class WaveTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so every test starts with an empty
  // folder, though the path is the same within one process.
  std::string root = make_root("wave");
  void TearDown() override { std::filesystem::remove_all(root); }
  std::string path(const std::string& name) { return root + "/" + name; }
};

TEST_F(WaveTest, IntegerPcmOfEveryWidthReadsBackBitExactPlainAndExtensible) {
  struct Case {
    int subformat;
    int bits;
  };
  const Case cases[] = {{SF_FORMAT_PCM_U8, 8}, {SF_FORMAT_PCM_16, 16}, {SF_FORMAT_PCM_24, 24}, {SF_FORMAT_PCM_32, 32}};
  for (const Case& c : cases)
    for (int ext = 0; ext < 2; ++ext)
      for (int channels = 1; channels <= 2; ++channels) {
        // Values the format holds exactly, so the expected 16-bit sample is v >> 16.
        std::vector<int> samples;
        // The number of low bits the format can't hold: 24 for 8-bit files, 0 for 32-bit ones.
        int shift = 32 - c.bits;
        for (int i = 0; i < 300 * channels; ++i) {
          // Spreads the samples over the whole 32-bit range, the same way on each run. The product
          // is made in 64 bits and then cut to 32, so no signed overflow occurs.
          long long v = (static_cast<long long>(i) * 2654435761ll) & 0xFFFFFFFFll;
          int x = static_cast<int>(static_cast<uint32_t>(v));
          // Clears the bits the file would lose, for 16 bits 0x12345678 to 0x12340000. The shifts
          // are done unsigned so that no sign bits come in.
          x = static_cast<int>(static_cast<uint32_t>(x) >> shift << shift);
          samples.push_back(x);
        }
        // The first two samples become the lowest and highest values of the format, which the
        // spread might miss. For 8 bits the highest is 0x7F000000, read back as 32512.
        samples[0] = std::numeric_limits<int>::min();
        samples[1] = static_cast<int>(0x7FFFFFFFu >> shift << shift);
        std::string p =
            path("int" + std::to_string(c.bits) + "_" + std::to_string(ext) + std::to_string(channels) + ".wav");
        ASSERT_TRUE(write_wav_int(p, 22050, channels, c.subformat, ext == 1, samples));
        std::vector<int16_t> got;
        WaveInfo info{};
        ASSERT_TRUE(audio_read_wave(p, got, info)) << p;
        // Holds for the extensible files too: the reader reports the tag of the sub-format, not
        // the extensible tag.
        EXPECT_EQ(info.format_tag, 1) << p;
        EXPECT_EQ(info.bits_per_sample, c.bits);
        EXPECT_EQ(info.channels, channels);
        EXPECT_EQ(info.sample_rate, 22050);
        ASSERT_EQ(got.size(), samples.size()) << p;
        // The low half is cut off, not rounded: a 24-bit sample of 0x12FF8000 must give 0x12FF,
        // not 0x1300.
        for (size_t i = 0; i < got.size(); ++i)
          ASSERT_EQ(got[i], static_cast<int16_t>(samples[i] >> 16)) << p << " sample " << i;
      }
}

TEST_F(WaveTest, FloatSamplesRoundClampAndNaNBecomesZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> in = {0.5f, 1.5f, -1.5f, -1.0f, 1.0f, 0.0f, nan, -0.5f, 1e-5f, 0.25f};
  // The scale is 32767, so -1.0 gives -32767 and not -32768, and 1.5 is clamped to the value of
  // 1.0. Rounding is to nearest: 0.5 gives 16383.5 and so 16384, 0.25 gives 8191.75 and so 8192,
  // and 1e-5 gives 0.33 and so 0.
  std::vector<int16_t> want = {16384, 32767, -32767, -32767, 32767, 0, 0, -16384, 0, 8192};
  for (int ext = 0; ext < 2; ++ext) {
    std::string p = path("float" + std::to_string(ext) + ".wav");
    ASSERT_TRUE(write_wav_float(p, 48000, 2, ext == 1, in));
    std::vector<int16_t> got;
    WaveInfo info{};
    ASSERT_TRUE(audio_read_wave(p, got, info));
    EXPECT_EQ(info.format_tag, 3);
    EXPECT_EQ(got, want);
  }
}

TEST_F(WaveTest, EightBitBytesMapToSignedSixteen) {
  // Eight-bit WAV samples are unsigned with 0x80 as the middle: (0xFF - 0x80) * 256 = 32512. The
  // three bytes also bring a pad byte after them, which must not turn up as a fourth sample.
  auto bytes = riff({{"fmt ", fmt_body(1, 1, 8000, 8)}, {"data", {0x80, 0x00, 0xFF}}});
  write_bytes(path("u8.wav"), bytes);
  std::vector<int16_t> got;
  WaveInfo info{};
  ASSERT_TRUE(audio_read_wave(path("u8.wav"), got, info));
  EXPECT_EQ(got, (std::vector<int16_t>{0, -32768, 32512}));
}

TEST_F(WaveTest, ChunkWalkRules) {
  // The samples 1, 2, 3, 4 as little-endian 16-bit values.
  std::vector<uint8_t> pcm = {1, 0, 2, 0, 3, 0, 4, 0};
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<uint8_t> tail;
    std::vector<int16_t> want;
  };
  // The size cases all put the data chunk last, so "the rest" is its real body. A size of 9 with 8
  // bytes left gives those 8, hence four samples. In the cut case a stereo frame is 4 bytes and 6
  // are left, so one frame comes back and the lone sample 3 is dropped.
  std::vector<Case> cases = {
      {"data before fmt", {{"data", pcm}, {"fmt ", fmt_body(1, 1, 8000, 16)}}, {}, {1, 2, 3, 4}},
      {"odd chunk padded", {{"LIST", {1, 2, 3}}, {"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", pcm}}, {}, {1, 2, 3, 4}},
      {"size 0 takes the rest", {{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", pcm, 0}}, {}, {1, 2, 3, 4}},
      {"size ffffffff", {{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", pcm, 0xFFFFFFFFll}}, {}, {1, 2, 3, 4}},
      {"one past the end", {{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", pcm, 9}}, {}, {1, 2, 3, 4}},
      {"cut data keeps whole frames",
       {{"fmt ", fmt_body(1, 2, 8000, 16)}, {"data", {1, 0, 2, 0, 3, 0}, 100}},
       {},
       {1, 2}},
  };
  for (const Case& c : cases) {
    auto bytes = riff(c.chunks);
    // One path serves all cases, since write_bytes replaces the file each time.
    std::string p = path("walk.wav");
    write_bytes(p, bytes);
    std::vector<int16_t> got;
    WaveInfo info{};
    ASSERT_TRUE(audio_read_wave(p, got, info)) << c.name;
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST_F(WaveTest, ExtensibleTagComesFromTheSubFormat) {
  auto ext = [](int sub, int bits) {
    std::vector<uint8_t> b = fmt_body(0xFFFE, 1, 8000, bits);
    // The bytes that follow this field: 2 for the valid bits, 4 for the channel mask and 16 for
    // the sub-format.
    put16(b, 22);
    put16(b, static_cast<uint32_t>(bits));
    put32(b, 4);
    put16(b, static_cast<uint32_t>(sub));
    // The sub-format's other 14 bytes stay zero instead of the usual GUID ending, so the file is
    // accepted only if the reader goes by the first two.
    for (int i = 0; i < 14; ++i) b.push_back(0);
    return b;
  };
  std::vector<uint8_t> pcm = {1, 0, 2, 0};
  write_bytes(path("ext.wav"), riff({{"fmt ", ext(1, 16)}, {"data", pcm}}));
  std::vector<int16_t> got;
  WaveInfo info{};
  ASSERT_TRUE(audio_read_wave(path("ext.wav"), got, info));
  EXPECT_EQ(info.format_tag, 1);
  EXPECT_EQ(got, (std::vector<int16_t>{1, 2}));
  // Differs from the accepted file only in the sub-format's tag, so the refusal must come from
  // that.
  write_bytes(path("ext2.wav"), riff({{"fmt ", ext(2, 16)}, {"data", pcm}}));
  WaveInfo info2{};
  EXPECT_FALSE(audio_read_wave(path("ext2.wav"), got, info2));
}

TEST_F(WaveTest, RefusedFiles) {
  // 24 bytes are a whole number of frames for each layout below, so a refusal isn't due to a cut
  // frame.
  std::vector<uint8_t> pcm(24, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> not_wave = riff({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", pcm}});
  // Byte 8 is the "W" of "WAVE", after the 4-byte id and the 4-byte size; the rest of the file is
  // well formed.
  not_wave[8] = 'X';
  // "12 bits" passes a block align of 2 itself, since the derived one would be 1. "block align"
  // claims 2 where two 16-bit channels need 4, and "short fmt" has 4 of the 16 bytes.
  std::vector<Case> cases = {
      {"3 channels", riff({{"fmt ", fmt_body(1, 3, 8000, 16)}, {"data", pcm}})},
      {"12 bits", riff({{"fmt ", fmt_body(1, 1, 8000, 12, 2)}, {"data", pcm}})},
      {"64-bit float", riff({{"fmt ", fmt_body(3, 1, 8000, 64)}, {"data", pcm}})},
      {"block align", riff({{"fmt ", fmt_body(1, 2, 8000, 16, 2)}, {"data", pcm}})},
      {"rate 0", riff({{"fmt ", fmt_body(1, 1, 0, 16)}, {"data", pcm}})},
      {"no data", riff({{"fmt ", fmt_body(1, 1, 8000, 16)}})},
      {"no fmt", riff({{"data", pcm}})},
      {"short fmt", riff({{"fmt ", {1, 0, 1, 0}}, {"data", pcm}})},
      {"not WAVE", not_wave},
      {"tiny", {'R', 'I', 'F'}},
  };
  for (const Case& c : cases) {
    write_bytes(path("bad.wav"), c.bytes);
    std::vector<int16_t> got;
    WaveInfo info{};
    EXPECT_FALSE(audio_read_wave(path("bad.wav"), got, info)) << c.name;
  }
  std::vector<int16_t> got;
  WaveInfo info{};
  // A file that can't be opened is reported by the return value, like a malformed one.
  EXPECT_FALSE(audio_read_wave(path("missing.wav"), got, info));
}

}  // namespace audio_wave_test

// The fuzz harness starts from these: each must stay a file the reader takes,
// or the fuzzer never gets past the header checks.
TEST(WaveSeeds, EverySeedIsAccepted) {
  const char* src = std::getenv("DUSK_SOURCE_DIR");
  // Stops the test here when the variable isn't set, since a std::string can't be built from null
  // below.
  ASSERT_NE(src, nullptr);
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(src) + "/fuzz/audio/wave_seeds")) {
    std::vector<int16_t> got;
    WaveInfo info{};
    // EXPECT rather than ASSERT, so one run names every seed that is refused.
    EXPECT_TRUE(audio_read_wave(entry.path().string(), got, info)) << entry.path();
    EXPECT_FALSE(got.empty()) << entry.path();
    ++seen;
  }
  // Without this an empty folder would pass, as the loop would check nothing.
  EXPECT_GE(seen, 7);
}
