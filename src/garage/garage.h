// Operations on the player's garages and inventory (the World's `Garages`)
// shared by the garage and shop screens: a garage's build, storing a build
// into a garage, the status bits, the free-slot search, the validation that
// drops stale references, and small edits.
//
// Slot numbers 0..254 name inventory slots; the record keeps its slot words
// and garage bytes signed, so an empty slot reads -1 (0xFFFF) and "no
// garage" -1 (255). Every lookup through a slot treats a number over 254,
// read unsigned, as empty; the status bits test for -1 alone. Garage
// numbers outside 0..9, negative ones included, are out of range.
//
// No operation fails or reports: an inventory with no free slot drops the
// parts that do not fit, references to nothing are cleaned by
// garage_validate.
#pragma once
#include <cstdint>

#include "src/garage/parts_catalog.h"
#include "src/world/roster_records.h"

// Status bits of a garage; they add up (a selected, fitted, carried garage
// is 4 + 8 + 32 = 44; an open empty one 2 + 16 + 64 = 82).
enum GarageStatus : int32_t {
  kGarageLocked = 1,        // alone: the garage may not be used
  kGarageEmpty = 2,         // no slot, no bought colour, no sticker
  kGarageCore = 4,          // body, leg and chip slots set
  kGarageSelected = 8,      // the garage taken into fights
  kGarageReady = 32,        // none of 16, 64 and 128
  kGarageCoreMissing = 16,  // exactly when 4 is not set
  kGarageUnarmed = 64,      // no arm or back weapon slot set
  kGarageOverweight = 128,  // weight less the legs' capacity 0.05 or more
};

inline constexpr int32_t kGarageCount = 10;
inline constexpr int32_t kInventorySlots = 255;

// The item a garage slot names; null for a slot over 254 (read unsigned).
const InventoryItem* garage_slot_item(InventoryItems items, int16_t slot);
// n below 10 (and not negative) and its unlocked bit set.
bool garage_unlocked(const Garages& garages, int32_t n);
// 0 out of range; 1 locked; else the bits above.
int32_t garage_status(const PartsCatalog& catalogue, const Garages& garages, int32_t n);
// The lowest inventory slot whose part is -1, or -1 when all 255 are in use.
int32_t garage_free_item_slot(const Garages& garages);
// The shops' price divisor: 1 leaves a price, 0 or less makes it 0, a
// zero price stays 0, otherwise sign x max(1, (|p| + d / 2) / d) in
// integers (held to 32 bits).
int32_t garage_divide_price(int64_t price, int32_t divisor);
// All nine codes.
void garage_copy_name(int16_t (&destination)[9], const int16_t (&source)[9]);
// The build of one garage: ids and tunes through its slots (-1 and 0 for
// an empty slot), options ids only, colour below 57 else 0, sticker below
// 205 else 205, no name. The items' kinds and garages are not checked.
void garage_build_row(BuildRow& out, const PartsCatalog& catalogue, InventoryItems items, const Garage& garage);
// A fight build (a roster loadout, a kept versus build) as a build row:
// each part's id and tune, the options, colour and sticker as they stand;
// no name.
BuildRow garage_build_row_of(const BuildRecord& build);
// Puts the build's parts into the lowest free inventory slots and points
// garage n (0..9) at them; a part that finds no slot is dropped and its
// garage slot left empty. Marks the colour and sticker owned and copies up
// to eight name glyphs. Does not free what the garage held before, nor
// change unlocked or selected. Returns the chip's inventory slot, or -1.
int32_t garage_store_build_row(const PartsCatalog& catalogue, Garages& garages, const BuildRow& build, int32_t n);
// n is 0..9, body, leg and chip slots are set, and their items have garage n.
bool garage_core_ready(const Garages& garages, int32_t n);
// Frees items with a garage number outside 0..9 and 255 or a kind outside
// 0..5; empties the slots of unlocked garages that point at nothing; clears
// a selection whose garage lacks its core (or is out of range).
void garage_validate(const PartsCatalog& catalogue, Garages& garages);
// Every slot and the name empty, colour 0, sticker 205.
void garage_clear(Garage& garage);
// Puts a part (kinds 0..5, an inventory slot) or a paint (6, 7, an id) into
// the garage, or takes it out when it is there; side picks weapon side b
// when not 0. Options go into the first empty option slot; nothing changes
// when all ten are set, or for other kinds.
void garage_toggle_slot(Garage& garage, int32_t kind, int32_t value, int32_t side);
