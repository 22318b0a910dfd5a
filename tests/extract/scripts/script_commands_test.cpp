// Command lines of one script: text pairing, the text-skipped lines, the
// page labels and every command form, against goldens.
#include <gtest/gtest.h>

#include "tests/fixtures/text_xbe.h"
#include "tools/extract/scripts/script_commands.h"

namespace script_commands_test {

using fixtures::TextCommand;

// The glyph strings sit at fixed spots in the data section, 0x100 apart, so that one doesn't run
// into the next.
constexpr uint32_t kText = fixtures::TEXT_XBE_DATA + 0x100;
constexpr uint32_t kSpace = fixtures::TEXT_XBE_DATA + 0x200;
constexpr uint32_t kBad = 0x900000;  // in no section

struct Written {
  std::string lines;
  int32_t counted = 0;
};

// SetUp makes a fresh image, font table and cast for each test. Its order matters: the glyphs go
// in before build() turns the fixture into bytes, and the font order is read from the parsed
// image.
class ScriptCommands : public testing::Test {
 protected:
  void SetUp() override {
    fixtures::TextXbe x;
    fixtures::put_standard_font(x);
    x.put_glyphs(kText, fixtures::standard_glyphs("HI"));
    x.put_glyphs(kSpace, {0});  // U+3000 alone
    std::string error;
    ASSERT_TRUE(xbe.parse(x.build(), "t.xbe", error)) << error;
    ASSERT_TRUE(read_font_glyph_order(xbe, font, error)) << error;
    // The names run from actor0 to actor27, so 28 is the first index without one; a portrait of 28
    // falls back to the bare number.
    for (int i = 0; i < 28; ++i) cast.push_back("actor" + std::to_string(i));
  }
  // Wraps raw command words in a script named talk_30. A text's id is that name plus the command's
  // index, so the text at index 5 comes out as talk_30.5.
  Written write(const std::vector<TextCommand>& commands) {
    EventScript s;
    s.name = "talk_30";
    for (const TextCommand& c : commands) {
      EventCommand e;
      std::copy(std::begin(c.w), std::end(c.w), e.w.begin());
      s.commands.push_back(e);
    }
    Written w;
    w.lines = write_script_commands(xbe, font, cast, s, w.counted);
    return w;
  }
  XbeImage xbe;
  FontGlyphTable font;
  std::vector<std::string> cast;
};

// Swaps another opcode into a zero wait, so the remaining words are those of the wait.
TextCommand other(uint32_t op) {
  TextCommand c = fixtures::wait_command(0);
  c.w[0] = op;
  return c;
}

TEST_F(ScriptCommands, PairsMergeAndOddTextsAreSkipped) {
  const TextCommand t = fixtures::text_command(kText), d = other(EVENT_OP_DELAY);
  // Texts at 4, 5 and 9: one pair and one text of its own.
  Written w = write({d, d, d, d, t, t, d, d, d, t, fixtures::end_command()});
  // Eleven commands went in; texts 4 and 5 share one line, 5 as the main text and 4 as its
  // furigana, so the count is 10.
  EXPECT_EQ(w.counted, 10);
  EXPECT_NE(
      w.lines.find("  (text \"talk_30.5\" (at 64 64) (speed 2) (color 0xffffffff) (furigana \"talk_30.4\")) ; HI\n"),
      std::string::npos)
      << w.lines;
  EXPECT_NE(w.lines.find("  (text \"talk_30.9\" (at 64 64) (speed 2) (color 0xffffffff)) ; HI\n"), std::string::npos);
  // Texts at 4 and 9 only: the second is skipped.
  w = write({d, d, d, d, t, d, d, d, d, t, fixtures::end_command()});
  // Nothing merges here, and a skipped text still counts, so the count is the full eleven.
  EXPECT_EQ(w.counted, 11);
  EXPECT_NE(w.lines.find("  (text \"talk_30.4\" (at 64 64) (speed 2) (color 0xffffffff)) ; HI\n"), std::string::npos);
  EXPECT_NE(w.lines.find("  (text-skipped \"talk_30.9\")\n"), std::string::npos);
  // Three in a row: 4 and 5 merge, 6 opens its own.
  const std::vector<ScriptTextPair> three = [&] {
    EventScript s;
    s.name = "x";
    // Opcode 1 makes texts of 4, 5 and 6. Text 5 is already the main text of a pair, so 6 doesn't
    // take it as furigana and gets -1, meaning none.
    for (int i = 0; i < 8; ++i) s.commands.push_back(EventCommand{{i >= 4 && i <= 6 ? 1u : 5u}});
    return cook_script_text_pairs(s);
  }();
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0].main, 5);
  EXPECT_EQ(three[0].furigana, 4);
  EXPECT_EQ(three[1].main, 6);
  EXPECT_EQ(three[1].furigana, -1);
}

TEST_F(ScriptCommands, WholeFormsOfEveryCommand) {
  TextCommand laid = fixtures::text_command(kText, -5, 7, 3, 0x808080);
  // Word 3 prints as the flags, words 7 and 8 as the furigana size and word 9 as the texture.
  laid.w[3] = 0x10;
  laid.w[7] = 18;
  laid.w[8] = 24;
  laid.w[9] = 2;
  TextCommand unknown = other(7);
  // Words of an unknown command print as signed numbers, so this last one comes out as -1.
  unknown.w[12] = 0xFFFFFFFF;
  const Written w = write({fixtures::text_command(kSpace), laid, fixtures::wait_command(12),
                           fixtures::sprite_command(-1, 320, 240, 2, 0x808080),
                           fixtures::sprite_command(4, 1, 2, 3, 0xff000000, 0x21), fixtures::portrait_command(3, 2, 12),
                           fixtures::portrait_command(28, 1, 3), fixtures::portrait_command(-1, 0, 0),
                           other(EVENT_OP_DELAY), other(EVENT_OP_PAGE_WAIT), unknown, fixtures::text_command(kBad),
                           fixtures::wait_command(0), fixtures::end_command()});
  // Text 0 holds just U+3000: it merges into text 1 but adds no furigana part. A wait opens a new
  // page label, even a wait of 0, while delay and page-wait don't. Portrait flags 3 print as the
  // two fades, and 12 as still plus the raw 0xc. The text at kBad keeps its line, with nothing
  // after the semicolon.
  EXPECT_EQ(w.lines,
            "  (label page-0)\n"
            "  (text \"talk_30.1\" (at -5 7) (speed 3) (flags 0x10) (color 0x808080) (furigana-size 18 24) "
            "(texture 2)) ; HI\n"
            "  (wait 12)\n"
            "  (label page-1)\n"
            "  (sprite -1 (at 320 240) (order 2) (color 0x808080))\n"
            "  (sprite 4 (at 1 2) (order 3) (color 0xff000000) (flags 0x21))\n"
            "  (portrait actor3 2 (at 100 200) (order 3) (color 0x808080) (still) (flags 0xc))\n"
            "  (portrait 28 1 (at 100 200) (order 3) (color 0x808080) (fade-in) (fade-out))\n"
            "  (portrait -1 0 (at 100 200) (order 3) (color 0x808080))\n"
            "  (delay 0)\n"
            "  (page-wait)\n"
            "  (op 7 0 0 0 0 0 0 0 0 0 0 0 -1)\n"
            "  (text \"talk_30.11\" (at 64 64) (speed 2) (color 0xffffffff)) ; \n"
            "  (wait 0)\n"
            "  (label page-2)\n"
            "  (end)");
  EXPECT_EQ(w.counted, 13);  // the pair counts once
}

}  // namespace script_commands_test
