/*
 * Keeps the garages' contents as numbers pointing into one shared inventory: a garage slot holds
 * an item index or -1, while the item holds the part id, its tune and the garage it belongs to. A
 * build row is the flat form with the part ids themselves; storing one claims free items and
 * writes their indices into the garage, and reading one back looks the ids up again. Status bits
 * are worked out afresh from the slots at every call. Since both sides of the link are stored,
 * validation repairs items first, then the slots naming them, then the selection.
 */
#include "src/garage/garage.h"

#include <algorithm>

namespace {

// Read unsigned, -1 is 65535, so names_item rejects it without a separate test.
constexpr int16_t kEmptySlot = -1;  // 0xFFFF
constexpr uint8_t kNoGarage = 255;

bool in_range(int32_t n) { return n >= 0 && n < kGarageCount; }

// A slot number naming an inventory slot (0..254 read unsigned).
bool names_item(int16_t slot) { return static_cast<uint16_t>(slot) <= 254; }

// The seventeen slots in their order: body, leg, arm_a, arm_b, back_a,
// back_b, chip, options 0..9.
template <class G, class F>
void each_slot(G& garage, F f) {
  // G is deduced as const or not, so the same walk can read the slots for the status and rewrite
  // them when clearing or validating.
  f(garage.body);
  f(garage.leg);
  f(garage.arm[0]);
  f(garage.arm[1]);
  f(garage.back[0]);
  f(garage.back[1]);
  f(garage.chip);
  for (auto& o : garage.option) f(o);
}

// One part into a free slot; the garage slot gets its number or stays empty.
int32_t store_part(Garages& g, int32_t n, int16_t kind, int32_t id, int32_t tune, int16_t& garage_slot) {
  // Emptied before the checks, so an absent part or a full inventory leaves -1 here and not an old
  // index.
  garage_slot = kEmptySlot;
  if (id == -1) return -1;
  const int32_t slot = garage_free_item_slot(g);
  if (slot < 0) return -1;
  InventoryItem& item = g.items[slot];
  item.garage = static_cast<int8_t>(n);
  item.tune = static_cast<int8_t>(tune);
  item.kind = kind;
  // Writing the part id is what claims the item: a free one is recognised by part == -1, so the
  // next call finds a different slot.
  item.part = static_cast<int16_t>(id);
  garage_slot = static_cast<int16_t>(slot);
  return slot;
}

// A slot's part id and tune into a build: -1 and 0 when empty.
void part_of(InventoryItems items, int16_t slot, int32_t& id, int32_t& tune) {
  id = -1;
  tune = 0;
  if (!names_item(slot)) return;
  id = items[static_cast<uint16_t>(slot)].part;
  tune = items[static_cast<uint16_t>(slot)].tune;
}

// Empties a slot equal to value, else puts value there.
void toggle(int16_t& slot, int32_t value) {
  // Narrowed first, so that the comparison is made on the same 16-bit value that would be stored.
  const auto v = static_cast<int16_t>(value);
  slot = slot == v ? kEmptySlot : v;
}

}  // namespace

const InventoryItem* garage_slot_item(InventoryItems items, int16_t slot) {
  return names_item(slot) ? &items[static_cast<uint16_t>(slot)] : nullptr;
}

bool garage_unlocked(const Garages& g, int32_t n) { return in_range(n) && ((g.unlocked >> n) & 1u) != 0; }

int32_t garage_status(const PartsCatalog& catalogue, const Garages& g, int32_t n) {
  // A bad number gives no bits and a locked garage only its locked bit; none of the content tests
  // below run for them.
  if (!in_range(n)) return 0;
  if (!garage_unlocked(g, n)) return kGarageLocked;
  const Garage& gar = g.garages[n];
  bool any = false;
  each_slot(gar, [&](int16_t s) { any |= s != kEmptySlot; });
  int32_t bits = 0;
  // Emptiness covers paint as well as parts: a garage with no items but colour 5 or a real sticker
  // does not count as empty.
  if (!any && !(gar.colour >= 1 && gar.colour <= 56) && gar.sticker >= kNoSticker) bits |= kGarageEmpty;
  const bool core = gar.body != kEmptySlot && gar.leg != kEmptySlot && gar.chip != kEmptySlot;
  bits |= core ? kGarageCore : kGarageCoreMissing;
  if (n == g.selected) bits |= kGarageSelected;
  if (gar.arm[0] == kEmptySlot && gar.arm[1] == kEmptySlot && gar.back[0] == kEmptySlot && gar.back[1] == kEmptySlot)
    bits |= kGarageUnarmed;
  // Leaves a tolerance for float sums: 0.04 over the capacity still passes, 0.05 or more is
  // overweight.
  if (catalogue.garage_weight(g, gar) - catalogue.garage_capacity(g.items, gar) >= 0.05f) bits |= kGarageOverweight;
  // Ready needs body, leg and chip, at least one arm or back weapon, and a bearable weight. An
  // empty garage fails on the first two.
  if ((bits & (kGarageCoreMissing | kGarageUnarmed | kGarageOverweight)) == 0) bits |= kGarageReady;
  return bits;
}

