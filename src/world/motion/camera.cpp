/*
 * Works out, in fixed point, where a fighter's camera stands and looks. The mode step turns pad
 * flags into a current type, a next type and a blend count. The view step turns the view angles
 * after the fighter, stores the cockpit offset and then runs the update, which needs both. The
 * update asks one point function for eye and target, or two while current and next type differ,
 * mixes them by the count and stores the result in the fighter's camera fields. The chase camera
 * reads the stored eye back as its starting point, so the number of updates affects the picture.
 */
#include "src/world/motion/camera.h"

#include <algorithm>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/motion/motion_internal.h"
#include "src/world/motion/motion_step.h"
#include "src/world/stage.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/stage/prop_tests.h"
#include "src/world/stage/push_out.h"

using namespace motion;

namespace {

__extension__ typedef __int128 Int128;

// A full turn is 2^32, so this limit is just over 45 degrees.
constexpr int32_t kCameraPitchLimit = 0x20000019;

// Cockpit offsets by leg class: up and forward.
constexpr Fixed kCockpitUp[21] = {52429, 58982, 52429, 65536, 72090, 58982, 72090, 72090, 65536, 65536, 52429,
                                  26214, 26214, 26214, 26214, 26214, 26214, 78643, 78643, 78643, 0};
// Values are 16.16: row 0 sits about 0.8 up and 1.0 forward. Both tables need a row for each index
// that leg_row lets through, 0 to 20.
constexpr Fixed kCockpitForward[21] = {65536,  65536,  65536,  104858, 98304,  78643,  78643,
                                       78643,  58982,  65536,  65536,  111411, 117965, 111411,
                                       117965, 111411, 111411, 65536,  78643,  98304,  0};

FixedVec3 add(const FixedVec3& a, const FixedVec3& b) {
  return FixedVec3{wrap_add(a.x, b.x), wrap_add(a.y, b.y), wrap_add(a.z, b.z)};
}
FixedVec3 sub(const FixedVec3& a, const FixedVec3& b) {
  return FixedVec3{wrap_sub(a.x, b.x), wrap_sub(a.y, b.y), wrap_sub(a.z, b.z)};
}

// The view's rotation: about x by the pitch, then about y by the yaw.
FixedMat3 view_matrix(const Fighter& f) {
  // Points are row vectors here, so row 2 of the result is the view's forward direction, which the
  // cockpit target reads directly. A positive pitch tips that row downward.
  const Fixed sp = sim_sin(f.camera.view_pitch), cp = sim_cos(f.camera.view_pitch);
  const Fixed sy = sim_sin(f.camera.view_yaw), cy = sim_cos(f.camera.view_yaw);
  FixedMat3 x, y, v;
  x.m[0][0] = kFixedOne;
  x.m[1][1] = cp, x.m[1][2] = sp, x.m[2][1] = -sp, x.m[2][2] = cp;
  y.m[0][0] = cy, y.m[0][2] = -sy, y.m[1][1] = kFixedOne, y.m[2][0] = sy, y.m[2][2] = cy;
  sim_mat3_mul(v, x, y);
  return v;
}

FixedVec3 times(const FixedVec3& p, const FixedMat3& m) {
  Fixed out[3];
  // Each component is summed in 128 bits and rounded once, so the three products add no rounding
  // errors of their own.
  for (int j = 0; j < 3; ++j)
    out[j] = sim_round16_wide(Int128{p.x} * m.m[0][j] + Int128{p.y} * m.m[1][j] + Int128{p.z} * m.m[2][j]);
  return FixedVec3{out[0], out[1], out[2]};
}

int32_t leg_row(int32_t leg_class) { return leg_class >= 0 && leg_class <= 20 ? leg_class : 0; }

// About twice the view pitch in radians, made even.
Fixed pitch_height(const Fighter& f) {
  // The sign is dropped, so looking up and looking down raise the camera alike. At 45 degrees p is
  // 2^29, the shift gives 102943, and adding 1 and masking gives 102944, about 1.57.
  const auto p = static_cast<uint64_t>(magnitude(static_cast<Fixed>(f.camera.view_pitch)));
  return static_cast<Fixed>((((p * 105414357) >> 39) + 1) & 0xFFFFE);
}

bool shaking(const StagePart& stage) { return stage.shake[0] != 0 || stage.shake[1] != 0 || stage.shake[2] != 0; }

// Out of the grid: the body's position when it touched, else p.
FixedVec3 pushed(const BattleData& d, const FixedVec3& p, const FixedVec3& prev, const FixedVec3& vel, Fixed radius) {
  ContactBody body{p, prev, vel, radius, 0};
  return world_grid_push_sphere(d.collision, body) != 0 ? body.pos : p;
}

FixedVec3 offset_target(const Fighter& f) { return add(add(f.pos, f.camera.view_offset), FixedVec3{0, f.radius, 0}); }

// The rail zone of the fighter's hit centre, by the stage the rails belong to.
int32_t rail_zone(const RailPoints& rails, const FixedVec3& c) {
  // Modes 4 and 5 give 2, modes 2 and 3 give 1; the rest end in zone 0.
  const int32_t k = rails.mode / 2;
  if (k == 2) {
    // The box spans x from about -92 to 60.5 and z from about -32 to 32. Inside it height alone
    // picks the zone, with steps at 12 and 23.
    if (c.x >= -0x5BFFFF && c.x < 0x3C8000 && c.z >= -0x1FFFFF && c.z < 0x200000)
      return c.y < 12 * kFixedOne ? 1 : (c.y < 23 * kFixedOne ? 2 : 3);
    return c.x < -142 * kFixedOne ? 4 : 0;
  }
  if (k == 1) {
    // A circle around x 30.5, z -59.6 with a radius of about 39.3 separates the two sets of height
    // steps. The squares are taken in 128 bits because a coordinate difference can need 33 bits.
    const int64_t dx = int64_t{c.x} - 2000290, dz = int64_t{c.z} + 3905559;
    if (Int128{dx} * dx + Int128{dz} * dz > 6631845606168) {
      if (c.y > -5 * kFixedOne / 2) return 1;
      return c.y > -40 * kFixedOne ? 3 : 4;
    }
    if (c.y < -25 * kFixedOne) return 2;
    return c.y >= -kFixedOne / 2 ? 1 : 0;
  }
  return 0;
}

bool sight_clear(const BattleData& d, const StagePart& stage, const FixedVec3& from, const FixedVec3& to) {
  FixedVec3 point, normal;
  if (world_grid_segment_test(d.collision, from, to, point, normal, false) != 0) return false;
  const PropSegment segment = world_prop_segment(from, to);
  for (int i = 0; i < stage.prop_count && i < kStagePropCount; ++i) {
    // Props with flag 0x10 do not block the sight, and the cell test drops props the segment
    // cannot reach before the exact test.
    if ((stage.props[i].flags & 0x10) || !world_prop_cells_reach(stage.props[i], segment)) continue;
    PropHit hit;
    if (world_segment_vs_prop(stage.props[i], segment, false, hit)) return false;
  }
  return true;
}

// The three ranking passes each take the smallest distance left (the highest
// index among equals) and drop every point of that value, so the picks are
// the points of the three smallest distinct distances: kept in one pass over
// the zone, without a list of distances.
struct RailPicks {
  // The first count distances are strictly rising. Point 0 is preset because an empty zone falls
  // back to it.
  uint64_t dist[3] = {};
  int32_t point[3] = {0, -1, -1};
  int32_t count = 0;

