// The event-script scan and extraction on synthetic executables: which runs
// of commands are arrays, the talk-state checks, the used-by texts and the
// reference scan under any number of threads.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <unordered_map>

#include "tests/fixtures/text_xbe.h"
#include "tools/extract/scripts/event_scripts.h"

namespace event_scripts_test {

using fixtures::TextCommand;

// Builds the executable and parses it back. A failed parse is recorded but doesn't stop the test,
// which goes on with whatever the image holds.
XbeImage image_of(const fixtures::TextXbe& x) {
  XbeImage xbe;
  std::string error;
  EXPECT_TRUE(xbe.parse(x.build(), "t.xbe", error)) << error;
  return xbe;
}

// Runs the array scan alone over .data, without the state checks and used-by texts of
// extract_event_scripts. `start` and `end` are virtual addresses that limit where an array may
// begin, and "bark" becomes the front of each name, as in bark_300000. With no .data section the
// result is empty.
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

// A command is thirteen words, 52 bytes, so a found offset of 52 means the array starts at the
// second command and 104 at the third. An array isn't reported again from a text inside it: "every
// kind passes" gives 0 and not also 156, where its text and end stand.
TEST(EventScripts, WhichRunsAreArrays) {
  struct Case {
    const char* what;
    std::vector<TextCommand> commands;
    std::vector<int16_t> text;
    std::vector<uint32_t> found;  // offsets from kBase of the arrays found
  };
  TextCommand bent_sprite = fixtures::sprite_command(1, 0, 0, 0, 0);
  // One step above 1.0, which is 0x3F800000: the word must match exactly, not nearly.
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

TEST(EventScripts, ArraysStartAtAnyWordAfterWordsThatOpenNoCommand) {
  // Words of 6 to 9, 11, 12 and 14 lie among or beside the operation codes
  // but open nothing; an array after any number of them is still found, at
  // its own word.
  const uint32_t junk[] = {7, 12, 6, 14, 9, 11, 8, 0xFFFFFFFF, 0x0D000000};
  // The lead grows by words, not by commands: with 3 words before it the array is at 12, which is
  // no multiple of 52. A lead of 9 uses each junk word once.
  for (uint32_t lead = 0; lead <= 9; ++lead) {
    fixtures::TextXbe x;
    for (uint32_t k = 0; k < lead; ++k) x.put_u32(kBase + 4 * k, junk[k % 9]);
    x.put_commands(kBase + 4 * lead, {fixtures::text_command(kText), fixtures::end_command()});
    x.put_glyphs(kText, {1});
    std::vector<uint32_t> found;
    for (const EventScript& s : scan(x, kBase, kBase + 0x1000)) found.push_back(s.address - kBase);
    EXPECT_EQ(found, std::vector<uint32_t>{4 * lead}) << lead << " words before";
  }
}

TEST(EventScripts, ArraysRunPastTheRangeButNotTheSection) {
  fixtures::TextXbe x;
  x.put_glyphs(kText, {1});
  x.put_commands(kBase, {fixtures::text_command(kText), fixtures::wait_command(0), fixtures::end_command()});
  // The range ends after the first command, yet all three, 156 bytes, come back: its end limits
  // where an array starts, not how far it is read.
  const std::vector<EventScript> s = scan(x, kBase, kBase + 52);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].name, "bark_300000");
  EXPECT_EQ(s[0].commands.size(), 3u);
  EXPECT_EQ(s[0].state, -1);

  // A text whose end lies past the section's stored bytes is no array.
  fixtures::TextXbe y;
  const uint32_t last = fixtures::TEXT_XBE_DATA_END - 0x100;
  // The two commands take 104 bytes and end exactly where the text begins, so both are stored
  // whole and only the text can rule the array out.
  y.put_commands(last - 104, {fixtures::text_command(last), fixtures::end_command()});
  y.put_u16(last, 1);
  EXPECT_TRUE(scan(y, last - 104, last).empty());
}

