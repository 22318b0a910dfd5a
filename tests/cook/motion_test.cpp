/*
 * Checks the reader of motion set text: a set written as text must read back equal, and odd input
 * must give fixed results instead of errors. Files go through pack_cook_read_motion_sexp, while
 * the last test hands parsed forms straight to pack_read_motion_curve. Curves are built and
 * compared with the shared helpers.
 */
#include <gtest/gtest.h>

#include "tests/fixtures/motion_curve_util.h"

#include "src/cook/plan/plan_readers.h"
#include "tests/fixtures/data_folder.h"

namespace {

TEST(MotionSet, RoundTripOfTheImportText) {
  MotionSet m;
  m.asset = 150;
  m.slot_clips = {0, -1, 2};
  m.clips.resize(3);
  MotionTrack a;
  a.flags = 0x7e0;
  a.rotate[0] = curve(0x4000, {0, 30, -1}, {1.5f, 2, 2.5f});
  a.rotate[2] = curve(0, {}, {0.125f});
  a.translate[1] = curve(0x2000, {5}, {-3, 4});
  MotionTrack b;
  b.null = 1;
  b.flags = 0x3800;
  b.steps[0] = curve(0xe000, {1, 2}, {1e-5f, 3e7f});
  m.clips[0] = {a, b};
  // Clip 1 stays empty and must come back as an empty entry, so that clip 2 keeps its number.
  m.clips[2] = {b};
  fixtures::DataFolder d("motion");
  d.write("motion/0150.sexp", fixtures::motion_text(m, "DATA/MOT/LEG.MOT+0x10"));
  MotionSet r;
  std::string err;
  ASSERT_TRUE(pack_cook_read_motion_sexp(d.path("motion/0150.sexp"), r, err)) << err;
  EXPECT_EQ(r.asset, 150);
  EXPECT_EQ(r.slot_clips, m.slot_clips);
  ASSERT_EQ(r.clips.size(), 3u);
  for (size_t n = 0; n < 3; ++n) {
    ASSERT_EQ(r.clips[n].size(), m.clips[n].size()) << n;
    for (size_t t = 0; t < m.clips[n].size(); ++t) {
      const MotionTrack& x = r.clips[n][t];
      const MotionTrack& y = m.clips[n][t];
      EXPECT_EQ(x.flags, y.flags);
      EXPECT_EQ(x.null, y.null);
      for (int k = 0; k < 3; ++k) {
        expect_curve(x.rotate[k], y.rotate[k]);
        expect_curve(x.translate[k], y.translate[k]);
        expect_curve(x.steps[k], y.steps[k]);
      }
    }
  }
}

// The clip list grows to the highest accepted number plus one, so clip 4096 gives 4097 entries.
// 4294967296 would turn into clip 0 if cut to 32 bits; the expected count of 0 rules that out.
TEST(MotionSet, EdgeCases) {
  struct Case {
    const char* name;
    const char* text;
    size_t clips;
  } cases[] = {
      {"clip 2 only", "(m (clip 2 (track 0)))", 3},
      {"clip 4096 accepted", "(m (clip 4096 (track 0)))", 4097},
      {"clip 4097 skipped", "(m (clip 4097 (track 0)))", 0},
      {"clip -1 skipped", "(m (clip -1 (track 0)))", 0},
      {"huge clip number skipped", "(m (clip 4294967296 (track 0)))", 0},
      {"no value is clip 0", "(m (clip (track 0)))", 1},
  };
  fixtures::DataFolder d("motion-edge");
  for (const Case& c : cases) {
    d.write("m.sexp", c.text);
    MotionSet r;
    std::string err;
    ASSERT_TRUE(pack_cook_read_motion_sexp(d.path("m.sexp"), r, err)) << c.name;
    EXPECT_EQ(r.clips.size(), c.clips) << c.name;
    EXPECT_EQ(r.asset, -1) << c.name;
  }
  // One text with many oddities: a quoted asset number doesn't count as a number, the second clip
  // 1 replaces the first, and entries that aren't curves still use up their axis, so (curve 3)
  // lands in translate[2].
  d.write("m.sexp",
          "(motion-set (asset \"5\") (slot-clips 3 0x10 -1 (x))\n"
          " (clip 1 (track 0 (flags 0x10)))\n"
          " (clip 1 (track 0 (flags 0x20) (null) (rotate (curve 1) (curve 2 (times 0 010 0x1e 70000)"
          " (values 1.5 x (l)))) (translate (none) 5 (curve 3)))))");
  MotionSet r;
  std::string err;
  ASSERT_TRUE(pack_cook_read_motion_sexp(d.path("m.sexp"), r, err));
  EXPECT_EQ(r.asset, -1);
  // The list (x) counts as 0 here, whereas among the curve's values below a list is skipped and
  // only the bare x becomes 0.
  EXPECT_EQ(r.slot_clips, (std::vector<int32_t>{3, 16, -1, 0}));
  ASSERT_EQ(r.clips.size(), 2u);
  ASSERT_EQ(r.clips[1].size(), 1u);
  const MotionTrack& t = r.clips[1][0];
  EXPECT_EQ(t.flags, 0x20u);
  EXPECT_EQ(t.null, 1);
  EXPECT_EQ(t.rotate[0].present, 1);
  // A leading 0 means octal, so 010 is 8, and 70000 wraps in 16 bits to 70000 - 65536 = 4464.
  EXPECT_EQ(t.rotate[1].times, (std::vector<int16_t>{0, 8, 30, 4464}));
  EXPECT_EQ(t.rotate[1].values, (std::vector<float>{1.5f, 0.0f}));
  EXPECT_EQ(t.rotate[2].present, 0);
  EXPECT_EQ(t.translate[0].present, 0);
  EXPECT_EQ(t.translate[1].present, 0);
  EXPECT_EQ(t.translate[2].kind, 3u);
  MotionSet u;
  std::string e2;
  EXPECT_FALSE(pack_cook_read_motion_sexp(d.path("none.sexp"), u, e2));
  EXPECT_EQ(e2, "can't open " + d.path("none.sexp"));
  // An empty file is a valid set with nothing in it, unlike a missing one.
  d.write("empty.sexp", "");
  EXPECT_TRUE(pack_cook_read_motion_sexp(d.path("empty.sexp"), u, e2));
  EXPECT_EQ(u.asset, -1);
}

// A list with another head, a bare word and an empty reference are refused and leave the curve's
// present at 0. The accepted form shows that two times may go with three values.
TEST(MotionSet, CurveReaderRefusesOtherForms) {
  lsexp::SexpDocument doc = lsexp::sexp_parse("(none) curve (curve 0x4000 (times 0 30) (values 1.5 2 2.5))");
  MotionCurve c;
  EXPECT_FALSE(pack_read_motion_curve(lsexp::sexp_doc_form(doc, 0), c));
  EXPECT_FALSE(pack_read_motion_curve(lsexp::sexp_doc_form(doc, 1), c));
  EXPECT_FALSE(pack_read_motion_curve(lsexp::SexpRef{}, c));
  EXPECT_EQ(c.present, 0);
  ASSERT_TRUE(pack_read_motion_curve(lsexp::sexp_doc_form(doc, 2), c));
  EXPECT_EQ(c.kind, 16384u);
  EXPECT_EQ(c.times.size(), 2u);
  EXPECT_EQ(c.values.size(), 3u);
}

}  // namespace
