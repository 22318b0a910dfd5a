/*
 * Turns the inventory and the owned paints into eight sorted lists and lets the player fit or
 * remove entries for one garage. garage_make_lists fills the lists and garage_mark_equipped adds
 * weapon sides and option slots, both before toggle_part works on them. For the six inventory
 * kinds the lists are the authority: toggle_part changes an entry's garage and mark, then
 * sync_assembly rebuilds the working garage from them and build_class derives the class that
 * can_fit tests on the next choice. Colour and sticker are written to the working garage directly.
 * garage_lists_refresh carries the garage numbers back to the items.
 */
#include "src/garage/assemble.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "src/garage/garage.h"

namespace {

constexpr int16_t kAssembleEmptySlot = -1;   // 0xFFFF
constexpr int32_t kMaxSockets = 10;  // what the fit test counts a body's sockets as at most

// A garage slot's unsigned number against an entry's slot.
bool same_slot(int16_t garage_slot, int32_t entry_slot) { return static_cast<uint16_t>(garage_slot) == entry_slot; }

bool is_weapon_list(int32_t kind) { return kind == kPartArmWeapon || kind == kPartBackWeapon; }

// Work's body sockets at its item's tune, truncated; 0 without a body row.
int32_t work_body_sockets(const PartsCatalog& c, InventoryItems items, const Garage& work) {
  const InventoryItem* it = garage_slot_item(items, work.body);
  return it && c.body(it->part) ? c.body_sockets(items, work) : 0;
}

// A mark may stay behind on a removed entry: the code that reads marks tests the garage first, so
// an old mark on a free entry has no effect.
void take_out(GarageEntry& e, bool clear_mark) {
  e.garage = -1;
  if (clear_mark) e.mark = -1;
}

// Takes every option entry of the garage out; their number.
int32_t take_out_options(GarageList& options, int32_t garage) {
  int32_t n = 0;
  for (GarageEntry& e : options.entries)
    if (e.garage == garage) take_out(e, true), ++n;
  return n;
}

// Leaves garage at -1 and the class at any, so the class test in can_fit does not refuse a paint.
GarageEntry paint_entry(const PartsCatalog& c, int32_t kind, int32_t id) {
  GarageEntry e;
  e.slot = e.part = id;
  e.row = c.row(kind, id);
  const PartsCatalog::PaintRow* p = c.paint(kind, id);
  e.price = p ? static_cast<float>(p->price) : 0.0f;
  return e;
}

// Drops the entry without notice once the list holds kGarageListMax.
void push(GarageList& list, GarageEntry e) {
  if (list.entries.size() < kGarageListMax) list.entries.push_back(std::move(e));
}

const char* name_text(const GarageEntry& e) { return e.row ? e.row->sjis.c_str() : ""; }

}  // namespace

void GarageList::sort(int32_t key, int32_t order) {
  const size_t n = entries.size();
  // Whether the entry at i must come after the one at j.
  auto after = [&](const GarageEntry& i, const GarageEntry& j) {
    // With order 1, prices 300 then 500 ask for a swap and end as 500, 300. Equal prices do not
    // ask for one.
    if (key != kByName) return order == 1 ? i.price < j.price : i.price > j.price;
    const int c = std::strcmp(name_text(i), name_text(j));
    return order == 1 ? c > 0 : c < 0;
  };
  // Written as i + 1 < n because n - 1 would wrap round on an empty list. A full list of 255 takes
  // 32385 comparisons. Entries move, so a position or reference taken before the sort no longer
  // means the same part.
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (after(entries[i], entries[j])) std::swap(entries[i], entries[j]);
  sort_key = key;
  sort_order = order;
}

int32_t AssembleState::entry_mark(const AssembleState& s, const GarageEntry& e) {
  // Both sides are cut to eight signed bits, so sticker 204 becomes -52 on each side and still
  // matches.
  if (s.list == kPartSticker) return static_cast<int8_t>(e.slot) == static_cast<int8_t>(s.work.sticker) ? 0 : 3;
  if (s.list == kPartColour) return e.slot == s.work.colour ? 0 : 3;
  if (e.garage != s.garage) return 3;
  if (!is_weapon_list(s.list)) return 0;
  // A weapon of this garage with a mark other than 1 counts as side a, the same rule sync_assembly
  // uses.
  return e.mark == 1 ? 2 : 1;
}

