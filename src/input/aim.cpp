#include "src/input/aim.h"

#include <algorithm>
#include <cmath>

#include "src/world/world.h"

float input_angle_to_radians(int32_t angle) {
  // 2^30 a quarter turn: radians in 16.16 = a x (pi/2 x 2^16 / 2^30), the
  // factor held as 105414357 / 2^40.
  constexpr int64_t kFactor = 105414357;
  constexpr int64_t kHalf = int64_t{1} << 39;
  const int64_t a = angle;
  const int64_t r = a >= 0 ? (a * kFactor + kHalf) >> 40 : -((kHalf - a * kFactor) >> 40);
  return static_cast<float>(r) * (1.0f / 65536.0f);
}

void input_seat_aim_reference(const AimFighter* fighters, int count, SeatAimReference (&refs)[4]) {
  for (SeatAimReference& r : refs) r = SeatAimReference{};
  for (int i = 0; i < count; ++i) {
    const AimFighter& f = fighters[i];
    if (!f.active || f.seat < 0 || f.seat > 3) continue;
    SeatAimReference& r = refs[f.seat];
    r = SeatAimReference{};
    r.turn_quantum = input_angle_to_radians(f.turn_step);
    r.pitch_quantum = kPitchQuantum;
    r.air = f.air && !f.unbounded;
    if (!f.unbounded) {
      const float c = input_angle_to_radians(f.aim_centre);
      r.yaw_min = c - kAimWindow;
      r.yaw_max = c + kAimWindow;
    }
  }
}

void input_seat_aim_reference(const World& world, SeatAimReference (&refs)[4]) {
  AimFighter fighters[kFighterCount];
  for (int i = 0; i < kFighterCount; ++i) {
    const Fighter& f = world.fighters[i];
    fighters[i].active = f.active != 0;
    fighters[i].seat = f.seat;
    fighters[i].air = f.airborne != 0;
  }
  input_seat_aim_reference(fighters, kFighterCount, refs);
}

int32_t input_aim_step(float& pending, float quantum) {
  if (!(quantum > 0) || !std::isfinite(pending)) {
    pending = 0;
    return 0;
  }
  const float f = pending / quantum;
  const int32_t step = static_cast<int32_t>(std::lroundf(f < -1 ? -65536.0f : std::min(f, 1.0f) * 65536.0f));
  const float rest = static_cast<float>(step) * (-1.0f / 65536.0f) * quantum + pending;
  pending = std::fabs(rest) >= quantum * 0.0001f ? rest : 0;
  return step;
}