  void offer(uint64_t d, int32_t p) {
    // Offering 50, 30, 50, 40, 20 for points 3 to 7 leaves 20, 30, 40 with points 7, 4, 6: the
    // second 50 replaces point 3 by 5, and the 20 later pushes that entry out.
    int32_t at = 0;
    while (at < count && dist[at] < d) ++at;
    if (at < count && dist[at] == d) {
      point[at] = p;  // points come in rising order: the last of equals wins
      return;
    }
    if (at == 3) return;
    // With three picks held the shift starts at index 2, so the farthest is overwritten and
    // nothing is written past the arrays.
    for (int32_t k = std::min(count, 2); k > at; --k) {
      dist[k] = dist[k - 1];
      point[k] = point[k - 1];
    }
    dist[at] = d;
    point[at] = p;
    count = std::min(count + 1, 3);
  }
};

// Of the zone's rail points, up to three nearest (horizontally) in turn; the
// first with a clear sight of the fighter wins.
int32_t choose_stage_camera(const Fighter& f, const BattleData& d, const StagePart& stage) {
  const RailPoints& rails = d.rail_points;
  const FixedVec3& c = f.combat.hit_centre;
  const int32_t z = rail_zone(rails, c);
  const auto count = static_cast<int32_t>(std::min<size_t>(rails.points.size(), INT32_MAX));
  // A zone whose first point is negative would read before the points.
  const int32_t first = std::max(rails.zones[z][0], 0);
  // The zone's second number is an exclusive end, cut to the points that exist.
  const int32_t last = std::min(rails.zones[z][1], count);
  RailPicks picks;
  for (int32_t i = first; i < last; ++i) {
    const int64_t dx = int64_t{rails.points[i].x} - c.x, dz = int64_t{rails.points[i].z} - c.z;
    // Distances are compared after rounding to whole fixed-point units, so nearly equal ones can
    // count as equal and the later point wins.
    picks.offer(sim_isqrt_round(static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dz * dz)), i);
  }
  // An empty zone tries point 0 alone.
  const int32_t tries = picks.count > 0 ? picks.count : 1;
  for (int i = 0; i < tries; ++i) {
    const int32_t p = picks.point[i];
    if (p >= 0 && p < count && sight_clear(d, stage, rails.points[p], c)) return p;
  }
  // With no clear sight to any pick, the nearest point is used all the same.
  return picks.point[0];
}

}  // namespace

