/*
 * Draws small pictures of letter-like boxes, lists them in an index file and checks the glyph
 * table that cook_pc_art cuts from them. The fixture gathers index rows through image(), and run()
 * writes the index, cooks and returns the table as text, so the images have to be added before
 * run(). Further checks call the baseline, glyph and button box helpers directly with hand-made
 * boxes.
 */
#include "src/cook/pc_art.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/cook/cook_test_png.h"
#include "tests/fixtures/data_folder.h"

namespace {

// An RGBA picture, four bytes a pixel in rows from the top, that starts fully transparent. box()
// returns the picture itself, so the letters of a word can be chained.
struct Art {
  int w, h;
  std::vector<uint8_t> rgba;
  Art(int width, int height) : w(width), h(height), rgba(static_cast<size_t>(width) * height * 4, 0) {}
  // A lit run of columns [x0, x1) over rows [top, bottom].
  Art& box(int x0, int x1, int top, int bottom, bool button = false) {
    // The bottom row is included but column x1 is not, so box(2, 6, ...) and box(6, 10, ...) touch
    // without overlapping. Nothing is clipped: x1 may be at most w and bottom at most h - 1.
    for (int y = top; y <= bottom; ++y)
      for (int x = x0; x < x1; ++x) {
        uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
        p[0] = 200;
        p[1] = button ? 180 : 20;
        p[2] = button ? 40 : 20;
        p[3] = 255;
      }
    return *this;
  }
};

class PcArt : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = fixtures::make_temp_dir("pc_art"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // A null art adds the index row but no file, which is how a test sets up a listed picture that
  // is missing.
  void image(int id, const std::string& file, const Art* art) {
    index_ += "(image (id " + std::to_string(id) + ") (file \"" + file + "\"))\n";
    if (art) {
      ASSERT_TRUE(write_test_png(dir_ + "/ui/images/" + file, art->w, art->h, art->rgba));
    }
  }
  std::string run(bool expect_ok = true) {
    std::filesystem::create_directories(dir_ + "/ui");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the cook reads the index.
    std::ofstream(dir_ + "/ui/images.sexp") << index_;
    std::vector<uint8_t> out;
    sources_.clear();
    std::string err;
    EXPECT_EQ(cook_pc_art(dir_, out, sources_, err), expect_ok) << err;
    return std::string(out.begin(), out.end());
  }
  std::string dir_, index_;
  std::vector<std::string> sources_;
};

const char* kHeader = "; PC CONFIG's letters, cut from the original's art by the cook (src/cook/cook_pc_art)\n";

}  // namespace

TEST_F(PcArt, EmptyFolderGivesTheFontLinesOnly) {
  EXPECT_EQ(run(),
            std::string(kHeader) + "(font thin (baseline 17) (space 9))\n(font button (baseline 22) (space 6))\n");
  EXPECT_TRUE(sources_.empty());
}

// Calls the cook directly because run() would write the index.
TEST_F(PcArt, MissingIndexFails) {
  std::vector<uint8_t> out;
  std::vector<std::string> sources;
  std::string err;
  EXPECT_FALSE(cook_pc_art(dir_, out, sources, err));
  EXPECT_NE(err.find("ui/images.sexp"), std::string::npos) << err;
}

