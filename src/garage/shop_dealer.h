// The machine dealers' rules, shared by the town map and the dealer screen:
// the place the map sends the player to, the dealer-offer table of
// tables/shop_stock.sexp, the marked-up dealer price and the purchase that
// pays for a preset machine and stores it into an empty garage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/garage/parts_catalog.h"

namespace lsexp {
struct SexpDocument;
}

// One offer: a preset machine (a row of the catalogue's vantoors) and a
// picture 0..15.
struct DealerOffer {
  int32_t machine = 0;
  int32_t picture = 0;
};

struct DealerOffers {
  DealerOffer offer[3];
};

// Writes the front end's dealer place for a town-map spot: spot 7 is
// place 0, spot 6 place 1, any other spot place 2. Returns 1 for spot 6,
// else 2.
int32_t shop_pick_dealer(int32_t& dealer_place, int32_t spot);

// Reads the (dealer (id N) (offer M P) ...) forms of a parsed
// tables/shop_stock.sexp into the table indexed by dealer id, growing it as
// ids ask; the first three offer children count and a later form of one id
// writes over an earlier one. A missing or negative id skips the form; an
// id above kPartsMaxId is skipped with one line on standard error. Offer
// numbers read as C's atoi does (a sign and leading digits, else 0).
void shop_dealer_read_offers(const lsexp::SexpDocument& doc, std::vector<DealerOffers>& table);

// Today's offers of a dealer id: (0, 0) three times for an id outside the
// table.
DealerOffers shop_dealer_day_offers(const std::vector<DealerOffers>& table, int32_t dealer_id);

// The preset an offer's machine id shows: preset 0 for an id outside the
// presets, an empty row without presets.
const BuildRow& shop_dealer_preset(const PartsCatalog& catalogue, int32_t machine);

// The dealer price of a preset machine id: 0 for an id outside the presets;
// else the build price marked up by 1.1 in single precision (truncated),
// then divided by the shop divisor (read as a signed byte) with the shops'
// rounding: 1 and a zero price leave it, 0 or less makes it 0.
int32_t shop_dealer_machine_price(const PartsCatalog& catalogue, int32_t machine, int8_t shop_divisor);

// How many of a build's seventeen part ids (body, leg, chip, four weapons,
// ten options) are set.
int32_t shop_dealer_parts_needed(const BuildRow& build);
// Free inventory slots counted as garage_free_item_slot finds them (part
// -1), so a save's slot of kind -1 that still names a part is not counted
// free and the store never runs short after payment.
int32_t shop_dealer_free_slots(const Garages& garages);

// The story money after paying `price` out of the money copy: computed in
// 64 bits and held to 0..99,999,999, so a negative price in a bad table
// cannot push it past the cap or overflow.
int32_t shop_dealer_money_after(int32_t money_copy, int32_t price);

// The result of the purchase check: the box to show (0 no room in the
// inventory, 1 no empty garage, 2 not enough money) or -1 when the garage
// choice may open, and which garages can take the machine.
struct DealerCheck {
  int32_t box = 1;
  bool usable[10] = {};
};
DealerCheck shop_dealer_check(const PartsCatalog& catalogue, const Garages& garages, const BuildRow* build,
                              int32_t money_copy, int32_t price);

// Stores the bought machine into garage g and names its chip item with the
// chip's catalogue name (at most eight glyphs). Returns the chip's slot or
// -1.
int32_t shop_dealer_store_machine(const PartsCatalog& catalogue, Garages& garages, const BuildRow& build, int32_t g);

// The maker talk's script name: "maker_" and the number in lower-case hex.
std::string shop_dealer_maker_talk(int32_t maker);
