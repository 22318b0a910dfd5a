// Pad scripts: file texts to pads, or to the reader's messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "src/world/machine/pad_script.h"

namespace {

// Writes script text to a temporary file, reads it with sim_read_input_script and plays it back
// one pad per sim_input_script_pad call. Reading appends to the script, so tests that loop over
// cases assign a fresh PadScript before each read. The path carries the process id, which keeps
// test processes running side by side off each other's file.
class PadScriptTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(path_); }
  // Writes text as the script file and reads it into script.
  bool read(const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. Opening it also drops the text of an earlier case.
    std::ofstream(path_, std::ios::binary) << text;
    error.clear();
    return sim_read_input_script(script, path_, error);
  }
  std::string path_ =
      (std::filesystem::temp_directory_path() / ("dusk_pad_script_" + std::to_string(getpid()))).string();
  PadScript script;
  std::string error;
};

// Button words are hexadecimal, so 100 plays as 0x100. The press edge shows on the first step
// only, and the release edge on the first step after the script ends; the pad stays connected from
// then on.
TEST_F(PadScriptTest, HeldLinePressesOnceThenHolds) {
  ASSERT_TRUE(read("10 1 0 0 0 100\n")) << error;
  for (int i = 0; i < 10; ++i) {
    PadState p = sim_input_script_pad(script);
    EXPECT_EQ(p.connected, 1);
    EXPECT_EQ(p.left_x, 32767);
    EXPECT_EQ(p.left_y, 0);
    EXPECT_EQ(p.buttons, 0x100);
    EXPECT_EQ(p.pressed, i == 0 ? 0x100 : 0);
    EXPECT_EQ(p.previous, i == 0 ? 0 : 0x100);
  }
  PadState after = sim_input_script_pad(script);
  EXPECT_EQ(after.connected, 1);
  EXPECT_EQ(after.buttons, 0);
  EXPECT_EQ(after.released, 0x100);
  PadState idle = sim_input_script_pad(script);
  EXPECT_EQ(idle.connected, 1);
  EXPECT_EQ(idle.released, 0);
  EXPECT_EQ(idle.left_x, 0);
}

// The length is the plain sum 2 + 0 - 1 + 1 = 2, yet three steps are played: 1, 1 and 8.
TEST_F(PadScriptTest, EmptyAndNegativeLinesSkipAtPlayButCountInLength) {
  ASSERT_TRUE(read("2 0 0 0 0 1\n0 0 0 0 0 2\n-1 0 0 0 0 4\n1 0 0 0 0 8\n")) << error;
  EXPECT_EQ(sim_input_script_length(script), 2);
  const uint16_t want[] = {1, 1, 8, 0};
  for (uint16_t w : want) EXPECT_EQ(sim_input_script_pad(script).buttons, w);
}

TEST_F(PadScriptTest, LengthSaturates) {
  ASSERT_TRUE(read("2000000000 0 0 0 0 0\n2000000000 0 0 0 0 0\n")) << error;
  EXPECT_EQ(sim_input_script_length(script), std::numeric_limits<int32_t>::max());
  script = PadScript{};
  ASSERT_TRUE(read("-2000000000 0 0 0 0 0\n-2000000000 0 0 0 0 0\n5 0 0 0 0 0\n")) << error;
  // The sum is clamped after each line: it sticks at the minimum, then the 5 is added. Clamping
  // only the final total would give the bare minimum.
  EXPECT_EQ(sim_input_script_length(script), std::numeric_limits<int32_t>::min() + 5);
}

// Full deflection is 32767 both ways, so -32768 never appears. Halves round away from zero: 0.5 *
// 32767 = 16383.5 plays as 16384. Huge numbers clamp, although the word inf is refused by the
// reader.
TEST_F(PadScriptTest, SticksClampAndRound) {
  struct Case {
    const char* word;
    int16_t axis;
  } cases[] = {{"2.0", 32767},    {"-2.0", -32767}, {"0.5", 16384}, {"-0.5", -16384}, {"1e99", 32767},
               {"-1e99", -32767}, {"-1", -32767},   {"0", 0},       {"1e-99", 0}};
  for (const Case& c : cases) {
    script = PadScript{};
    ASSERT_TRUE(read(std::string("1 ") + c.word + " 0 0 0 0\n")) << c.word << ": " << error;
    EXPECT_EQ(sim_input_script_pad(script).left_x, c.axis) << c.word;
  }
  // Lines filled by other readers may carry NaN: it plays as centred.
  script = PadScript{};
  // Pushed straight into the script, since the reader rejects nan and inf as words.
  PadScriptLine l;
  l.steps = 1;
  l.ry = std::nanf("");
  l.lx = -std::numeric_limits<float>::infinity();
  script.lines.push_back(l);
  PadState p = sim_input_script_pad(script);
  EXPECT_EQ(p.right_y, 0);
  EXPECT_EQ(p.left_x, -32767);
}

