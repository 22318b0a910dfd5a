// The parts catalogue: every part a machine can be built from, the paints,
// the chip families' sprites, the shops' stock lists and the preset
// machines, read once at the front end's load and read-only afterwards.
//
// Part kinds, shared by the inventory, the garage lists and every query:
// 0 body, 1 leg, 2 arm weapon, 3 back weapon, 4 chip, 5 option, 6 colour,
// 7 sticker. A part is named by its kind and its id (the row number in its
// table); -1 is no part. Weights are in hundredths of a ton, prices in
// units of ten of the game's money, frames at 60 Hz.
//
// Rows are indexed by their (id N); rows between the ids a file gives are
// default rows (empty name, numbers 0, curves 0). Ids above kPartsMaxId are
// skipped with one line on standard error, so a stray id cannot make a
// table of gigabytes.
//
// Accessors return null for a negative id or an empty table and row 0 for
// an id past the end of a non-empty one; pointers stay valid for the run.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "src/tables/roster_figures.h"  // the part kinds
#include "src/world/garages.h"

struct Ui;
struct GarageEntry;
struct AssembleState;

inline constexpr int32_t kPartsMaxId = 65535;  // largest row id a part, paint, stock or preset file may give

// The part kinds 0..5 are roster_figures.h's; the paints follow them.
inline constexpr int32_t kPartColour = 6;
inline constexpr int32_t kPartSticker = 7;
inline constexpr uint32_t kClassAny = 7;      // a part that fits any class
inline constexpr uint32_t kClassUnknown = 8;  // no such part: never a real class
inline constexpr int32_t kNoSticker = 205;

// The 255 inventory slots of a Garages record.
using InventoryItems = std::span<const InventoryItem, 255>;

struct PartName {
  std::vector<int16_t> glyphs;  // font glyph codes ended by one -1; empty for no name
  std::string sjis;             // the same text in Shift-JIS, for sorting
};

// One numeric quality of a part, evaluated at a tune level -99..99.
struct StatCurve {
  enum : uint8_t { kSingle = 0, kWhole = 1, kDouble = 2 };
  uint8_t kind = kSingle;
  double base = 0;        // the value at tune 0
  double at_mid = 0;      // added at |tune| = mid
  double at_max = 0;      // added at |tune| = 99
  int32_t mid = 0;        // 0 and 99 make the curve one straight line
  int32_t negative = -1;  // what a negative tune multiplies the addition by

  // base + the addition at |tune| (times negative below 0) in double
  // precision, as a float clamped to 0..100,000,000. Whole curves truncate
  // base, at_mid and at_max to whole numbers first.
  float at(int32_t tune) const;
};

// (id, tune) pairs in file order; the shops stop at an id of -1.
struct StockPair {
  int32_t id = 0, tune = 0;
};
using StockList = std::vector<StockPair>;