void garage_make_lists(const PartsCatalog& c, const Garages& g, GarageList (&lists)[8]) {
  for (GarageList& l : lists) {
    l.entries.clear();
    l.sort_key = GarageList::kByName;
    l.sort_order = 1;
  }
  for (int32_t slot = 0; slot < kInventorySlots; ++slot) {
    const InventoryItem& it = g.items[slot];
    // Skips empty slots and keeps the kind within the six inventory lists, since it indexes lists
    // below.
    if (it.part == -1 || it.kind < kPartBody || it.kind > kPartOption) continue;
    GarageEntry e;
    e.slot = slot;
    e.part = it.part;
    e.tune = it.tune;
    // The item stores the garage in one byte: -1 reads as 255 and becomes -1 again, while 0 to 127
    // pass unchanged. garage_lists_refresh writes the same form.
    const auto garage = static_cast<uint8_t>(it.garage);
    e.garage = garage < 128 ? garage : -1;
    e.class_mark = static_cast<int32_t>(c.part_class(it.kind, it.part));
    e.row = c.row(it.kind, it.part);
    e.price = c.sort_price(it.kind, it.part, it.tune);
    push(lists[it.kind], e);
  }
  // Colour 0 means no colour in toggle_part, so it gets no entry. Only the lowest bit of the owned
  // value counts.
  for (int32_t colour = 1; colour <= 56; ++colour)
    if (g.colors_owned[colour] & 1) push(lists[kPartColour], paint_entry(c, kPartColour, colour));
  for (int32_t sticker = 0; sticker < kNoSticker; ++sticker)
    if (g.stickers_owned[sticker] & 1) push(lists[kPartSticker], paint_entry(c, kPartSticker, sticker));
  for (GarageList& l : lists) l.sort(GarageList::kByName, 1);
}

// Finds entries by the slot numbers stored in the garages, not by the entries' own garage field.
// Marks of entries that no garage names are left as they were.
void garage_mark_equipped(const Garages& g, GarageList (&lists)[8]) {
  for (const Garage& gar : g.garages) {
    const std::pair<int32_t, const int16_t*> weapons[2] = {{kPartArmWeapon, gar.arm}, {kPartBackWeapon, gar.back}};
    for (const auto& [kind, sides] : weapons)
      for (GarageEntry& e : lists[kind].entries) {
        // Side b is tested first, so an item named on both sides is marked 1.
        if (same_slot(sides[1], e.slot))
          e.mark = 1;
        else if (same_slot(sides[0], e.slot))
          e.mark = 0;
      }
    // The mark is the position, gaps included: with options 12, empty, 30 the entry of item 30
    // gets mark 2.
    for (int32_t k = 0; k < 10; ++k) {
      if (gar.option[k] == kAssembleEmptySlot) continue;
      for (GarageEntry& e : lists[kPartOption].entries)
        if (same_slot(gar.option[k], e.slot)) e.mark = k;
    }
  }
}

void garage_lists_refresh(const AssembleState& s, Garages& g) {
  // Stops before the paint lists: their slot field is a paint id and would address an unrelated
  // item.
  for (int32_t kind = kPartBody; kind <= kPartOption; ++kind)
    for (const GarageEntry& e : s.lists[kind].entries)
      if (e.slot >= 0 && e.slot <= 254) g.items[e.slot].garage = static_cast<int8_t>(static_cast<uint8_t>(e.garage));
}

bool PartsCatalog::can_fit(InventoryItems items, const AssembleState& s, const GarageEntry& e) const {
  if (s.class_mark != static_cast<int32_t>(kClassAny) && e.class_mark != static_cast<int32_t>(kClassAny) &&
      s.class_mark != e.class_mark)
    return false;
  // A part already in this garage fits, but a weapon only on the side being fitted; one on the
  // other side must be taken out first.
  if (e.garage == s.garage) return !(is_weapon_list(s.list) && s.garage < 10) || e.mark == s.side;
  if (s.list == kPartOption) {
    const PartsCatalog::OptionRow* r = option(e.part);
    const int32_t need = r ? std::max(1, r->sockets) : 1;
    // A body with 12 sockets counts as 10; with 8 in use 2 remain, so an option that needs 3 is
    // refused.
    const int32_t have = std::min(kMaxSockets, work_body_sockets(*this, items, s.work)) - sockets_used(items, s.work);
    if (have < need) return false;
  }
  return e.garage == -1;
}

int32_t PartsCatalog::free_sockets(InventoryItems items, const AssembleState& s) const {
  const int32_t have = std::min(kMaxSockets, work_body_sockets(*this, items, s.work));
  // A body with 4 sockets and 6 in use gives 0 here, not -2.
  return std::max(0, have - sockets_used(items, s.work));
}

void PartsCatalog::build_class(InventoryItems items, AssembleState& s) const {
  uint32_t c = kClassAny;
  const Garage& w = s.work;
  const std::pair<int32_t, int16_t> fixed[7] = {{kPartBody, w.body},          {kPartLeg, w.leg},
                                                {kPartArmWeapon, w.arm[0]},   {kPartArmWeapon, w.arm[1]},
                                                {kPartBackWeapon, w.back[0]}, {kPartBackWeapon, w.back[1]},
                                                {kPartChip, w.chip}};
  // The last part with a definite class decides, in the order of fixed and then the options. Empty
  // slots and any or unknown classes leave the earlier result standing.
  auto consider = [&](int32_t kind, int16_t slot) {
    const InventoryItem* it = garage_slot_item(items, slot);
    if (!it) return;
    const uint32_t mark = part_class(kind, it->part);
    if (mark != kClassAny && mark != kClassUnknown) c = mark;
  };
  for (const auto& [kind, slot] : fixed) consider(kind, slot);
  for (const int16_t slot : w.option) consider(kPartOption, slot);
  // Classes 3 to 6 take no colour.
  if (c >= 3 && c <= 6) s.work.colour = 0;
  s.class_mark = static_cast<int32_t>(c);
}