// The vector is built completely before it is assigned, so out may be the same object as a or b;
// the camera update relies on this.
void sim_point_lerp(FixedVec3& out, const FixedVec3& a, const FixedVec3& b, Fixed w) {
  const Fixed rest = wrap_sub(kFixedOne, w);
  out = FixedVec3{wrap_add(sim_mul(w, a.x), sim_mul(rest, b.x)), wrap_add(sim_mul(w, a.y), sim_mul(rest, b.y)),
                  wrap_add(sim_mul(w, a.z), sim_mul(rest, b.z))};
}

void fighter_camera_set(Fighter& f, int32_t type) {
  f.camera.camera_type = f.camera.camera_next = type;
  f.camera.camera_blend = 0;
}

void fighter_camera_mode_step(Fighter& f, bool few_humans) {
  FighterCamera& c = f.camera;
  // While the cockpit flag is set the chase flag is not looked at, even if the cockpit request is
  // refused. Neither request interrupts a running blend.
  if (f.flags & kActCockpitCamera) {
    if (few_humans && c.camera_blend == 0 && c.camera_type != kCameraCockpit) {
      c.camera_next = kCameraCockpit;
      c.camera_blend = kCameraBlendSteps;
    }
  } else if (f.flags & kActChaseCamera) {
    if (c.camera_blend == 0 && c.camera_type != kCameraChase) {
      c.camera_next = kCameraChase;
      c.camera_blend = kCameraBlendSteps;
    }
  }
  // Cycling waits until no change is pending. Next takes 2, 3, 4, 5 to 3, 4, 5, 2 and previous
  // takes them to 5, 2, 3, 4; from cockpit or chase they enter at 2 and 5. Next wins if both are
  // set. The zeroed timer makes the stage camera choose a new point at once.
  if (f.camo.camo_auto == 0 && c.camera_type == c.camera_next && (f.flags & (kActCameraNext | kActCameraPrev))) {
    const int32_t t = c.camera_type;
    const int32_t b = (f.flags & kActCameraNext) ? (t < 2 ? 2 : ((t + 3) & 3) + 2) : (t < 2 ? 5 : ((t + 1) & 3) + 2);
    c.camera_type = c.camera_next = b;
    c.stage_camera_timer = 0;
  }
  // A new request's 40 becomes 39 in the same call. The type changes only in a call that gets here
  // with the count already at 0.
  if (c.camera_blend > 0) {
    c.camera_blend -= 1;
  } else {
    c.camera_type = c.camera_next;
  }
}

void fighter_view_step(Fighter& f, const BattleData& d, const StagePart& stage) {
  FighterCamera& c = f.camera;
  // The applied turn is added whole, then about 16.3% of the remaining gap is closed: 90 degrees
  // shrinks by 14.7. Reading the gap as signed makes the view take the shorter way round.
  const Angle a = c.view_yaw + c.turn_applied;
  c.view_yaw = a + static_cast<Angle>(sim_mul(as_signed(f.heading + f.body_turn - a), 10705));
  const int32_t aim = std::clamp(as_signed(c.aim_pitch), -kCameraPitchLimit, kCameraPitchLimit);
  c.view_pitch += static_cast<Angle>(sim_mul(as_signed(static_cast<Angle>(aim) - c.view_pitch), 10705));
  c.view_offset = sub(f.pose.cockpit_point, f.pos);
  fighter_camera_update(f, d, stage);
}

