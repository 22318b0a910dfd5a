/*
 * Turns the dealer table and the parts catalogue into a purchase. Offers are read into rows
 * indexed by dealer id, an offer's machine number selects a preset, and the preset gives both the
 * price and the parts to store. The check compares those parts with the free inventory slots and
 * the garages' states before any money counts, and storing then fills the chosen garage. No state
 * is kept here apart from one constant empty row; callers pass in the table, the catalogue and the
 * garages.
 */
#include "src/garage/shop_dealer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/lsexp/sexp.h"
#include "src/garage/garage.h"
#include "src/tables/tables_internal.h"

namespace {

constexpr int64_t kMoneyMax = 99999999;

// Static, so the reference handed out by shop_dealer_preset stays valid after the call.
const BuildRow& empty_row() {
  static const BuildRow row;
  return row;
}

}  // namespace

int32_t shop_pick_dealer(int32_t& dealer_place, int32_t spot) {
  dealer_place = spot == 7 ? 0 : spot == 6 ? 1 : 2;
  return spot == 6 ? 1 : 2;
}

void shop_dealer_read_offers(const lsexp::SexpDocument& doc, std::vector<DealerOffers>& table) {
  using namespace lsexp;
  for (size_t f = 0; f < sexp_doc_size(doc); ++f) {
    const SexpRef form = sexp_doc_form(doc, f);
    if (!sexp_is_list(form) || !sexp_atom_is(sexp_head(form), "dealer")) continue;
    const std::optional<int32_t> id = sexp_find_int(form, "id");
    if (!id || *id < 0) continue;
    if (*id > kPartsMaxId) {
      std::fprintf(stderr, "dealer: id %d is past %d, skipped\n", *id, kPartsMaxId);
      continue;
    }
    // Grows before the reference below is taken, since a resize could move the rows. Id 5 on an
    // empty table makes six rows, the unnamed ones holding zero offers.
    if (table.size() <= static_cast<size_t>(*id)) table.resize(static_cast<size_t>(*id) + 1);
    DealerOffers& row = table[static_cast<size_t>(*id)];
    int32_t counter = 0;
    for (SexpRef c = sexp_first_child(form); c.index >= 0; c = sexp_next(c)) {
      // Only accepted offers advance the counter, so malformed children use up no place. A later
      // form with one offer replaces just the first and keeps the other two.
      if (counter > 2) break;
      if (!sexp_is_list(c) || !sexp_atom_is(sexp_head(c), "offer") || sexp_child_count(c) <= 2) continue;
      row.offer[counter].machine = tables_detail::text_atoi(sexp_text(sexp_child(c, 1)));
      row.offer[counter].picture = tables_detail::text_atoi(sexp_text(sexp_child(c, 2)));
      ++counter;
    }
  }
}

DealerOffers shop_dealer_day_offers(const std::vector<DealerOffers>& table, int32_t dealer_id) {
  if (dealer_id < 0 || static_cast<size_t>(dealer_id) >= table.size()) return DealerOffers{};
  return table[static_cast<size_t>(dealer_id)];
}

const BuildRow& shop_dealer_preset(const PartsCatalog& c, int32_t machine) {
  if (c.vantoors.empty()) return empty_row();
  if (machine < 0 || static_cast<size_t>(machine) >= c.vantoors.size()) return c.vantoors[0];
  return c.vantoors[static_cast<size_t>(machine)];
}

int32_t shop_dealer_machine_price(const PartsCatalog& c, int32_t machine, int8_t d) {
  if (machine < 0 || static_cast<size_t>(machine) >= c.vantoors.size()) return 0;
  const int32_t p = c.build_price(c.vantoors[static_cast<size_t>(machine)]);
  // Single precision, as the shop always marked up: 9,999,999 gives
  // 10,999,999 where double arithmetic gives 10,999,998.
  const float marked = static_cast<float>(p) * 1.1f;
  // The upper bound is the largest float below 2^31, so the truncated price still fits 32 bits. A
  // build price of 15 becomes 16.5 and then 16 before the divisor applies.
  const int64_t p1 = static_cast<int64_t>(std::clamp(marked, -2147483648.0f, 2147483520.0f));
  return garage_divide_price(p1, d);
}

int32_t shop_dealer_parts_needed(const BuildRow& b) {
  int32_t n = 0;
  for (int32_t id : {b.body, b.leg, b.chip, b.arm_a, b.arm_b, b.back_a, b.back_b}) n += id != -1 ? 1 : 0;
  for (int32_t id : b.options) n += id != -1 ? 1 : 0;
  return n;
}

int32_t shop_dealer_free_slots(const Garages& g) {
  return static_cast<int32_t>(
      std::count_if(std::begin(g.items), std::end(g.items), [](const InventoryItem& it) { return it.part == -1; }));
}

int32_t shop_dealer_money_after(int32_t money_copy, int32_t price) {
  return static_cast<int32_t>(std::clamp(int64_t{money_copy} - int64_t{price}, int64_t{0}, kMoneyMax));
}

DealerCheck shop_dealer_check(const PartsCatalog& c, const Garages& g, const BuildRow* b, int32_t money_copy,
                              int32_t price) {
  DealerCheck out;
  bool is_short = false, valid = false;
  if (b) {
    // A build with body, leg, chip and two weapons needs five slots; with four free it is short,
    // and no garage becomes usable.
    is_short = shop_dealer_free_slots(g) < shop_dealer_parts_needed(*b);
    valid = b->body != -1 && b->leg != -1 && b->chip != -1 && !is_short;
  }
  bool any = false;
  for (int32_t n = 0; n < kGarageCount; ++n) {
    out.usable[n] = valid && (garage_status(c, g, n) & kGarageEmpty) != 0;
    any |= out.usable[n];
  }
  out.box = 1;
  if (any) {
    if (money_copy >= price) {
      out.box = -1;
      return out;
    }
    out.box = 2;
  }
  // No room takes precedence over the other boxes. A null build is never short, so it ends at box
  // 1 unless the inventory is full.
  if (garage_free_item_slot(g) == -1 || (!any && is_short)) out.box = 0;
  return out;
}

int32_t shop_dealer_store_machine(const PartsCatalog& c, Garages& g, const BuildRow& b, int32_t n) {
  const int32_t slot = garage_store_build_row(c, g, b, n);
  if (slot < 0 || slot >= kInventorySlots) return slot;
  InventoryItem& chip = g.items[slot];
  // Clears the whole name first, so a shorter one leaves no old glyphs behind it.
  std::fill(std::begin(chip.name), std::end(chip.name), int16_t{-1});
  if (const PartName* name = c.row(kPartChip, chip.part))
    for (size_t i = 0; i < name->glyphs.size() && i < 8 && name->glyphs[i] != -1; ++i) chip.name[i] = name->glyphs[i];
  return slot;
}

std::string shop_dealer_maker_talk(int32_t maker) {
  char name[32];
  // The cast makes negative numbers print as eight hex digits; 26 gives "maker_1a".
  std::snprintf(name, sizeof name, "maker_%x", static_cast<unsigned>(maker));
  return name;
}
