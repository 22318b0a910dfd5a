/*
 * Turns a build's stored part ids and tunes into figures: class, leg kind, weight, camouflage
 * frames and prices. The index rules sit in two helpers, record_at for whole records and part_at
 * for part rows, and the RosterTables methods go through them before they read a field. Weights
 * and prices share one curve shape, evaluated as floats by roster_curve_value and as capped whole
 * amounts by roster_curve_amount. A reference or pointer into a table lasts until that table
 * grows.
 */
#include "src/tables/roster_figures.h"
#include "src/world/setup/setup_calls.h"

#include <cmath>

#include "src/tables/tables_internal.h"

namespace {

const OpponentEntry kNoOpponent{};
const BuildRecord kNoBuild{};
const PilotRecord kNoPilot{};

template <class T>
const T& record_at(const std::vector<T>& table, int32_t index, const T& empty) {
  if (table.empty()) return empty;
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return table[0];
  return table[static_cast<size_t>(index)];
}

// Unlike record_at, a negative id means no part and gives null. With three rows, id -1 gives null
// and id 5 gives row 0.
const PartRow* part_at(const std::vector<PartRow>& table, int32_t index) {
  if (table.empty() || index < 0) return nullptr;
  if (static_cast<size_t>(index) >= table.size()) return &table[0];
  return &table[static_cast<size_t>(index)];
}

float part_weight(const std::vector<PartRow>& table, const BuildPart& part) {
  const PartRow* row = part_at(table, part.id);
  return row ? roster_curve_value(row->weight, part.tune) : 0.0f;
}

}  // namespace

uint32_t roster_curve_word(float v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(tables_detail::saturate_i64(v)));
}

// With base 1000, at_mid 200, at_max 500 and mid 50, tune 25 gives 1000 + 25/50 * 200 = 1100 and
// tune 99 gives 1000 + 300 + 200 = 1500.
int32_t roster_curve_amount(const RosterCurve& c, int32_t tune) {
  const uint32_t b = roster_curve_word(c.base), m = roster_curve_word(c.at_mid), x = roster_curve_word(c.at_max);
  const int8_t t8 = static_cast<int8_t>(static_cast<uint8_t>(tune));
  const int32_t ti = t8 < 0 ? -t8 : t8;
  const float t = static_cast<float>(ti);
  const int64_t mid = c.mid;
  const float mf = static_cast<float>(m);
  float e;
  // Both end values of mid need their own branch: in the last branch 99 would divide by 99 - 99,
  // and 0 would add at_mid even at tune 0.
  if (mid == 99) {
    e = t / 99.0f * mf;
  } else if (mid == 0) {
    e = t / 99.0f * static_cast<float>(x);
  } else if (mid > ti) {
    e = t / static_cast<float>(mid) * mf;
  } else {
    // x - m is unsigned and wraps: at_mid 200 and at_max 100 give 4294967196, so with mid 50 a
    // tune of 52 already passes kPriceCap.
    e = static_cast<float>(ti - mid) / static_cast<float>(99 - mid) * static_cast<float>(x - m) + mf;
  }
  const float s = t8 < 0 ? static_cast<float>(c.negative) : 1.0f;
  const float f = static_cast<float>(b) + s * e;
  // The negated test sends a NaN to 0 as well. The cap has to come before the cast, since
  // converting a float beyond int32_t's range is undefined.
  if (!(f >= 0.0f)) return 0;
  return static_cast<int32_t>(std::fmin(f, static_cast<float>(kPriceCap)));
}

int32_t tables_leg_geometry_kind(int32_t geometry) {
  static const int32_t kKinds[21] = {
      kLegTwoLegs,     kLegFourLegs,     kLegTwoRollers, kLegFourRollers, kLegHover,   kLegTwoLegs,  kLegFourLegs,
      kLegSixLegs,     kLegThreeRollers, kLegSixRollers, kLegHover,       kLegTwoLegs, kLegFourLegs, kLegTwoRollers,
      kLegFourRollers, kLegSixRollers,   kLegHover,      kLegFourLegs,    kLegHover,   kLegHover,    kLegThreeRollers};
  // The geometry is the index itself, so entry 0 is a filler that the range test keeps unread;
  // geometry 7 gives kLegSixLegs.
  return geometry >= 1 && geometry <= 20 ? kKinds[geometry] : kLegTwoLegs;
}

