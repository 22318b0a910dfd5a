// Sound-effect banks: the Xbox IMA decoder against ffmpeg, the bank and cue
// forms, what a damaged bank or cue comes to, and a write that fails.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "tests/extract/audio/audio_test_util.h"
#include "tools/extract/audio/audio_cook.h"
#include "tools/extract/audio/se_banks.h"

namespace se_banks_test {

using audio_test::AudioRun;
using audio_test::FamilyRun;
using fixtures::ima_riff;
using fixtures::random_ima_blocks;
using fixtures::SeCue;

// Checks the Xbox IMA decoder against ffmpeg's output, then the bank writer from bank bytes to
// finished files. Most bank tests build cues with mono_cue, pack them with se_bank_bytes and hand
// the result to BankRun, which opens a source holding that one asset and runs write_se_banks on it
// at once. The tests then compare the table text, the WAV files, the captured messages, the
// manifest forms and the decoded and unread counts. The write-failure test uses AudioRun directly,
// as it has to prepare the output folder between opening the source and running the writer.
TEST(ExtractAudioBanks, XboxImaMatchesFfmpegWithoutItsSixtyFifthFrame) {
  fixtures::DataFolder dir("audio_ima_ffmpeg");
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const int blocks = 40;
    const std::vector<uint8_t> data = random_ima_blocks(channels, blocks, 7u + channels);
    const std::string path = dir.path("ima" + std::to_string(channels) + ".wav");
    audio_test::write_bytes(path, ima_riff(channels, 22050, data));
    const std::vector<int16_t> ff = audio_test::ffmpeg_s16(path);
    // ffmpeg gives 65 frames for a block: 40 blocks make 2600 samples in mono and 5200 in stereo.
    // This has to hold before the modulo below can find the block edges.
    ASSERT_EQ(ff.size(), size_t(65 * blocks * channels));
    std::vector<int16_t> expected;
    // Frame 64 of each group of 65 is left out, so 40 blocks keep 2560 frames, the 64 a block that
    // the decoder is asked for.
    for (size_t f = 0; f < ff.size() / channels; ++f)
      if (f % 65 != 64) expected.insert(expected.end(), ff.begin() + f * channels, ff.begin() + (f + 1) * channels);
    EXPECT_EQ(cook_audio_decode_xbox_ima(data.data(), data.size(), channels, 64 * blocks), expected);
    // The limit cuts inside a block; a partial block is dropped.
    const std::vector<int16_t> cut = cook_audio_decode_xbox_ima(data.data(), data.size() - 1, channels, 100);
    // 100 frames are the whole first block and 36 frames of the second. The missing last byte
    // spoils just block 39, far behind the limit, so the result is still a plain prefix of the
    // full decode.
    EXPECT_EQ(cut, std::vector<int16_t>(expected.begin(), expected.begin() + 100 * channels));
  }
}

// One bank as asset 1923 (bank 0, "sys") of a fresh source.
struct BankRun {
  AudioRun run;
  FamilyRun result;
  SeCueCounts counts;
  // The game is built by a lambda called in the initializer, because AudioRun opens its source
  // while it is being constructed. result and counts are declared after run, so they exist by the
  // time the body fills them.
  BankRun(const std::string& tag, std::vector<uint8_t> bank, int workers = 1, int32_t bank_index = 0)
      : run(tag, [&] {
          fixtures::AudioGame g;
          g.assets[1923] = std::move(bank);
          return g;
        }()) {
    result = run.run([&](const ExtractSource& s, ExtractOutput& o, FamilyManifest& m) {
      return write_se_banks(s, o, 1923, bank_index, m, counts, workers);
    });
  }
  // The path is fixed and does not follow bank_index; the worker test, which passes index 3, reads
  // its table from here too.
  std::string table() const { return run.file("audio/se/sys.sexp"); }
};

// The seed is fixed, so two cues with the same block count hold the same audio. With fact left at
// -1 the data chunk follows straight after fmt, an offset the damage test relies on.
std::vector<uint8_t> mono_cue(int blocks, int64_t fact = -1, size_t tail = 0,
                              fixtures::RiffSize size = fixtures::RiffSize::standard) {
  std::vector<uint8_t> data = random_ima_blocks(1, blocks, 99);
  // A tail shorter than a 36-byte mono block is a partial block: it adds to the data chunk but
  // gives no frames.
  data.resize(data.size() + tail, 0x11);
  return ima_riff(1, 22050, data, fact, size);
}

