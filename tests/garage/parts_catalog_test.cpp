// The parts catalogue: level curves against an exact python model, the
// table readers' keys, defaults and bounds, the load's failures, and the
// names' Shift-JIS text.
#include <gtest/gtest.h>
#include <iconv.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "src/garage/parts_catalog.h"
#include "src/ui/talk_text.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/sample_font.h"
#include "tests/garage/catalog_files.h"
#include "tests/fixtures/run_command.h"

namespace {

using garage_test::LoadedCatalog;

// Gives a float's bit pattern, so that a comparison tells 0 from -0 and sees a difference in the
// last place. memcpy is a defined way to read those bytes as an integer.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

std::string model_script(const char* name) { return fixtures::python_script(std::string("tests/garage/") + name); }

// b is the value at tune 0, m the amount added at tune mid, x the amount added at tune 99, and neg
// the factor put on the added amount when the tune is negative.
StatCurve curve(uint8_t kind, double b, double m, double x, int32_t mid, int32_t neg) {
  StatCurve c;
  c.kind = kind;
  c.base = b, c.at_mid = m, c.at_max = x, c.mid = mid, c.negative = neg;
  return c;
}

TEST(StatCurve, ValuesAtTunes) {
  // Straight lines join the points. At tune 25 with mid 50 half of the 50 is added: 100 + 25 =
  // 125. At tune -50 the full 50 is multiplied by the factor, so -1 gives 50 and 2 gives 200. With
  // mid 99, tune 33 adds a third of 30 and gives 20; with mid 0, tune 9 adds 990 * 9 / 99 = 90 and
  // gives 100.
  struct Case {
    StatCurve c;
    int32_t tune;
    float want;
  } cases[] = {
      // base 100, +50 at mid 50, +80 at 99; a negative tune mirrors by -1.
      {curve(2, 100, 50, 80, 50, -1), 0, 100},
      {curve(2, 100, 50, 80, 50, -1), 25, 125},
      {curve(2, 100, 50, 80, 50, -1), 50, 150},
      {curve(2, 100, 50, 80, 50, -1), 99, 180},
      {curve(2, 100, 50, 80, 50, -1), -50, 50},
      {curve(2, 100, 50, 80, 50, -1), -99, 20},
      {curve(2, 100, 50, 80, 50, 2), -50, 200},
      // mid 99: at_mid at 99, at_max unused; mid 0: one line to at_max.
      {curve(2, 10, 30, 1000, 99, -1), 99, 40},
      {curve(2, 10, 30, 1000, 99, -1), 33, 20},
      {curve(2, 10, 30, 990, 0, -1), 99, 1000},
      {curve(2, 10, 30, 990, 0, -1), 9, 100},
      // Whole curves truncate their numbers first.
      {curve(1, 1500.9, 0, 0, 0, -1), 0, 1500},
      {curve(1, 1500.9, 0, 0, 0, -1), 99, 1500},
      {curve(1, 1500.9, 0, 0, 0, -1), -99, 1500},
      {curve(1, 10.7, 20.9, 40.9, 50, -1), 99, 50},
      // A top below the middle falls rather than wrapping past 2^32.
      {curve(1, 100, 50, 30, 50, -1), 99, 130},
      {curve(1, 100, 50, 30, 50, -1), 50, 150},
      // Clamped to 0..100,000,000.
      {curve(2, 5, -100, -100, 50, -1), 99, 0},
      {curve(2, 5, 100, 100, 50, -1), -99, 0},
      {curve(2, 2e8, 0, 0, 0, -1), 0, 1e8f},
      {curve(1, 9e18, 9e18, -9e18, 50, -1), 50, 1e8f},
      {curve(1, 9e18, 9e18, -9e18, 50, -1), 99, 0},
      {curve(0, 0, 0, 0, 0, -1), 99, 0},
  };
  // Compared without a tolerance, as each wanted value is exact in a float. The kind is cast to
  // int for the message because a uint8_t would be printed as a character.
  for (const Case& c : cases)
    EXPECT_EQ(c.c.at(c.tune), c.want) << "kind " << int{c.c.kind} << " base " << c.c.base << " tune " << c.tune;
}

TEST(StatCurve, TenThousandRandomCurvesMatchTheExactModelToTheBit) {
  std::mt19937_64 rng(67);
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Probes are stored in the order their lines go to the model. The answers come back in that
  // order and carry no index, so the two lists must stay in step.
  std::vector<std::pair<StatCurve, int32_t>> probes;
  std::string input;
  for (int i = 0; i < 10000; ++i) {
    StatCurve c;
    c.kind = static_cast<uint8_t>(i % 3);
    c.base = real(-1e3, 2e6);
    c.at_mid = real(-5e4, 5e5);
    c.at_max = real(-5e4, 1e6);
    // On average one draw in ten makes mid 0 and one makes it 99, the cases with a single line.
    // Another draws from -20 to 150, so that values outside the tune range are met too, and the
    // rest fall between 1 and 98.
    const int m = whole(0, 9);
    c.mid = m == 0 ? 0 : m == 1 ? 99 : m == 2 ? whole(-20, 150) : whole(1, 98);
    c.negative = whole(-3, 3);
    // Kind 0 holds single-precision numbers. They are rounded here as the table reader rounds
    // them, so that the model is given values such a curve can really hold.
    if (c.kind == 0) {
      c.base = static_cast<float>(c.base);
      c.at_mid = static_cast<float>(c.at_mid);
      c.at_max = static_cast<float>(c.at_max);
    }
    // Covers both ends, zero, the bend itself and one random tune on each side; c.mid may lie
    // outside -99 to 99.
    for (const int32_t tune : {-99, -whole(1, 98), 0, whole(1, 98), c.mid, 99}) {
      probes.emplace_back(c, tune);
      char line[256];
      // %a writes a double in hexadecimal without rounding, so the model starts from exactly the
      // same number. With too few decimal digits a difference in the last bit could come from the
      // text alone.
      std::snprintf(line, sizeof line, "%d %a %a %a %d %d %d\n", c.kind, c.base, c.at_mid, c.at_max, c.mid, c.negative,
                    tune);
      input += line;
    }
  }
  // The model runs once for the whole input and prints, for each line, the result's float bits as
  // an unsigned integer.
  std::istringstream model(fixtures::checked_output(model_script("curve_model.py"), input));
  int mismatches = 0;
  for (const auto& [c, tune] : probes) {
    uint32_t want = 0;
    ASSERT_TRUE(model >> want);
    // All mismatches are counted but only the first five are printed, because one wrong rule could
    // fail thousands of the 60,000 probes.
    if (bits(c.at(tune)) != want && ++mismatches <= 5)
      ADD_FAILURE() << "kind " << int{c.kind} << " " << c.base << " " << c.at_mid << " " << c.at_max << " mid " << c.mid
                    << " neg " << c.negative << " tune " << tune << ": " << c.at(tune);
  }
  EXPECT_EQ(mismatches, 0);
}

// ---- the readers ----

TEST(CatalogReaders, DefaultsOfEveryTable) {
  // The rows hold little more than an id, so the checks below see the value a field takes when its
  // key is absent. Tables whose only row has an id above 0 also show what a gap row holds.
  LoadedCatalog l({
      {"tables/bodies.sexp", "(body (id 0))\n"},
      {"tables/legs.sexp", "(leg (id 0))\n"},
      {"tables/arm_weapons.sexp", "(weapon (id 0))\n"},
      {"tables/back_weapons.sexp", "(weapon (id 1) (geometry 4))\n"},
      {"tables/chips.sexp", "(chip (id 0))\n"},
      {"tables/options.sexp", "(option (id 0))\n"},
      {"tables/colors.sexp", "(color (id 3))\n"},
      {"tables/stickers.sexp", "(sticker (id 2) (selector 9))\n"},
      {"tables/identities.sexp", "(identity (id 1))\n"},
      {"tables/shop_stock.sexp", "(parts (id 1))\n"},
      {"tables/vantoors.sexp", "(vantoor (id 1))\n"},
  });
  ASSERT_TRUE(l.ok) << l.error;
  const PartsCatalog& c = l.catalogue;
  EXPECT_TRUE(c.loaded);
  EXPECT_EQ(c.body(0)->body_class, 0);
  // The kind belongs to the field and not to the text: durability is a whole curve and sockets a
  // double one, even when no curve is given. The factor for negative tunes is -1 by default.
  EXPECT_EQ(c.body(0)->durability.kind, StatCurve::kWhole);
  EXPECT_EQ(c.body(0)->sockets.kind, StatCurve::kDouble);
  EXPECT_EQ(c.body(0)->weight.negative, -1);
  // A row that is present without a geometry has -1, while a gap row has 0, so a test for -1 alone
  // does not find the gap rows.
  EXPECT_EQ(c.weapon(kPartArmWeapon, 0)->geometry, -1);
  // Row 0 of the back table is a gap row: every number 0.
  ASSERT_EQ(c.back_weapons.size(), 2u);
  EXPECT_EQ(c.weapon(kPartBackWeapon, 0)->geometry, 0);
  EXPECT_EQ(c.weapon(kPartBackWeapon, 1)->geometry, 4);
  EXPECT_EQ(c.chip(0)->style, 7);
  EXPECT_EQ(c.option(0)->style, 7);
  // A paint's selector is its own id; the gap rows before it are zero.
  ASSERT_EQ(c.colours.size(), 4u);
  EXPECT_EQ(c.paint(kPartColour, 3)->selector, 3);
  EXPECT_EQ(c.paint(kPartColour, 1)->selector, 0);
  EXPECT_EQ(c.paint(kPartSticker, 2)->selector, 9);
  // These are different cases: identity 1 is given without a sprite and has -1, identity 0 is a
  // gap row and has 0, and identity 2 is past the end and has -1 again.
  EXPECT_EQ(c.identity_sprite(1), -1);
  EXPECT_EQ(c.identity_sprite(0), 0);
  EXPECT_EQ(c.identity_sprite(2), -1);
  ASSERT_EQ(c.parts_stock.size(), 2u);
  EXPECT_TRUE(c.parts_stock[1].empty());
  ASSERT_EQ(c.vantoors.size(), 2u);
  // The gap row 0 and the given row 1 hold the same defaults. Unlike a gap row of weapons, a gap
  // here is not all zeros: 0 is the id of a part, so an empty place has to be -1.
  for (const BuildRow& b : c.vantoors) {
    EXPECT_EQ(b.sticker, 205);
    EXPECT_EQ(b.colour, 0);
    EXPECT_EQ(b.body, -1);
    EXPECT_EQ(b.options[9], -1);
    EXPECT_TRUE(b.name.glyphs.empty());
  }
}

TEST(CatalogReaders, BasedAndDecimalKeysCurvesAndPlainValues) {
  // The same digits are read by two rules. For a body's class numbers are based: 0x10 is 16 and
  // 010 is 8. For a chip they are decimal only: 0x10 is not accepted, so style keeps its default
  // of 7, and 010 is 10.
  LoadedCatalog l({
      {"tables/bodies.sexp",
       "(body (id 0) (body_class 0x10) (weight (curve 0.1 0 0 0 -1)) (sockets (curve 0.1 0 0 0 -1))"
       "  (price (curve 100 50 30 050 -1)))\n"
       "(body (id 1) (body_class 010) (durability (x 1 2 3 4 5)) (speed (curve 1 2 3 4)) (weight (curve 1e2 1 2 0x10 "
       "-2)))\n"
       "(body (id 2) (body_class junk) (weight curve) (price (curve 1 2 3 4)))\n"},
      {"tables/chips.sexp", "(chip (id 0) (style 0x10) (family 010))\n(chip (id 1) (style -3))\n"},
      {"tables/options.sexp",
       "(option (id 0) (sockets 300) (laser_reduction 257) (weight 0.05) (price 12))\n"
       "(option (id 1) (sockets 1))\n(option (id 2) (weight 1e2) (camo_frames x))\n"},
  });
  ASSERT_TRUE(l.ok) << l.error;
  const PartsCatalog& c = l.catalogue;
  EXPECT_EQ(c.body(0)->body_class, 16);
  EXPECT_EQ(c.body(1)->body_class, 8);
  EXPECT_EQ(c.body(2)->body_class, 0);
  // Single-precision curves are rounded as they are stored.
  EXPECT_EQ(c.body(0)->weight.base, static_cast<double>(0.1f));
  // Weight is a single-precision curve and sockets a double one, so the same text 0.1 is stored as
  // two different numbers. Reading weight at tune 0 must give the nearest float again.
  EXPECT_EQ(c.body(0)->sockets.base, 0.1);
  EXPECT_EQ(bits(c.body(0)->weight.at(0)), bits(0.1f));
  // mid is a based integer: 050 is octal 40; a whole curve's fall.
  EXPECT_EQ(c.body(0)->price.mid, 40);
  EXPECT_EQ(c.body(0)->price.at(99), 130.0f);
  // The inner head is not checked; too few elements keep the default.
  EXPECT_EQ(c.body(1)->durability.base, 1);
  EXPECT_EQ(c.body(1)->weight.mid, 16);
  EXPECT_EQ(c.body(1)->weight.base, 100);
  // Body 2 gives the bare word curve instead of a list for its weight, and four numbers instead of
  // five for its price; both keep the default base of 0.
  EXPECT_EQ(c.body(2)->weight.base, 0);
  EXPECT_EQ(c.body(2)->price.base, 0);
  EXPECT_EQ(c.body(2)->price.negative, -1);
  // Decimal keys: "0x10" counts as missing, "010" is ten.
  EXPECT_EQ(c.chip(0)->style, 7);
  EXPECT_EQ(c.chip(0)->family, 10);
  EXPECT_EQ(c.chip(1)->style, -3);
  // Sockets and laser reduction keep their low bytes.
  EXPECT_EQ(c.option(0)->sockets, 44);
  EXPECT_EQ(c.option(0)->laser_reduction, 1);
  EXPECT_EQ(c.option(0)->weight, 0.05f);
  EXPECT_EQ(c.option(2)->weight, 100.0f);
  EXPECT_EQ(c.option(2)->camo_frames, 0);
  // Option 1 asks for 1 socket and option 2 names none, which is stored as 0. Both must count as
  // 1, so the lookup does not report the second as taking no room.
  InventoryItem it;
  it.kind = kPartOption;
  for (const int16_t id : {1, 2}) {  // sockets 1 and 0
    it.part = id;
    EXPECT_EQ(c.item_option_sockets(it), 1) << id;
  }
}

// Curve values are reals as std::from_chars reads them, to the bit, 0 for
// what it can't read: random decimals of every length about the 15 digits
// a double holds exactly, and the texts at the edges of the short forms.
TEST(CatalogReaders, CurveRealsAsFromChars) {
  // The list goes for the edges: 15 digits and 16; 9007199254740993, which is 2^53 + 1 and falls
  // between two doubles; signs and points without digits; and texts with a tail such as 1.5x,
  // where from_chars stops and keeps 1.5.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "-0.0",
                                    "0.1",
                                    ".5",
                                    "5.",
                                    "-.5",
                                    "1e2",
                                    "1.5e-3",
                                    "-",
                                    ".",
                                    "1.5x",
                                    "1..5",
                                    "0x10",
                                    "00.25",
                                    "+1",
                                    "inf",
                                    "123456789012345",
                                    "1234567890123456",
                                    "0.000000000000001",
                                    "9007199254740993",
                                    "99999999999999.9"};
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    // About one text in four is negative. There are 1 to 10 digits before the point and 0 to 11
    // after it, so the length runs from 1 to 21 digits, to both sides of 15.
    std::string t = rng() % 4 == 0 ? "-" : "";
    const int whole = static_cast<int>(rng() % 10), frac = static_cast<int>(rng() % 12);
    for (int k = 0; k <= whole; ++k) t += static_cast<char>('0' + rng() % 10);
    if (frac > 0) t += '.';
    for (int k = 0; k < frac; ++k) t += static_cast<char>('0' + rng() % 10);
    texts.push_back(t);
  }
  std::string rows;
  // The row id is the index of the text, which lets the loop below find each result again. Sockets
  // is used because it keeps a double; a single-precision field would round the value first.
  for (size_t i = 0; i < texts.size(); ++i)
    rows += "(body (id " + std::to_string(i) + ") (sockets (curve " + texts[i] + " 0 0 0 -1)))\n";
  LoadedCatalog l({{"tables/bodies.sexp", rows}});
  ASSERT_TRUE(l.ok) << l.error;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    double want = 0;
    // from_chars refuses texts such as a lone minus or +1. The table reader gives 0 for these, so
    // want is set to 0 on an error.
    if (std::from_chars(t.data(), t.data() + t.size(), want).ec != std::errc()) want = 0;
    const double got = l.catalogue.body(static_cast<int32_t>(i))->sockets.base;
    // memcmp looks at the bytes, so a -0 that lost its sign is reported; == would accept it.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t << ": " << got << " against " << want;
  }
}