void PartsCatalog::sync_assembly(const Garages& g, AssembleState& s) const {
  Garage& w = s.work;
  // Clears the slots first, so a part whose entry has left this garage disappears from the working
  // copy. Colour and sticker are not in these lists and stay.
  w.body = w.leg = w.chip = kAssembleEmptySlot;
  std::fill(std::begin(w.arm), std::end(w.arm), kAssembleEmptySlot);
  std::fill(std::begin(w.back), std::end(w.back), kAssembleEmptySlot);
  std::fill(std::begin(w.option), std::end(w.option), kAssembleEmptySlot);
  for (int32_t kind = kPartBody; kind <= kPartOption; ++kind)
    for (const GarageEntry& e : s.lists[kind].entries) {
      if (e.garage == -1 || e.garage != s.garage) continue;
      const auto slot = static_cast<int16_t>(e.slot);
      switch (kind) {
        case kPartBody:
          w.body = slot;
          break;
        case kPartLeg:
          w.leg = slot;
          break;
        case kPartArmWeapon:
          w.arm[e.mark == 1 ? 1 : 0] = slot;
          break;
        case kPartBackWeapon:
          w.back[e.mark == 1 ? 1 : 0] = slot;
          break;
        case kPartChip:
          w.chip = slot;
          break;
        default:
          if (e.mark >= 0 && e.mark <= 9) w.option[e.mark] = slot;
          break;
      }
    }
  // The status is read from g, not from the working copy, so the caller takes it again after
  // copying work back. The class comes last because it reads the slots just rebuilt.
  s.status = garage_status(*this, g, s.garage);
  build_class(g.items, s);
}

bool PartsCatalog::toggle_part(const Garages& g, AssembleState& s, bool& changed, int32_t& dropped) const {
  changed = false;
  dropped = 0;
  if (s.list < 0 || s.list > 7) return false;
  GarageList& list = s.lists[s.list];
  // Added in 64 bits so the sum cannot overflow; the range test also covers an empty list.
  const int64_t at = int64_t{s.top} + s.cursor;
  if (at < 0 || at >= static_cast<int64_t>(list.entries.size())) return false;
  GarageEntry& e = list.entries[static_cast<size_t>(at)];
  bool result = true;
  auto go_in = [&] {
    if (!can_fit(g.items, s, e)) return false;
    if (s.list == kPartOption) {
      // The first gap becomes the mark: with slots 5, 9, empty the new option gets 2. Options are
      // added beside each other, whereas the other kinds replace what was fitted.
      const int16_t* free = std::find(std::begin(s.work.option), std::end(s.work.option), kAssembleEmptySlot);
      if (free != std::end(s.work.option)) e.mark = static_cast<int32_t>(free - std::begin(s.work.option));
      e.garage = s.garage;
      return true;
    }
    if (s.list == kPartBody) {
      // The old body is still in work here. With 6 sockets in use and a new body of 4, every
      // option goes out, not just the excess.
      const int32_t used = sockets_used(g.items, s.work);
      const PartsCatalog::BodyRow* r = body(e.part);
      const int32_t sockets = r ? static_cast<int32_t>(r->sockets.at(e.tune)) : 0;
      if (used > sockets) dropped = take_out_options(s.lists[kPartOption], s.garage);
    }
    for (GarageEntry& other : list.entries)
      if (other.garage == s.garage) take_out(other, false);
    e.garage = s.garage;
    // sync_assembly does not rebuild paints, so they must be set here.
    if (s.list == kPartColour) s.work.colour = static_cast<uint8_t>(e.slot);
    if (s.list == kPartSticker) s.work.sticker = static_cast<uint8_t>(e.slot);
    return true;
  };
  if (is_weapon_list(s.list)) {
    if (e.garage == s.garage && e.mark == s.side) {
      take_out(e, false);
      changed = true;
    } else if (can_fit(g.items, s, e)) {
      // Runs only after can_fit has agreed, so a refused weapon leaves the old one on its side.
      for (GarageEntry& other : list.entries)
        if (other.garage == s.garage && other.mark == s.side) take_out(other, true);
      e.garage = s.garage;
      e.mark = s.side;
      changed = true;
    }
  } else if (s.list == kPartColour && e.slot == s.work.colour) {
    s.work.colour = 0;
    take_out(e, false);
    changed = true;
  } else if (s.list == kPartSticker && static_cast<int8_t>(e.slot) == static_cast<int8_t>(s.work.sticker)) {
    s.work.sticker = kNoSticker;
    take_out(e, false);
    changed = true;
  } else if (s.list != kPartColour && s.list != kPartSticker && e.garage == s.garage) {
    // Options sit in the body's sockets, so removing the body empties them too. dropped stays 0 in
    // this case.
    take_out(e, false);
    if (s.list == kPartBody) take_out_options(s.lists[kPartOption], s.garage);
    changed = true;
  } else {
    changed = go_in();
    result = changed;
  }
  sync_assembly(g, s);
  return result;
}
