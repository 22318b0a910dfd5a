/*
 * Pins down how one setting value is stored, turned into text and read back. A value is an int, a
 * float, a string or a vec2; typed accessors fetch it, a writer gives its text form, and the
 * parser with lumek_read_values_list brings it back. The float sweep joins both directions, since
 * the text drops the difference between a whole float and an int. The last test covers the drawing
 * of unused ids.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "framework/settings/settings.h"

using namespace lumek;

namespace {

TEST(SettingValues, AccessorsNeverConvert) {
  SettingsMap m;
  lumek_settings_set_int(m, "i", 3);
  lumek_settings_set_float(m, "f", 3.0f);
  lumek_settings_set_string(m, "s", "x");
  EXPECT_EQ(lumek_settings_get_int(m, "i", -1), 3);
  // The stored type must match the getter: a float 3.0 asked for as an int yields the fallback -1,
  // not 3.
  EXPECT_EQ(lumek_settings_get_int(m, "f", -1), -1);
  EXPECT_EQ(lumek_settings_get_float(m, "i", -1.0f), -1.0f);
  EXPECT_EQ(lumek_settings_get_float(m, "f", -1.0f), 3.0f);
  EXPECT_EQ(lumek_settings_get_string(m, "i", "d"), "d");
  EXPECT_EQ(lumek_settings_get_string(m, "missing", "d"), "d");
  // A setter replaces the alternative.
  lumek_settings_set_string(m, "i", "now text");
  EXPECT_EQ(lumek_settings_get_int(m, "i", -7), -7);
  EXPECT_EQ(lumek_settings_get_string(m, "i", ""), "now text");

  SettingsProfile p;
  p.set_float("k", 3.0f);
  EXPECT_EQ(p.get_int("k", 9), 9);
  p.set_int("k", 3);
  EXPECT_EQ(p.get_float("k", 9.0f), 9.0f);
  p.set_vec2("v", 0.5f, -2.0f);
  EXPECT_EQ(p.get_vec2("v", 0, 0), std::make_pair(0.5f, -2.0f));
  EXPECT_EQ(p.get_vec2("k", 1, 2), std::make_pair(1.0f, 2.0f));
  EXPECT_EQ(p.get_string("v", "d"), "d");
}

std::string text_of(const SettingValue& v) {
  std::string s;
  profile_write_setting_value(s, v);
  return s;
}

TEST(SettingValues, TextForms) {
  EXPECT_EQ(text_of(int32_t{-12}), "-12");
  EXPECT_EQ(text_of(1.0f), "1");
  EXPECT_EQ(text_of(0.8f), "0.8");
  EXPECT_EQ(text_of(0.1f), "0.1");
  EXPECT_EQ(text_of(0.005f), "0.005");
  // Six significant digits are kept, and a decimal exponent below -4 or from 6 up switches to
  // exponent form: 0.00001 has exponent -5, while 123456789 has 8 and loses its last three digits
  // to rounding.
  EXPECT_EQ(text_of(0.00001f), "1e-05");
  EXPECT_EQ(text_of(123456789.0f), "1.23457e+08");
  EXPECT_EQ(text_of(SettingVec2{0.5f, -2.0f}), "(vec2 0.5 -2)");
  EXPECT_EQ(text_of(std::string("a\"b\\c\nd\te\r\xC3\xA9")), "\"a\\\"b\\\\c\\nd\\te\\r\xC3\xA9\"");
}

// The float form is printf's %g over a sweep of the float range, and what is
// written reads back to a value that writes the same text again.
TEST(SettingValues, FloatFormMatchesPrintfAndRereads) {
  std::vector<float> sweep;
  // The counter is 64 bits wide because a 32-bit one would wrap past 0xFFFFFFFF and the loop would
  // not end; the step gives about 16,600 bit patterns.
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 0x3F001ull)
    sweep.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));
  for (int i = -20000; i <= 20000; ++i) sweep.push_back(static_cast<float>(i) * 0.001f);
  for (int i = 0; i < 40; ++i) sweep.push_back(std::ldexp(1.0f, i));
  int checked = 0;
  for (float f : sweep) {
    // Some raw patterns are NaN, which has no number form to compare.
    if (!std::isfinite(f)) continue;
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    char want[64];
    std::snprintf(want, sizeof want, "%g", static_cast<double>(f));
    std::string got = lumek_format_float(f);
    ASSERT_EQ(got, want) << "bits " << bits;
    lsexp::SexpDocument doc = lsexp::sexp_parse(got);
    ASSERT_TRUE(doc.ok) << got;
    std::optional<SettingValue> back = lsexp::sexp_node_setting_value(lsexp::sexp_doc_form(doc, 0));
    ASSERT_TRUE(back.has_value()) << got;
    if (back->index() == SETTING_INT) {
      // A whole number without a point reads as an int of that value.
      EXPECT_EQ(static_cast<float>(std::get<int32_t>(*back)), std::strtof(want, nullptr)) << got;
    } else {
      ASSERT_EQ(back->index(), SETTING_FLOAT) << got;
      // Six digits do not fix the bits, so the reread float may differ from f; what must hold is
      // that it writes the same text.
      EXPECT_EQ(lumek_format_float(std::get<float>(*back)), got);
    }
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

struct ReadCase {
  const char* text;
  std::optional<SettingValue> want;
};

TEST(SettingValues, ValuesListReading) {
  // Plain digits with an optional minus become an int when they fit: 3000000000 exceeds 2147483647
  // and falls back to float, and the plus in +5 makes it a float too. Bare words are dropped, and
  // a vec2 needs two numbers but ignores a third.
  const ReadCase cases[] = {
      {"007", int32_t{7}},
      {"-12", int32_t{-12}},
      {"+5", 5.0f},
      {"3000000000", 3000000000.0f},
      {"1.5e3", 1500.0f},
      {"true", std::nullopt},
      {"\"x\"", std::string("x")},
      {"(vec2 1 2 3)", SettingVec2{1, 2}},
      {"(vec2 1)", std::nullopt},
      {"(vec2 a b)", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    std::string text = std::string("(values (key \"k\" ") + c.text + "))";
    lsexp::SexpDocument doc = lsexp::sexp_parse(text);
    ASSERT_TRUE(doc.ok);
    SettingsMap m;
    lumek_read_values_list(lsexp::sexp_doc_form(doc, 0), m);
    if (!c.want) {
      EXPECT_TRUE(m.empty()) << c.text;
    } else {
      ASSERT_EQ(m.count("k"), 1u) << c.text;
      EXPECT_EQ(m.at("k"), *c.want) << c.text;
    }
  }
  // Atom keys and other heads are skipped; a later key replaces an earlier one.
  lsexp::SexpDocument doc =
      lsexp::sexp_parse("(values (key foo 1) (kee \"a\" 1) (key \"b\") (key \"d\" 1) (key \"d\" 2) x)");
  SettingsMap m;
  lumek_read_values_list(lsexp::sexp_doc_form(doc, 0), m);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m.at("d"), SettingValue(int32_t{2}));
}

TEST(SettingValues, IdDrawsStayInRangeAndStopAfterTheCap) {
  std::mt19937 gen(7);
  std::unordered_set<int32_t> taken;
  for (int i = 0; i < 2000; ++i) {
    int draws = 0;
    int32_t id = lumek_draw_unique_id(
        gen, [&](int32_t v) { return taken.count(v) != 0; }, &draws);
    ASSERT_GE(id, 10000000);
    ASSERT_LE(id, 99999999);
    ASSERT_EQ(taken.count(id), 0u);
    taken.insert(id);
  }
  // With each id reported as taken, the search gives up after 4097 draws and still returns an id
  // in range. A caller therefore cannot read uniqueness from the id itself.
  int draws = 0;
  int32_t id = lumek_draw_unique_id(
      gen, [](int32_t) { return true; }, &draws);
  EXPECT_EQ(draws, 4097);
  EXPECT_GE(id, 10000000);
  EXPECT_LE(id, 99999999);
}

}  // namespace