TEST(EventScripts, TheTalkStatesMustMatchEventsegExactly) {
  fixtures::TextXbe no_data = fixtures::standard_text_xbe();
  no_data.with_data = false;
  // talk_30 begins one command later: its state's address no longer starts
  // an array.
  fixtures::TextXbe moved = fixtures::standard_text_xbe();
  moved.put_commands(0xDB4918, {TextCommand{}});
  // The array still exists, 52 bytes on, so the number of arrays alone would not show the move;
  // looking it up by the state's address does.
  moved.put_commands(0xDB4918 + 52, {fixtures::text_command(fixtures::TEXT_XBE_EVENTS), fixtures::end_command()});
  fixtures::TextXbe stray = fixtures::standard_text_xbe();
  stray.put_commands(0xD4D100, {fixtures::text_command(fixtures::TEXT_XBE_EVENTS), fixtures::end_command()});
  // With threads, .data's arrays are split beside EVENTSEG's and given up.
  for (const int32_t threads : {1, 2}) {
    // One vector serves all three calls and is not emptied between them, so arrays piled up by the
    // two earlier failures would spoil the closing size of 110.
    std::vector<EventScript> out;
    std::string error;
    EXPECT_FALSE(extract_event_scripts(image_of(no_data), out, error, threads));
    EXPECT_EQ(error, "the XBE has no EVENTSEG or .data section");
    EXPECT_FALSE(extract_event_scripts(image_of(moved), out, error, threads));
    EXPECT_EQ(error, "no command array at 0xdb4918 for state 0x30");
    EXPECT_FALSE(extract_event_scripts(image_of(stray), out, error, threads));
    EXPECT_EQ(error, "EVENTSEG holds 111 arrays, not 110");
    EXPECT_EQ(out.size(), 110u) << "the talk arrays appended before the count failed, nothing of .data";
  }
}

TEST(EventScripts, TheStandardExecutableSplitsInOrderWithItsUsedByTexts) {
  for (const int32_t threads : {1, 4}) {
    std::vector<EventScript> out;
    std::string error;
    ASSERT_TRUE(extract_event_scripts(image_of(fixtures::standard_text_xbe()), out, error, threads)) << error;
    // 110 talk arrays, one for each state from 0x30 to 0x9d (0x30 + 109 = 0x9D), then four from
    // .data.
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
    // The .data arrays follow the talk arrays in address order, and each used-by list must match
    // whole, its order included.
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(out[110 + i].name, rest[i].first);
      EXPECT_EQ(out[110 + i].used_by, rest[i].second) << rest[i].first;
    }
  }
}

TEST(EventScripts, FindingWithoutTheUsedByPassGivesTheSameArrays) {
  const XbeImage xbe = image_of(fixtures::standard_text_xbe());
  std::vector<EventScript> with, without;
  std::string error;
  ASSERT_TRUE(extract_event_scripts(xbe, with, error)) << error;
  ASSERT_TRUE(cook_find_event_scripts(xbe, without, error)) << error;
  // A mismatch has to stop the test here, since the loop indexes both vectors by one size.
  ASSERT_EQ(without.size(), with.size());
  for (size_t i = 0; i < with.size(); ++i) {
    EXPECT_EQ(without[i].name, with[i].name);
    EXPECT_EQ(without[i].address, with[i].address);
    EXPECT_EQ(without[i].commands.size(), with[i].commands.size());
    EXPECT_TRUE(without[i].used_by.empty()) << without[i].name;
  }
}

