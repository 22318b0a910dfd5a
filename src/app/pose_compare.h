// The pose comparison of the developer viewer (--pose-compare): how far the
// drawing's float walk of a machine drifts from the simulation's 16.16 walk.
// It measures the leg IK of both against a double-precision solution, counts
// what the build's leg chains and arm tracks hold, then walks four poses at
// quarter-step times from three places and two turning variants through
// both walks and reports the largest differences. It prints its lines and
// changes nothing; a change to either walk shows as a change in its report.
#pragma once
#include <cstdint>
#include <cstdio>

struct BattleData;
struct MachineModel;
struct Vec3;

// A float two-bone solver under test: knee and foot of a leg with bones a
// and b reaching for `target` from the origin, bent to the fixed solver's
// side 1.
using PoseCompareLegSolver = void (*)(const Vec3& target, float a, float b, Vec3& knee, Vec3& foot);

// The drawing's own solver (scene_ik_tip_matrices on identity matrices).
void pose_compare_scene_leg(const Vec3& target, float a, float b, Vec3& knee, Vec3& foot);

// The largest distances of each solver's knee or foot from the double
// solution, over the reaches below 2.1 (`near`) and from 2.1 to straight.
struct PoseCompareLegErrors {
  double fixed_near = 0, float_near = 0, fixed_far = 0, float_far = 0;
  int32_t samples = 0, near_samples = 0;
};

// The leg IK measurement over 4,001 reaches, with its report line on `out`.
PoseCompareLegErrors pose_compare_legs(std::FILE* out, PoseCompareLegSolver solver = pose_compare_scene_leg);

// The whole report on `out`: the IK line, then for the build's rig the data
// line and two lines a pose, then the overall line. A missing build (no
// `data` or no such id) or an empty drawn model prints the "no rig" line
// after the IK line instead.
void pose_compare(const MachineModel& model, const BattleData* data, int32_t build, std::FILE* out = stdout);