TEST(CatalogReaders, RowsByIdPresetsAndStock) {
  LoadedCatalog l({
      {"tables/legs.sexp",
       "(leg (id 2) (maker 1))\n(leg (maker 5))\n(leg (id -1) (maker 6))\n(leg (id 0x3) (maker 7))\n"
       "(other (id 0) (maker 8))\n(leg (id 2) (maker 3))\n"},
      {"tables/shop_stock.sexp",
       "(parts (id 0) (items (3 -2) (0x10 010) (7) x (junk 5 6)))\n(chip (id 1) (items (-1 0)))\n"
       "(vantoor (id 0) (items (12 3)))\n(dealer (id 0) (offer 1 2))\n"},
      {"tables/vantoors.sexp",
       "(vantoor (id 0) (name \"AB\") (body 3 -4) (leg 5) (chip 0x10 010 99)"
       "  (weapon (arm_b 7 8) (back_a 9 x) (arm_a)) (color 12) (sticker 0x20) (option 5 6 7 8 9 10 11 12 13 14 15 "
       "16))\n"
       "(vantoor (id 3) (option 1 x 2))\n"},
  });
  ASSERT_TRUE(l.ok) << l.error;
  const PartsCatalog& c = l.catalogue;
  // Rows without a usable id are skipped; a later one with the same id wins.
  ASSERT_EQ(c.legs.size(), 3u);
  EXPECT_EQ(c.leg(2)->maker, 3);
  // The highest usable id is 2, which makes three rows. The rows without an id, with -1 and with
  // 0x3 add nothing, nor does the one headed other, which would have given row 0 a maker of 8.
  EXPECT_EQ(c.leg(0)->maker, 0);
  // An id past the end gives row 0 and not null, so the result alone does not tell a caller that
  // the id was wrong.
  EXPECT_EQ(c.leg(99), c.leg(0));
  ASSERT_EQ(c.parts_stock.size(), 1u);
  // Of the five entries three are kept. (7) has one number and x is no list, so both are dropped.
  // 0x10 and 010 are based, giving 16 and 8. junk reads as 0, and the 6 after its pair is ignored.
  const StockList want = {{3, -2}, {16, 8}, {0, 5}};
  ASSERT_EQ(c.parts_stock[0].size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(c.parts_stock[0][i].id, want[i].id) << i;
    EXPECT_EQ(c.parts_stock[0][i].tune, want[i].tune) << i;
  }
  ASSERT_EQ(c.chip_stock.size(), 2u);
  EXPECT_EQ(c.chip_stock[1][0].id, -1);
  ASSERT_EQ(c.vantoor_stock.size(), 1u);
  EXPECT_EQ(c.vantoor_stock[0][0].id, 12);
  ASSERT_EQ(c.vantoors.size(), 4u);
  // The chip's 0x10 and 010 are based integers, 16 and 8, and the third number is ignored. In the
  // weapon list (arm_a) has no numbers and keeps -1, and the x after back_a 9 reads as a tune of
  // 0.
  const BuildRow& b = c.vantoors[0];
  EXPECT_EQ(b.body, 3);
  EXPECT_EQ(b.body_tune, -4);
  EXPECT_EQ(b.leg, -1);  // (leg 5): too short, both keep their defaults
  EXPECT_EQ(b.chip, 16);
  EXPECT_EQ(b.chip_tune, 8);
  EXPECT_EQ(b.arm_a, -1);
  EXPECT_EQ(b.arm_b, 7);
  EXPECT_EQ(b.arm_b_tune, 8);
  EXPECT_EQ(b.back_a, 9);
  EXPECT_EQ(b.back_a_tune, 0);
  EXPECT_EQ(b.colour, 12);
  EXPECT_EQ(b.sticker, 205);  // "0x20" is no decimal
  // Twelve options are listed but a row has ten places: 5 to 14 are kept, and 15 and 16 are
  // dropped.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(b.options[k], 5 + k) << k;
  // A word that is no number takes its place as 0 and does not move the next one up; places past
  // the end of the list stay -1.
  const int32_t three[10] = {1, 0, 2, -1, -1, -1, -1, -1, -1, -1};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(c.vantoors[3].options[k], three[k]) << k;
  EXPECT_EQ(c.vantoors[2].body, -1);  // a gap row
}

