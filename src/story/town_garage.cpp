/*
 * Turns a garage, whose parts are slot numbers into the shared inventory, into a build record that
 * holds part ids and tunes directly. The garage is left unchanged.
 */
#include "src/story/town_garage.h"

#include <initializer_list>

namespace {

// Slot numbers of 255 and above (0xFFFF, -1 as stored) are empty.
const InventoryItem* item_at(const Garages& garages, int16_t slot) {
  // The unsigned cast lets one comparison reject negative slots too: -1 becomes 65535, while 254
  // is still looked up.
  const uint16_t s = static_cast<uint16_t>(slot);
  return s < 255 ? &garages.items[s] : nullptr;
}

void copy_part(BuildPart& out, const Garages& garages, int16_t slot) {
  if (const InventoryItem* item = item_at(garages, slot)) {
    out.id = item->part;
    out.tune = item->tune;
  }
}

}  // namespace

BuildRecord town_build_from_garage(const Garages& garages, int32_t g) {
  BuildRecord b;
  // Defaults go in first because copy_part leaves its target untouched for an empty slot, and the
  // early return below relies on them.
  for (BuildPart* p : {&b.body, &b.leg, &b.arm_a, &b.arm_b, &b.back_a, &b.back_b, &b.chip}) {
    p->id = -1;
    p->tune = 0;
  }
  for (int16_t& o : b.option) o = -1;
  if (g < 0 || g > 9) return b;
  const Garage& garage = garages.garages[g];
  copy_part(b.body, garages, garage.body);
  copy_part(b.leg, garages, garage.leg);
  copy_part(b.arm_a, garages, garage.arm[0]);
  copy_part(b.arm_b, garages, garage.arm[1]);
  copy_part(b.back_a, garages, garage.back[0]);
  copy_part(b.back_b, garages, garage.back[1]);
  copy_part(b.chip, garages, garage.chip);
  for (int i = 0; i < 10; ++i)
    if (const InventoryItem* item = item_at(garages, garage.option[i])) b.option[i] = item->part;
  b.color = garage.colour;
  b.sticker = garage.sticker;
  return b;
}
