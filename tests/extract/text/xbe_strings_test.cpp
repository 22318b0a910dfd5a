// Loose strings of the executable: the candidate scan, the references from
// data and code, the keep rule and the strings file's lines.
#include <gtest/gtest.h>

#include <map>

#include "tests/fixtures/text_xbe.h"
#include "tools/extract/text/xbe_strings.h"

namespace xbe_strings_test {

constexpr uint32_t R = fixtures::TEXT_XBE_RDATA + 0x40000;  // past every table of .rdata
constexpr uint32_t D = 0x3F0000;                            // a quiet stretch of .data

// A font of the full-width capitals only (0x8260 + i is letter i).
FontGlyphTable capitals() {
  FontGlyphTable t;
  t.glyphs.resize(26);
  for (int i = 0; i < 26; ++i) {
    t.glyphs[i].sjis = static_cast<uint16_t>(0x8260 + i);
    t.glyphs[i].text = std::string(1, static_cast<char>('A' + i));
    t.codes.emplace(t.glyphs[i].sjis, i);
  }
  return t;
}

// n pairs: the first `missing` of them unknown to the font (0x8940).
std::string pairs(int n, int missing = 0) {
  std::string s;
  for (int i = 0; i < n; ++i) s += i < missing ? std::string("\x89\x40") : std::string("\x82") + char(0x60 + i);
  return s;
}

std::vector<XbeTextString> loose(const fixtures::TextXbe& x, int32_t threads = 1) {
  XbeImage xbe;
  std::string error;
  EXPECT_TRUE(xbe.parse(x.build(), "t.xbe", error)) << error;
  std::vector<XbeTextString> out;
  EXPECT_TRUE(extract_xbe_strings(xbe, capitals(), out, error, threads)) << error;
  return out;
}

std::string keys(const std::vector<XbeTextString>& strings) {
  std::string k;
  for (const XbeTextString& s : strings)
    k += s.key + (s.used_by.empty() ? "" : "+" + std::to_string(s.used_by.size())) + " ";
  return k;
}

TEST(LooseStrings, TheKeepRule) {
  fixtures::TextXbe x;
  const auto put = [&](uint32_t a, const std::string& s) { x.put_bytes(a, s + std::string(1, '\0')); };
  put(R + 0x00, pairs(3));  // unreferenced, after a NUL: kept
  x.put_u8(R + 0x0F, 1);
  put(R + 0x10, pairs(3));     // unreferenced after a non-zero byte: dropped
  put(R + 0x20, pairs(8, 2));  // referenced, 2 of 8 missing: kept
  put(R + 0x40, pairs(8, 3));  // 3 of 8: dropped
  put(R + 0x60, pairs(3, 1));  // 3 pairs, 1 missing: dropped
  put(R + 0x70, pairs(2));     // two pairs named by code after other bytes only: dropped
  put(R + 0x80, pairs(2));     // two pairs pushed: kept
  put(R + 0x90, pairs(4));     // a word names its second byte only: no reference, kept as after a NUL
  for (uint32_t a : {R + 0x20, R + 0x40, R + 0x60}) x.put_u32(D + (a - R), a);
  x.put_u8(0x11000, 0x90);
  x.put_u32(0x11001, R + 0x70);
  x.put_u8(0x11010, 0x68);
  x.put_u32(0x11011, R + 0x80);
  x.put_u32(D + 0x200, R + 0x92);  // inside a string: no reference
  const std::vector<XbeTextString> s = loose(x);
  EXPECT_EQ(keys(s), "str.1bc000 str.1bc020+1 str.1bc080+1 str.1bc090 ");
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1].missing, 2);
  EXPECT_EQ(s[2].used_by, (std::vector<std::string>{"(code 0x11011)"}));
}

TEST(LooseStrings, WhereTheScanGoesOn) {
  fixtures::TextXbe x;
  // Ends at offset 13 (after 3 + 3 pairs from 1): the scan goes on at 16.
  x.put_u8(R, 1);
  x.put_bytes(R + 1, pairs(6) + std::string(1, '\0'));
  x.put_bytes(R + 16, pairs(3) + std::string(1, '\0'));
  // A string of 8 pairs from 0x40 ends at 0x50, so the scan goes on at 0x54 and
  // the one starting at 0x51 is not found.
  x.put_bytes(R + 0x40, pairs(8) + std::string(1, '\0'));
  x.put_bytes(R + 0x51, pairs(3) + std::string(1, '\0'));
  const std::vector<XbeTextString> s = loose(x);
  // The run from offset 4 inside the first string is a candidate of its own, not after a NUL: dropped.
  EXPECT_EQ(keys(s), "str.1bc010 str.1bc040 ");
}

