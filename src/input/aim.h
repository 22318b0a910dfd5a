// Mouse aim steps: during a fight a seat that owns the mouse turns and pitches
// its machine's upper body with it. The simulation takes whole steps only, so
// each step's mouse motion becomes a 16.16 fraction of the largest turn and
// pitch the machine makes in one step (65536 = one whole quantum, at most one
// either way), the rest carried to the next step.
#pragma once
#include <cstdint>

struct World;

// A seat's limits from the fight; empty outside fights (both quanta 0: no
// steps, pending values dropped).
struct SeatAimReference {
  float turn_quantum = 0;                 // radians a full yaw step stands for; 0 = no mouse turn
  float pitch_quantum = 0;                // radians a full pitch step stands for; 0 = no mouse pitch
  float yaw_min = -1e9f, yaw_max = 1e9f;  // limits of the pending turn
  bool air = false;                       // the machine is in the air (the turn keys fall silent)
};

inline constexpr float kMouseRadiansPerCount = 0.000873f;
inline constexpr float kPitchQuantum = 0.02617994f;  // 1.5 degrees
inline constexpr float kAimWindow = 0.7853982f;      // plus and minus 45 degrees

// A 30-bit fixed-point angle (2^30 a quarter turn) in radians, through 16.16
// fixed point with halves away from zero.
float input_angle_to_radians(int32_t angle);

// What the references read of a fighter. Angles are 30-bit fixed point.
struct AimFighter {
  bool active = false;
  int32_t seat = -1;       // 0..3 a human seat
  int32_t turn_step = 0;   // the turn one full yaw step stands for
  int32_t aim_centre = 0;  // centre of the plus and minus 45 degree window
  bool unbounded = false;  // no window and no air state
  bool air = false;
};

// Fills the four references from the fighters in order (active, seats 0..3;
// later fighters of a seat win).
void input_seat_aim_reference(const AimFighter* fighters, int count, SeatAimReference (&refs)[4]);
// The same from the world's six fighters: the turn rate (the air turn rate
// for legs turning in the air) as the turn step, the body turn as the aim
// centre, and the alternative stick layout, where a yaw step turns the legs
// rather than the upper body, as unbounded aim.
void input_seat_aim_reference(const World& world, SeatAimReference (&refs)[4]);

// One axis: sends at most one quantum of `pending` as a 16.16 step and keeps
// the rest (dropped below a ten-thousandth of the quantum); nothing with a
// quantum of 0 or less, and a non-finite pending value is dropped.
int32_t input_aim_step(float& pending, float quantum);
