// Catalogue rows made in code for the garage rules' tests: flat curves (one
// value at every tune) and inventories placed by hand.
#pragma once

#include <memory>

#include "src/garage/parts_catalog.h"
#include "src/world/garages.h"

namespace garage_test {

inline StatCurve flat(double v, uint8_t kind = StatCurve::kSingle) {
  StatCurve c;
  c.kind = kind;
  c.base = v;
  return c;
}

// The value v0 at tune 0 rising by `per_level` a level (mid 0: at_max at 99).
inline StatCurve rising(double v0, double per_level, uint8_t kind = StatCurve::kWhole) {
  StatCurve c = flat(v0, kind);
  c.at_max = per_level * 99;
  return c;
}

inline PartsCatalog::BodyRow body_row(int32_t body_class, double durability, double weight, double sockets) {
  PartsCatalog::BodyRow r;
  r.body_class = body_class;
  r.durability = flat(durability, StatCurve::kWhole);
  r.weight = flat(weight);
  r.sockets = flat(sockets, StatCurve::kDouble);
  return r;
}

inline PartsCatalog::LegRow leg_row(int32_t maker, double durability, double weight, double capacity) {
  PartsCatalog::LegRow r;
  r.maker = maker;
  r.durability = flat(durability, StatCurve::kWhole);
  r.weight = flat(weight);
  r.capacity = flat(capacity);
  return r;
}

inline PartsCatalog::WeaponRow weapon_row(int32_t maker, double weight) {
  PartsCatalog::WeaponRow r;
  r.maker = maker;
  r.weight = flat(weight);
  return r;
}

inline PartsCatalog::OptionRow option_row(int32_t sockets, float weight = 0, int32_t durability = 0) {
  PartsCatalog::OptionRow r;
  r.style = 7;
  r.sockets = sockets;
  r.weight = weight;
  r.durability = durability;
  return r;
}

// An inventory item of the kind and part in garage g (-1 none).
inline void place(Garages& garages, int32_t slot, int16_t kind, int16_t part, int32_t garage, int8_t tune = 0) {
  InventoryItem& it = garages.items[slot];
  it.kind = kind;
  it.part = part;
  it.garage = static_cast<int8_t>(garage);
  it.tune = tune;
}

inline std::unique_ptr<Garages> new_garages() {
  auto g = std::make_unique<Garages>();
  g->colors_owned[0] = 1;
  g->stickers_owned[205] = 1;
  return g;
}

}  // namespace garage_test