TEST(CatalogReaders, IdsPastTheBoundAreSkippedWithOneLine) {
  testing::internal::CaptureStderr();
  // 65535 is the last id accepted, and it alone sizes the table to 65536 rows, since a table is
  // indexed by id. Without the bound an id of 2000000000 would ask for about as many rows.
  LoadedCatalog l({{"tables/bodies.sexp", "(body (id 2000000000))\n(body (id 65536))\n(body (id 65535))\n"},
                   {"tables/identities.sexp", "(identity (id 70000) (sprite 3))\n"},
                   {"tables/vantoors.sexp", "(vantoor (id 2147483647))\n"}});
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.catalogue.bodies.size(), 65536u);
  EXPECT_TRUE(l.catalogue.identity_sprites.empty());
  EXPECT_TRUE(l.catalogue.vantoors.empty());
  EXPECT_NE(err.find("parts: tables/bodies.sexp: id 2000000000 skipped (ids stop at 65535)\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("tables/bodies.sexp: id 65536 skipped"), std::string::npos) << err;
  EXPECT_NE(err.find("tables/identities.sexp: id 70000 skipped"), std::string::npos) << err;
  EXPECT_NE(err.find("tables/vantoors.sexp: id 2147483647 skipped"), std::string::npos) << err;
}

TEST(CatalogReaders, AccessorsAndClassMarks) {
  PartsCatalog c;
  // An empty table has no row 0 to fall back on, so the accessor gives null, and the class of its
  // parts is unknown. A negative id gives null even when there are rows.
  EXPECT_EQ(c.body(0), nullptr);
  EXPECT_EQ(c.part_class(kPartBody, 0), kClassUnknown);
  c.bodies.resize(2);
  c.bodies[0].body_class = 0x103;
  c.bodies[1].body_class = 5;
  EXPECT_EQ(c.body(-1), nullptr);
  EXPECT_EQ(c.body(7), &c.bodies[0]);
  EXPECT_EQ(c.row(kPartBody, 1), &c.bodies[1].name);
  for (const int32_t kind : {-1, -100, 8, 99}) EXPECT_EQ(c.row(kind, 0), nullptr) << kind;
  // Only the low byte of the class counts: 0x103 gives 3. Colour, a kind without classes, gives
  // kClassAny, while an unknown kind or an empty table gives kClassUnknown.
  EXPECT_EQ(c.part_class(kPartBody, 0), 3u);
  EXPECT_EQ(c.part_class(kPartBody, 1), 5u);
  EXPECT_EQ(c.part_class(kPartColour, 0), kClassAny);
  EXPECT_EQ(c.part_class(-1, 0), kClassUnknown);
  EXPECT_EQ(c.part_class(kPartLeg, 0), kClassUnknown);
}

// ---- the tables from their text ----

// Every field the files give, in one text (reals by their exact value).
std::string text_rows(const PartsCatalog& c) {
  // The tests below compare catalogues through this text. A field that the readers fill but that
  // is not written here is not compared, so a new field has to be added here as well.
  std::ostringstream o;
  o << std::hexfloat;
  const auto name = [&](const PartName& n) {
    // The length stands before the bytes because a name may hold a zero byte or a colon of its
    // own, and two different names must not give the same text.
    o << n.sjis.size() << ":" << n.sjis << ":";
    for (const int16_t g : n.glyphs) o << g << ",";
  };
  const auto curves = [&](std::initializer_list<const StatCurve*> cs) {
    for (const StatCurve* k : cs)
      o << " (" << int{k->kind} << " " << k->base << " " << k->at_mid << " " << k->at_max << " " << k->mid << " "
        << k->negative << ")";
  };
  const auto ints = [&](std::initializer_list<int32_t> vs) {
    for (const int32_t v : vs) o << " " << v;
  };
  for (const auto& r : c.bodies) {
    // The comma operator runs these calls from left to right, so the letter, the name, the
    // integers and the curves reach the stream in that order.
    o << "B", name(r.name), ints({r.body_class}), curves({&r.durability, &r.weight, &r.sockets, &r.price});
    o << "\n";
  }
  for (const auto& r : c.legs) {
    o << "L", name(r.name), ints({r.maker, r.geometry});
    curves({&r.durability, &r.speed, &r.jump, &r.weight, &r.capacity, &r.price});
    o << "\n";
  }
  for (const auto* table : {&c.arm_weapons, &c.back_weapons})
    for (const auto& r : *table) {
      o << "W", name(r.name), ints({r.maker, r.geometry, r.shots_min, r.damage_min, r.resource_min});
      curves({&r.weight, &r.shots, &r.damage, &r.resource, &r.recharge_frames, &r.price});
      o << "\n";
    }
  for (const auto& r : c.chips) {
    o << "C", name(r.name), ints({r.style, r.family, r.lock_kind_a, r.lock_kind_b});
    curves({&r.weight, &r.lock_range_a, &r.lock_range_b, &r.crit_chance, &r.shield_chance, &r.price});
    o << "\n";
  }
  for (const auto& r : c.options) {
    o << "O", name(r.name);
    ints({r.style, r.durability, r.sockets, r.laser_reduction, r.camo_frames, r.camo_recharge, r.price});
    o << " " << r.weight << "\n";
  }
  for (const auto* table : {&c.colours, &c.stickers})
    for (const auto& r : *table) {
      o << "P", name(r.name), ints({r.selector, r.price});
      o << "\n";
    }
  for (const BuildRow& b : c.vantoors) {
    o << "V", name(b.name);
    ints({b.body, b.body_tune, b.leg, b.leg_tune, b.chip, b.chip_tune, b.arm_a, b.arm_a_tune, b.arm_b, b.arm_b_tune,
          b.back_a, b.back_a_tune, b.back_b, b.back_b_tune, b.colour, b.sticker});
    for (const int32_t v : b.options) o << " " << v;
    o << "\n";
  }
  for (const int32_t s : c.identity_sprites) o << "I " << s << "\n";
  for (const auto* table : {&c.parts_stock, &c.chip_stock, &c.vantoor_stock}) {
    o << "S";
    for (const StockList& l : *table) {
      for (const StockPair& p : l) o << " " << p.id << "/" << p.tune;
      o << ";";
    }
    o << "\n";
  }
  return o.str();
}

TEST(CatalogText, TablesLayoutReadsAsTheParseAndAnythingElseIsLeftToIt) {
  const std::string weapons = "(weapon (arm_a 6 -99) (arm_b -1 0) (back_a -1 0) (back_b -1 0))";
  // Writes one preset row in the file's own layout. The arguments are the pieces the cases vary.
  // The text between them, with its single spaces, must stay as it is, or parts_read_text would
  // refuse each row built here.
  const auto preset = [&](const std::string& id, const std::string& name, const std::string& pairs,
                          const std::string& rest) {
    return "(vantoor (id " + id + ") (name " + name + ") (unused_00 81) " + pairs + " " + weapons + " (chip 0 -99) " +
           rest + ")";
  };
  const std::string pairs = "(body 10 -99) (leg 10 -99)";
  const std::string rest = "(color 4)\n  (sticker 198) (option -1 -1 -1 -1 -1 -1 -1 -1 -1 -1)";
  const std::string row = preset("0", "\"Vantoor 0\"", pairs, rest);
  const std::string identity =
      "(identity (id 3) (name \"\xE5\x90\x8D"
      "3\") (name_en \"Pilot\\\"3\\\\\") (sprite 3271) (unused_0a -1) (kind 0))";
  // from_text says whether parts_read_text takes the text: true for the layout it knows, false for
  // what has to go through the general parse.
  struct Case {
    PartsFile file;
    std::string text;
    bool from_text;
  };
  const Case cases[] = {
      // The layout: rows with comments and blanks between, wrapped lines,
      // gaps and repeated ids, unnamed rows, numbers strtol reads otherwise
      // (octal, hexadecimal, signed) and non-ASCII names.
      {kFileVantoors, "", true},
      {kFileVantoors, ";; presets\n" + row + "\n", true},
      {kFileVantoors,
       row + " ; one\n\n" + preset("4", "nil", "(body 0x10 010)\n  (leg +5 -0)", rest) + "\r\n" +
           preset("2", "\"\xE5\x90\x8D\xE5\x89\x8D\"", pairs,
                  "(color 007) (sticker -3) (option 1 2 3 4 5 6 -1234 9999 123456 1;2)") +
           "\n" + preset("0", "\"\"", pairs, rest) + "\n;; end",
       true},
      {kFileVantoors, row, true},  // the text ends with the row
      {kFileVantoors, preset("1", std::string("\"A\0B\"", 5), pairs, rest), true},
      {kFileIdentities,
       identity + " ; kind 0\n" + identity +
           "\n(identity (id 0) (name \"\") (name_en \"\") (sprite -7) "
           "(unused_0a x) (kind 1))",
       true},
      // Anything else: other spacing, comments inside a row or starting
      // '#', names the parser unescapes, numbers keyed_decimal reads by its
      // long rule, ids it skips, other layouts and broken text.
      {kFileVantoors, preset("0", "\"Vantoor 0\"", "(body 10  -99) (leg 10 -99)", rest), false},
      {kFileVantoors, preset("0", "\"Vantoor 0\"", "(body 10\t-99) (leg 10 -99)", rest), false},
      {kFileVantoors, preset("0", "\"Vantoor 0\"", "(body 10 -99) ; c\n(leg 10 -99)", rest), false},
      {kFileVantoors, "# c\n" + row, false},
      {kFileVantoors, preset("0", "\"A\\\"B\"", pairs, rest), false},
      {kFileVantoors, preset("0", "\"A\nB\"", pairs, rest), false},
      {kFileVantoors, preset("+1", "\"A\"", pairs, rest), false},
      {kFileVantoors, preset("-1", "\"A\"", pairs, rest), false},
      {kFileVantoors, preset("65536", "\"A\"", pairs, rest), false},
      {kFileVantoors, preset("0", "\"A\"", pairs, "(color 0x4) (sticker 1) (option 1 2 3 4 5 6 7 8 9 10)"), false},
      {kFileVantoors, preset("0", "\"A\"", pairs, "(color 4) (sticker 1) (option 1 2 3 4 5 6 7 8 9)"), false},
      {kFileVantoors, preset("0", "\"A\"", pairs, "(color 4) (sticker 1) (option 1 2 3 4 5 6 7 8 9 12345678)"), false},
      {kFileVantoors, preset("0", "\"A\"", "(body 10 -99 1) (leg 10 -99)", rest), false},
      {kFileVantoors, preset("0", "\"A\"\"B\"", pairs, rest), false},
      {kFileVantoors, preset("0", "(x)", pairs, rest), false},
      {kFileVantoors, "(vantoor (id 0) (name \"A\") (body 1 2))", false},
      {kFileVantoors, row + "\n(vantoor (id 1)", false},
      {kFileVantoors, row + "\nfoo", false},
      {kFileVantoors, row.substr(0, row.size() - 1), false},
      {kFileVantoors, "(vantoor (id 0) (name \"A\")", false},  // the text ends after a value
      {kFileVantoors, "(vantoor (id 0) (name \"A\") (unused_00 1", false},
      {kFileIdentities, "(identity (id 3) (name \"A\")", false},
      {kFileIdentities, "(identity (id 3) (name \"A\") (name_en \"B\") (sprite x) (unused_0a 0) (kind 0))", false},
      {kFileIdentities, "(identity (id 3) (sprite 4) (name \"A\") (name_en \"B\") (unused_0a 0) (kind 0))", false},
      {kFileIdentities, "(identity (id 3) (name \"A\\\") (name_en \"B\") (sprite 4) (unused_0a 0) (kind 0))", false},
      {kFileBodies, "(body (id 0))", false},
  };
  // Loaded only for its Ui, which both readers take. They share the empty glyph table too, so they
  // differ in nothing but how they read the text.
  LoadedCatalog base({});
  const Ui& ui = base.packed->ui;
  const PartsGlyphTable glyphs;
  for (const Case& k : cases) {
    const std::string label = std::string(parts_file_name(k.file)) + ": " + k.text;
    PartsCatalog parsed;
    parts_read_file(parsed, k.file, lsexp::sexp_parse(k.text), ui, glyphs);
    PartsCatalog read;
    const std::vector<char> exact(k.text.begin(), k.text.end());  // no byte past the text to read
    EXPECT_EQ(parts_read_text(read, k.file, {exact.data(), exact.size()}, ui, glyphs), k.from_text) << label;
    if (k.from_text) {
      // A text the direct reader takes must also be one the parser accepts; otherwise a broken
      // file would load without the error that the parse finds.
      EXPECT_TRUE(lsexp::sexp_parse(k.text).ok) << label;
      EXPECT_EQ(text_rows(read), text_rows(parsed)) << label;
    } else {
      // A refusal must leave the catalogue as it was. Rows read before the bad one would otherwise
      // still be there when the parse starts again from the top.
      EXPECT_EQ(text_rows(read), text_rows(PartsCatalog{})) << label;
    }
    // The load, by either way, as the parse.
    LoadedCatalog l({{parts_file_name(k.file), k.text}});
    // Covers the choice between the two ways: a text that the direct reader refuses still loads
    // when it parses, and the load fails when it does not.
    EXPECT_EQ(l.ok, lsexp::sexp_parse(k.text).ok) << label;
    if (l.ok) EXPECT_EQ(text_rows(l.catalogue), text_rows(parsed)) << label;
  }
  // Over rows already there, the parse's reader.
  PartsCatalog twice;
  ASSERT_TRUE(parts_read_text(twice, kFileVantoors, row, ui, glyphs));
  // The direct reader wants an empty table. The second call is refused, and the single row from
  // the first stays.
  EXPECT_FALSE(parts_read_text(twice, kFileVantoors, row, ui, glyphs));
  EXPECT_EQ(twice.vantoors.size(), 1u);
}

TEST(CatalogText, PartTablesInTheirLayoutReadAsTheParseAndAnythingElseIsLeftToIt) {
  const std::string body =
      "(body (id 0) (name \"P1-0\") (body_class 6 dr) (durability (curve 10747 274 8454 47 -1))\n"
      "  (weight (curve 1036.5 181.5 1032.5 65 1)) (sockets (curve 673 220 398 64 1))\n"
      "  (price (curve 1627 2531 3467 51 0)))";
  const std::string leg =
      "(leg (id 1) (name \"P2-1\") (maker -1 unknown) (geometry 18 tr_hover)\n"
      "  (durability (curve 12801 1079 1598 11 0)) (speed (curve 97.25 27.5 191.5 61 1))\n"
      "  (jump (curve 15.75 60.25 149.5 87 1)) (turn_deg (curve 28.5 58.75 270 78 1))\n"
      "  (weight (curve 57.1875 68.625 1904.75 24 2)) (capacity (curve 294.5625 563 397.75 78 2))\n"
      "  (landing (curve 69.875 30.25 32 79 1)) (knockback_resist (curve 67.5 21.75 223 23 1))\n"
      "  (price (curve 10842 2177 386 42 2)) (dodge_ground (curve 70.375 14 182 58 1))\n"
      "  (dodge_air (curve 1 2 3 4 5)) (slide_decay 0.5))";
  // One text serves both weapon tables, as they share this layout; the sticker case likewise
  // reuses the colour row with another head.
  const std::string weapon =
      "(weapon (id 0) (name \"P3-0\") (maker 7 object) (geometry 24)\n"
      "  (weight (curve 544.75 406.375 716.5 86 0)) (behavior 2 fire) (delivery 2 guided) (lock_rule 145)\n"
      "  (impact 239) (impact_alt 254) (muzzle_fx 5) (shot_model 61) (impact_fx 2) (elevation_deg 4)\n"
      "  (refire_frames 6289) (shot_life 12726) (shot_speed 104.9375) (beam_length 200.1875)\n"
      "  (beam_rate 124.125) (spread_deg 89) (turn_min_deg 91.5) (turn_deg (curve 80.5 36.25 96.5 80 1))\n"
      "  (shots_min 3) (shots (curve 698 233 7 38 1)) (damage_min 14) (damage (curve 338 212 457 30 1))\n"
      "  (blast_radius_end (curve 824 283 271 47 1)) (blast_radius_start 41)\n"
      "  (impact_frames (curve 608 31 323 38 1)) (impact_damage (curve 127 245 4 53 1)) (resource_min 1)\n"
      "  (resource (curve 635 194 362 19 1)) (recharge_frames (curve 9 130 206 46 1))\n"
      "  (stagger (curve 616 215 41 65 1)) (knockback (curve 97.875 47.25 194 16 1))\n"
      "  (break_chance (curve 41 63.75 155 20 1)) (price (curve 2267 -271 611 89 1)))";
  const std::string chip =
      "(chip (id 0) (name \"P5-0\") (style 2) (weight (curve 114.9375 33.5 2185 11 -1)) (bark_profile 61)\n"
      "  (family 39) (lock_kind_a -1) (lock_range_a (curve 442 279 532 64 1)) (lock_rate 678)\n"
      "  (lock_kind_b 3) (lock_range_b (curve 116 3 327 31 1)) (lock_time 218)\n"
      "  (lock_hit (curve 522 186 521 94 1)) (crit_chance (curve 66.75 53 161 71 1))\n"
      "  (shield_chance (curve 31.75 35.5 244.5 68 1)) (break_resist (curve 79 20.25 89.5 40 1))\n"
      "  (price (curve 11276 2112 5884 32 2)))";
  const std::string option =
      "(option (id 0) (name \"P7-0\") (style 4) (durability 796) (weight 500.25) (sockets 300)\n"
      "  (crit_chance 22.25) (break_resist 10.25) (unused_1c 0) (laser_reduction 510) (unused_21 74)\n"
      "  (camo_frames 356) (camo_recharge 247) (price 93002))";
  const std::string colour = "(color (id 2) (name \"Color 2\") (selector 2) (price 4690))";
  const std::string dealer = "(dealer (id 0) (offer 195 0) (offer 924 1) (offer 560 1))";
  std::string many;  // more pairs than a list gathers on the stack
  for (int i = 0; i < 70; ++i) many += (i ? " (" : "(") + std::to_string(i) + " " + std::to_string(-i) + ")";
  // The row with its first `from` made `to`.
  const auto with = [](std::string row, const std::string& from, const std::string& to) {
    // A piece that is not found fails the test, since the unchanged row would then be tried in
    // place of the changed one. Only the first match is replaced, so the rest of the row stays in
    // the layout.
    const size_t at = row.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? row : row.replace(at, from.size(), to);
  };
  struct Case {
    PartsFile file;
    std::string text;
    bool from_text;
  };
  // Where a case needs more than one change the calls are nested and the innermost runs first.
  // Naming the whole (curve 673 220 398 64 1) alters the sockets curve and none of the others.
  const Case cases[] = {
      // The layout: each file's rows with comments and blanks between,
      // repeated ids and gaps, unnamed rows, values strtol, from_chars and
      // strtof read by their long rules, skipped values of any atoms.
      {kFileBodies, ";; bodies\n" + body + "\n" + with(body, "(id 0)", "(id 3)") + " ; three\n\n" + body + "\n", true},
      {kFileBodies,
       with(with(with(body, "6 dr", "0x10"), "10747 274", "1e3 -0"), "47 -1", "010 +5") + "\n" +
           with(with(body, "(id 0)", "(id 1)"), "\"P1-0\"", "nil"),
       true},
      {kFileBodies, with(body, "1036.5 181.5", "3.14159265358979323846 0.1234567890123456789"), true},
      {kFileLegs, leg + "\n" + with(leg, "(id 1)", "(id 0)"), true},
      {kFileLegs, with(with(leg, "tr_hover", "\xE5\x90\x8D;x b"), "(slide_decay 0.5)", "(slide_decay (x) y)"), true},
      {kFileArmWeapons, weapon + "\n" + with(weapon, "(id 0)", "(id 2)"), true},
      {kFileBackWeapons, with(with(weapon, "(geometry 24)", "(geometry 007 x)"), "(shots_min 3)", "(shots_min -0)"),
       true},
      {kFileChips, chip + "\n" + with(with(chip, "(id 0)", "(id 1)"), "(style 2)", "(style -12345)"), true},
      {kFileOptions, option + "\n" + with(with(option, "(id 0)", "(id 1)"), "500.25", "1e40"), true},
      {kFileOptions, with(option, "500.25", "+7"), true},
      {kFileColours, colour + "\n" + with(with(colour, "(id 2)", "(id 0)"), "\"Color 2\"", "\"\xE5\x90\x8D\""), true},
      {kFileStickers, with(colour, "(color", "(sticker"), true},
      {kFileColours, colour, true},  // the text ends with the row
      {kFileShopStock,
       ";; stock\n" + dealer + "\n(parts (id 0) (items)) ; none\n(parts (id 2) (items (10 1) (9 9) (11 -7)))\n" +
           "(chip (id 1) (items (0x10 010)))\n(vantoor (id 0) (items (510 5)))\n(parts (id 2) (items (3 4)))\n" +
           "(dealer)\n(dealer (note \"a\\\"b\"))\n(chip (id 0) (items " + many + "))",
       true},
      {kFileShopStock, "(vantoor (id 3) (items (1 2)))", true},
      // Anything else: another key order, a key missing or added, other
      // spacing, comments or strings inside a row, deeper lists, other
      // forms, numbers keyed_decimal reads by its long rule, ids it skips,
      // names the parser unescapes, broken text.
      {kFileBodies,
       with(body, "(weight (curve 1036.5 181.5 1032.5 65 1)) (sockets (curve 673 220 398 64 1))",
            "(sockets (curve 673 220 398 64 1)) (weight (curve 1036.5 181.5 1032.5 65 1))"),
       false},
      {kFileBodies, with(body, " (sockets (curve 673 220 398 64 1))", ""), false},
      {kFileBodies, with(body, "(body_class 6 dr)", "(body_class 6 dr) (extra 1)"), false},
      {kFileBodies, with(body, "(curve 673 220 398 64 1)", "(curve 673 220 398 64)"), false},
      {kFileBodies, with(body, "(curve 673 220 398 64 1)", "(curve 673 220 398 64 1 2)"), false},
      {kFileBodies, with(body, "(curve 673 220 398 64 1)", "(curve 673  220 398 64 1)"), false},
      {kFileBodies, with(body, "(curve 673 220 398 64 1)", "(curve 673 \"220\" 398 64 1)"), false},
      {kFileBodies, with(body, "(body_class 6 dr)", "(body_class \"6\")"), false},
      {kFileBodies, with(body, "(body_class 6 dr)", "(body_class 6 (dr))"), false},
      {kFileBodies, with(body, ")\n  (price", ") ; c\n  (price"), false},
      {kFileBodies, with(body, "(id 0)", "(id -1)"), false},
      {kFileBodies, with(body, "(id 0)", "(id 65536)"), false},
      {kFileBodies, with(body, "(id 0)", "(id +0)"), false},
      {kFileBodies, with(body, "\"P1-0\"", "\"P\\\"1\""), false},
      {kFileBodies, with(body, "(body ", "(body\t"), false},
      {kFileBodies, body + "\n(leg (id 0))", false},
      {kFileBodies, "# c\n" + body, false},
      {kFileBodies, body.substr(0, body.size() - 1), false},
      {kFileBodies, body.substr(0, body.find("(curve 673")), false},
      {kFileLegs, with(leg, "(turn_deg (curve 28.5 58.75 270 78 1))", "(turn_deg \"x\")"), false},
      {kFileLegs, with(leg, "(turn_deg (curve 28.5 58.75 270 78 1))", "(turn_deg ;x\n 1)"), false},
      {kFileLegs, with(leg, "(turn_deg (curve 28.5 58.75 270 78 1))", "(turn_deg (a (b)))"), false},
      {kFileLegs, with(leg, "(turn_deg (curve 28.5 58.75 270 78 1))", "(turn_deg a #b)"), false},
      {kFileLegs, with(leg, "(turn_deg (curve 28.5 58.75 270 78 1))", "(turn_deg (a) ;b\n)"), false},
      {kFileArmWeapons, with(weapon, "(shots_min 3)", "(shots_min 1234567890)"), false},
      {kFileArmWeapons, with(weapon, "(geometry 24)", "(geometry 0x18)"), false},
      {kFileChips, with(chip, "(family 39)", "(family (39))"), false},
      {kFileOptions, with(option, "(weight 500.25)", "(weight 500.25 1)"), false},
      {kFileColours, with(colour, "(price 4690)", "(price 4690)\n;; c\n"), false},
      {kFileColours, with(colour, "(color", "(sticker"), false},
      {kFileShopStock, "(parts (id 0) (items (1 2 3)))", false},
      {kFileShopStock, "(parts (id 0) (items (1) (2 3)))", false},
      {kFileShopStock, "(parts (id 0) (items (1 2) 3))", false},
      {kFileShopStock, "(parts (id 0) (items (1 \"2\")))", false},
      {kFileShopStock, "(parts (id 0))", false},
      {kFileShopStock, "(parts (items (1 2)) (id 0))", false},
      {kFileShopStock, "(parts (id -1) (items (1 2)))", false},
      {kFileShopStock, "(partsx (id 0) (items (1 2)))", false},
      {kFileShopStock, "(dealer (id 0) (offer \"a\" b))", false},
      {kFileShopStock, "(dealer (id 0) (offer (1 (2))))", false},
      {kFileShopStock, "(dealer (id 0) offer)", false},
  };
  LoadedCatalog base({});
  const Ui& ui = base.packed->ui;
  const PartsGlyphTable glyphs;
  for (const Case& k : cases) {
    const std::string label = std::string(parts_file_name(k.file)) + ": " + k.text;
    PartsCatalog parsed;
    parts_read_file(parsed, k.file, lsexp::sexp_parse(k.text), ui, glyphs);
    PartsCatalog read;
    const std::vector<char> exact(k.text.begin(), k.text.end());  // no byte past the text to read
    EXPECT_EQ(parts_read_text(read, k.file, {exact.data(), exact.size()}, ui, glyphs), k.from_text) << label;
    if (k.from_text) {
      EXPECT_TRUE(lsexp::sexp_parse(k.text).ok) << label;
      // The parsed rows must differ from an empty catalogue. Without this, two readers that both
      // read nothing would agree and the case would pass.
      EXPECT_NE(text_rows(parsed), text_rows(PartsCatalog{})) << label;
      EXPECT_EQ(text_rows(read), text_rows(parsed)) << label;
    } else {
      EXPECT_EQ(text_rows(read), text_rows(PartsCatalog{})) << label;
    }
    LoadedCatalog l({{parts_file_name(k.file), k.text}});
    EXPECT_EQ(l.ok, lsexp::sexp_parse(k.text).ok) << label;
    if (l.ok) EXPECT_EQ(text_rows(l.catalogue), text_rows(parsed)) << label;
  }
  // Over rows already there, the parse's reader.
  PartsCatalog twice;
  ASSERT_TRUE(parts_read_text(twice, kFileBodies, body, ui, glyphs));
  EXPECT_FALSE(parts_read_text(twice, kFileBodies, body, ui, glyphs));
  EXPECT_EQ(twice.bodies.size(), 1u);
}

TEST(CatalogText, FontGlyphRowsInTheirLayoutReadAsTheParseAndAnythingElseIsLeftToIt) {
  const std::string atlas = "(atlas (file \"font.png\") (size 512 2048) (cell 18) (per-row 28) (asset 1684))";
  const std::string glyph = "(glyph 200 \"H\" (sjis 0x48) (cell 72 126) (left 2) (advance 14))";
  const struct {
    std::string text;
    bool from_text;
  } cases[] = {
      // The layout: the atlas and glyph rows in any order, escaped
      // characters, codes and values in every form sexp_base0_int reads,
      // codes past the table's bound, a code given twice.
      {"", true},
      {";; font\n" + atlas + "\n" + glyph + "\n(glyph 3 \"\\\"\" (sjis 0x22) (cell 1 2) (left 1) (advance 8)) ; q\n" +
           "(glyph 010 \"\\\\\" (sjis 92) (cell 1 2) (left 1) (advance 6))\n" +
           "(glyph 0x7 \"\xE5\x90\x8D\" (sjis 0x96bc) (cell 1 2) (left 0) (advance 18))\n" +
           "(glyph 16385 \"x\" (sjis 1) (cell 1 2) (left 0) (advance 18))\n" +
           "(glyph -1 \"x\" (sjis 1) (cell 1 2) (left 0) (advance 18))\n" +
           "(glyph 200 \"h\" (sjis 0x68) (cell 1 2) (left 0) (advance 18))\n" +
           "(glyph 16384 \"y\" (sjis 99999) (cell 1 2) (left 0) (advance 18))",
       true},
      {glyph + "\n" + atlas, true},
      // Anything else: another key order or a key more, another head's
      // form, a list or string where an atom is, comments inside a row.
      {"(glyph 200 \"H\" (cell 72 126) (sjis 0x48) (left 2) (advance 14))", false},
      {"(glyph 200 \"H\" (sjis 0x48) (cell 72 126) (left 2) (advance 14) cp932)", false},
      {"(glyph 200 \"H\" (sjis 0x48 1) (cell 72 126) (left 2) (advance 14))", false},
      {"(glyph 200 H (sjis 0x48) (cell 72 126) (left 2) (advance 14))", false},
      {"(glyph (200) \"H\" (sjis 0x48) (cell 72 126) (left 2) (advance 14))", false},
      {"(glyph 200 \"H\" ; c\n(sjis 0x48) (cell 72 126) (left 2) (advance 14))", false},
      {"(atlas (file \"font.png\" 2))", false},
      {"(atlas file)", false},
      {"(\"glyph\" 200)", false},
      {glyph.substr(0, glyph.size() - 1), false},
  };
  for (const auto& k : cases) {
    PartsGlyphTable parsed;
    const lsexp::SexpDocument doc = lsexp::sexp_parse(k.text);
    parts_read_glyph_table(parsed, doc);
    PartsGlyphTable read;
    const std::vector<char> exact(k.text.begin(), k.text.end());  // no byte past the text to read
    EXPECT_EQ(parts_read_glyph_text(read, {exact.data(), exact.size()}), k.from_text) << k.text;
    if (k.from_text) {
      EXPECT_TRUE(doc.ok) << k.text;
      EXPECT_EQ(read, parsed) << k.text;
    } else {
      // After a refusal the table is still empty, so the parse can fill it from the start.
      EXPECT_TRUE(read.empty()) << k.text;
    }
  }
  PartsGlyphTable twice;
  ASSERT_TRUE(parts_read_glyph_text(twice, glyph));
  EXPECT_FALSE(parts_read_glyph_text(twice, glyph));
  // The table is indexed by glyph code, so one glyph with code 200 makes 201 entries.
  EXPECT_EQ(twice.size(), 201u);
}

// ---- the load ----

TEST(CatalogLoad, EachMissingTableStopsTheLoadWithItsTextAndLeavesTheLaterUnread) {
  // One minimal row for each file, in the order of PartsFile, which is also the order in which the
  // load reads them.
  const std::string rows[kPartsFileCount] = {"(body (id 0))",   "(leg (id 0))",     "(weapon (id 0))",
                                             "(weapon (id 0))", "(chip (id 0))",    "(option (id 0))",
                                             "(color (id 0))",  "(sticker (id 0))", "(identity (id 0))",
                                             "(parts (id 0))",  "(vantoor (id 0))"};
  // The sizes are listed in that same order, so entry f belongs to file f.
  auto sizes = [](const PartsCatalog& c) {
    return std::vector<size_t>{c.bodies.size(),       c.legs.size(),     c.arm_weapons.size(),
                               c.back_weapons.size(), c.chips.size(),    c.options.size(),
                               c.colours.size(),      c.stickers.size(), c.identity_sprites.size(),
                               c.parts_stock.size(),  c.vantoors.size()};
  };
  for (int32_t missing = 0; missing < kPartsFileCount; ++missing) {
    // Each file is tried both absent and present but broken: (body has no closing bracket and
    // can't be parsed, whichever table it stands for.
    for (const bool broken : {false, true}) {
      ui_test::Files files{{"text/font.sexp", ""}};
      for (int32_t f = 0; f < kPartsFileCount; ++f)
        if (f != missing || broken)
          files[parts_file_name(static_cast<PartsFile>(f))] = f == missing ? "(body" : rows[f];
      LoadedCatalog l(files, false);
      const std::string name = parts_file_name(static_cast<PartsFile>(missing));
      EXPECT_FALSE(l.ok) << name;
      EXPECT_FALSE(l.catalogue.loaded);
      EXPECT_EQ(l.error, (broken ? "can't parse " : "no pack holds ") + name);
      const std::vector<size_t> got = sizes(l.catalogue);
      // Files before the bad one were read and keep their single row, while the bad one and those
      // after it have none. With missing at 2 the sizes are 1, 1 and then zeros.
      for (int32_t f = 0; f < kPartsFileCount; ++f) EXPECT_EQ(got[f], f < missing ? 1u : 0u) << name << " " << f;
    }
  }
}

TEST(CatalogLoad, AMissingOrBrokenFontIsNoFailure) {
  // The fonts are an empty text, a broken one and, for null, no file at all. The list's type is
  // spelled out because strings of different lengths and nullptr have no common type to deduce.
  for (const char* font : std::initializer_list<const char*>{"", "(glyph", nullptr}) {
    ui_test::Files files = garage_test::empty_tables();
    if (font)
      files["text/font.sexp"] = font;
    else
      files.erase("text/font.sexp");
    files["tables/bodies.sexp"] = "(body (id 0) (name \"AB\"))";
    LoadedCatalog l(files, false);
    ASSERT_TRUE(l.ok) << l.error;
    // Without glyph codes to look up, both letters become the full-width space, 81 40 in
    // Shift-JIS, so the name keeps its length of two characters.
    EXPECT_EQ(l.catalogue.body(0)->name.sjis, "\x81\x40\x81\x40");
  }
}

// ---- names ----

// CP932 bytes of UTF-8 text through glibc's iconv.
std::string iconv_cp932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // A CP932 character has at most two bytes and a UTF-8 one at least one, so twice the input has
  // room for the result and the call can't stop for lack of space.
  std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  // iconv moves both pointers on and counts both sizes down. It returns -1 as a size_t for text it
  // can't convert.
  EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << utf8;
  iconv_close(cd);
  // ol is now the room left over; what lies before it is the converted text.
  out.resize(out.size() - ol);
  return out;
}