// The candidate scan split over threads takes each piece from where the
// scan before it went on: runs across every 16 KiB point of both sections
// (any split at a multiple of that), which a piece's own scan would also
// find from their middle, and one run longer than a piece, come out once,
// as from one thread. Words name each run's middle at the point, which
// would keep such a second find.
TEST(LooseStrings, RunsAcrossTheSplitPointsComeOutOnce) {
  fixtures::TextXbe x;
  std::map<uint32_t, std::string> expected;  // kept strings by address: "" or "+1"
  uint32_t word = D;
  const auto name = [&](uint32_t a) {
    x.put_u32(word, a);
    word += 4;
  };
  const auto put = [&](uint32_t a, int n) {
    x.put_bytes(a, pairs(n) + std::string(1, '\0'));
    expected[a] = "";
  };
  constexpr uint32_t kLong = 0x350008, kLongPairs = 40000;
  std::string letters;
  for (uint32_t i = 0; i < kLongPairs; ++i) letters += "\x82\x60";
  x.put_bytes(kLong, letters + std::string(1, '\0'));
  expected[kLong] = "";
  int shape = 0;
  for (const auto& [start, end] : {std::pair{fixtures::TEXT_XBE_RDATA, fixtures::TEXT_XBE_DATA},
                                   std::pair{fixtures::TEXT_XBE_DATA, fixtures::TEXT_XBE_DATA_END}}) {
    for (uint32_t at = start + 0x4000; at + 0x100 < end; at += 0x4000) {
      if (at > 0x1EF000 && at < 0x1F9000) continue;                               // the music table's inline texts
      if (at > D - 0x1000 && at < D + 0x1000) continue;                           // the words
      if (at > kLong - 0x1000 && at < kLong + 2 * kLongPairs + 0x1000) continue;  // the long run
      switch (shape++ % 4) {
        case 0:  // ends 6 bytes past the point
          put(at - 8, 7);
          name(at);
          break;
        case 1:  // pairs from 2 bytes past a word: found from the word after, not after a NUL
          x.put_bytes(at - 6, pairs(5) + std::string(1, '\0'));
          name(at - 4);
          name(at);
          expected[at - 4] = "+1";
          break;
        case 2:  // one ends just before the point, one starts on it
          put(at - 16, 7);
          put(at, 3);
          break;
        default:  // long, well past the point
          put(at - 12, 24);
          name(at);
          name(at + 8);
          break;
      }
    }
  }
  for (uint32_t k = 1; k < 4; ++k) name(kLong + 0x10000 * k);
  std::string keys_expected;
  for (const auto& [a, refs] : expected) {
    char key[32];
    std::snprintf(key, sizeof key, "str.%06x%s ", a, refs.c_str());
    keys_expected += key;
  }
  for (const int32_t threads : {1, 4}) EXPECT_EQ(keys(loose(x, threads)), keys_expected) << threads << " threads";
}

// Only a lead byte starts a run: each bound of the two lead ranges, at each
// word of a 16-byte block and in the section's last bytes. The string is
// referenced (from code, so that nothing follows it in its section), so one
// pair the font lacks in four keeps it.
TEST(LooseStrings, EveryLeadByteBoundAtEveryWord) {
  const uint8_t firsts[] = {0x80, 0x81, 0x9F, 0xA0, 0xDF, 0xE0, 0xFC, 0xFD};
  for (const bool at_end : {false, true}) {
    for (const uint8_t first : firsts) {
      for (const uint32_t word : {0u, 4u, 8u, 12u}) {
        fixtures::TextXbe x;
        const uint32_t a = R + 0x100 + word;
        x.put_bytes(a, std::string{static_cast<char>(first), '\x40'} + pairs(3) + std::string(1, '\0'));
        if (!at_end) x.put_u8(R + 0x200, 0);
        x.put_u32(0x11010, a);
        const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
        char key[32];
        std::snprintf(key, sizeof key, "str.%06x+1 ", a);
        EXPECT_EQ(keys(loose(x)), lead ? key : "")
            << std::hex << int{first} << " at word " << word << (at_end ? " at the end" : "");
      }
    }
  }
}

TEST(LooseStrings, ManyReferencesAndTheLinesOfTheFile) {
  fixtures::TextXbe x;
  x.put_bytes(R, pairs(4) + std::string(1, '\0'));
  x.put_bytes(R + 0x10, pairs(4, 1) + std::string(1, '\0'));
  for (uint32_t i = 0; i < 11; ++i) x.put_u32(D + 4 * i, R);
  for (const int32_t threads : {1, 3}) {
    const std::vector<XbeTextString> s = loose(x, threads);
    int32_t count = 0;
    const std::string file = cook_text_strings_file(s, count);
    EXPECT_EQ(
        file.substr(file.find("(string")),
        "(string \"str.1bc000\" \"ABCD\" (used-by (data 0x3f0000) (data 0x3f0004) (data 0x3f0008) (data 0x3f000c) "
        "(data 0x3f0010) (data 0x3f0014) (data 0x3f0018) (data 0x3f001c) (and 3)))\n")
        << threads;
    EXPECT_EQ(count, 1);
  }
}

TEST(LooseStrings, NoRdataNoStrings) {
  fixtures::TextXbe x;
  x.with_data = false;
  XbeImage xbe;
  std::string error;
  ASSERT_TRUE(xbe.parse(x.build(), "t.xbe", error));
  std::vector<XbeTextString> out(1);
  EXPECT_FALSE(extract_xbe_strings(xbe, capitals(), out, error));
  EXPECT_EQ(error, "the XBE has no .rdata or .data");
  EXPECT_TRUE(out.empty());
}

TEST(TableStrings, TheFontFirstThenCodePage932) {
  const FontGlyphTable font = capitals();
  const std::tuple<std::string, std::string, int> cases[] = {
      {"AB", "AB", 1},                  // one pair the font lacks, the letters kept
      {"\x82\x60\x82\x61", "AB", 0},    // through the font
      {"\x82\xa0", "\xe3\x81\x82", 1},  // through code page 932
      {"\x85\xa0", "{sjis:85a0}", 1},   // known to neither
      {"\xb1", "\xc2\xb1", 1},          // half-width katakana as Latin-1
      {"A\x82", "A\xc2\x82", 1},        // a lead byte at the very end
      {"\x82\x60"
       "A",
       "AA", 1},  // a last lone byte counts as its value x 256
  };
  for (const auto& [in, text, missing] : cases) {
    int32_t m = -1;
    EXPECT_EQ(cook_text_sjis_string_to_utf8(font, in, m), text);
    EXPECT_EQ(m, missing) << text;
  }
}

}  // namespace xbe_strings_test