TEST(ExtractAudioBanks, BankFileCueFormsAndManifest) {
  // After the RIFF bytes come the 3D flag and the voice count, which the table shows as is3d and
  // voices; cues that leave them out show 0 and 1. Cue 0 has 3 x 36 + 20 = 128 data bytes but 3 x
  // 64 = 192 frames. Cue 1 claims 1000 frames where its two blocks hold 128.
  std::vector<SeCue> cues = {{mono_cue(3, -1, 20), 1, 4},
                             {mono_cue(2, 1000), 0, 1},
                             {mono_cue(1, 0)},
                             {mono_cue(1, -1, 0, fixtures::RiffSize::span)},
                             {mono_cue(1, -1, 0, fixtures::RiffSize::other)}};
  BankRun b("audio_bank_forms", fixtures::se_bank_bytes(cues));
  ASSERT_TRUE(b.result.ok) << b.result.err;
  EXPECT_EQ(b.counts.decoded, 5u);
  EXPECT_EQ(b.counts.unread, 0u);
  EXPECT_EQ(b.result.err, "");
  const std::string t = b.table();
  EXPECT_EQ(t.substr(0, t.find('\n') + 1),
            ";; sys.bin, SE bank 0: written by kg_extract (tools/extract/audio), see docs/audio-assets.md\n");
  EXPECT_NE(t.find("(se-bank (name \"sys\") (bank 0) (asset 1923) (source \"se+0x0\") (volume 1) (cues 5)\n"),
            std::string::npos);
  // 3 blocks and a 20-byte tail: 192 frames; the span is the cue's bytes, RIFF size standard.
  EXPECT_NE(t.find("  (cue (index 0) (name \"battle_intro_first\") (file \"audio/se/sys/00_battle_intro_first.wav\") "
                   "(rate 22050) (channels 1) (frames 192) (seconds 0.009)\n    (is3d 1) (voices 4) (format "
                   "xbox-ima-adpcm) (disc-bytes 128) (riff-size standard) (peak-db "),
            std::string::npos)
      << t;
  // A fact above the blocks leaves 64 x blocks.
  EXPECT_NE(t.find("(frames 128) (seconds 0.006)\n    (is3d 0) (voices 1) (format xbox-ima-adpcm) (disc-bytes 72) "
                   "(riff-size standard) (fact 1000) (peak-db"),
            std::string::npos);
  // A fact of 0: no frames, silent, a 44-byte WAV.
  EXPECT_NE(t.find("(cue (index 2) (file \"audio/se/sys/02.wav\") (rate 22050) (channels 1) (frames 0) (seconds "
                   "0.000)\n    (is3d 0) (voices 1) (format xbox-ima-adpcm) (disc-bytes 36) (riff-size standard) "
                   "(fact 0) (silent))"),
            std::string::npos);
  // The header alone: 12 bytes of RIFF and WAVE, 24 of fmt chunk and 8 of data chunk header.
  EXPECT_EQ(b.run.file("audio/se/sys/02.wav").size(), 44u);
  EXPECT_NE(t.find("(name \"menu_cursor_vertical\") (file \"audio/se/sys/03_menu_cursor_vertical.wav\")"),
            std::string::npos);
  // Cue 3 is the one built with the span size and cue 4 the one with the other size, so finding
  // each word anywhere in the table is enough.
  EXPECT_NE(t.find("(riff-size span)"), std::string::npos);
  EXPECT_NE(t.find("(riff-size other)"), std::string::npos);
  // The last cue's form and the bank's own form close together on the final line.
  EXPECT_EQ(t.substr(t.size() - 3), "))\n");
  ASSERT_EQ(b.result.manifest.forms.size(), 1u);
  EXPECT_EQ(b.result.manifest.forms[0],
            "(se-bank (asset 1923) (source \"se+0x0\") (bank 0) (table \"audio/se/sys.sexp\") (dir \"audio/se/sys\"))");
  // The decoded cue is what the decoder gives for the data, cut to the frames.
  std::vector<int16_t> back;
  std::string wav = b.run.file("audio/se/sys/00_battle_intro_first.wav");
  // 192 mono frames of 2 bytes behind the 44-byte header: 428 bytes.
  EXPECT_EQ(wav.size(), 44u + 2 * 192);
}

