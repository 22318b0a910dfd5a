/*
 * Rebuilds each active fighter's view of the others from the fighters' current positions, cameras
 * and target points. For one viewer at a time it places the aim point on screen, describes the
 * other live fighters, lists the opponents and picks the first listed one inside the reticle box.
 * Viewers run in ascending index, and later ones reuse results that earlier ones left in the huds,
 * so that order is part of the outcome.
 */
#include "src/world/combat/sight.h"

#include <algorithm>

#include "src/world/combat.h"
#include "src/world/fighter.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/queries.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/world.h"
#include "src/world/wrap_math.h"

namespace {

constexpr Fixed kNear = 6554;  // 0.1; w at or below 6,553 is not in front
// In 16.16 about 1.595 and 2.050: at view distance w the screen edge 1.0 lies at x = w / 1.595 and
// y = w / 2.050.
constexpr int64_t kScaleX = 104509, kScaleY = 134369;
constexpr Fixed kReticleReach = 0x4B0000;  // 75.0
constexpr int64_t kAimReach = 64;

// Negates as unsigned, so INT32_MIN gives 2^31 instead of overflowing.
uint32_t umagnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// Goes 64 units along the forward row of the pitch and yaw rotation, from pos raised by the
// radius. With pitch and yaw 0 that is straight along +z.
FixedVec3 aim_point(const Fighter& f) {
  const Angle pitch = f.camera.aim_pitch;
  const Angle yaw = f.heading + f.body_turn;
  FixedMat3 x, y, a;
  const Fixed cp = sim_cos(pitch), sp = sim_sin(pitch), cy = sim_cos(yaw), sy = sim_sin(yaw);
  x.m[0][0] = kFixedOne;
  x.m[1][1] = cp;
  x.m[1][2] = sp;
  x.m[2][1] = -sp;
  x.m[2][2] = cp;
  y.m[0][0] = cy;
  y.m[0][2] = -sy;
  y.m[1][1] = kFixedOne;
  y.m[2][0] = sy;
  y.m[2][2] = cy;
  sim_mat3_mul(a, x, y);
  auto reach = [](Fixed v) { return sim_saturate_wide(SimWide{v} * kAimReach); };
  return {wrap_add(f.pos.x, reach(a.m[2][0])), wrap_add(wrap_add(f.pos.y, f.radius), reach(a.m[2][1])),
          wrap_add(f.pos.z, reach(a.m[2][2]))};
}

Fixed length3(int64_t x, int64_t y, int64_t z) {
  const uint64_t sq = static_cast<uint64_t>(x * x) + static_cast<uint64_t>(y * y) + static_cast<uint64_t>(z * z);
  return static_cast<Fixed>(std::min<uint64_t>(sim_isqrt_round(sq), INT32_MAX));
}

int16_t team_of(const World& w, int i) { return world_rumble_entrant(w, i).pilot.team; }

void describe(World& w, int i, int j, const FixedXform& view, const FixedVec3& eye, Angle yaw0, SightEntry& e) {
  const FixedVec3 tp = w.fighters[j].combat.target_point;
  const int64_t dx = wrap_sub(tp.x, eye.x), dy = wrap_sub(tp.y, eye.y), dz = wrap_sub(tp.z, eye.z);
  e.distance = length3(dx, dy, dz);
  // The Angle difference wraps, so a bearing across the zero heading still reads as a small signed
  // angle.
  e.yaw = sim_sight_radians(sim_atan2(dx, dz) - yaw0);
  e.pitch = sim_sight_radians(sim_atan2(dy, length3(dx, 0, dz)));
  const ProjectedPoint p = sim_project_point(view, tp);
  e.screen_x = p.x;
  e.screen_y = p.y;
  e.depth = p.depth;
  e.on_screen = p.in_front && p.depth >= 0 && p.x >= -kFixedOne && p.x <= kFixedOne && p.y >= -kFixedOne &&
                p.y <= kFixedOne;
  if (j > i) {
    FixedVec3 hit;
    // The line runs between the two target points, not from the eye, so one test serves both
    // directions. The lower index tests and the higher copies. Without battle data nothing is
    // occluded.
    e.occluded = w.battle_data && world_grid_line_test(w.battle_data->collision, w.fighters[i].combat.target_point,
                                                       tp, hit, true);
  } else {
    e.occluded = w.huds[j].sight[i].occluded;
  }
}

}  // namespace

FixedXform fighter_view_transform(const Fighter& f) {
  const FighterCamera& c = f.camera;
  const int32_t eye[3] = {c.camera_eye.x, c.camera_eye.y, c.camera_eye.z};
  const int32_t target[3] = {c.camera_target.x, c.camera_target.y, c.camera_target.z};
  const int32_t up[3] = {c.camera_up.x, c.camera_up.y, c.camera_up.z};
  int32_t b[12];
  sim_fixed_basis(b, eye, target, up);
  FixedXform v;
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 3; ++col) v.rot.m[r][col] = b[3 * r + col];
  }
  v.t = {b[9], b[10], b[11]};
  return v;
}

