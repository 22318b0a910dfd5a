// Number texts and curves against small python models: glibc's strtol and
// strtof through ctypes for every field kind, and the curve value and price
// of every tune with each single-precision step rounded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "tests/tables/tables_test_util.h"
#include "tests/fixtures/run_command.h"

namespace {

// The arguments are joined into one command line, so the caller has to quote whatever a shell
// would split or change.
std::string run_model(const std::string& script, const std::string& args) {
  return fixtures::checked_output(fixtures::python_script("tests/tables/" + script) + " " + args);
}

// Comparing bit patterns is stricter than comparing floats: 0 and -0 differ, and a NaN can equal
// itself. The copy through memcpy avoids reading a float through an integer pointer.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Covers prefixes, signs, a fraction, an exponent, a word, a bare prefix and a number too big for
// 32 bits. 99999999999 has 1215752191 as its low 32 bits, which cut to 16 signed bits is -6145 and
// to 8 signed bits -1.
const char* const kTexts[] = {"0x10", "010", "12.5", "-0x10", "99999999999", "nil", "-7", "0x", "1e3"};

using NumberTexts = TablesFolder;

// Each text in a field of every kind: int8, uint8, int16, int32 and float.
TEST_F(NumberTexts, ReadAsTheCLibraryReadsThemNarrowedToTheField) {
  // Single quotes keep each text one argument. The model answers in this order, one group of six
  // numbers per text.
  std::string args;
  for (const char* t : kTexts) args += std::string(" '") + t + "'";
  std::istringstream model(run_model("number_model.py", args));
  std::string opponents, vantoors, pilots, triggers, rules, chips;
  // The row id is the text's index, so row i of each table can be checked against group i of the
  // model's output.
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    const std::string id = " (id " + std::to_string(i) + ") ", t = kTexts[i];
    opponents += "(opponent" + id + "(level " + t + "))\n";
    vantoors += "(vantoor" + id + "(color " + t + ") (body 1 " + t + "))\n";
    // The text sits fourth in the curve, the place that fills the pilot's unsigned 8-bit mid.
    pilots += "(pilot" + id + "(destruction_value (curve 0 0 0 " + t + " 0)))\n";
    triggers += "(trigger" + id + "(prereq_first " + t + ") (tournament " + t + ") (music " + t + "))\n";
    rules += "(rule" + id + "(weight_min " + t + "))\n";
    chips += "(chip" + id + "(weight (curve " + t + ")))\n";
  }
  write_table("opponents.sexp", opponents);
  write_table("vantoors.sexp", vantoors);
  write_table("pilots.sexp", pilots);
  write_table("event_triggers.sexp", triggers);
  write_table("tournament_rules.sexp", rules);
  write_table("chips.sexp", chips);
  RosterTables r = load_roster();
  StoryTables s = load_story();
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    long long v = 0;
    int i8 = 0, u8 = 0, i16 = 0, i32 = 0;
    uint32_t fbits = 0;
    // Has to stop the test: after a failed read, the later groups would be compared with the wrong
    // numbers.
    ASSERT_TRUE(model >> v >> i8 >> u8 >> i16 >> i32 >> fbits) << "model line " << i;
    const char* t = kTexts[i];
    EXPECT_EQ(r.opponents[i].level, i32) << t;
    EXPECT_EQ(r.loadouts[i].color, i16) << t;
    EXPECT_EQ(r.loadouts[i].body.tune, i8) << t;
    EXPECT_EQ(r.pilots[i].mid, u8) << t;
    EXPECT_EQ(s.triggers[i].prereq_first, i8) << t;
    EXPECT_EQ(s.triggers[i].tournament, u8) << t;
    EXPECT_EQ(s.triggers[i].music, i32) << t;
    EXPECT_EQ(bits(s.rules[i].weight_min), fbits) << t;
    EXPECT_EQ(bits(r.chips[i].weight.base), fbits) << t;
  }
}

// For each curve the model prints 199 lines, tunes -99 to 99, each with the tune, the value's bits
// and the price.
TEST(CurveModel, ValuesAndPricesOfEveryTune) {
  const RosterCurve curves[] = {
      {100, 20, 50, 50, 0, true},      {12.5f, 3.3f, 7.1f, 0, 1, true}, {900, 33.3f, 1e4f, 33, -2, true},
      {7, 250, 1000, 99, 1, true},     {10, 500, 100, 20, 1, true},     {-5.5f, -1.5f, 2e9f, 33, -1, true},
      {0.1f, 0.2f, 0.3f, 70, 3, true}, {3e9f, 1, 2, 1, 1, true},
  };
  for (const RosterCurve& c : curves) {
    char args[160];
    // Nine significant digits are enough to bring a float back exactly, so the model starts from
    // the same single-precision numbers as the code under test.
    std::snprintf(args, sizeof args, "%.9g %.9g %.9g %d %d", static_cast<double>(c.base), static_cast<double>(c.at_mid),
                  static_cast<double>(c.at_max), c.mid, c.negative);
    std::istringstream model(run_model("curve_model.py", args));
    RosterTables r;
    PartRow row;
    row.price = c;
    // part_price looks a curve up by kind and id, so the curve is placed as the price of body 0.
    r.bodies = {row};
    for (int tune = -99; tune <= 99; ++tune) {
      int t = 0, price = 0;
      uint32_t value = 0;
      ASSERT_TRUE(model >> t >> value >> price) << args;
      // Keeps both sides on the same tune before value and price are compared.
      ASSERT_EQ(t, tune);
      EXPECT_EQ(bits(roster_curve_value(c, tune)), value) << args << " at " << tune;
      EXPECT_EQ(r.part_price(kPartBody, 0, tune), price) << args << " at " << tune;
    }
  }
}

}  // namespace