float roster_curve_value(const RosterCurve& c, int32_t tune) {
  const int8_t t8 = static_cast<int8_t>(static_cast<uint8_t>(tune));
  const int32_t ti = t8 < 0 ? -t8 : t8;
  const float t = static_cast<float>(ti);
  const int64_t m = c.mid;
  float d;
  if (m == 99) {
    d = t / 99.0f * c.at_mid;
  } else if (m == 0) {
    d = t / 99.0f * c.at_max;
  } else if (m > ti) {
    d = t / static_cast<float>(m) * c.at_mid;
  } else {
    d = static_cast<float>(ti - m) / static_cast<float>(99 - m) * (c.at_max - c.at_mid) + c.at_mid;
  }
  d *= t8 < 0 ? static_cast<float>(c.negative) : 1.0f;
  return c.base + d;
}

const OpponentEntry& RosterTables::opponent(int32_t i) const { return record_at(opponents, i, kNoOpponent); }
const BuildRecord& RosterTables::loadout(int32_t i) const { return record_at(loadouts, i, kNoBuild); }
const PilotRecord& RosterTables::pilot(int32_t i) const { return record_at(pilots, i, kNoPilot); }
const PartRow* RosterTables::body(int32_t i) const { return part_at(bodies, i); }
const PartRow* RosterTables::leg(int32_t i) const { return part_at(legs, i); }
const PartRow* RosterTables::option(int32_t i) const { return part_at(options, i); }

const PartRow* RosterTables::weapon(int32_t slot, int32_t i) const {
  return part_at(slot < 2 ? arm_weapons : back_weapons, i);
}

int32_t RosterTables::build_body_class(const BuildRecord& b) const {
  const PartRow* row = body(b.body.id);
  return row ? row->class_id : -1;
}

int32_t RosterTables::build_leg_geometry(const BuildRecord& b) const {
  const PartRow* row = leg(b.leg.id);
  return row ? row->class_id : -1;
}

int32_t RosterTables::saved_body_class(const BuildRecord& b) const {
  int32_t c = build_body_class(b);
  return c == -1 ? kAnyBodyClass : c;
}

int32_t RosterTables::saved_leg_kind(const BuildRecord& b) const {
  const PartRow* row = leg(b.leg.id);
  return row ? tables_leg_geometry_kind(row->class_id) : kAnyLegKind;
}

// Keep the order of the additions: each float sum is rounded, so another order can change the last
// digits.
float RosterTables::build_weight(const BuildRecord& b) const {
  float w = 0.0f;
  w += part_weight(bodies, b.body);
  w += part_weight(legs, b.leg);
  w += part_weight(chips, b.chip);
  w += part_weight(arm_weapons, b.arm_a);
  w += part_weight(arm_weapons, b.arm_b);
  w += part_weight(back_weapons, b.back_a);
  w += part_weight(back_weapons, b.back_b);
  for (int16_t id : b.option) {
    if (const PartRow* row = option(id)) w += static_cast<float>(row->flat_weight);
  }
  return w;
}

int32_t RosterTables::build_camo_frames(const BuildRecord& b) const {
  uint32_t sum = 0;  // wraps where a signed sum would overflow
  for (int16_t id : b.option) {
    if (const PartRow* row = option(id)) sum += static_cast<uint32_t>(row->camo_frames);
  }
  return static_cast<int32_t>(sum);
}

int32_t RosterTables::part_price(int32_t kind, int32_t id, int32_t tune) const {
  if (kind == kPartOption) {
    const PartRow* row = option(id);
    return row ? row->flat_price : 0;
  }
  // Indexed by PartKind, so the order has to follow the enum's values 0 to 4. The range test below
  // must stay ahead of the lookup.
  static const std::vector<PartRow> RosterTables::*const kTables[5] = {
      &RosterTables::bodies, &RosterTables::legs, &RosterTables::arm_weapons, &RosterTables::back_weapons,
      &RosterTables::chips};
  if (kind < kPartBody || kind > kPartChip) return 0;
  const PartRow* row = part_at(this->*kTables[kind], id);
  return row ? roster_curve_amount(row->price, tune) : 0;
}

int32_t tables_opponent_loadout(const RosterTables& roster, int32_t row) { return roster.opponent(row).loadout; }

int32_t tables_part_price(const RosterTables& roster, int32_t kind, int32_t id, int32_t tune) {
  return roster.part_price(kind, id, tune);
}

int32_t tables_loadout_count(const RosterTables& roster) { return static_cast<int32_t>(roster.loadouts.size()); }
