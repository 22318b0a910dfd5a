#include "src/world/ai/ai_steering.h"

#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_helpers.h"
#include "src/world/ai/ai_internal.h"
#include "src/world/world.h"

namespace {

constexpr Fixed kHalfPi = 102944;
constexpr Fixed kPi = 205887;
constexpr Fixed kTwoPi = 411774;
constexpr Fixed kThreeDegrees = 3431;

// n / d truncated, moved one step by dir when the remainder is at least
// half of d.
int32_t round_toward(int64_t n, int64_t d, int dir) {
  int64_t q = n / d;
  if (2 * ai_abs64(n % d) >= ai_abs64(d)) q += dir;
  return ai_saturate(q);
}

int quotient_sign(int64_t n, int64_t d) { return (n < 0) != (d < 0) ? -1 : 1; }

int32_t round_half_away16(int64_t v) { return ai_saturate(ai_round_half_away(v, 65536)); }

}  // namespace

FixedVec3 sim_ai_facing(const AiContext& c) {
  const Fighter& f = *c.fighter;
  int32_t out[3];
  sim_fixed_normalize(out, int64_t{f.aim_point.x} - f.pos.x, int64_t{f.aim_point.y} - f.pos.y,
                      int64_t{f.aim_point.z} - f.pos.z, kFixedOne);
  return FixedVec3{out[0], out[1], out[2]};
}

void sim_ai_aim_at_target(AiContext& c, uint32_t keep) {
  const SightEntry* s = sim_ai_target_sight(c);
  AiState& ai = *c.ai;
  if (!s || ai_target(ai) < 0) return;
  const int64_t a = s->yaw;
  const Fixed old_turn = ai.turn;
  const Fixed old_strafe = ai.strafe;
  if (ai_abs64(a) >= kHalfPi) {
    ai.turn = ai.strafe = a <= 0 ? kFixedOne : -kFixedOne;
    sim_ai_press(c, 0x4000);
  } else {
    const int64_t g = sim_ai_angle_radians(c.fighter->turn_rate);
    if (ai_abs64(a) <= 2 * g) {
      ai.turn = g == 0 ? INT32_MAX : round_toward(-a * 65536, 2 * g, a <= 0 ? 1 : -1);
    } else if (ai_abs64(a) <= 4 * g) {
      ai.strafe = g == 0 ? INT32_MAX : round_toward(-a * 65536, 2 * g, quotient_sign(-a, 2 * g));
      ai.turn = a < 0 ? kFixedOne : -kFixedOne;
    } else {
      ai.turn = ai.strafe = a <= 0 ? kFixedOne : -kFixedOne;
      sim_ai_press(c, 0x4000);
    }
    if ((keep & 1) == 0) {
      const int32_t e =
          static_cast<int32_t>(static_cast<uint32_t>(s->pitch) - static_cast<uint32_t>(sim_ai_aim_pitch(c)));
      if (static_cast<uint32_t>(e) + kThreeDegrees > 2u * kThreeDegrees) {
        ai.look_y = e < 0 ? kFixedOne : -kFixedOne;
      } else {
        const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(-static_cast<int64_t>(e)) * 65536u);
        ai.look_y = round_toward(product, kThreeDegrees, e <= 0 ? 1 : -1);
      }
    }
  }
  if ((keep & 4) == 0) ai.strafe = old_strafe;
  if ((keep & 8) == 0) ai.turn = old_turn;
}

void sim_ai_face_away(AiContext& c) {
  const SightEntry* s = sim_ai_target_sight(c);
  AiState& ai = *c.ai;
  if (!s || ai_target(ai) < 0) return;
  const int64_t b = s->yaw;
  const int64_t m = b < 0 ? 0 : b > kTwoPi ? kTwoPi : b;
  const int64_t off = ai_abs64(m - kPi);
  const Fixed sgn = b < kPi + 1 ? kFixedOne : -kFixedOne;
  if (off >= kHalfPi) {
    ai.turn = ai.strafe = sgn;
  } else {
    const int64_t g = sim_ai_angle_radians(c.fighter->turn_rate);
    if (off > 4 * g) {
      ai.turn = ai.strafe = sgn;
      sim_ai_press(c, 0x4000);
    } else if (off > 2 * g) {
      ai.turn = b < kPi ? kFixedOne : -kFixedOne;
      ai.strafe = g == 0 ? INT32_MAX : round_toward((kPi - m) * 65536, 2 * g, quotient_sign(kPi - m, 2 * g));
    } else if (g == 0) {
      ai.turn = b < kPi + 1 ? INT32_MAX : INT32_MIN;
    } else {
      ai.turn = round_toward((kPi - m) * 65536, 2 * g, b < kPi + 1 ? 1 : -1);
    }
  }
  sim_ai_press(c, 0x4000);
}

int32_t sim_ai_steer_to_point(AiContext& c, const FixedVec3& p) {
  const Fighter& f = *c.fighter;
  AiState& ai = *c.ai;
  const Angle back = 0u - f.heading;
  const int64_t sn = sim_sin(back);
  const int64_t cs = sim_cos(back);
  const int64_t dx = int64_t{f.pos.x} - p.x;
  const int64_t dz = int64_t{f.pos.z} - p.z;
  const int64_t cx = round_half_away16(dx * cs + dz * sn);
  const int64_t ez = round_half_away16(dz * cs - dx * sn);
  const uint64_t rr = sim_isqrt_round(static_cast<uint64_t>(cx * cx) + static_cast<uint64_t>(ez * ez));
  const int64_t r = rr > INT32_MAX ? INT32_MAX : static_cast<int64_t>(rr);
  if (r <= 655) {
    ai.turn = 0;
    ai.move_y = 0;
    return 0;
  }
  int32_t result;
  if (ez <= 0) {
    ai.turn = round_toward(cx * 65536, r, cx < 0 ? -1 : 1);
    result = 1;
  } else {
    ai.turn = cx < 0 ? -kFixedOne : kFixedOne;
    result = 2;
  }
  ai.move_y = round_toward(-ez * 65536, r, -ez < 0 ? -1 : 1);
  return result;
}
