// The player's garages (the World part "garages", 6,932 bytes): the parts
// inventory, the ten garages and what the player owns. Shared by the town
// screens and the saves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct InventoryItem {
  int8_t garage = -1;  // -1 (0xFF) none
  int8_t tune = 0;
  int16_t kind = -1;  // -1 free, 0 body, 1 leg, 2 arm, 3 back, 4 chip, 5 option
  int16_t part = -1;
  int16_t name[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct Garage {
  int16_t body = -1;  // inventory slot numbers, -1 empty
  int16_t leg = -1;
  int16_t arm[2] = {-1, -1};
  int16_t back[2] = {-1, -1};
  int16_t chip = -1;
  int16_t option[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int16_t name[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  uint8_t colour = 0;
  uint8_t sticker = 205;  // 205 none
};

struct Garages {
  InventoryItem items[255];
  Garage garages[10];
  uint32_t unlocked = 7;  // bit n: garage n
  int32_t selected = -1;
  uint8_t colors_owned[57] = {};
  uint8_t stickers_owned[206] = {};
  uint8_t gap_end = 0;
};

static_assert(sizeof(InventoryItem) == 24 && sizeof(Garage) == 54);
static_assert(sizeof(Garages) == 6932 && offsetof(Garages, unlocked) == 6660);
static_assert(std::has_unique_object_representations_v<Garages>);
