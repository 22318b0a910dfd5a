// The assemble model: eight sorted lists of what the player owns (bodies,
// legs, arm weapons, back weapons, chips, options, colours, stickers), each
// entry remembering which garage uses it and where, and the working copy of
// the garage being built, rebuilt from the lists after every change. The
// fit rules (class, weapon side, option sockets) are the catalogue's
// `can_fit`, `toggle_part` and friends (parts_catalog.h).
//
// Calling order of the screens: garage_make_lists, then
// garage_mark_equipped; set the state's garage, copy the player's garage
// into work, take garage_status and PartsCatalog::build_class; on each
// choice PartsCatalog::toggle_part, and when it reports a change copy work
// back into the player's garage, call garage_lists_refresh and take the
// status again. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "src/garage/parts_catalog.h"

inline constexpr size_t kGarageListMax = 255;

// One owned part or paint.
struct GarageEntry {
  int32_t slot = -1;               // inventory slot (kinds 0..5), or the colour or sticker id
  int32_t part = -1;               // part id (paints: the id again)
  int32_t tune = 0;                // 0 for paints
  int32_t garage = -1;             // the garage 0..9 that uses it, -1 none
  int32_t mark = -1;               // weapons: side 0 a, 1 b; options: option slot 0..9; -1 otherwise
  int32_t class_mark = kClassAny;  // PartsCatalog::part_class; 7 for paints
  const PartName* row = nullptr;   // the catalogue row, null when none
  float price = 0;                 // the sort key by price
};

struct GarageList {
  enum : int32_t { kByName = 0, kByPrice = 1 };
  std::vector<GarageEntry> entries;  // at most 255
  int32_t sort_key = kByName;
  int32_t sort_order = 1;  // 1 the order each sort starts with, 0 reversed

  // An exchange sort (not stable): by price, order 1 puts the dearest
  // first; by name, order 1 runs the Shift-JIS names in ascending byte
  // order. Records key and order.
  void sort(int32_t key, int32_t order);
};

// The garage being built.
struct AssembleState {
  int32_t garage = 0;              // 0..9
  int32_t status = 0;              // the last garage_status of that garage
  int32_t list = 0;                // the kind 0..7 of the list on show
  int32_t side = 0;                // the weapon side being fitted, 0 a or 1 b
  int32_t cursor = 0;              // within the visible part of the list
  int32_t top = 0;                 // first visible entry; the cursor's entry is top + cursor
  int32_t class_mark = kClassAny;  // the working garage's class
  GarageList lists[8];
  Garage work;  // slots rebuilt from the lists; colour and sticker set directly

  // For drawing: 0 the working paint or a non-weapon of this garage; for
  // weapons of this garage 1 side a, 2 side b; 3 not in this garage.
  static int32_t entry_mark(const AssembleState& state, const GarageEntry& entry);
};

// Empties and rebuilds the eight lists from the inventory and the owned
// paints (colours 1..56, stickers 0..204), each sorted by name.
void garage_make_lists(const PartsCatalog& catalogue, const Garages& garages, GarageList (&lists)[8]);
// Marks weapon entries with their side and option entries with their slot
// from all ten garages.
void garage_mark_equipped(const Garages& garages, GarageList (&lists)[8]);
// Writes each entry's garage number of lists 0..5 back into its inventory
// item (-1 becomes 255).
void garage_lists_refresh(const AssembleState& state, Garages& garages);
