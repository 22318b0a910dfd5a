// Readings of AiState fields that a stored fight record may hold out of
// range: the handlers take these in place of the raw fields.
#pragma once
#include <cstdint>

#include "src/world/ai_state.h"

// A fighter index 0..5, or -1 for none.
inline int32_t ai_fighter_or_none(int32_t v) { return v >= 0 && v < 6 ? v : -1; }
inline int32_t ai_target(const AiState& ai) { return ai_fighter_or_none(ai.target); }
// One of the stage's three crates, or -1 for none.
inline int32_t ai_crate(const AiState& ai) { return ai.crate >= 0 && ai.crate < 3 ? ai.crate : -1; }
// A state outside 0..6 counts as route (1).
inline int32_t ai_state_of(const AiState& ai) { return ai.state >= 0 && ai.state <= 6 ? ai.state : 1; }
inline int32_t ai_route_segment(const AiState& ai) { return ai.route_segment < 0 ? 0 : ai.route_segment; }

inline void ai_zero_sticks(AiState& ai) { ai.move_y = ai.turn = ai.look_y = ai.strafe = 0; }

inline int64_t ai_abs64(int64_t v) { return v < 0 ? -v : v; }
inline int32_t ai_saturate(int64_t v) {
  return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}
// n / d (d > 0) rounded to nearest, halves away from zero.
inline int64_t ai_round_half_away(int64_t n, int64_t d) {
  const int64_t m = n < 0 ? -n : n;
  const int64_t q = (m + d / 2) / d;
  return n < 0 ? -q : q;
}
