// The event-script scan and extraction on synthetic executables: which runs
// of commands are arrays, the talk-state checks, and the used-by texts.
#include <gtest/gtest.h>

#include "tests/fixtures/text_xbe.h"
#include "tools/extract/scripts/event_scripts.h"

namespace {

using fixtures::TextCommand;

XbeImage image_of(const fixtures::TextXbe& x) {
  XbeImage xbe;
  std::string error;
  EXPECT_TRUE(xbe.parse(x.build(), "t.xbe", error)) << error;
  return xbe;
}

std::vector<EventScript> scan(const fixtures::TextXbe& x, uint32_t start, uint32_t end) {
  const XbeImage xbe = image_of(x);
  std::vector<EventScript> out;
  for (const XbeSection& s : xbe.sections) {
    if (s.name != ".data") continue;
    size_t size = 0;
    const uint8_t* raw = cook_section_bytes(xbe, s, size);
    cook_script_scan_arrays(s, raw, size, start, end, "bark", out);
  }
  return out;
}

constexpr uint32_t kBase = 0x300000;
constexpr uint32_t kText = 0x3F0000;

TEST(EventScripts, WhichRunsAreArrays) {
  struct Case {
    const char* what;
    std::vector<TextCommand> commands;
    std::vector<int16_t> text;
    std::vector<uint32_t> found;  // offsets from kBase of the arrays found
  };
  TextCommand bent_sprite = fixtures::sprite_command(1, 0, 0, 0, 0);
  bent_sprite.w[11] = 0x3F800001;
  TextCommand op6;
  op6.w[0] = 6;
  TextCommand dirty_text = fixtures::text_command(kText);
  dirty_text.w[12] = 1;
  const TextCommand text = fixtures::text_command(kText), end = fixtures::end_command();
  const Case cases[] = {
      {"text and end", {text, end}, {1, 2}, {0}},
      {"every kind passes",
       {fixtures::wait_command(9), fixtures::sprite_command(1, 2, 3, 4, 5), fixtures::portrait_command(1, 2, 3), text,
        end},
       {1},
       {0}},
      {"no text: none, and the scan finds the one inside", {fixtures::wait_command(1), end, text, end}, {1}, {104}},
      {"a glyph past the font", {text, end}, {2297}, {}},
      {"the lowest markup and the last glyph", {text, end}, {-18, 2296}, {0}},
      {"a sprite without its 1.0: the text after it starts one", {bent_sprite, text, end}, {1}, {52}},
      {"operation 6", {op6, text, end}, {1}, {52}},
      {"a text with a word past w9", {dirty_text, end}, {1}, {}},
  };
  for (const Case& c : cases) {
    fixtures::TextXbe x;
    x.put_commands(kBase, c.commands);
    x.put_glyphs(kText, c.text);
    std::vector<uint32_t> found;
    for (const EventScript& s : scan(x, kBase, kBase + 0x1000)) found.push_back(s.address - kBase);
    EXPECT_EQ(found, c.found) << c.what;
  }
}

TEST(EventScripts, ArraysRunPastTheRangeButNotTheSection) {
  fixtures::TextXbe x;
  x.put_glyphs(kText, {1});
  x.put_commands(kBase, {fixtures::text_command(kText), fixtures::wait_command(0), fixtures::end_command()});
  const std::vector<EventScript> s = scan(x, kBase, kBase + 52);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].name, "bark_300000");
  EXPECT_EQ(s[0].commands.size(), 3u);
  EXPECT_EQ(s[0].state, -1);

  // A text whose end lies past the section's stored bytes is no array.
  fixtures::TextXbe y;
  const uint32_t last = fixtures::TEXT_XBE_DATA_END - 0x100;
  y.put_commands(last - 104, {fixtures::text_command(last), fixtures::end_command()});
  y.put_u16(last, 1);
  EXPECT_TRUE(scan(y, last - 104, last).empty());
}

TEST(EventScripts, TheTalkStatesMustMatchEventsegExactly) {
  std::vector<EventScript> out;
  std::string error;
  fixtures::TextXbe no_data = fixtures::standard_text_xbe();
  no_data.with_data = false;
  EXPECT_FALSE(extract_event_scripts(image_of(no_data), out, error));
  EXPECT_EQ(error, "the XBE has no EVENTSEG or .data section");

  // talk_30 begins one command later: its state's address no longer starts
  // an array.
  fixtures::TextXbe moved = fixtures::standard_text_xbe();
  moved.put_commands(0xDB4918, {TextCommand{}});
  moved.put_commands(0xDB4918 + 52, {fixtures::text_command(fixtures::TEXT_XBE_EVENTS), fixtures::end_command()});
  EXPECT_FALSE(extract_event_scripts(image_of(moved), out, error));
  EXPECT_EQ(error, "no command array at 0xdb4918 for state 0x30");

  fixtures::TextXbe stray = fixtures::standard_text_xbe();
  stray.put_commands(0xD4D100, {fixtures::text_command(fixtures::TEXT_XBE_EVENTS), fixtures::end_command()});
  EXPECT_FALSE(extract_event_scripts(image_of(stray), out, error));
  EXPECT_EQ(error, "EVENTSEG holds 111 arrays, not 110");
}

TEST(EventScripts, TheStandardExecutableSplitsInOrderWithItsUsedByTexts) {
  for (const int32_t threads : {1, 4}) {
    std::vector<EventScript> out;
    std::string error;
    ASSERT_TRUE(extract_event_scripts(image_of(fixtures::standard_text_xbe()), out, error, threads)) << error;
    ASSERT_EQ(out.size(), 114u);
    EXPECT_EQ(out[0].name, "talk_30");
    EXPECT_EQ(out[0].state, 0x30);
    EXPECT_EQ(out[0].address, 0xDB4918u);
    EXPECT_EQ(out[0].commands.size(), 4u);
    EXPECT_EQ(out[109].name, "talk_9d");
    const std::pair<const char*, std::vector<std::string>> rest[] = {
        {"bio_1de230", {"(music 5)"}},
        {"bark_291260", {"(code 0x11301)", "(reaction-profile 14 2 lost-to-boss)"}},
        {"bark_2a1f40", {"(data 0x300000)"}},
        {"maker_40e180", {"(dealer-talk 2)"}},
    };
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(out[110 + i].name, rest[i].first);
      EXPECT_EQ(out[110 + i].used_by, rest[i].second) << rest[i].first;
    }
  }
}

TEST(EventScripts, UsedByTextsNameTheTablesThatHoldThem) {
  fixtures::TextXbe x = fixtures::standard_text_xbe();
  const uint32_t bio = 0x1DE230;
  x.put_u32(0x1EFCC8 + 5 * 428 + 412, bio);   // not the record's biography word
  x.put_u32(0x1B3520 + 66 * 140 + 136, bio);  // the last profile word
  x.put_u32(0x1FDCA8, bio);                   // dealer talk 0
  x.put_u32(0x1FDCA8 + 12, bio);              // past the dealer talk
  std::vector<EventScript> out;
  std::string error;
  ASSERT_TRUE(extract_event_scripts(image_of(x), out, error)) << error;
  EXPECT_EQ(out[110].used_by, (std::vector<std::string>{"(reaction-profile 66 34 camo-on)", "(data 0x1f06c0)",
                                                        "(music 5)", "(dealer-talk 0)", "(data 0x1fdcb4)"}));
}

}  // namespace