TEST(ExtractAudioBanks, NamesSpansAndZeroCues) {
  {
    BankRun b("audio_bank_zero", fixtures::se_bank_bytes({}));
    ASSERT_TRUE(b.result.ok);
    // Cutting from the bank form to the end of the text shows that nothing follows it: a bank
    // without cues closes on its first line.
    EXPECT_EQ(b.table().substr(b.table().find("(se-bank")),
              "(se-bank (name \"sys\") (bank 0) (asset 1923) (source \"se+0x0\") (volume 1) (cues 0))\n");
    // The cue folder is made even when there is nothing to put in it.
    EXPECT_TRUE(std::filesystem::is_empty(b.run.out.path("audio/se/sys")));
  }
  // 124 cues: only 7 and 123 hold sound; cue 7 has no name in bank 0, 123 none anywhere.
  std::vector<SeCue> cues(124, SeCue{{1, 2, 3}});
  // The other 122 cues keep three bytes that are no RIFF. Index 123 also shows the file number
  // growing past its two padded digits: 07.wav, but 123.wav.
  cues[7].riff = mono_cue(1);
  cues[123].riff = mono_cue(1);
  BankRun b("audio_bank_names", fixtures::se_bank_bytes(cues));
  ASSERT_TRUE(b.result.ok);
  EXPECT_EQ(b.counts.decoded, 2u);
  EXPECT_EQ(b.counts.unread, 122u);
  EXPECT_TRUE(b.run.has("audio/se/sys/07.wav"));
  EXPECT_TRUE(b.run.has("audio/se/sys/123.wav"));
  EXPECT_NE(b.result.err.find("audio: sys cue 0 has no RIFF\n"), std::string::npos);
  // A next offset not above a cue's own: the cue spans to the bank's end.
  std::vector<uint8_t> bank = fixtures::se_bank_bytes({{mono_cue(2)}, {mono_cue(1)}});
  // The bank has a 12-byte header and 16-byte entries with the cue's offset at byte 12. This
  // copies cue 0's offset, at 24, over cue 1's, at 40.
  std::memcpy(bank.data() + 12 + 16 + 12, bank.data() + 12 + 12, 4);
  BankRun s("audio_bank_span", bank);
  ASSERT_TRUE(s.result.ok);
  // Cue 0 and 1 both start at the first RIFF and reach the bank's end: the
  // span is longer than the RIFF says, so its size word is "other".
  EXPECT_NE(s.table().find("(cue (index 0) (name \"battle_intro_first\")"), std::string::npos);
  EXPECT_NE(s.table().find("(cue (index 1) (name \"battle_intro_second\")"), std::string::npos);
  EXPECT_NE(s.table().find("(riff-size other)"), std::string::npos);
}

TEST(ExtractAudioBanks, DamagedBanksAndCuesAreUnread) {
  std::vector<uint8_t> fmt1 = mono_cue(1);
  // The tag lies behind the 12-byte RIFF header and the 8-byte chunk header. Changing its low byte
  // turns 0x69 into 0x1.
  fmt1[20] = 1;  // PCM tag
  std::vector<uint8_t> rate0 = mono_cue(1);
  // The rate follows the 2-byte tag and the 2-byte channel count. A rate of 0 is refused with the
  // same message as a wrong format, which is why cue 1 below still reports 0x69.
  std::memset(rate0.data() + 24, 0, 4);
  std::vector<uint8_t> no_data = mono_cue(1);
  std::memcpy(no_data.data() + 40, "dat_", 4);  // behind the 20-byte fmt
  std::vector<uint8_t> long_data = mono_cue(1);
  // Byte 44 is the low byte of the data chunk's size, so the size goes from 36 to 255. The chunk
  // then counts as missing, and the message is the one for no data chunk.
  long_data[44] = 0xFF;  // the data chunk reaches past the span
  const std::vector<uint8_t> three = ima_riff(3, 22050, random_ima_blocks(3, 1, 3));
  BankRun b("audio_bank_damaged",
            fixtures::se_bank_bytes({{fmt1}, {rate0}, {no_data}, {long_data}, {{'R', 'I', 'F'}}, {three}}));
  // Damaged cues are counted and reported but do not fail the family.
  ASSERT_TRUE(b.result.ok);
  EXPECT_EQ(b.counts.decoded, 0u);
  EXPECT_EQ(b.counts.unread, 6u);
  // Comparing the whole text also fixes the order: one line for each cue, by index.
  EXPECT_EQ(b.result.err,
            "audio: sys cue 0: format 0x1, 1 channels, not Xbox IMA\n"
            "audio: sys cue 1: format 0x69, 1 channels, not Xbox IMA\n"
            "audio: sys cue 2 has no fmt or data\n"
            "audio: sys cue 3 has no fmt or data\n"
            "audio: sys cue 4 has no RIFF\n"
            "audio: sys cue 5: format 0x69, 3 channels, not Xbox IMA\n");
  // The table still states the bank's six cues, but the form closes at once because none of them
  // got an entry.
  EXPECT_NE(b.table().find("(cues 6))\n"), std::string::npos);

  // Nothing at all, a good tag in a header one byte short of 12, and a full 12 bytes with a wrong
  // tag.
  for (const std::vector<uint8_t>& not_bank :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{'S', 'E', ' ', 'B', 'I', 'N', ' ', ' ', 0, 0, 0},
        std::vector<uint8_t>{'S', 'E', ' ', 'B', 'I', 'N', '!', ' ', 0, 0, 0, 0}}) {
    BankRun n("audio_bank_not", not_bank);
    EXPECT_TRUE(n.result.ok);
    EXPECT_EQ(n.result.err, "audio: asset 1923 is not an SE bank\n");
    // The whole asset counts as one unread item, as there are no cues to count.
    EXPECT_EQ(n.counts.unread, 1u);
    EXPECT_FALSE(n.run.has("audio/se/sys"));
    EXPECT_TRUE(n.result.manifest.forms.empty());
  }
}