FixedVec3 fighter_view_point(const Fighter& f, const StagePart& stage) {
  // An unseated fighter, seat -1, gets the shake whichever seat it belongs to. A shake value of
  // 26214, about 0.4, means no offset on that axis, and the result lies across the view, not along
  // it.
  if (stage.present == 0 || !shaking(stage) || (f.seat != -1 && f.seat != stage.shake_seat)) return FixedVec3{};
  return times(FixedVec3{wrap_sub(stage.shake[1], 26214), wrap_sub(stage.shake[2], 26214), 0}, view_matrix(f));
}

void fighter_cockpit_point(const Fighter& f, const BattleData& d, FixedVec3& eye, FixedVec3& target) {
  const int32_t c = leg_row(f.leg_class);
  const FixedMat3 v = view_matrix(f);
  const FixedVec3 e = add(add(f.pos, f.camera.view_offset), times(FixedVec3{0, kCockpitUp[c], kCockpitForward[c]}, v));
  // The target lies 24 units along the view from the fighter's position raised by its radius; the
  // cockpit offset moves only the eye.
  target =
      add(f.pos, FixedVec3{sim_mul(24 * kFixedOne, v.m[2][0]), wrap_add(sim_mul(24 * kFixedOne, v.m[2][1]), f.radius),
                           sim_mul(24 * kFixedOne, v.m[2][2])});
  eye = pushed(d, e, e, f.vel, f.radius);
}

void fighter_chase_point(const Fighter& f, const BattleData& d, FixedVec3& eye, FixedVec3& target) {
  const Fixed h = wrap_add(pitch_height(f), 2 * kFixedOne);
  const FixedMat3 v = view_matrix(f);
  target = add(f.pos, times(FixedVec3{0, h, 8 * kFixedOne}, v));
  // The eye starts about 6.15 units behind the fighter along the view.
  FixedVec3 e = add(add(f.pos, f.camera.view_offset), times(FixedVec3{0, h, -403046}, v));
  Fixed r = f.head;
  if (f.on_ground != 1) {
    // Half the radius, with odd values rounded away from zero. In the air the eye is raised and
    // the sight line below starts lower, at the head less the radius.
    const Fixed half = f.radius >= 0 ? static_cast<Fixed>((int64_t{f.radius} + 1) >> 1) : (f.radius >> 1);
    e.y = wrap_add(e.y, wrap_sub(f.head, half));
    r = wrap_sub(f.head, f.radius);
  }
  FixedVec3 point, normal;
  // If the grid lies between fighter and eye, the eye moves to the hit point plus its normal, so
  // it stays on the fighter's side.
  if (world_grid_segment_test(d.collision, FixedVec3{f.pos.x, wrap_add(f.pos.y, r), f.pos.z}, e, point, normal,
                              false) != 0)
    e = add(point, normal);
  // Smoothing toward the last eye.
  const FixedVec3 p = f.camera.camera_eye;
  // Each call covers about 18.4% of the way from the last stored eye; the 64-bit difference keeps
  // distant points from wrapping.
  auto ease = [](Fixed from, Fixed to) { return wrap_add(from, sim_round16_wide(Int128{int64_t{to} - from} * 12026)); };
  FixedVec3 s{ease(p.x, e.x), ease(p.y, e.y), ease(p.z, e.z)};
  // The guard keeps reach positive, since squaring would hide a negative one. An eye closer than
  // that to the fighter's raised centre is lifted by 0.05.
  if (f.radius >= -0xFFFF) {
    const Int128 dx = int64_t{f.pos.x} - s.x, dy = int64_t{f.pos.y} + f.radius - s.y, dz = int64_t{f.pos.z} - s.z;
    const Int128 reach = int64_t{f.radius} + kFixedOne;
    if (dx * dx + dy * dy + dz * dz < reach * reach) s.y = wrap_add(s.y, 3277);
  }
  eye = pushed(d, s, p, sub(s, p), kFixedOne);
}