// One machine by part ids: a preset, or a garage's build.
struct BuildRow {
  PartName name;
  int32_t body = -1, body_tune = 0, leg = -1, leg_tune = 0, chip = -1, chip_tune = 0;
  int32_t arm_a = -1, arm_b = -1, back_a = -1, back_b = -1;
  int32_t arm_a_tune = 0, arm_b_tune = 0, back_a_tune = 0, back_b_tune = 0;
  int32_t colour = 0;     // 0 the plain colour
  int32_t sticker = 205;  // 205 none
  int32_t options[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct PartsCatalog {
  // Row records; every row begins with its name.
  struct BodyRow {
    PartName name;
    int32_t body_class = 0;
    StatCurve durability{StatCurve::kWhole}, weight{StatCurve::kSingle}, sockets{StatCurve::kDouble},
        price{StatCurve::kWhole};
  };

  struct LegRow {
    PartName name;
    int32_t maker = 0, geometry = 0;
    StatCurve durability{StatCurve::kWhole}, speed, jump, weight, capacity, price{StatCurve::kWhole};
  };

  // Arm and back weapons alike.
  struct WeaponRow {
    PartName name;
    int32_t maker = 0;
    int32_t geometry = 0;  // -1 none
    StatCurve weight, shots{StatCurve::kDouble}, damage{StatCurve::kDouble}, resource{StatCurve::kDouble},
        recharge_frames{StatCurve::kDouble}, price{StatCurve::kWhole};
    int32_t shots_min = 0, damage_min = 0, resource_min = 0;
  };

  struct ChipRow {
    PartName name;
    int32_t style = 0;
    int32_t family = 0;  // a row of the identity sprites
    int32_t lock_kind_a = 0, lock_kind_b = 0;
    StatCurve weight, lock_range_a{StatCurve::kDouble}, lock_range_b{StatCurve::kDouble}, crit_chance, shield_chance,
        price{StatCurve::kWhole};
  };

  // Options have plain values that no tune level changes.
  struct OptionRow {
    PartName name;
    int32_t style = 0;
    int32_t durability = 0;
    float weight = 0;
    int32_t sockets = 0;          // 0..255
    int32_t laser_reduction = 0;  // 0..255
    int32_t camo_frames = 0, camo_recharge = 0, price = 0;
  };

  // Colours and stickers alike.
  struct PaintRow {
    PartName name;
    int32_t selector = 0;
    int32_t price = 0;
  };

  std::vector<BodyRow> bodies;
  std::vector<LegRow> legs;
  std::vector<WeaponRow> arm_weapons, back_weapons;
  std::vector<ChipRow> chips;
  std::vector<OptionRow> options;
  std::vector<PaintRow> colours, stickers;
  std::vector<int32_t> identity_sprites;  // identities.sexp
  std::vector<StockList> parts_stock, chip_stock, vantoor_stock;
  std::vector<BuildRow> vantoors;  // the preset machines
  bool loaded = false;             // every table was read

  // Reads text/font.sexp (a failure leaves every name's Shift-JIS text
  // full-width spaces), then the part, paint and identity tables, the three
  // stock lists of tables/shop_stock.sexp and the presets of
  // tables/vantoors.sexp. False at the first table that can't be read, with
  // the reader's text ("no pack holds " + name, or the parse error); later
  // tables stay unread and rows read so far stay.
  bool load(Ui& ui, std::string& error);

  // ---- rows ----
  const BodyRow* body(int32_t id) const;
  const LegRow* leg(int32_t id) const;
  const WeaponRow* weapon(int32_t kind, int32_t id) const;  // kind 2 arm, any other back
  const ChipRow* chip(int32_t id) const;
  const OptionRow* option(int32_t id) const;
  const PaintRow* paint(int32_t kind, int32_t id) const;  // kind 6 colours, any other stickers
  // Any kind 0..7, by its name (every row begins with one); null for other kinds.
  const PartName* row(int32_t kind, int32_t id) const;
  int32_t identity_sprite(int32_t id) const;  // -1 when negative or past the end

  // ---- one inventory item: 0 when its part is -1, its kind is not one the
  // query takes, or the row is missing; curves at the item's tune ----
  float item_weight(const InventoryItem& item) const;            // kinds 0..5
  float item_durability(const InventoryItem& item) const;        // 0, 1, 5
  float item_capacity(const InventoryItem& item) const;          // 1
  float item_speed(const InventoryItem& item) const;             // 1
  float item_jump(const InventoryItem& item) const;              // 1
  int32_t item_sockets(const InventoryItem& item) const;         // 0, truncated
  float item_resource(const InventoryItem& item) const;          // 2, 3: at least resource_min
  int32_t item_shots(const InventoryItem& item) const;           // 2, 3: at least shots_min
  int32_t item_damage(const InventoryItem& item) const;          // 2, 3: truncated
  int32_t item_recharge(const InventoryItem& item) const;        // 2, 3: truncated
  int32_t item_option_sockets(const InventoryItem& item) const;  // 5: at least 1
  int32_t item_camo_frames(const InventoryItem& item) const;     // 5
  int32_t item_camo_recharge(const InventoryItem& item) const;   // 5
  float item_laser_reduction(const InventoryItem& item) const;   // 5: at most 100

  // The class mark: 7 for paints; the low byte of a body's body_class, a
  // leg's or weapon's maker, a chip's or option's style; 8 with no row.
  uint32_t part_class(int32_t kind, int32_t id) const;

  // ---- whole machines (a garage slot over 254 counts as empty; a part is
  // looked up by the slot's kind, never the item's own kind field) ----
  float build_weight(const BuildRow& build) const;
  int32_t build_durability(const BuildRow& build) const;  // saturated to 32 bits
  float garage_weight(const Garages& garages, const Garage& garage) const;
  float garage_durability(const Garages& garages, const Garage& garage) const;
  float garage_capacity(InventoryItems items, const Garage& garage) const;         // 0 without legs
  int32_t body_sockets(InventoryItems items, const Garage& garage) const;          // 0 without a body
  int32_t sockets_used(InventoryItems items, const Garage& garage) const;          // each option at least 1
  int32_t garage_camo_frames(InventoryItems items, const Garage& garage) const;    // saturated sum
  int32_t garage_camo_recharge(InventoryItems items, const Garage& garage) const;  // saturated sum
  float garage_laser_reduction(InventoryItems items, const Garage& garage) const;  // at most 100
  // One part's price at a tune (as a signed 8-bit level): curves truncated,
  // plain prices for options and paints; 0 for kinds over 7 and missing rows.
  int32_t price(int32_t kind, int32_t id, int32_t tune) const;
  float sort_price(int32_t kind, int32_t id, int32_t tune) const;  // the same, untruncated
  // |P(from) - P(to)|, or P(from) + P(to) - 2 P(0) when the level crosses zero.
  int32_t tune_cost(int32_t kind, int32_t id, int32_t from, int32_t to) const;
  int32_t build_price(const BuildRow& build) const;  // saturated sum of truncated prices
  // The first real class among body, legs and weapons; 7 any.
  uint32_t garage_class(InventoryItems items, const Garage& garage) const;

  // ---- the assemble rules (assemble.h) ----
  bool can_fit(InventoryItems items, const AssembleState& state, const GarageEntry& entry) const;
  int32_t free_sockets(InventoryItems items, const AssembleState& state) const;
  void build_class(InventoryItems items, AssembleState& state) const;
  void sync_assembly(const Garages& garages, AssembleState& state) const;
  bool toggle_part(const Garages& garages, AssembleState& state, bool& changed, int32_t& dropped) const;
};

// Sprites of the UI image table: a chip item's family sprite, a colour's
// (selector + 3306) and a sticker's (selector + 3361); -1 otherwise.
int32_t parts_chip_family_sprite(const PartsCatalog& catalogue, const InventoryItem& item);
int32_t parts_color_sprite(const PartsCatalog& catalogue, const InventoryItem& item);
int32_t parts_sticker_sprite(const PartsCatalog& catalogue, const InventoryItem& item);

// Least durability of a body of that class (6000, 4500, 7500, 9000, 9000,
// 10500 for classes 0..5, 100 otherwise) and of legs (100).
float parts_body_durability_floor(int32_t body_class);
float parts_leg_durability_floor();
