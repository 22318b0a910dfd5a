// Operations on the player's garages and inventory shared by the garage and
// shop screens.
//
// Least form: storing a build into a garage. The status bits, the build of
// a garage, the free-slot search on its own, the validation and the small
// edits are for the garage screens to grow here.
#pragma once
#include <cstdint>

struct PartsCatalog;
struct BuildRow;
struct Garages;

// Puts the build's parts into the lowest free inventory slots and points
// garage n (0..9) at them; a part that finds no slot is dropped and its
// garage slot left empty. Marks the colour and sticker owned. Does not free
// what the garage held before. Returns the chip's inventory slot, or -1.
int32_t garage_store_build_row(const PartsCatalog& catalogue, Garages& garages, const BuildRow& build, int32_t n);