// The reference scan against a plain walk of the same bytes, on sections
// large enough to be split over several threads, with targets at the first
// and last offsets, across the split points (every power of two from 4 KiB),
// and unaligned in data, where they don't count.
TEST(EventScripts, TheReferenceScanSplitsWithoutLosingOrReorderingAPlace) {
  const std::unordered_map<uint32_t, int32_t> targets = {{0x00400010, 0}, {0x00400020, 1}, {0x12345678, 2}};
  const uint32_t values[] = {0x00400010, 0x00400020, 0x12345678, 0x00400014};  // the last: in range, no target
  std::mt19937 random(5);
  auto section = [&](const char* name, uint32_t va, size_t size, size_t alignment) {
    fixtures::XbeSectionLayout s{name, va, 0, std::vector<uint8_t>(size)};
    // The filler stays at 0x3E or below, while each target has a byte above that: 0x40 in the
    // first two, 0x56 and 0x78 in the third. The fixed seed repeats the same bytes on each run.
    for (uint8_t& b : s.raw) b = static_cast<uint8_t>(random() % 0x3F);  // no byte run reads as a target
    // Too small to plant in: for a size of 3, size - 4 would wrap to a huge offset.
    if (size < 16) return s;
    std::vector<size_t> at = {0, size - 4, 6};
    // Around each edge go a word that ends on it, one that straddles it and one just after. With
    // three places an edge and four values, the values shift from edge to edge.
    for (size_t edge = 4096; edge < size; edge *= 2) at.insert(at.end(), {edge - 4, edge - 2, edge + 4});
    for (size_t k = 0; k < at.size(); ++k) {
      // Rounding comes before the added 2, so place 6 becomes 4 + 2 in data, unaligned on purpose,
      // and 8 in code. In data edge - 2 rounds down to edge - 4, and the later value replaces the
      // earlier.
      const size_t o = at[k] / alignment * alignment + (k == 2 ? 2 : 0);
      std::memcpy(s.raw.data() + o, &values[k % 4], 4);
    }
    return s;
  };
  fixtures::XbeLayout layout;
  // The odd size of .text puts its last target at offset 0x17FFFF, which only a byte-by-byte scan
  // reaches. EVENTSEG's three bytes hold no whole word, and .other holds targets that must not be
  // reported.
  layout.sections = {section(".text", 0x11000, 0x180003, 1), section(".rdata", 0x300000, 0x40000, 4),
                     section("EVENTSEG", 0xD00000, 3, 4), section(".data", 0x400000, 0x80000, 4),
                     section(".other", 0x500000, 0x1000, 4)};
  XbeImage xbe;
  std::string error;
  ASSERT_TRUE(xbe.parse(fixtures::build_xbe(layout), "refs.xbe", error)) << error;

  std::vector<AddressRef> plain;
  for (const XbeSection& s : xbe.sections) {
    const bool code = s.name == ".text";
    if (!code && s.name != ".rdata" && s.name != ".data" && s.name != "EVENTSEG") continue;
    size_t size = 0;
    const uint8_t* raw = cook_section_bytes(xbe, s, size);
    // Code can hold an address at any byte, data only on a word boundary. Adding 4 to the offset
    // keeps the test right for a section shorter than a word.
    for (size_t o = 0; o + 4 <= size; o += code ? 1 : 4) {
      uint32_t v;
      std::memcpy(&v, raw + o, 4);
      // The last field is the byte before a reference in code, 0 to 255, and -1 in data or at
      // offset 0, where there is none.
      if (auto it = targets.find(v); it != targets.end())
        plain.push_back({s.virtual_address + static_cast<uint32_t>(o), it->second, code,
                         code && o > 0 ? int16_t{raw[o - 1]} : int16_t{-1}});
    }
  }
  // Keeps the comparison below from passing on two nearly empty lists.
  ASSERT_GT(plain.size(), 20u);
  for (const int32_t threads : {1, 2, 4, 8}) {
    const std::vector<AddressRef> refs = cook_scan_address_refs(xbe, targets, threads);
    ASSERT_EQ(refs.size(), plain.size()) << threads << " threads";
    // Compared index by index: the order must be that of the plain walk, whatever the number of
    // threads.
    for (size_t i = 0; i < refs.size(); ++i) {
      EXPECT_EQ(refs[i].place, plain[i].place) << threads << " threads, ref " << i;
      EXPECT_EQ(refs[i].target, plain[i].target) << threads << " threads, ref " << i;
      EXPECT_EQ(refs[i].code, plain[i].code) << threads << " threads, ref " << i;
      EXPECT_EQ(refs[i].before, plain[i].before) << threads << " threads, ref " << i;
    }
  }
}

TEST(EventScripts, UsedByTextsNameTheTablesThatHoldThem) {
  fixtures::TextXbe x = fixtures::standard_text_xbe();
  const uint32_t bio = 0x1DE230;
  // 5 * 428 + 412 is 0x9F8, so this word is at 0x1F06C0. It lies inside record 5 but is reported
  // only as plain data.
  x.put_u32(0x1EFCC8 + 5 * 428 + 412, bio);   // not the record's biography word
  // Byte 136 is word 34, the last of the 35 in a 140-byte record, hence "66 34" in the text.
  x.put_u32(0x1B3520 + 66 * 140 + 136, bio);  // the last profile word
  x.put_u32(0x1FDCA8, bio);                   // dealer talk 0
  x.put_u32(0x1FDCA8 + 12, bio);              // past the dealer talk
  std::vector<EventScript> out;
  std::string error;
  ASSERT_TRUE(extract_event_scripts(image_of(x), out, error)) << error;
  // Index 110 is the first array after the talk arrays. Its texts follow the addresses of the
  // words that hold it: 0x1B59C0, 0x1F06C0, then 0x1FDCA8 and 0x1FDCB4 after the music record.
  EXPECT_EQ(out[110].used_by, (std::vector<std::string>{"(reaction-profile 66 34 camo-on)", "(data 0x1f06c0)",
                                                        "(music 5)", "(dealer-talk 0)", "(data 0x1fdcb4)"}));
}

}  // namespace event_scripts_test
