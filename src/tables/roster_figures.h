// Roster accessors and build figures: the read side of RosterTables. Body
// class, leg geometry and kind, weight, camouflage frames and part prices
// of a build, all evaluated in single-precision floats where the game does,
// and none of them keeping state.
//
// Accessors (members of RosterTables, roster_tables.h): an index below 0 or
// at or past the end reads row 0; an empty table gives a shared default
// record ({0, 0, 4, 0} opponents, all-zero builds and pilots) or null for
// part rows, and part rows also give null for an index below 0. A build's
// part reference counts as none when its id is below 0; an id past its
// table's end reads row 0, as the accessors do.
//
//   build_body_class    the body row's class_id; -1 without body or bodies
//   build_leg_geometry  the leg row's class_id; -1 without legs or legs
//   saved_body_class    build_body_class with kAnyBodyClass for -1
//   saved_leg_kind      the kind of the leg geometry; kAnyLegKind without legs
//   build_weight        sum of the parts' weight curves at their tunes and the
//                       options' flat weights (hundredths of a ton)
//   build_camo_frames   sum of the options' camo_frames (wraps like the game's)
//   part_price          a part's price at a tune: kind 0 bodies, 1 legs, 2 arm
//                       weapons, 3 back weapons, 4 chips (curve), 5 options
//                       (flat_price, unclamped); 0 for other kinds, ids below
//                       0 and empty tables; capped at kPriceCap, never negative
#pragma once
#include <cstdint>

#include "src/tables/roster_tables.h"

inline constexpr int32_t kAnyBodyClass = 7;      // no body class (a rule's any class)
inline constexpr int32_t kAnyLegKind = 8;        // no leg kind (a rule's any kind)
inline constexpr int32_t kPriceCap = 100000000;  // highest part price

enum LegKind : int32_t {
  kLegTwoLegs = 0,
  kLegFourLegs = 1,
  kLegSixLegs = 2,
  kLegTwoRollers = 3,
  kLegThreeRollers = 4,
  kLegFourRollers = 5,
  kLegSixRollers = 6,
  kLegHover = 7,
};

enum PartKind : int32_t {
  kPartBody = 0,
  kPartLeg = 1,
  kPartArmWeapon = 2,
  kPartBackWeapon = 3,
  kPartChip = 4,
  kPartOption = 5,
};

// The leg kind of a leg geometry (1..20); kLegTwoLegs outside.
int32_t tables_leg_geometry_kind(int32_t geometry);

// A curve at a tune (taken as signed 8-bit): at_mid is added in full at
// |tune| = mid, at_max at 99, linear between; a negative tune scales the
// addition by `negative`. Single precision, step by step.
float roster_curve_value(const RosterCurve& curve, int32_t tune);
// The same shape as a whole amount (part prices, opponent values): base,
// at_mid and at_max truncated and taken as unsigned 32-bit values, so an
// at_max below at_mid spans almost 2^32; 0 below 0, at most kPriceCap.
int32_t roster_curve_amount(const RosterCurve& curve, int32_t tune);
// A curve word as the amounts take it: truncated toward zero (saturated, NaN
// 0) and kept as an unsigned 32-bit value.
uint32_t roster_curve_word(float v);