int32_t garage_free_item_slot(const Garages& g) {
  for (int32_t i = 0; i < kInventorySlots; ++i)
    if (g.items[i].part == -1) return i;
  return -1;
}

// Divides by magnitude, rounding halves away from zero, and puts the sign back afterwards. 250 by
// 100 gives (250 + 50) / 100 = 3, and -250 gives -3. A price that is not zero never drops to zero
// by a positive divisor: 20 by 100 becomes 1.
int32_t garage_divide_price(int64_t p, int32_t d) {
  if (p == 0 || d == 1) return static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
  if (d <= 0) return 0;
  const int64_t q = std::max<int64_t>(1, ((p < 0 ? -p : p) + d / 2) / d);
  return static_cast<int32_t>(std::clamp<int64_t>(p < 0 ? -q : q, INT32_MIN, INT32_MAX));
}

void garage_copy_name(int16_t (&destination)[9], const int16_t (&source)[9]) {
  std::copy(std::begin(source), std::end(source), std::begin(destination));
}

void garage_build_row(BuildRow& b, const PartsCatalog&, InventoryItems items, const Garage& garage) {
  // Starts from defaults because the garage's name is not copied here; b.name is left at its
  // default.
  b = BuildRow{};
  part_of(items, garage.body, b.body, b.body_tune);
  part_of(items, garage.leg, b.leg, b.leg_tune);
  part_of(items, garage.arm[0], b.arm_a, b.arm_a_tune);
  part_of(items, garage.arm[1], b.arm_b, b.arm_b_tune);
  part_of(items, garage.back[0], b.back_a, b.back_a_tune);
  part_of(items, garage.back[1], b.back_b, b.back_b_tune);
  part_of(items, garage.chip, b.chip, b.chip_tune);
  for (int32_t k = 0; k < 10; ++k) {
    int32_t tune;
    // The row has no tune for options, so it is read and dropped; storing a row writes 0 for them.
    part_of(items, garage.option[k], b.options[k], tune);
  }
  b.colour = garage.colour < 57 ? garage.colour : 0;
  b.sticker = garage.sticker < kNoSticker ? garage.sticker : kNoSticker;
}

BuildRow garage_build_row_of(const BuildRecord& b) {
  BuildRow r;
  const auto part = [](int32_t& id, int32_t& tune, const BuildPart& p) {
    id = p.id;
    tune = p.tune;
  };
  part(r.body, r.body_tune, b.body);
  part(r.leg, r.leg_tune, b.leg);
  part(r.chip, r.chip_tune, b.chip);
  part(r.arm_a, r.arm_a_tune, b.arm_a);
  part(r.arm_b, r.arm_b_tune, b.arm_b);
  part(r.back_a, r.back_a_tune, b.back_a);
  part(r.back_b, r.back_b_tune, b.back_b);
  // Colour and sticker are passed on unchecked; garage_store_build_row does the range check when
  // the row is stored.
  r.colour = b.color;
  r.sticker = b.sticker;
  for (int i = 0; i < 10; ++i) r.options[i] = b.option[i];
  return r;
}

