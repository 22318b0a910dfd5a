// The random table: every random choice of the simulation, and of the story
// and front-end code that must replay with it, reads the next of 2,047 fixed
// values through the World's `random` draw index, so a snapshot carries the
// state of randomness with it.
#pragma once
#include <cstdint>
#include <string>

struct PackFile;

inline constexpr int kRandomTableSize = 2047;

// Reads tables/rand_table.sexp of the core pack. The first top-level list
// headed by `rand-table` must hold exactly 2,047 integers (decimal, 0x hex or
// leading-zero octal; anything else reads as 0), each 0..32767. A failed load
// leaves the table as it was (all zeros before the first success).
bool sim_load_random_table(const PackFile& core, std::string& error);
// Entry i of the table (0..2046).
int32_t sim_random_value(int32_t i);

// Each draw first advances the index: (index + 1) mod 2047.
int32_t sim_random_next(int32_t& index);
// value * a / 32768, rounded to nearest with halves away from zero, saturated.
int32_t sim_random_scaled(int32_t& index, int32_t a);
// (value * a) >> 15: 0..a - 1 for a >= 0.
int32_t sim_random_below(int32_t& index, int32_t a);