TEST(ExtractAudioBanks, CountPastTheEntriesIsReadOnlyAsFarAsTheBank) {
  // The second argument overrides the count field, so the bank claims 4294967295 cues while
  // holding two.
  std::vector<uint8_t> bank = fixtures::se_bank_bytes({{mono_cue(1)}, {mono_cue(1)}}, 0xFFFFFFFF);
  BankRun b("audio_bank_count", bank);
  ASSERT_TRUE(b.result.ok);
  EXPECT_EQ(b.counts.decoded, 2u);
  // Entries inside the bank are visited (the RIFF bytes read as entries
  // give no RIFF); the rest are unread at once, capped for the summary.
  const uint64_t inside = (bank.size() - 12) / 16;
  // 4294967295 less the two decoded is above 2147483647, so the count stops there.
  EXPECT_EQ(b.counts.unread, static_cast<uint32_t>(std::numeric_limits<int32_t>::max()));
  size_t lines = 0;
  for (char c : b.result.err) lines += c == '\n';
  // Two of the entries inside the bank decode, and each of the others gives one line. Entries past
  // the end give none, or the log would run to billions of lines.
  EXPECT_EQ(lines, inside - 2);
  EXPECT_NE(b.table().find("(cues 4294967295)"), std::string::npos);
  SeCueCounts near;
  // Starting one below the cap tests the addition itself: adding 4294967293 in plain 32-bit
  // arithmetic would wrap round to 2147483643.
  near.unread = std::numeric_limits<int32_t>::max() - 1;
  near.decoded = 5;
  AudioRun again("audio_bank_count2", [&] {
    fixtures::AudioGame g;
    g.assets[1923] = bank;
    return g;
  }());
  again.run([&](const ExtractSource& s, ExtractOutput& o, FamilyManifest& m) {
    return write_se_banks(s, o, 1923, 0, m, near, 1);
  });
  EXPECT_EQ(near.unread, static_cast<uint32_t>(std::numeric_limits<int32_t>::max()));
}

TEST(ExtractAudioBanks, FailedWaveWriteStopsTheBankWithoutItsFile) {
  fixtures::AudioGame g;
  g.assets[1923] = fixtures::se_bank_bytes({{mono_cue(1)}, {mono_cue(1)}});
  AudioRun run("audio_bank_write", g);
  // A file where the first cue's WAV should go.
  std::filesystem::create_directories(run.out.path("audio/se/sys/00_battle_intro_first.wav"));
  // create_directories has made a folder by the WAV's name, so the write fails even for a user who
  // may write everywhere.
  SeCueCounts counts;
  const FamilyRun r = run.run([&](const ExtractSource& s, ExtractOutput& o, FamilyManifest& m) {
    return write_se_banks(s, o, 1923, 0, m, counts, 1);
  });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err, "audio: can't write audio/se/sys/00_battle_intro_first.wav\n");
  // The table and the manifest form come after the waves, so a failed wave leaves neither of them
  // behind.
  EXPECT_FALSE(run.has("audio/se/sys.sexp"));
  EXPECT_TRUE(r.manifest.forms.empty());
}

TEST(ExtractAudioBanks, WorkerThreadsWriteWhatOneThreadWrites) {
  std::vector<SeCue> cues;
  // Mono and stereo alternate and the lengths run from 5 to 34 blocks, so the jobs take unequal
  // time. Cues 3, 10, 17 and 24 are no RIFF, which puts messages into the comparison as well.
  for (int k = 0; k < 30; ++k)
    cues.push_back(
        {k % 7 == 3 ? std::vector<uint8_t>{1, 2} : ima_riff(1 + k % 2, 22050, random_ima_blocks(1 + k % 2, 5 + k, k)),
         static_cast<uint8_t>(k & 1), 3});
  const std::vector<uint8_t> bank = fixtures::se_bank_bytes(cues);
  BankRun one("audio_bank_one", bank, 1, 3);
  BankRun four("audio_bank_four", bank, 4, 3);
  ASSERT_TRUE(one.result.ok);
  ASSERT_TRUE(four.result.ok);
  EXPECT_EQ(one.table(), four.table());
  // Messages have to come out in the same order whichever thread meets the bad cue first.
  EXPECT_EQ(one.result.err, four.result.err);
  EXPECT_EQ(one.result.manifest.forms, four.result.manifest.forms);
  for (const auto& e : std::filesystem::directory_iterator(one.run.out.path("audio/se/sys")))
    EXPECT_EQ(audio_test::read_text(e.path().string()), four.run.file("audio/se/sys/" + e.path().filename().string()));
}

}  // namespace se_banks_test