// The prefix is optional, reading stops at the first character that is not a hex digit, and only
// the low 16 bits are played. Leading zeros do not count against the 32-bit limit.
TEST_F(PadScriptTest, ButtonWords) {
  struct Case {
    const char* word;
    uint16_t played;
  } cases[] = {{"ff", 0xFF},           {"0x100", 0x100}, {"0X8", 8}, {"1ffff", 0xFFFF},
               {"0xFFFFFFFF", 0xFFFF}, {"12zz", 0x12},   {"0", 0},   {"00000000000000001", 1}};
  for (const Case& c : cases) {
    script = PadScript{};
    ASSERT_TRUE(read(std::string("1 0 0 0 0 ") + c.word + "\n")) << c.word << ": " << error;
    EXPECT_EQ(sim_input_script_pad(script).buttons, c.played) << c.word;
  }
}

TEST_F(PadScriptTest, CommentsAndExtraWordsAreIgnored) {
  ASSERT_TRUE(read("# header\n\n   \n3 0 0.25 0 0 1 extra words # note\nsteps later\n")) << error;
  ASSERT_EQ(script.lines.size(), 1u);
  EXPECT_EQ(script.lines[0].steps, 3);
  // 0.25 is exact in binary, so plain equality holds.
  EXPECT_EQ(script.lines[0].ly, 0.25f);
}

// Such lines are skipped without an error, unlike a bad stick or button word. Only -2147483648
// fits in 32 bits; 2147483648 is one too many.
TEST_F(PadScriptTest, StepWordsThatAreNotWhole32BitIntegersSkipTheLine) {
  // Never a wrapped count: a line of 2^32 + 5 steps is not a line of 5.
  ASSERT_TRUE(
      read("4294967301 0 0 0 0 1\n1e3 0 0 0 0 1\n5x 0 0 0 0 1\n0x10 0 0 0 0 1\n2147483648 0 0 0 0 1\n"
           "-2147483648 0 0 0 0 1\n"))
      << error;
  ASSERT_EQ(script.lines.size(), 1u);
  EXPECT_EQ(script.lines[0].steps, std::numeric_limits<int32_t>::min());
}

TEST_F(PadScriptTest, BadLinesNameTheirLine) {
  const char* bad[] = {"1 0 0 0\n",      "1 0x1 0 0 0 0\n", "1 inf 0 0 0 0\n",       "1 nan 0 0 0 0\n",
                       "1 0 0 0 0 -1\n", "1 0 0 0 0 g\n",   "1 0 0 0 0 100000000\n", "1 0.5x 0 0 0 0\n",
                       "1 0 0 0 0 0x\n"};
  for (const char* line : bad) {
    script = PadScript{};
    // The good line and the comment put the bad one third, so the message must count comment lines
    // too.
    EXPECT_FALSE(read(std::string("1 0 0 0 0 1\n# fine\n") + line)) << line;
    EXPECT_EQ(error, path_ + ":3: want steps lx ly rx ry buttons") << line;
    EXPECT_EQ(script.lines.size(), 1u) << line;  // lines before the bad one stay
  }
}

TEST_F(PadScriptTest, ReadingAppends) {
  ASSERT_TRUE(read("1 0 0 0 0 1\n"));
  ASSERT_TRUE(read("2 0 0 0 0 2\n"));
  ASSERT_EQ(script.lines.size(), 2u);
  EXPECT_EQ(sim_input_script_length(script), 3);
}

// Needs no fixture, as no file is written. The message names the path without a line number.
TEST(PadScript, MissingFileFails) {
  PadScript script;
  std::string error;
  EXPECT_FALSE(sim_read_input_script(script, "/nonexistent/pad.txt", error));
  EXPECT_EQ(error, "can't open /nonexistent/pad.txt");
}

}  // namespace
