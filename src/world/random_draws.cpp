/*
 * Draws numbers from the shared table: each draw steps the caller's index and reads that entry,
 * and the scaled forms multiply it in 64 bits before dropping 15 bits.
 */
#include "src/world/random_table.h"
#include "src/world/random_table_internal.h"

int32_t g_sim_random_table[kRandomTableSize] = {};

namespace {

int32_t next_index(int32_t& index) {
  // A negative index (only from a damaged snapshot) is taken modulo the table
  // so the draw stays inside it.
  int32_t next = static_cast<int32_t>((static_cast<int64_t>(index) + 1) % kRandomTableSize);
  // The remainder keeps the sign of its dividend, so index -5 gives -4 here and becomes 2043.
  if (next < 0) next += kRandomTableSize;
  index = next;
  return g_sim_random_table[next];
}

}  // namespace

int32_t sim_random_value(int32_t i) { return i >= 0 && i < kRandomTableSize ? g_sim_random_table[i] : 0; }

int32_t sim_random_next(int32_t& index) { return next_index(index); }

int32_t sim_random_scaled(int32_t& index, int32_t a) {
  int64_t p = static_cast<int64_t>(next_index(index)) * a;
  if (p >= 0) {
    int64_t r = (p + 0x4000) >> 15;
    return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
  }
  // Negating before the shift rounds halves away from zero: p = -0x4000 gives -1, not 0.
  int64_t r = -((0x4000 - p) >> 15);
  return r < INT32_MIN ? INT32_MIN : static_cast<int32_t>(r);
}

int32_t sim_random_below(int32_t& index, int32_t a) {
  int64_t p = static_cast<int64_t>(next_index(index)) * a;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(p) >> 15));
}
