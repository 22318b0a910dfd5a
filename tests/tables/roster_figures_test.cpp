// The accessors' clamps and the figures of a build.
#include <gtest/gtest.h>

#include <cmath>

#include "src/tables/tables.h"

namespace {

// Only the class and a flat weight are set; the curve is marked valid by hand because no loader
// does it here.
PartRow part(int32_t class_id, float weight = 0) {
  PartRow p;
  p.class_id = class_id;
  p.weight.base = weight;
  p.weight.valid = true;
  return p;
}

// Sets the seven part ids and the option slots to -1, since 0 would name the first row.
BuildRecord no_parts() {
  BuildRecord b;
  for (BuildPart* p : {&b.body, &b.leg, &b.arm_a, &b.arm_b, &b.back_a, &b.back_b, &b.chip}) p->id = -1;
  for (int16_t& o : b.option) o = -1;
  return b;
}

// Opponents, loadouts and pilots give a row whatever the index, but a part lookup can return null.
// A negative part id means no part and gives null, an id past the end reads row 0, and an empty
// table gives null even for id 0.
TEST(RosterAccessors, BadIndicesReadRowZeroAndEmptyTablesTheDefault) {
  RosterTables r;
  EXPECT_EQ(r.opponent(5).ai_profile, 4);
  EXPECT_EQ(r.loadout(-1).body.id, 0);
  EXPECT_EQ(r.pilot(0).team, 0);
  EXPECT_EQ(r.body(0), nullptr);
  EXPECT_EQ(r.weapon(0, 0), nullptr);
  r.opponents = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
  EXPECT_EQ(r.opponent(-1).pilot, 1);
  EXPECT_EQ(r.opponent(3).pilot, 1);
  EXPECT_EQ(r.opponent(2).pilot, 3);
  r.bodies = {part(1), part(2)};
  EXPECT_EQ(r.body(-1), nullptr);
  EXPECT_EQ(r.body(9)->class_id, 1);
  EXPECT_EQ(r.body(1)->class_id, 2);
  r.arm_weapons = {part(10)};
  r.back_weapons = {part(20)};
  // The first argument picks the table: slot 1 reads the arm weapons, slots 2 and 3 the back
  // weapons. Id 5 is past the end of the single back row, so it reads row 0.
  EXPECT_EQ(r.weapon(1, 0)->class_id, 10);
  EXPECT_EQ(r.weapon(2, 0)->class_id, 20);
  EXPECT_EQ(r.weapon(3, 5)->class_id, 20);
}

// The build_ calls answer -1 for a part that isn't there, while the saved_ calls answer with the
// "any" constants. Code that compares against one of these can't be switched to the other without
// changing its test for absence.
TEST(RosterFigures, ClassesAndLegKinds) {
  RosterTables r;
  BuildRecord b = no_parts();
  EXPECT_EQ(r.build_body_class(b), -1);
  r.bodies = {part(3), part(5)};
  r.legs = {part(15), part(-5)};
  // The table has rows now, but the build's body id is still -1, so the answer stays the same as
  // with an empty table.
  EXPECT_EQ(r.build_body_class(b), -1);
  EXPECT_EQ(r.saved_body_class(b), kAnyBodyClass);
  EXPECT_EQ(r.build_leg_geometry(b), -1);
  EXPECT_EQ(r.saved_leg_kind(b), kAnyLegKind);
  b.body.id = 1;
  b.leg.id = 0;
  EXPECT_EQ(r.saved_body_class(b), 5);
  EXPECT_EQ(r.saved_leg_kind(b), kLegSixRollers);
  b.leg.id = 7;  // past the end: row 0
  EXPECT_EQ(r.build_leg_geometry(b), 15);
  b.leg.id = 1;
  EXPECT_EQ(r.saved_leg_kind(b), kLegTwoLegs);
  // The index is the leg's geometry. Geometry 15, used by leg 0 above, maps to 6, and a negative
  // geometry such as -5 falls back to 0.
  const int32_t kinds[22] = {0, 1, 3, 5, 7, 0, 1, 2, 4, 6, 7, 0, 1, 3, 5, 6, 7, 1, 7, 7, 4, 0};
  for (int32_t g = 0; g < 22; ++g) EXPECT_EQ(tables_leg_geometry_kind(g), kinds[g]) << g;
  EXPECT_EQ(tables_leg_geometry_kind(-5), 0);
}

// Also covers ids past the end and options in scattered slots.
TEST(RosterFigures, WeightAddsEveryPresentPartAndOption) {
  RosterTables r;
  EXPECT_EQ(r.build_weight(no_parts()), 0.0f);
  r.bodies = {part(0, 100)};
  r.legs = {part(0, 20)};
  r.chips = {part(-1, 3)};
  r.arm_weapons = {part(0, 0.5f), part(0, 1.5f)};
  r.back_weapons = {part(0, 7)};
  PartRow o;
  o.flat_weight = 11;
  // Two options with this value add up to 0xfffffffe, which is -2 as a signed 32-bit number.
  o.camo_frames = 0x7fffffff;
  r.options = {o, o};
  BuildRecord b = no_parts();
  EXPECT_EQ(r.build_weight(b), 0.0f);
  b.body.id = 0;
  b.leg.id = 0;
  b.chip.id = 0;
  b.arm_a.id = 1;
  // Past the end of the two arm weapons, so row 0 is weighed and adds 0.5.
  b.arm_b.id = 9;
  b.back_a.id = 0;
  // Slots 3 and 9 are filled with empty ones between them, so a sum that stopped at the first -1
  // would miss both. They add 11 each, the 22 in the expected weight.
  b.option[3] = 1;
  b.option[9] = 0;
  EXPECT_EQ(r.build_weight(b), 100 + 20 + 3 + 1.5f + 0.5f + 7 + 22);
  // The game's sum wraps.
  EXPECT_EQ(r.build_camo_frames(b), static_cast<int32_t>(0xfffffffeu));
  // The build still names its options, but without rows they add nothing.
  r.options.clear();
  EXPECT_EQ(r.build_camo_frames(b), 0);
}

TEST(RosterFigures, CurveValuesAtTheirTurningPoints) {
  // at_mid and at_max are amounts added to the base. With mid 50, tune 25 is halfway to mid and
  // gives 100 + 20 * 25 / 50 = 110, tune 50 gives 120 and tune 99 gives 150. A negative of 0
  // leaves the base unchanged at tune -99.
  RosterCurve c{100, 20, 50, 50, 0, true};
  EXPECT_EQ(roster_curve_value(c, 25), 110.0f);
  EXPECT_EQ(roster_curve_value(c, 50), 120.0f);
  EXPECT_EQ(roster_curve_value(c, 99), 150.0f);
  EXPECT_EQ(roster_curve_value(c, -99), 100.0f);
  // With mid at the top tune, the at_mid amount decides at 99: 100 + 20. With mid at 0 the at_max
  // amount does: 100 + 50.
  c.mid = 99;
  EXPECT_EQ(roster_curve_value(c, 99), 120.0f);
  c.mid = 0;
  EXPECT_EQ(roster_curve_value(c, 99), 150.0f);
  c.mid = INT32_MIN;  // no overflow in 99 - mid
  EXPECT_TRUE(std::isfinite(roster_curve_value(c, 10)));
}

// Curve prices stop at kPriceCap, but an option's flat price doesn't: 300000000 comes back whole
// although the curve price of 200000000 is capped.
TEST(RosterFigures, PartPrices) {
  RosterTables r;
  EXPECT_EQ(r.part_price(kPartBody, 0, 0), 0);
  PartRow body;
  body.price = {100, 20, 50, 50, 1, true};
  r.bodies = {body};
  PartRow big;
  big.price = {2e8f, 0, 0, 0, 1, true};
  PartRow below;
  // Up to mid the price climbs as usual: tune 10 gives 10 + 500 * 10 / 20 = 260 and tune 20 gives
  // 510. Past mid, at tune 40, the expected price is the cap.
  below.price = {10, 500, 100, 20, 1, true};  // at_max below at_mid
  PartRow odd;
  // A base that isn't a number still has to give a definite price: 0 at tunes 0 and -99, the cap
  // at 99.
  odd.price = {NAN, -5.5f, 1e30f, 0, -1, true};
  r.chips = {big, below, odd};
  PartRow option;
  option.flat_price = 300000000;
  r.options = {option};
  // Id -1, an empty leg table and the kinds 6 and -1 cost 0, while an id past the end is priced as
  // row 0: body 5 at tune 99 costs 100 + 50.
  struct Case {
    int32_t kind, id, tune, price;
  } cases[] = {
      {kPartBody, 0, 25, 110},
      {kPartBody, 5, 99, 150},
      {kPartBody, -1, 99, 0},
      {kPartLeg, 0, 0, 0},
      {6, 0, 0, 0},
      {-1, 0, 0, 0},
      {kPartChip, 0, 0, kPriceCap},
      {kPartChip, 1, 40, kPriceCap},
      {kPartChip, 1, 20, 510},
      {kPartChip, 1, 10, 260},
      {kPartChip, 2, 0, 0},
      {kPartChip, 2, 99, kPriceCap},
      {kPartChip, 2, -99, 0},
      {kPartOption, 0, 0, 300000000},
      {kPartOption, 3, 0, 300000000},
      {kPartOption, -1, 0, 0},
      {kPartBody, 0, 0x100 + 25, 110},  // the tune is a signed byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(r.part_price(c.kind, c.id, c.tune), c.price) << c.kind << " " << c.id << " " << c.tune;
}

}  // namespace
