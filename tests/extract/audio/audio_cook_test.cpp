// The audio writers' shared routines: WAV files (read back by the engine
// and by ffprobe), levels and their text, RIFF chunk lists, folder indexes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "src/audio/audio.h"
#include "tests/extract/audio/audio_test_util.h"
#include "tools/extract/audio/audio_cook.h"

namespace audio_cook_test {

using audio_test::read_text;

// The samples are interleaved 16-bit values, so align is channels x 2, byte_rate is rate x align
// and data_bytes is samples x 2: stereo3 has six samples in three frames, giving 4, 88200 and 12.
struct WavCase {
  const char* label;
  int32_t rate, channels;
  std::vector<int16_t> samples;
  uint32_t byte_rate, align, data_bytes;
  // Null skips the levels check for that row.
  const char* levels;
};

TEST(ExtractAudioCook, WavFilesReadBackByTheEngineAndFfprobe) {
  fixtures::DataFolder dir("audio_cook_wav");
  const std::vector<WavCase> cases = {
      {"empty", 22050, 1, {}, 44100, 2, 0, "(silent)"},
      {"stereo3", 22050, 2, {1, -1, 200, -200, 3000, -3000}, 88200, 4, 12, nullptr},
      {"clip", 48000, 1, {-32768}, 96000, 2, 2, "(peak-db 0.00) (rms-db 0.00) (clipped 1)"},
      {"half", 44100, 2, {16384, -16384}, 176400, 4, 4, "(peak-db -6.02) (rms-db -6.02)"},
  };
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.path(std::string(c.label) + ".wav");
    ASSERT_TRUE(write_wav(path, c.rate, c.channels, c.samples));
    const std::string bytes = read_text(path);
    // 44 bytes are the 12-byte RIFF header, a format chunk of 8 + 16 and the 8-byte data header,
    // so an extra chunk would fail here.
    ASSERT_EQ(bytes.size(), 44 + c.data_bytes);
    uint32_t riff, byte_rate, data;
    uint16_t align;
    std::memcpy(&riff, bytes.data() + 4, 4);
    std::memcpy(&byte_rate, bytes.data() + 28, 4);
    std::memcpy(&align, bytes.data() + 32, 2);
    std::memcpy(&data, bytes.data() + 40, 4);
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the data.
    EXPECT_EQ(riff, 36 + c.data_bytes);
    EXPECT_EQ(byte_rate, c.byte_rate);
    EXPECT_EQ(align, c.align);
    EXPECT_EQ(data, c.data_bytes);
    std::vector<int16_t> back;
    WaveInfo info;
    ASSERT_TRUE(audio_read_wave(path, back, info));
    EXPECT_EQ(info.sample_rate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(back, c.samples);
    const std::string probe = fixtures::checked_output(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of compact=p=0:nk=1 '" + path + "'");
    EXPECT_EQ(probe, "pcm_s16le|" + std::to_string(c.rate) + "|" + std::to_string(c.channels) + "\n");
    if (c.levels) {
      // Full scale is 32768: 16384 is half of it, 20 log10(0.5) = -6.02, and peak equals RMS
      // because both samples have the same magnitude.
      EXPECT_EQ(cook_audio_levels_text(cook_audio_measure_levels(c.samples)), c.levels);
    }
  }
  // A missing parent folder makes both writers return false; they don't create it.
  EXPECT_FALSE(write_wav(dir.path("no/such/folder.wav"), 22050, 1, {}));
  EXPECT_FALSE(cook_audio_write_file(dir.path("no/such/folder.sexp"), "x"));
  ASSERT_TRUE(cook_audio_write_file(dir.path("t.sexp"), "a\nb\n"));
  EXPECT_EQ(read_text(dir.path("t.sexp")), "a\nb\n");
}

TEST(ExtractAudioCook, LevelsOfSilenceAndSignal) {
  EXPECT_EQ(cook_audio_levels_text(cook_audio_measure_levels({0, 0, 0})), "(silent)");
  const AudioLevels l = cook_audio_measure_levels({32767, 0, 0, 0});
  // Positive full scale counts as clipped too, though 32767 lies just under 0 dB.
  EXPECT_EQ(l.clipped, 1u);
  EXPECT_NEAR(l.peak_db, 20 * std::log10(32767.0 / 32768.0), 1e-12);
  // The mean square is taken over all four samples, zeros included, and divided by 32768 squared;
  // being a power, it takes 10 log10, not 20.
  EXPECT_NEAR(l.rms_db, 10 * std::log10(32767.0 * 32767.0 / 4 / 1073741824.0), 1e-12);
  EXPECT_EQ(cook_audio_seconds_text(4010, 22050), "0.182");
}

using audio_test::riff_of;

TEST(ExtractAudioCook, RiffChunksPadOddSizesKeepDuplicatesAndStopAtTheSpan) {
  const std::vector<uint8_t> v = riff_of({{"odd ", {1, 2, 3, 4, 5}}, {"data", {9, 9}}, {"data", {7, 7, 7, 7}}});
  const std::vector<RiffChunk> c = cook_audio_riff_chunks(v.data(), v.size());
  ASSERT_EQ(c.size(), 3u);
  // The offset points at the payload: 12 bytes of RIFF header plus 8 of chunk header.
  EXPECT_EQ(c[0].offset, 20u);
  EXPECT_EQ(c[0].size, 5u);
  EXPECT_EQ(c[1].offset, 20u + 14u);  // 8 + 5 + 1 pad byte past the first header
  const auto first = cook_audio_find_chunk(c, "data");
  ASSERT_TRUE(first);
  // Of two chunks with the same id the first is found, so the size is 2 and not 4.
  EXPECT_EQ(first->size, 2u);
  EXPECT_FALSE(cook_audio_find_chunk(c, "DATA"));  // ids match exactly
  // 19 bytes end one short of the first chunk's header, so nothing is listed.
  EXPECT_TRUE(cook_audio_riff_chunks(v.data(), 19).empty());
  // A size near 2^32 ends the list instead of wrapping the walk back.
  const std::vector<uint8_t> huge = riff_of({{"big ", {0, 0, 0, 0}}, {"data", {1}}}, {0xFFFFFFFFu});
  const std::vector<RiffChunk> h = cook_audio_riff_chunks(huge.data(), huge.size());
  ASSERT_EQ(h.size(), 1u);
  // The declared size is kept as it stands although only four payload bytes follow, so a caller
  // must check it against the span before reading.
  EXPECT_EQ(h[0].size, 0xFFFFFFFFu);
}

TEST(ExtractAudioCook, FolderIndexFoldsCaseAndTheLaterListedNameWins) {
  fixtures::AudioGame g;
  g.files["Media/sound/Theme.wav"] = {1};
  g.files["Media/sound/THEME.WAV"] = {2};
  g.files["Media/sound/other.wav"] = {3};
  audio_test::AudioRun run("audio_cook_index", g);
  const AudioFolderIndex index = cook_audio_index_folder(run.source, "Media/sound");
  // Which spelling wins depends on the listing order, so the expected name is taken from the same
  // listing instead of being fixed here.
  const std::vector<std::string> listed = disc_list_files(run.source.disc, "Media/sound");
  ASSERT_EQ(index.size(), 2u);
  std::string later;
  for (const std::string& n : listed)
    if (cook_audio_upper(n) == "THEME.WAV") later = n;
  // Keys are upper case, while the path keeps the spelling listed on the disc.
  EXPECT_EQ(index.at("THEME.WAV"), "Media/sound/" + later);
  EXPECT_EQ(index.at("OTHER.WAV"), "Media/sound/other.wav");
  EXPECT_TRUE(cook_audio_index_folder(run.source, "Media/none").empty());
}

}  // namespace audio_cook_test
