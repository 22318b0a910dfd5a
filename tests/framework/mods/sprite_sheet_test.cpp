// The sprite-sheet reader: the two documented sheets (also read by Python's
// tomllib for the same values), its edge cases, and the grid guard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/mods/sprites.h"
#include "tests/framework/lumek_fixture.h"

namespace lumek {
namespace {

// Parses text that must be accepted. A refusal is recorded as a failure with the reader's message,
// but the def is still returned, so the caller's own checks run too. The path supplies the name
// when the sheet gives none.
SpriteDef read_text(const std::string& text, const std::string& path = "/m/graphics/hero.sprite") {
  SpriteDef d;
  std::string error;
  EXPECT_TRUE(read_sprite_sheet_text(text, path, d, error)) << error;
  return d;
}

// A frame as a plain aggregate, so that expected frames can be written as brace lists and compared
// in one go.
struct F {
  int32_t x, y, w, h;
  // 0 where the sheet gives none, as in a four-number row or a grid cell.
  float duration;
};
std::vector<F> frames(const SpriteDef& d) {
  std::vector<F> out;
  for (const SpriteFrame& f : d.frames) out.push_back({f.x, f.y, f.w, f.h, f.duration});
  return out;
}
// Durations are compared exactly, so text such as 0.1 has to parse to the very float 0.1f. The
// vector comparisons in the tests rest on this operator.
bool operator==(const F& a, const F& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.duration == b.duration;
}
// googletest finds this by argument-dependent lookup. Without it a mismatch would be printed as
// raw bytes.
void PrintTo(const F& f, std::ostream* os) {
  *os << f.x << "," << f.y << "," << f.w << "," << f.h << "," << f.duration;
}

// The second row leaves out its duration, so one sheet covers both row lengths.
constexpr const char* kListed =
    "name = \"hero_walk\"\n"
    "image = \"chars/hero.png\"\n"
    "fps = 12\n"
    "loop = true\n"
    "pivot_px = [16, 30]\n"
    "world_offset = [0.5, -1.25]\n"
    "frames = [\n"
    "  [0, 0, 32, 32, 0.1],\n"
    "  [32, 0, 32, 32],\n"
    "]\n";
// There is no name key here, which makes the reader fall back on the file name.
constexpr const char* kGrid =
    "image = \"walk.png\"\n"
    "fps = 8\n"
    "grid = { frame_w = 32, frame_h = 32, cols = 4, rows = 2 }\n";

TEST(SpriteSheet, DocumentedSheetsMatchTomllib) {
  const SpriteDef listed = read_text(kListed);
  EXPECT_EQ(listed.name, "hero_walk");
  EXPECT_EQ(listed.image, "chars/hero.png");
  EXPECT_EQ(listed.fps, 12.0f);
  EXPECT_TRUE(listed.loop);
  EXPECT_EQ(listed.pivot_x, 16);
  EXPECT_EQ(listed.pivot_y, 30);
  EXPECT_EQ(listed.world_offset_x, 0.5f);
  EXPECT_EQ(listed.world_offset_y, -1.25f);
  // The short row keeps duration 0; the reader does not fill in 1/12 from fps.
  EXPECT_EQ(frames(listed), (std::vector<F>{{0, 0, 32, 32, 0.1f}, {32, 0, 32, 32, 0.0f}}));
  const SpriteDef grid = read_text(kGrid, "/m/graphics/walk.sprite.toml");
  // Just the last extension is cut off: walk.sprite.toml gives walk.sprite.
  EXPECT_EQ(grid.name, "walk.sprite");
  EXPECT_EQ(grid.fps, 8.0f);
  ASSERT_EQ(grid.frames.size(), 8u);
  // Cells run row by row, so with 4 columns index 5 is column 1 of row 1: x = 1 * 32, y = 1 * 32.
  EXPECT_EQ(frames(grid)[5], (F{32, 32, 32, 32, 0.0f}));

  // Python's TOML reader sees the same values in the same files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sheets-" + std::to_string(getpid()));
  // The process id in the directory name keeps test processes that run at the same time out of
  // each other's files.
  lumek_test::write_file(dir / "listed.sprite.toml", kListed);
  lumek_test::write_file(dir / "grid.sprite.toml", kGrid);
  lumek_test::write_file(dir / "check.py",
                         "import sys, tomllib\n"
                         "d = sys.argv[1]\n"
                         "a = tomllib.load(open(d + '/listed.sprite.toml', 'rb'))\n"
                         "assert a['name'] == 'hero_walk' and a['image'] == 'chars/hero.png', a\n"
                         "assert a['fps'] == 12 and a['loop'] is True, a\n"
                         "assert a['pivot_px'] == [16, 30] and a['world_offset'] == [0.5, -1.25], a\n"
                         "assert a['frames'] == [[0, 0, 32, 32, 0.1], [32, 0, 32, 32]], a\n"
                         "b = tomllib.load(open(d + '/grid.sprite.toml', 'rb'))\n"
                         "assert b == {'image': 'walk.png', 'fps': 8, 'grid': {'frame_w': 32, 'frame_h': 32,"
                         " 'cols': 4, 'rows': 2}}, b\n");
  // A failed assert in the script gives a nonzero status, and so does a missing python3 or one
  // without tomllib, which joined the standard library in Python 3.11.
  EXPECT_EQ(std::system(("python3 " + (dir / "check.py").string() + " " + dir.string()).c_str()), 0);
  std::filesystem::remove_all(dir);
}

TEST(SpriteSheet, Grids) {
  struct Case {
    const char* grid;
    // Compared directly with the frames read, so a case whose grid is refused has to list the
    // earlier frame here.
    std::vector<F> want;  // empty: the frames before the grid stay
  };
  // The row placed ahead of each grid. An accepted grid replaces it; a refused one leaves it, and
  // the sheet as a whole still reads.
  const std::vector<F> before = {{1, 2, 3, 4, 0.0f}};
  // The numbers sit just past the limits: 257 * 256 is 65792 cells where 65536 are allowed, column
  // 29999 of width 100000 starts at 2999900000, and from origin_y 2147483640 the second row of
  // height 8 starts at 2147483648, one more than int32_t holds.
  const std::vector<Case> cases = {
      {"{ frame_w = 16, frame_h = 16, cols = 4, rows = 2 }",
       {{0, 0, 16, 16, 0},
        {16, 0, 16, 16, 0},
        {32, 0, 16, 16, 0},
        {48, 0, 16, 16, 0},
        {0, 16, 16, 16, 0},
        {16, 16, 16, 16, 0},
        {32, 16, 16, 16, 0},
        {48, 16, 16, 16, 0}}},
      {"{frame_w=16,frame_h=16,cols=2,rows=1,origin_x=8,origin_y=-4}", {{8, -4, 16, 16, 0}, {24, -4, 16, 16, 0}}},
      {"{ frame_w = 16, frame_h = 16, cols = 4, rows = 0 }", before},
      {"{ frame_w = 16, frame_h = 16, cols = 4 }", before},
      {"frame_w = 16, frame_h = 16, cols = 4, rows = 1", before},
      {"{ frame_w = 16.5, frame_h = 16, cols = 1, rows = 1 }", before},
      // Downloaded sheets: far too many frames, or corners past 32 bits.
      {"{ frame_w = 1, frame_h = 1, cols = 1000000000, rows = 1000000000 }", before},
      {"{ frame_w = 1, frame_h = 1, cols = 257, rows = 256 }", before},
      {"{ frame_w = 100000, frame_h = 1, cols = 30000, rows = 1 }", before},
      {"{ frame_w = 1, frame_h = 8, cols = 1, rows = 2, origin_y = 2147483640 }", before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid);
    // The image line is needed, since a sheet without an image is refused before its frames could
    // be compared.
    const SpriteDef d = read_text(std::string("image = a.png\nframes = [[1, 2, 3, 4]]\ngrid = ") + c.grid + "\n");
    EXPECT_EQ(frames(d), c.want);
  }
  // The largest grid allowed is made whole; rows after a grid are appended.
  const SpriteDef big = read_text(
      "image = a.png\ngrid = {frame_w = 1, frame_h = 1, cols = 256, rows = 256}\n"
      "frames = [[9, 9, 9, 9]]\n");
  // 256 * 256 = 65536 cells plus the appended row. This is an assertion because the indexing below
  // needs that many frames.
  ASSERT_EQ(big.frames.size(), 65537u);
  // A far origin whose corners fit though the steps alone would not.
  const SpriteDef far = read_text(
      "image = a.png\ngrid = {frame_w = 100000, frame_h = 1, cols = 30000, rows = 1, origin_x = -2000000000}\n");
  ASSERT_EQ(far.frames.size(), 30000u);
  // -2000000000 + 29999 * 100000 = 999900000. The product alone does not fit in 32 bits, so the
  // sum has to be worked out in a wider type.
  EXPECT_EQ(far.frames.back().x, 999900000);
  // 255 * 256 + 255 = 65535 is the last cell, and the appended row follows it.
  EXPECT_EQ(frames(big)[65535], (F{255, 255, 1, 1, 0}));
  EXPECT_EQ(frames(big)[65536], (F{9, 9, 9, 9, 0}));
}

TEST(SpriteSheet, EdgeCases) {
  struct Case {
    const char* what;
    const char* text;
    void (*check)(const SpriteDef&);
  };
  const std::vector<Case> cases = {
      {"one-line frames", "image = a.png\nframes = [[0,0,8,8], [8,0,8,8,0.25], [1,2,3], [0,0,8,8.5]]\n",
       [](const SpriteDef& d) {
         // The row of three numbers and the one with 8.5 as a height are dropped without failing
         // the sheet or losing their neighbours.
         EXPECT_EQ(frames(d), (std::vector<F>{{0, 0, 8, 8, 0}, {8, 0, 8, 8, 0.25f}}));
       }},
      {"an unclosed block takes every later row and no keys",
       "image = a.png\nframes = [\n[0,0,1,1],\n# note\n\nfps = 3\n[1,1,1,1]\n",
       [](const SpriteDef& d) {
         // The row after the fps line is still taken, so neither a comment, a blank line nor a key
         // line ends the block.
         EXPECT_EQ(frames(d), (std::vector<F>{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 0}}));
         EXPECT_EQ(d.fps, 0.0f);
       }},
      {"bad values keep their fields",
       "image = a.png\nloop = yes\npivot_px = [3, x]\nworld_offset = [2.5, y]\nfps = 1x\n",
       [](const SpriteDef& d) {
         EXPECT_FALSE(d.loop);
         // The pivot is taken as a pair or not at all: the valid 3 is dropped with the bad x,
         // leaving -1, the value for no pivot.
         EXPECT_EQ(d.pivot_x, -1);
         EXPECT_EQ(d.pivot_y, -1);
         // The offset, unlike the pivot, is read one component at a time, so 2.5 stays although y
         // is bad.
         EXPECT_EQ(d.world_offset_x, 2.5f);
         EXPECT_EQ(d.world_offset_y, 0.0f);
         EXPECT_EQ(d.fps, 0.0f);
         // A sheet without frames gets a single all-zero frame instead of an empty list.
         EXPECT_EQ(frames(d), (std::vector<F>{{0, 0, 0, 0, 0}}));
       }},
      {"quotes", "image = 'a.png'\nname = \"two words\"\n",
       [](const SpriteDef& d) {
         // Single quotes are not string marks to this reader and stay in the value.
         EXPECT_EQ(d.image, "'a.png'");
         EXPECT_EQ(d.name, "two words");
       }},
      {"a later line wins; unknown keys and lines without = are ignored",
       "image = a.png\nimage = b.png\nLoop = true\ncolour = red\njust words\nloop = TRUE\n",
       [](const SpriteDef& d) {
         EXPECT_EQ(d.image, "b.png");
         EXPECT_TRUE(d.loop);
       }},
      {"a name with a colon and a lone quote", "name = other:walk\nimage = \"\nimage = x.png\r\n",
       [](const SpriteDef& d) {
         EXPECT_EQ(d.name, "other:walk");
         // The carriage return of a \r\n line ending must not end up in the image path.
         EXPECT_EQ(d.image, "x.png");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(read_text(c.text));
  }
}

TEST(SpriteSheet, Failures) {
  SpriteDef d;
  // Set beforehand to show that failed reads leave the caller's def alone.
  d.name = "kept";
  std::string error;
  EXPECT_FALSE(read_sprite_sheet_text("", "/x/empty.sprite", d, error));
  EXPECT_EQ(error, "image not specified");
  // An image given as an empty string is refused just like a missing one.
  EXPECT_FALSE(read_sprite_sheet_text("image = \"\"\n", "/x/empty.sprite", d, error));
  EXPECT_FALSE(read_sprite_sheet("/nonexistent/dir/a.sprite", d, error));
  EXPECT_EQ(error, "failed to open");
  EXPECT_EQ(d.name, "kept");
  const SpriteDef img = sprite_def_from_image("m:walk", "/g/walk.png");
  EXPECT_EQ(img.name, "m:walk");
  // The same single zero frame that a sheet without frames gets.
  EXPECT_EQ(frames(img), (std::vector<F>{{0, 0, 0, 0, 0}}));
  EXPECT_EQ(img.pivot_x, -1);
}

}  // namespace
}  // namespace lumek