TEST_F(PcArt, LabelsDigitsButtonsAndLit) {
  // "DASH": four boxes, bottoms 20, 20, 21, 20 -> baseline 20.
  Art dash(40, 24);
  dash.box(1, 5, 5, 20).box(8, 12, 5, 20).box(15, 19, 5, 21).box(22, 26, 5, 20);
  // "EXIT": defines E, X, I and T.
  Art exit(30, 24);
  exit.box(3, 6, 4, 19).box(8, 11, 4, 19).box(13, 15, 4, 19).box(17, 21, 4, 19);
  // "JUMP" with touching letters: three boxes for four letters, adds nothing.
  Art jump(30, 24);
  // The first two boxes meet at column 6 and read as one, leaving three boxes for the four
  // letters.
  jump.box(2, 6, 4, 19).box(6, 10, 4, 19).box(12, 16, 4, 19).box(18, 22, 4, 19);
  // "0": two boxes become one glyph; "x" from the last of two boxes.
  Art zero(12, 20);
  zero.box(2, 4, 3, 15).box(6, 8, 3, 14);
  Art cross(14, 20);
  cross.box(1, 3, 3, 15).box(8, 11, 6, 15);
  // Button "EXIT" inside the margins.
  Art button(60, 32);
  button.box(10, 14, 8, 22, true).box(17, 21, 8, 22, true).box(24, 26, 8, 23, true).box(29, 33, 8, 22, true);
  image(1618, "cfg/dash.png", &dash);
  image(1620, "cfg/exit.png", &exit);
  image(1621, "cfg/jump.png", &jump);
  image(3734, "cfg/n0.png", &zero);
  image(3756, "cfg/x.png", &cross);
  image(2108, "cfg/bexit.png", &button);
  image(3735, "cfg/missing1.png", nullptr);  // listed but not on disk
  testing::internal::CaptureStderr();
  const std::string text = run();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "cook: pc art: no " + dir_ + "/ui/images/cfg/missing1.png\n");
  // A glyph line holds the font, character code, image id, left and right edge, baseline and
  // picture height. Between letters the left edge is (x0 + previous x1) / 2 and the right edge (x1
  // + 1 + next x0) / 2, rounded down. For D and A, with the gap from 5 to 8, D ends at 7 and A
  // starts at 6, so the cells overlap by a column. Lines within a font are sorted by code.
  const std::string expect = std::string(kHeader) +
                             "(font thin (baseline 20) (space 9))\n"  // median of 19, 20: index 1
                             "(glyph thin 48 3734 1 9 15 20)\n"       // "0": x0 2 -> 1, x1 8 -> 9
                             "(glyph thin 65 1618 6 14 20 24)\n"      // A: (8+5)/2, (12+1+15)/2
                             "(glyph thin 68 1618 0 7 20 24)\n"       // D: x0 1 -> 0
                             "(glyph thin 69 1620 2 7 19 24)\n"
                             "(glyph thin 72 1618 20 27 20 24)\n"  // H: last, min(26 + 1, 40)
                             "(glyph thin 73 1620 12 16 19 24)\n"
                             "(glyph thin 83 1618 13 21 20 24)\n"
                             "(glyph thin 84 1620 16 22 19 24)\n"
                             "(glyph thin 88 1620 7 12 19 24)\n"
                             "(glyph thin 120 3756 7 12 15 20)\n"
                             "(font button (baseline 22) (space 6))\n"
                             "(glyph button 69 2108 9 16 22 32)\n"
                             "(glyph button 73 2108 22 28 22 32)\n"
                             "(glyph button 84 2108 27 34 22 32)\n"
                             "(glyph button 88 2108 15 23 22 32)\n"
                             "(lit 2108 2109)\n";
  EXPECT_EQ(text, expect);
  // Sources are sorted by path. The JUMP picture counts although it gave no glyph, while the
  // missing one is left out.
  const std::vector<std::string> want = {"ui/images/cfg/bexit.png", "ui/images/cfg/dash.png", "ui/images/cfg/exit.png",
                                         "ui/images/cfg/jump.png",  "ui/images/cfg/n0.png",   "ui/images/cfg/x.png"};
  EXPECT_EQ(sources_, want);
}

// This cross gives a glyph in the test above, so its absence here comes from the missing zero
// alone.
TEST_F(PcArt, MissingZeroSkipsDigitsAndX) {
  Art cross(14, 20);
  cross.box(1, 3, 3, 15).box(8, 11, 6, 15);
  image(3734, "n0.png", nullptr);
  image(3756, "x.png", &cross);
  testing::internal::CaptureStderr();
  const std::string text = run();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cook: pc art: no " + dir_ + "/ui/images/n0.png\n");
  EXPECT_EQ(text.find("(glyph"), std::string::npos);
}

TEST_F(PcArt, BaselineMedianAndTies) {
  // A box is x0, x1 and bottom row. The bottoms 20, 21, 21 and 25 give 21, so one deep letter
  // doesn't pull the line down.
  EXPECT_EQ(pc_art_pick_baseline({{0, 1, 20}, {2, 3, 21}, {4, 5, 21}, {6, 7, 25}}), 21);
  EXPECT_EQ(pc_art_pick_baseline({{0, 1, 22}, {2, 3, 18}}), 18);  // tie: the smaller
  // The first picture that yields a letter defines it.
  PcArtFont font;
  pc_art_add_glyphs(font, 1600, 30, 24, {{2, 5, 20}, {8, 11, 20}}, "EC", 20);
  // E is already taken from image 1600, so this one is dropped, but its box still sets V's left
  // edge: (9 + 6) / 2 = 7.
  pc_art_add_glyphs(font, 1603, 30, 24, {{3, 6, 19}, {9, 12, 19}}, "EV", 19);
  EXPECT_EQ(font.glyphs.at('E').image, 1600);
  EXPECT_EQ(font.glyphs.at('E').left, 1);
  EXPECT_EQ(font.glyphs.at('V').image, 1603);
  EXPECT_EQ(font.glyphs.at('V').left, (9 + 6) / 2);
  EXPECT_EQ(font.glyphs.at('C').right, 12);
  // Buttons need a picture wider than 12 and taller than 14.
  Art small(12, 30);
  small.box(6, 7, 8, 20, true);
  EXPECT_TRUE(pc_art_button_boxes(small.rgba.data(), small.w, small.h).empty());
}
