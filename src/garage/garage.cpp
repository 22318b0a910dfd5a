#include "src/garage/garage.h"

#include <algorithm>

#include "src/garage/parts_catalog.h"
#include "src/world/garages.h"

namespace {

constexpr int16_t kEmptySlot = -1;  // 0xFFFF

// The lowest free inventory slot, or -1.
int32_t free_slot(const Garages& g) {
  for (int32_t i = 0; i < 255; ++i)
    if (g.items[i].part == -1) return i;
  return -1;
}

// One part into a free slot; the garage slot gets its number or stays empty.
int32_t store_part(Garages& g, int32_t n, int16_t kind, int32_t id, int32_t tune, int16_t& garage_slot) {
  garage_slot = kEmptySlot;
  if (id == -1) return -1;
  const int32_t slot = free_slot(g);
  if (slot < 0) return -1;
  InventoryItem& item = g.items[slot];
  item.garage = static_cast<int8_t>(n);
  item.tune = static_cast<int8_t>(tune);
  item.kind = kind;
  item.part = static_cast<int16_t>(id);
  garage_slot = static_cast<int16_t>(slot);
  return slot;
}

}  // namespace

int32_t garage_store_build_row(const PartsCatalog&, Garages& garages, const BuildRow& b, int32_t n) {
  if (n < 0 || n > 9) return -1;
  Garage& gar = garages.garages[n];
  store_part(garages, n, 0, b.body, b.body_tune, gar.body);
  store_part(garages, n, 1, b.leg, b.leg_tune, gar.leg);
  store_part(garages, n, 2, b.arm_a, b.arm_a_tune, gar.arm[0]);
  store_part(garages, n, 2, b.arm_b, b.arm_b_tune, gar.arm[1]);
  store_part(garages, n, 3, b.back_a, b.back_a_tune, gar.back[0]);
  store_part(garages, n, 3, b.back_b, b.back_b_tune, gar.back[1]);
  const int32_t chip = store_part(garages, n, 4, b.chip, b.chip_tune, gar.chip);
  for (int32_t k = 0; k < 10; ++k) store_part(garages, n, 5, b.options[k], 0, gar.option[k]);
  if (b.colour >= 0 && b.colour <= 56) {
    garages.colors_owned[b.colour] |= 1;
    gar.colour = static_cast<uint8_t>(b.colour);
  } else {
    gar.colour = 0;
  }
  if (b.sticker >= 0 && b.sticker <= 205) {
    garages.stickers_owned[b.sticker] |= 1;
    gar.sticker = static_cast<uint8_t>(b.sticker);
  } else {
    gar.sticker = 255;
  }
  // At most eight glyphs: the ninth stays the end mark.
  std::fill(std::begin(gar.name), std::end(gar.name), int16_t{-1});
  for (size_t i = 0; i < b.name.glyphs.size() && i < 8 && b.name.glyphs[i] != -1; ++i) gar.name[i] = b.name.glyphs[i];
  return chip;
}
