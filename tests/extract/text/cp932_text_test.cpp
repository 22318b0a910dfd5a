// Code page 932 conversions: the whole table against Python's cp932 codec,
// and the rules of the single-character conversion.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <string>

#include "tests/fixtures/run_command.h"
#include "tools/extract/text/cp932_text.h"

namespace cp932_text_test {

std::string hex_of(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) h += {digits[c >> 4], digits[c & 15]};
  return h;
}

TEST(Cp932Text, EveryOneAndTwoByteInputMatchesPythonsCp932) {
  const std::vector<std::string> model =
      fixtures::lines_of(fixtures::checked_output(fixtures::python_script("tests/extract/text/cp932_model.py")));
  ASSERT_EQ(model.size(), 256u + 65536u);
  int mismatches = 0;
  for (size_t n = 0; n < model.size(); ++n) {
    std::string in;
    if (n < 256) {
      in = std::string(1, static_cast<char>(n));
    } else {
      const size_t code = n - 256;
      in = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    }
    std::string out = "untouched";
    const bool ok = cook_text_cp932_to_utf8(in.data(), in.size(), out);
    const std::string got = ok ? (out.empty() ? "=" : hex_of(out)) : "-";
    if (!ok) {
      EXPECT_EQ(out, "untouched");
    }
    if (got != model[n] && ++mismatches <= 10)
      ADD_FAILURE() << "input " << hex_of(in) << ": " << got << " vs " << model[n];
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Cp932Text, WholeStringsFailAsAWholeAndKeepTheirOutput) {
  struct Case {
    std::string in;
    bool ok;
    std::string utf8;
  };
  const Case cases[] = {
      {"", true, ""},
      {"\x82\xa0", true, "\xe3\x81\x82"},                      // hiragana a
      {std::string("A\0B", 3), true, std::string("A\0B", 3)},  // NULs convert too
      {"AB\x82\x20", false, ""},                               // a lead byte with a bad trail
      {"AB\x82", false, ""},                                   // a final lone lead byte
      {"\x80\xa0\xfd\xfe\xff", true, "\xc2\x80\xef\xa3\xb0\xef\xa3\xb1\xef\xa3\xb2\xef\xa3\xb3"},
  };
  for (const Case& c : cases) {
    std::string out = "old";
    EXPECT_EQ(cook_text_cp932_to_utf8(c.in.data(), c.in.size(), out), c.ok) << hex_of(c.in);
    EXPECT_EQ(out, c.ok ? c.utf8 : "old") << hex_of(c.in);
    EXPECT_EQ(cook_text_cp932_or_raw(c.in), c.ok ? c.utf8 : c.in) << hex_of(c.in);
  }
}

TEST(Cp932Text, CStringsAreNewAndTheEncodingNameChangesNothing) {
  char* empty = cook_text_sjis_to_utf8_cstr("CP932", "", 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  std::free(empty);
  EXPECT_EQ(cook_text_sjis_to_utf8_cstr("CP932", "\x82", 1), nullptr);
  // glibc's own SHIFT_JIS reads 0x8160 as U+301C; code page 932 as U+FF5E.
  for (const char* name : {"CP932", "SHIFT_JIS"}) {
    char* wave = cook_text_sjis_to_utf8_cstr(name, "\x81\x60", 2);
    ASSERT_NE(wave, nullptr);
    EXPECT_STREQ(wave, "\xef\xbd\x9e") << name;
    std::free(wave);
  }
}

TEST(Cp932Text, OneCodeIsOneDoubleByteCharacterOrNothing) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0x82A0, "\xe3\x81\x82"},  // hiragana a
      {0x8140, "\xe3\x80\x80"},  // ideographic space
      {0x4142, ""},              // two ASCII letters
      {0x0041, ""},              // a high byte of 0
      {0xB1B2, ""},              // two half-width katakana
      {0x8120, ""},              // no such pair
      {0xB100, ""},              // one half-width katakana
      {0x817F, ""},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(sjis_code_to_utf8(code), text) << std::hex << code;
}

// The table conversion against one code at a time, over every code at once
// (refused pairs between the others) and backwards.
TEST(Cp932Text, ManyCodesConvertAsEachAlone) {
  std::vector<uint16_t> codes(0x10000);
  for (size_t c = 0; c < codes.size(); ++c) codes[c] = static_cast<uint16_t>(c);
  for (const bool backwards : {false, true}) {
    if (backwards) std::reverse(codes.begin(), codes.end());
    const std::vector<std::string> texts = sjis_codes_to_utf8(codes);
    ASSERT_EQ(texts.size(), codes.size());
    size_t differing = 0, characters = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
      characters += !texts[i].empty();
      if (texts[i] != sjis_code_to_utf8(codes[i]) && ++differing <= 5) ADD_FAILURE() << std::hex << codes[i];
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(characters, 7000u);  // the code page's double-byte characters
  }
  EXPECT_TRUE(sjis_codes_to_utf8({}).empty());
}

}  // namespace cp932_text_test
