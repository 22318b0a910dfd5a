// The motion family: a two-clip set's exact text (checked too against a
// Python rendering of the same bytes), the slot table's edges, the sets
// passed over, the bounds on damaged sets, and the cook reading every file.
#include <gtest/gtest.h>

#include <filesystem>

#include "src/cook/plan/plan_readers.h"
#include "tests/extract/models/machine_test_util.h"
#include "tests/extract/models/writer_test_tools.h"
#include "tools/extract/fighters/model_text.h"
#include "tools/extract/motion/motion_family.h"

namespace {

using fixtures::AssetBytes;
using fixtures::MachineAsset;
using fixtures::MachineXbe;
using machine_tests::MachineRun;

// The asset kind the motion family takes; assets of another kind are not even asked about.
constexpr uint32_t kMotion = 4;

// Renders the same bytes with the Python script, as a second opinion on the expected text. The
// paths and `source` go to the shell in single quotes, so none of them may contain one.
std::string python_text(const std::string& dir, const std::vector<uint8_t>& bytes, int32_t asset,
                        const std::string& source) {
  fixtures::DataFolder in(dir);
  in.write("set.bin", std::string(bytes.begin(), bytes.end()));
  return writer_tests::run(writer_tests::python() + " '" + writer_tests::source_dir() +
                           "/tests/extract/models/machine_model.py' motion '" + in.path("set.bin") + "' " +
                           std::to_string(asset) + " '" + source + "'");
}

// Tracks that all share one header of count 8191 and kind 7: 24,575
// numbers a curve from a few bytes.
std::vector<uint8_t> blow_up_set(uint32_t tracks) {
  AssetBytes b;
  // The word at 4 is the only slot, since the slot table ends where the first clip begins, at byte
  // 8. The track records follow at 16 bytes each, then the one curve header they all point to.
  const uint32_t clip = 8, curve = 8 + 16 * tracks;
  b.u32(0, tracks).u32(4, clip);
  for (uint32_t t = 0; t < tracks; ++t)
    b.u32(clip + 16 * t + 4, 0x700).u32(clip + 16 * t + 8, curve).u32(clip + 16 * t + 12, curve);
  // 0xFFFF sets all 16 bits: the 13 of the count, 8191, and the 3 of the kind, 7. The file ends 16
  // bytes after the header starts, so the numbers it announces run past the end. With 1000 tracks
  // the whole set is 8 + 16000 + 16 = 16024 bytes.
  return b.u16(curve, 0xFFFF).size(curve + 16).bytes;
}

// One asset for each outcome; the position in the list is the asset number in the messages and
// file names.
struct MotionGame {
  std::vector<MachineAsset> assets;
  MotionGame() {
    assets.resize(9);
    for (MachineAsset& a : assets) a.kind = kMotion;
    assets[0].kind = 3;
    assets[0].bytes = fixtures::machine_motion_set_bytes();  // not a motion set
    assets[1].bytes = fixtures::machine_motion_set_bytes();
    assets[2].bytes = AssetBytes{}.u32(4, 16).u32(12, 16).size(16).bytes;  // T = 0
    // The first slot holds 16, so the table runs from byte 4 to 16 and has three slots: 16, 0 and
    // 16. They come out as clips 0, -1 and 0, because a zero slot has no clip and equal offsets
    // share one.
    assets[3].bytes = fixtures::machine_motion_set_bytes();
    assets[3].bytes.resize(392);
    assets[4].bytes = std::vector<uint8_t>(11, 1);
    // At 12 bytes the set is read far enough to be refused with a message, unlike the 11 bytes of
    // asset 4, which are passed over silently. Its first slot points far beyond the file.
    assets[5].bytes = AssetBytes{}.u32(4, 0x40000000).size(12).bytes;
    assets[6].bytes = AssetBytes{}.u32(0, 100).u32(4, 8).size(32).bytes;  // 100 tracks in 32 bytes
    assets[7].bytes = blow_up_set(1000);
    assets[8].bytes = {};  // unreadable
  }
};

TEST(MotionFamily, WritesSetsAndRefusesDamagedOnes) {
  MotionGame g;
  MachineRun r("motion_family", MachineXbe{}, g.assets);
  const auto run = r.run(write_motion_family);
  ASSERT_TRUE(run.ok) << run.err;
  // Nine assets less the one of another kind. The sets passed over, refused or unreadable count as
  // asked too.
  EXPECT_EQ(run.asked, 8);
  // The hostile set's tracks each run past the file until the cap refuses it.
  std::string err;
  // How many tracks are reported before the cap stops the set depends on the cap, so these lines
  // are counted apart and the rest is compared exactly.
  int32_t hostile_tracks = 0;
  for (size_t at = 0; at < run.err.size();) {
    // Relies on each message ending in a newline, as `end` is one past it.
    const size_t end = run.err.find('\n', at) + 1;
    const std::string line = run.err.substr(at, end - at);
    if (line.rfind("motion: asset 7 clip 0 track ", 0) == 0)
      ++hostile_tracks;
    else
      err += line;
    at = end;
  }
  EXPECT_GT(hostile_tracks, 0);
  // Asset 1's bad track is a warning and its set is still written, while 5, 6 and 7 are refused
  // whole. Assets 3, 4 and 8 leave no message.
  EXPECT_EQ(err,
            "motion: asset 1 clip 0 track 1 runs past the file\n"
            "motion: asset 5: its slot or track table runs past the file\n"
            "motion: asset 6: its slot or track table runs past the file\n"
            "motion: asset 7: too much text for its 16024 bytes\n");
  // Warnings: translate with steps, the track past the end, one a refusal,
  // and the hostile set's tracks.
  EXPECT_EQ(run.out, "motion: 2 sets, " + std::to_string(5 + hostile_tracks) + " warnings\n");
  const std::string text = r.file("motion/0001_parts.sexp");
  // Floats are printed with up to nine significant digits, enough to read back as the same float:
  // 0.1f becomes 0.100000001. Slots 0 and 3 share clip 0. The track that ran past the file keeps
  // its flags but has empty curves.
  EXPECT_EQ(text,
            ";; motion set 1 (parts+0x118), port frame, see tools/extract/motion\n"
            "(motion-set (asset 1) (slots 15) (tracks 2)\n"
            "  (slot-clips 0 -1 1 0 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1)\n"
            "  (clip 1\n"
            "    (track 0 (flags 0x700)\n"
            "      (rotate\n"
            "        (curve 0x2000 (times 5) (values 0.5 0.100000001))\n"
            "        (curve 0x2000 (times 6) (values -0.25 -0.300000012))\n"
            "        (curve 0x2000 (times 7) (values -0.125 0))))\n"
            "    (track 1 (flags 0x0) (null)))\n"
            "  (clip 0\n"
            "    (track 0 (flags 0x38e0)\n"
            "      (translate\n"
            "        (curve 0x0 (times) (values 1))\n"
            "        (curve 0x0 (times) (values -2))\n"
            "        (curve 0x0 (times) (values -3)))\n"
            "      (steps\n"
            "        (curve 0x0 (times) (values 4))\n"
            "        (curve 0x0 (times) (values 5))\n"
            "        (curve 0x0 (times) (values 6))))\n"
            "    (track 1 (flags 0x700)\n"
            "      (rotate\n"
            "        (curve 0x0 (times) (values))\n"
            "        (curve 0x0 (times) (values))\n"
            "        (curve 0x0 (times) (values))))))\n");
  EXPECT_EQ(text, python_text("motion_python", g.assets[1].bytes, 1, "parts+0x118"));
  EXPECT_EQ(r.file("motion/0002_parts.sexp"),
            ";; motion set 2 (parts+0x230), port frame, see tools/extract/motion\n"
            "(motion-set (asset 2) (slots 3) (tracks 0)\n  (slot-clips 0 -1 0)\n  (clip 0))\n");
  ASSERT_EQ(run.manifest.forms.size(), 2u);
  EXPECT_EQ(run.manifest.forms[0],
            "(motion-set (asset 1) (source \"parts+0x118\") (slots 15) (clips 2) (file \"motion/0001_parts.sexp\"))");
  EXPECT_EQ(run.manifest.forms[1],
            "(motion-set (asset 2) (source \"parts+0x230\") (slots 3) (clips 1) (file \"motion/0002_parts.sexp\"))");
  // Passed over or refused: no file at all.
  for (int n : {3, 4, 5, 6, 7, 8}) {
    char name[32];
    std::snprintf(name, sizeof name, "motion/%04d_parts.sexp", n);
    EXPECT_FALSE(std::filesystem::exists(r.out.path(name))) << name;
  }
  // The cook reads both files back.
  MotionSet set;
  std::string error;
  ASSERT_TRUE(pack_cook_read_motion_sexp(r.out.path("motion/0001_parts.sexp"), set, error)) << error;
  EXPECT_EQ(set.asset, 1);
  EXPECT_EQ(set.slot_clips.size(), 15u);
  EXPECT_EQ(set.slot_clips[2], 1);
  ASSERT_EQ(set.clips.size(), 2u);
  ASSERT_EQ(set.clips[1].size(), 2u);
  // The text lists clip 1 before clip 0, yet the cook files each clip under its number. Comparing
  // with -0.3f exactly shows that the printed digits lost nothing.
  EXPECT_EQ(set.clips[1][0].rotate[1].values, (std::vector<float>{-0.25f, -0.3f}));
  EXPECT_EQ(set.clips[1][0].rotate[2].times, (std::vector<int16_t>{7}));
  EXPECT_EQ(set.clips[1][1].null, 1);
  EXPECT_EQ(set.clips[0][0].steps[2].values, (std::vector<float>{6}));
  MotionSet empty;
  ASSERT_TRUE(pack_cook_read_motion_sexp(r.out.path("motion/0002_parts.sexp"), empty, error)) << error;
  EXPECT_EQ(empty.slot_clips, (std::vector<int32_t>{0, -1, 0}));
}

TEST(MotionFamily, AHostileSetIsRefusedWithinItsCap) {
  // 60,000 tracks over one shared header: about 9 GB of text unbounded.
  const std::vector<uint8_t> bytes = blow_up_set(60000);
  // The text is cooked straight into a sink, without the family or a file, so that its size can be
  // measured after the refusal.
  ModelTextSink sink;
  testing::internal::CaptureStderr();
  const MotionText m = cook_motion_set_text(3, "x", bytes, sink);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(m.outcome, MotionText::REFUSED);
  const std::string refusal = "motion: asset 3: too much text for its " + std::to_string(bytes.size()) + " bytes\n";
  // Track messages come before the refusal, so only the end of the output is compared. The size is
  // checked first because the subtraction below would wrap on a shorter text.
  ASSERT_GE(err.size(), refusal.size());
  EXPECT_EQ(err.substr(err.size() - refusal.size()), refusal);
  // One track's text past the cap at most.
  EXPECT_LT(sink.size(), cook_model_text_cap(bytes.size()) + 3 * 24575 * 8);
}

TEST(MotionFamily, SelectionStopAndAFailedWrite) {
  MotionGame g;
  MachineRun r("motion_fail", MachineXbe{}, g.assets);
  auto run = r.run(write_motion_family, {2});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.out, "motion: 1 sets, 0 warnings\n");
  // The run above left a folder here, which has to go before a plain file can take its name and
  // block the next run.
  std::filesystem::remove_all(r.out.path("motion"));
  r.out.write("motion", "a file where the folder goes");
  run = r.run(write_motion_family);
  EXPECT_FALSE(run.ok);
  // Asset 1's track warning is absent, so the failed file ends the family before that set's tracks
  // are reported.
  EXPECT_EQ(run.err, "motion: can't write motion/0001_parts.sexp\n");
  EXPECT_EQ(run.out, "");
  // The plain file is still in the way, but a stopped run writes no set, so it ends well with an
  // empty manifest.
  r.progress.stop = true;
  run = r.run(write_motion_family);
  EXPECT_TRUE(run.ok);
  EXPECT_TRUE(run.manifest.forms.empty());
}

}  // namespace
