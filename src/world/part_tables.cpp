/*
 * Adds up the weight of a build from the part tables, each part looked up by its id and, options
 * aside, adjusted by its tuning level. One total covers the full build with its tuning, the other
 * just the body and legs at tuning 0. Both share the same row lookup, so a bad id weighs the same
 * in each.
 */
#include "src/world/part_tables.h"

#include "src/world/machine/fighter_build.h"

namespace {

// -1 or an empty table: nothing; other out-of-range ids take row 0.
template <class T>
const T* row_of(const std::vector<T>& rows, int32_t id) {
  if (id == -1 || rows.empty()) return nullptr;
  if (id < 0 || static_cast<size_t>(id) >= rows.size()) return &rows[0];
  return &rows[static_cast<size_t>(id)];
}

}  // namespace

int32_t PartTables::build_weight(const BuildParts& b) const {
  uint32_t sum = 0;  // each term is at least 0; the 32-bit sum wraps as the tables' integers do
  auto add = [&](const LevelCurve* c, int32_t tune) {
    if (c) sum += static_cast<uint32_t>(fighter_tuned_value(*c, tune));
  };
  if (const FightBodyRow* r = row_of(bodies, b.body)) add(&r->weight, b.body_tune);
  if (const FightLegRow* r = row_of(legs, b.leg)) add(&r->weight, b.leg_tune);
  add(row_of(chip_weights, b.chip), b.chip_tune);
  add(row_of(arm_weights, b.weapon[0]), b.weapon_tune[0]);
  add(row_of(arm_weights, b.weapon[1]), b.weapon_tune[1]);
  add(row_of(back_weights, b.weapon[2]), b.weapon_tune[2]);
  add(row_of(back_weights, b.weapon[3]), b.weapon_tune[3]);
  // Options have no tuning level: the table holds their weight directly, and an id listed twice is
  // counted twice.
  for (int32_t id : b.option) {
    if (const Fixed* w = row_of(option_weights, id)) sum += static_cast<uint32_t>(*w);
  }
  return static_cast<int32_t>(sum);
}

int32_t PartTables::frame_weight(const BuildParts& b) const {
  const FightBodyRow* body = row_of(bodies, b.body);
  const FightLegRow* leg = row_of(legs, b.leg);
  // One missing half makes the whole result 0, whereas build_weight still counts the parts it
  // finds.
  if (!body || !leg) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(fighter_tuned_value(body->weight, 0)) +
                              static_cast<uint32_t>(fighter_tuned_value(leg->weight, 0)));
}