TEST(CatalogNames, ShiftJisOfTheFixtureFontAgainstPythonAndIconv) {
  // Names the fixture font writes: ASCII (short, and longer than a short
  // name's buffers), full-width forms and the full-width space.
  std::string long_name;
  for (int k = 0; k < 6; ++k) long_name += "HELLO P1-2 x ";
  const std::vector<std::string> names = {"HELLO", "P1-2 x", "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\x91",
                                          "\xE3\x80\x80Z\xEF\xBC\x81", long_name};
  std::string table, python_in;
  for (size_t i = 0; i < names.size(); ++i) {
    table += "(body (id " + std::to_string(i) + ") (name " + lsexp::sexp_quote_string(names[i]) + "))\n";
    python_in += names[i] + "\n";
  }
  // A glyph the font table lacks, a break, and a row without a name.
  table +=
      "(body (id 8) (name \"A\xE2\x98\xBA"
      "B\nC\"))\n(body (id 9) (name nil))\n";
  LoadedCatalog l({{"text/font.sexp", fixtures::sample_font_file("font.sexp")}, {"tables/bodies.sexp", table}}, true);
  // The Ui's font as the fixture's glyph map gives it, plus one glyph
  // beyond the font table.
  for (const fixtures::SampleGlyph& g : fixtures::sample_font_glyphs())
    l.packed->ui.font.glyph_of.emplace(g.code_point, g.code);
  // Code point 263A maps to glyph 9000, which the font table has no entry for, so the character
  // has a glyph but no Shift-JIS code.
  l.packed->ui.font.glyph_of[0x263A] = 9000;
  // Loads again now that the Ui's font holds the glyph map. Names become glyphs through that map,
  // and it was filled only after the first load.
  ASSERT_TRUE(l.catalogue.load(l.packed->ui, l.error)) << l.error;
  // Only the newline is stripped, so the space at the end of the long name is still encoded. Each
  // result is one line of hex, which the stream reads back as one word.
  std::istringstream python(fixtures::checked_output(
      "python3 -c \"import sys\nfor l in sys.stdin: print(l.rstrip('\\n').encode('shift_jis').hex())\"", python_in));
  for (size_t i = 0; i < names.size(); ++i) {
    const PartName& n = l.catalogue.body(static_cast<int32_t>(i))->name;
    std::string hex;
    for (const char ch : n.sjis) {
      char b[3];
      // The cast matters where char is signed: byte 81 would be passed as a negative int and
      // formatted as ffffff81. The buffer holds the two digits and the terminator.
      std::snprintf(b, sizeof b, "%02x", static_cast<uint8_t>(ch));
      hex += b;
    }
    std::string want;
    python >> want;
    EXPECT_EQ(hex, want) << names[i];
    EXPECT_EQ(n.sjis, iconv_cp932(names[i])) << names[i];
    ASSERT_FALSE(n.glyphs.empty());
    // The closing -1 is why the long name below, six times 13 characters, counts 78 + 1 = 79
    // entries.
    EXPECT_EQ(n.glyphs.back(), -1);
  }
  EXPECT_EQ(l.catalogue.body(4)->name.glyphs.size(), long_name.size() + 1);
  const PartName& odd = l.catalogue.body(8)->name;
  // The unknown glyph and the line break each become a full-width space. The literal is split
  // because a B or C right after the hex escape would be read as more of its digits.
  EXPECT_EQ(odd.sjis,
            "A\x81\x40"
            "B\x81\x40"
            "C");
  // nil is no name at all: its glyph list is empty and lacks even the closing -1.
  EXPECT_TRUE(l.catalogue.body(9)->name.glyphs.empty());
  EXPECT_TRUE(l.catalogue.body(9)->name.sjis.empty());
}

}  // namespace