void fighter_offset_point(const Fighter& f, int32_t type, FixedVec3& eye, FixedVec3& target) {
  // Only the yaw turns these offsets; the pitch changes height alone, and not for type 2. That one
  // sits 5.5 units to the side at height 1.65, type 3 sits 8 units to the other side, the rest 8
  // units ahead.
  const Fixed y = type == 2 ? 108134 : wrap_add(pitch_height(f), type == 3 ? 5 * kFixedOne : 108134);
  FixedVec3 local{0, y, 8 * kFixedOne};
  if (type == 2) local = FixedVec3{-11 * kFixedOne / 2, y, 0};
  if (type == 3) local = FixedVec3{8 * kFixedOne, y, 0};
  FixedVec3 turned;
  sim_rotate_y(turned, local, f.camera.view_yaw);
  eye = add(f.pos, turned);
  target = offset_target(f);
}

void fighter_camera_point(Fighter& f, const BattleData& d, int32_t type, FixedVec3& eye, FixedVec3& target) {
  if (type == kCameraCockpit) {
    fighter_cockpit_point(f, d, eye, target);
  } else if (type == kCameraChase) {
    fighter_chase_point(f, d, eye, target);
  } else {
    fighter_offset_point(f, type, eye, target);
  }
}

void fighter_camera_type_point(Fighter& f, const BattleData& d, const StagePart& stage, int32_t type, FixedVec3& eye,
                               FixedVec3& target) {
  if (type != kCameraStage) {
    fighter_camera_point(f, d, type, eye, target);
    return;
  }
  const RailPoints& rails = d.rail_points;
  if (rails.points.empty()) {
    fighter_offset_point(f, 4, eye, target);
    return;
  }
  FighterCamera& c = f.camera;
  // The timer runs from 0 to 59, so a chosen point is kept for 60 calls before the next search.
  if (c.stage_camera_timer == 0) c.stage_camera = choose_stage_camera(f, d, stage);
  c.stage_camera_timer = (c.stage_camera_timer + 1) % 60;
  const bool valid = c.stage_camera >= 0 && static_cast<size_t>(c.stage_camera) < rails.points.size();
  eye = rails.points[valid ? static_cast<size_t>(c.stage_camera) : 0];
  target = offset_target(f);
}

void fighter_camera_update(Fighter& f, const BattleData& d, const StagePart& stage) {
  FighterCamera& c = f.camera;
  const FixedVec3 p = fighter_view_point(f, stage);
  FixedVec3 eye, target, o;
  if (f.seat == -1) {
    fighter_cockpit_point(f, d, eye, target);
    o = p;
  } else {
    fighter_camera_type_point(f, d, stage, c.camera_type, eye, target);
    o = c.camera_type == kCameraCockpit ? p : FixedVec3{};
    if (c.camera_next != c.camera_type) {
      FixedVec3 eye2, target2;
      fighter_camera_type_point(f, d, stage, c.camera_next, eye2, target2);
      // The weight of the old type, rounded: a count of 39 gives 63898, about 0.975, and 20 gives
      // exactly half. The shake is mixed too, so it fades as the cockpit is entered or left.
      const Fixed w =
          static_cast<Fixed>((int64_t{c.camera_blend} * kFixedOne * 2 + kCameraBlendSteps) / (2 * kCameraBlendSteps));
      const FixedVec3 o2 = c.camera_next == kCameraCockpit ? p : FixedVec3{};
      sim_point_lerp(eye, eye, eye2, w);
      sim_point_lerp(target, target, target2, w);
      sim_point_lerp(o, o, o2, w);
    }
  }
  c.camera_eye = eye;
  // Shake moves the target only; the stored eye stays free of it, which matters because chase
  // smoothing starts from that eye.
  c.camera_target = add(target, o);
  c.camera_shake = o;
  c.camera_up = FixedVec3{0, kFixedOne, 0};
  // A first shake value of 3277, about 0.05, gives the upright vector (0, 1, 0); other values tilt
  // it.
  if (f.seat != -1 && stage.present != 0 && c.camera_type == kCameraCockpit && shaking(stage) &&
      f.seat == stage.shake_seat)
    c.camera_up = FixedVec3{wrap_sub(stage.shake[0], 3277), wrap_sub(68813, stage.shake[0]), 0};
}