int32_t garage_store_build_row(const PartsCatalog&, Garages& garages, const BuildRow& b, int32_t n) {
  if (!in_range(n)) return -1;
  // The slots are overwritten without releasing the items they named, so the garage should be
  // empty beforehand.
  Garage& gar = garages.garages[n];
  store_part(garages, n, kPartBody, b.body, b.body_tune, gar.body);
  store_part(garages, n, kPartLeg, b.leg, b.leg_tune, gar.leg);
  store_part(garages, n, kPartArmWeapon, b.arm_a, b.arm_a_tune, gar.arm[0]);
  store_part(garages, n, kPartArmWeapon, b.arm_b, b.arm_b_tune, gar.arm[1]);
  store_part(garages, n, kPartBackWeapon, b.back_a, b.back_a_tune, gar.back[0]);
  store_part(garages, n, kPartBackWeapon, b.back_b, b.back_b_tune, gar.back[1]);
  // The chip's inventory index is the function's result, -1 if the row has no chip or no item was
  // free.
  const int32_t chip = store_part(garages, n, kPartChip, b.chip, b.chip_tune, gar.chip);
  for (int32_t k = 0; k < 10; ++k) store_part(garages, n, kPartOption, b.options[k], 0, gar.option[k]);
  if (b.colour >= 0 && b.colour <= 56) {
    // Sets only the lowest bit, leaving the other bits of the ownership entry as they were.
    garages.colors_owned[b.colour] |= 1;
    gar.colour = static_cast<uint8_t>(b.colour);
  } else {
    gar.colour = 0;
  }
  if (b.sticker >= 0 && b.sticker <= kNoSticker) {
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

bool garage_core_ready(const Garages& g, int32_t n) {
  if (!in_range(n)) return false;
  const Garage& gar = g.garages[n];
  // Stricter than the core bit of garage_status: each slot must name a real item, and that item
  // must itself record garage n.
  for (const int16_t slot : {gar.body, gar.leg, gar.chip})
    if (!names_item(slot) || g.items[static_cast<uint16_t>(slot)].garage != n) return false;
  return true;
}

void garage_validate(const PartsCatalog& catalogue, Garages& g) {
  for (InventoryItem& it : g.items) {
    if (it.part == -1) continue;
    const auto garage = static_cast<uint8_t>(it.garage);
    // An item naming an impossible garage or kind is freed by clearing its part. This must precede
    // the slot pass, which drops every reference to a freed item in the unlocked garages.
    if ((garage >= kGarageCount && garage != kNoGarage) || it.kind < 0 || it.kind > kPartOption) it.part = -1;
  }
  for (int32_t n = 0; n < kGarageCount; ++n) {
    if (!garage_unlocked(g, n)) continue;
    each_slot(g.garages[n], [&](int16_t& s) {
      if (s != kEmptySlot && (!names_item(s) || g.items[static_cast<uint16_t>(s)].part == -1)) s = kEmptySlot;
    });
  }
  // A locked or out-of-range selection also lacks the core bit, so this one test clears those too.
  if (g.selected != -1 && (garage_status(catalogue, g, g.selected) & kGarageCore) == 0) g.selected = -1;
}

void garage_clear(Garage& garage) {
  // Only the garage side is reset; the items keep their part and garage number, so a caller that
  // wants them released must do so itself.
  each_slot(garage, [](int16_t& s) { s = kEmptySlot; });
  std::fill(std::begin(garage.name), std::end(garage.name), kEmptySlot);
  garage.colour = 0;
  garage.sticker = kNoSticker;
}

void garage_toggle_slot(Garage& garage, int32_t kind, int32_t value, int32_t side) {
  switch (kind) {
    case kPartBody:
      return toggle(garage.body, value);
    case kPartLeg:
      return toggle(garage.leg, value);
    case kPartChip:
      return toggle(garage.chip, value);
    case kPartArmWeapon:
      return toggle(garage.arm[side != 0 ? 1 : 0], value);
    case kPartBackWeapon:
      return toggle(garage.back[side != 0 ? 1 : 0], value);
    case kPartOption: {
      const auto v = static_cast<int16_t>(value);
      // An option already fitted is taken out, otherwise the value goes into the first empty
      // place. With 5 in the first place, value 5 empties it and value 7 goes into the second;
      // with all ten taken, a new value changes nothing.
      int16_t* at = std::find(std::begin(garage.option), std::end(garage.option), v);
      if (at == std::end(garage.option)) at = std::find(std::begin(garage.option), std::end(garage.option), kEmptySlot);
      if (at != std::end(garage.option)) *at = *at == v ? kEmptySlot : v;
      return;
    }
    case kPartColour:
      // Choosing the current colour again falls back to 0, which garage_status counts as
      // unpainted.
      garage.colour = garage.colour == value ? 0 : static_cast<uint8_t>(value);
      return;
    case kPartSticker:
      garage.sticker = garage.sticker == value ? static_cast<uint8_t>(kNoSticker) : static_cast<uint8_t>(value);
      return;
    default:
      return;
  }
}