ProjectedPoint sim_project_point(const FixedXform& view, const FixedVec3& p) {
  const Fixed(&m)[3][3] = view.rot.m;
  Fixed z[3];
  for (int c = 0; c < 3; ++c) z[c] = sim_round16_wide(SimWide{p.x} * m[0][c] + SimWide{p.y} * m[1][c] + SimWide{p.z} * m[2][c]);
  const int32_t w = wrap_add(z[2], view.t.z);
  ProjectedPoint out;
  // Nearer than this the defaults stay: centre of the screen, depth -1.0, not in front. It also
  // keeps the divisor w positive.
  if (w < kNear) return out;
  out.x = sim_round_div_wide((SimWide{z[0]} + view.t.x) * kScaleX, w);
  out.y = sim_round_div_wide((SimWide{z[1]} + view.t.y) * kScaleY, w);
  // Depth is (w - near) / w, 0 at the near distance and nearing 1.0 far away: w = 13,108 gives
  // 6,554 / 13,108 = 0.5.
  const uint64_t n = static_cast<uint64_t>(w - kNear) << 16;
  const auto d = static_cast<uint64_t>(w);
  uint64_t q = n / d;
  const uint64_t r = n % d;
  if (r >= d - r) ++q;
  out.depth = static_cast<Fixed>(std::min<uint64_t>(q, 0x7FFFFFFF));
  out.in_front = true;
  return out;
}

// A quarter turn, 2^30, gives 105414357 / 1024, rounded to 102,944, which is 1.5708 in 16.16.
Fixed sim_sight_radians(Angle a) {
  const int64_t p = int64_t{static_cast<int32_t>(a)} * 105414357;
  constexpr int64_t half = int64_t{1} << 39;
  return static_cast<Fixed>(p >= 0 ? (p + half) >> 40 : -((half - p) >> 40));
}

void world_update_sight(World& w) {
  for (int i = 0; i < kFighterCount; ++i) {
    Fighter& f = w.fighters[i];
    if (f.active != 1) continue;
    FighterHud& h = w.huds[i];
    const FixedXform view = fighter_view_transform(f);
    f.aim_point = aim_point(f);
    const ProjectedPoint aim = sim_project_point(view, f.aim_point);
    h.aim_x = aim.in_front ? aim.x : 0;
    h.aim_y = aim.in_front ? aim.y : 0;
    // Distance and bearing are measured from this cockpit point, while screen places come from the
    // camera's view.
    const FixedVec3 eye{wrap_add(f.pos.x, f.camera.view_offset.x), wrap_add(f.pos.y, f.camera.view_offset.y),
                        wrap_add(f.pos.z, f.camera.view_offset.z)};
    const Angle yaw0 = f.heading + f.body_turn;
    h.seen_count = 0;
    const int16_t team = team_of(w, i);
    for (int j = 0; j < kFighterCount; ++j) {
      if (j == i || w.fighters[j].active == 0 || !world_fighter_alive(w, j)) continue;
      // Team -1 has no allies, so everyone else is on the other side.
      const bool other_side = team == -1 || team_of(w, j) != team;
      const bool listed = w.vs.enabled ? w.vs.in_play[j] && other_side : other_side;
      if (listed) h.seen[h.seen_count++] = j;
      describe(w, i, j, view, eye, yaw0, h.sight[j]);
    }
    // One pass of neighbour swaps carries the farthest entry to the end: distances 30, 20, 10
    // become 20, 10, 30.
    for (int p = 0; p + 1 < h.seen_count; ++p) {
      if (h.sight[h.seen[p + 1]].distance < h.sight[h.seen[p]].distance) std::swap(h.seen[p], h.seen[p + 1]);
    }
    const uint32_t bw = umagnitude(f.combat.lock_box_a[0]), bh = umagnitude(f.combat.lock_box_a[1]);
    h.reticle_target = -1;
    for (int p = 0; p < h.seen_count; ++p) {
      const int j = h.seen[p];
      const SightEntry& e = h.sight[j];
      if (!world_fighter_alive(w, j) || world_fighter_camo_active(w, j) || e.occluded || !e.on_screen ||
          e.distance >= kReticleReach) {
        continue;
      }
      // Strict comparison: a box of zero width or height catches nobody.
      if (umagnitude(wrap_sub(e.screen_x, h.aim_x)) < bw && umagnitude(wrap_sub(e.screen_y, h.aim_y)) < bh) {
        h.reticle_target = j;
        break;
      }
    }
    for (int k = 0; k < kFighterCount; ++k) {
      // Fighters below i have already picked a target in this pass; those above still hold their
      // earlier pick. Moving this out of the loop would change the result.
      h.aimed_at_by[k] = w.fighters[k].active == 1 && w.huds[k].reticle_target == i;
    }
  }
}
