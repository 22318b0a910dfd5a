#include "src/input/aim.h"

#include <algorithm>
#include <cmath>

#include "src/world/motion/motion_step.h"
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

namespace {

AimFighter aim_fighter(const Fighter& f) {
  AimFighter a;
  a.active = f.active != 0;
  a.seat = f.seat;
  a.air = f.airborne != 0;
  // With the alternative sticks a yaw step joins `turn`, which turns the legs
  // as far as it goes (in the air at the air turn rate); otherwise it joins
  // `strafe`, which turns the upper body within its limit of about 45 degrees
  // either way: the window then centres on the body turn, so that no pending
  // turn is kept that the body could not take.
  a.unbounded = (f.control_options & kControlAltSticks) != 0;
  a.turn_step = static_cast<int32_t>(a.unbounded && a.air ? f.air_turn_rate : f.turn_rate);
  a.aim_centre = static_cast<int32_t>(f.body_turn);
  return a;
}

}  // namespace

void input_seat_aim_reference(const World& world, SeatAimReference (&refs)[4]) {
  AimFighter fighters[kFighterCount];
  for (int i = 0; i < kFighterCount; ++i) fighters[i] = aim_fighter(world.fighters[i]);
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
