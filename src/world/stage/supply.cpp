/*
 * Flies a supply craft along a route of cubic segments, drops up to three crates and begins a new
 * run when the old one is used up. In world_supply_step, fly moves the craft by its phase,
 * update_pose turns the velocity into a rotation, and step_crates hangs crates from that pose, so
 * the order is fixed. The phase picks the movement, while the state is what the crates and the
 * restart look at. After a run, phase 4 turns gone crates back to aboard; with all three aboard,
 * world_supply_start draws the next route and kinds.
 */
#include "src/world/stage/supply.h"

#include "src/world/events.h"
#include "src/world/random_table.h"
#include "src/world/stage/collision_grid_internal.h"
#include "src/world/stage/push_out.h"
#include "src/world/stage_props.h"

using namespace stage_math;

namespace {

constexpr Fixed kCraftSpeed = 983;  // 1/66.7 of a segment a step
constexpr Fixed kRotorWrap = 410793;
constexpr Fixed kHatchOpen = 51472;
constexpr Fixed kHatchStep = 983;
constexpr Fixed kCrateFall = 16384;   // 0.25 a step
constexpr Fixed kCrateHang = 176947;  // 2.7 ahead under the craft
constexpr Fixed kSpinWrap = 205887;   // pi
constexpr int32_t kFallSteps = 1001;
constexpr int kMaxDraws = 2047;  // a draw index comes round again after this many

// Null covers a missing table, a route number out of range and an empty route, so a caller with a
// pointer may read segment 0.
const std::vector<RouteSegment>* route_of(const StagePart& s) {
  if (!s.table || s.craft.route < 0 || static_cast<size_t>(s.craft.route) >= s.table->routes.size()) return nullptr;
  const auto& r = s.table->routes[static_cast<size_t>(s.craft.route)];
  return r.empty() ? nullptr : &r;
}

void craft_event(StagePart& s, uint8_t kind, int32_t a = 0, int32_t b = 0) {
  world_push_stage_event(s, kind, s.craft.route_pos, a, b, 0);
}

// The smallest kind whose running weight reaches g; false when none does.
bool pick_kind(const PickupWeights& w, int32_t g, int32_t& kind) {
  // With weights 0.2 and 0.3, g = 0.35 gives kind 1. g = 0 gives kind 0 even if its weight is 0.
  // On failure kind is left as it was.
  int64_t sum = 0;
  for (int m = 0; m < 10; ++m) {
    sum += w.w[m];
    if (sum >= g) {
      kind = m;
      return true;
    }
  }
  return false;
}

void draw_crate_kinds(StagePart& s, int32_t& random) {
  const auto& rows = s.table->pickup_weights;
  if (rows.empty()) return;
  const int32_t t = s.setup.tournament;
  const PickupWeights& w = rows[t < 0 ? 0 : static_cast<size_t>(t) % rows.size()];
  for (SupplyCrate& c : s.crates) {
    // Under rule 1 a crate draws again until its kind is 4 or more; after kMaxDraws it keeps the
    // last one. The random index thus moves by a varying amount.
    for (int draws = 0; draws < kMaxDraws; ++draws) {
      pick_kind(w, sim_random_scaled(random, kFixedOne), c.kind);
      if (s.setup.crate_rule != 1 || c.kind >= 4) break;
    }
  }
}

// Moves t along the route by the craft's speed; true when a segment ends,
// with the old segment number.
bool advance_segment(SupplyCraft& c, int32_t& old) {
  // The part beyond 1.0 carries over: at speed 983 the 67th step reaches 65861, and the next
  // segment starts at t = 325. At most one segment ends per call.
  c.t = wadd(c.t, c.speed);
  if (c.t <= kFixedOne) return false;
  c.t = wsub(c.t, kFixedOne);
  old = c.segment;
  c.segment = wadd(c.segment, 1);
  return true;
}

void hover_hatch(StagePart& s) {
  SupplyCraft& c = s.craft;
  switch (c.hatch_phase) {
    case 1: {
      const Fixed old = c.hatch;
      c.hatch = wadd(c.hatch, kHatchStep);
      // Tests the angle from before this step. From 0, the 53rd step overshoots to 52099 and the
      // 54th sets the exact open value; closing likewise dips below 0 for one step.
      if (old > kHatchOpen - 26) c.hatch = kHatchOpen, c.hatch_phase = 2;
      break;
    }
    case 2: {
      if (c.crates_aboard < 1) {
        c.hatch_phase = 3;
        break;
      }
      const int n = c.crates_aboard < 3 ? c.crates_aboard : 3;
      for (int k = 0; k < n; ++k) {
        SupplyCrate& cr = s.crates[k];
        // The break makes crates leave in order, since only the first one still waiting counts
        // down. With delays 0, 100 and 100 they are let go on calls 1, 101 and 201 of this phase.
        if (cr.drop_delay > 0) {
          --cr.drop_delay;
          break;
        }
        if (cr.state == kCrateAboard) cr.state = kCrateFalling;
      }
      bool all = true;
      for (int k = 0; k < n; ++k) all &= s.crates[k].state != kCrateAboard;
      if (all) c.hatch_phase = 3;
      break;
    }
    case 3: {
      const Fixed old = c.hatch;
      c.hatch = wsub(c.hatch, kHatchStep);
      // Hands the craft back to the approach phase, the one that watches for release_end.
      if (old < 0) c.hatch = 0, c.hatch_phase = 0, c.phase = 1;
      break;
    }
    default:
      break;
  }
}

void fly(StagePart& s, const BattleCollision* grid) {
  SupplyCraft& c = s.craft;
  const std::vector<RouteSegment>* route = route_of(s);
  int32_t old = 0;
  switch (c.phase) {
    case 0:  // cruise
      world_craft_follow_route(s);
      if (advance_segment(c, old)) {
        // The run ends only after segment number c.segments itself has been flown. Both positions
        // go to the start of the route, so the velocity below is zero.
        if (old >= c.segments) {
          c.segment = 0;
          c.state = kCraftRunOver;
          if (route) c.route_pos = c.prev_route_pos = (*route)[0].p[0];
          c.phase = 4;
        } else if (c.segment == c.ingress) {
          c.state = kCraftIngress;
          c.phase = 1;
          craft_event(s, kStageCraftIngress);
        }
      }
      c.vel = vsub(c.route_pos, c.prev_route_pos);
      // The rotor turns by the constant kCraftSpeed, not by c.speed, so its rate does not depend
      // on the speed given to world_craft_take_route.
      c.rotor = c.rotor < kRotorWrap ? wadd(c.rotor, kCraftSpeed) : wsub(c.rotor, kRotorWrap - 1);
      break;
    case 1:  // approach
      world_craft_follow_route(s);
      if (advance_segment(c, old)) {
        if (old < c.segments) {
          if (c.segment == c.release_start) {
            // The craft keeps following its route while the hatch works. If release_end has gone
            // by when the hatch closes, the >= below still returns it to cruise at the next
            // segment end.
            c.state = kCraftHovering, c.hatch_phase = 1, c.phase = 2;
          } else if (c.segment >= c.release_end) {
            c.state = kCraftFlying, c.phase = 0;
            craft_event(s, kStageCraftArrive);
          }
        } else {
          c.segment = 0;
        }
      }
      c.vel = vsub(c.route_pos, c.prev_route_pos);
      break;
    case 2:  // hover
      world_craft_follow_route(s);
      if (advance_segment(c, old) && old >= c.segments) c.segment = 0;
      hover_hatch(s);
      c.vel = vsub(c.route_pos, c.prev_route_pos);
      break;
    case 3: {  // falling
      c.prev_route_pos = c.route_pos;
      c.route_pos = vadd(c.route_pos, c.vel);
      craft_event(s, kStageCraftSmoke);
      c.fall_timer = wsub(c.fall_timer, 1);
      bool crash = false;
      if (grid && grid->loaded == 1) {
        // The push works on a copy, so the contact is only read as a crash and does not move the
        // craft.
        ContactBody probe{c.route_pos, c.prev_route_pos, c.vel, 3 * kFixedOne, 0};
        crash = (world_grid_push_sphere(*grid, probe) & (kContactFace | kContactFloor)) != 0;
      }
      if (crash || c.fall_timer < 0) {
        craft_event(s, kStageStopCue, 1, 47);
        craft_event(s, kStageSpawnEffect, 63);
        c.state = kCraftRunOver;
        c.phase = 4;
      }
      break;
    }
    case 4:  // run over
      // Crates still falling or on the ground are left alone, which holds back the next run until
      // they are gone.
      for (SupplyCrate& cr : s.crates)
        if (cr.state == kCrateGone) cr.state = kCrateAboard;
      break;
    default:
      break;
  }
}

// (vx, vy, vz) as 16.16 from a 64-bit difference of products.
Fixed cross_term(Fixed a, Fixed b, Fixed c, Fixed d) { return sat32(round_shift(int64_t{a} * b - int64_t{c} * d, 16)); }

// Only the horizontal velocity counts, so the craft stays level even as it falls. Velocity (3, -1,
// 4) gives d = (0.6, 0, -0.8), and the rows of the rotation become (-0.8, 0, 0.6), (0, 1, 0) and
// (-0.6, 0, -0.8); the third points against the travel.
void update_pose(SupplyCraft& c) {
  const FixedVec3 d = normalize(c.vel.x, 0, wsub(0, c.vel.z), kFixedOne);
  const FixedVec3 s = normalize(d.z, 0, wsub(0, d.x), kFixedOne);
  const FixedVec3 w = normalize(cross_term(d.y, s.z, d.z, s.y), cross_term(d.z, s.x, d.x, s.z),
                                cross_term(d.x, s.y, d.y, s.x), kFixedOne);
  FixedXform& p = c.pose;
  p.rot.m[0][0] = s.x, p.rot.m[0][1] = s.y, p.rot.m[0][2] = wsub(0, s.z);
  p.rot.m[1][0] = w.x, p.rot.m[1][1] = w.y, p.rot.m[1][2] = wsub(0, w.z);
  p.rot.m[2][0] = wsub(0, d.x), p.rot.m[2][1] = wsub(0, d.y), p.rot.m[2][2] = d.z;
  p.t = c.route_pos;
  // Saved before centre changes, so the two centres span exactly this step. The new centre lies
  // two units along the third row.
  c.prev_centre = c.centre;
  const FixedVec3 ahead{wadd(p.rot.m[2][0], p.rot.m[2][0]), wadd(p.rot.m[2][1], p.rot.m[2][1]),
                        wadd(p.rot.m[2][2], p.rot.m[2][2])};
  c.centre = vadd(c.route_pos, ahead);
}

// The rate is 1638 * 1800 / timer: 1638 at 1800 steps left, 24570 at 120. The fixed value below
// 121 joins that curve and keeps a timer of 0 out of the division.
Fixed spin_rate(int32_t timer) {
  if (timer < 121) return 24570;
  const int64_t q = round_div(117964800, timer);
  return sat32((q * 1638 + 0x8000) >> 16);
}

void step_crates(StagePart& s) {
  const SupplyCraft& c = s.craft;
  const Fixed rest = wadd(c.height, kFixedOne);
  for (int k = 0; k < 3; ++k) {
    SupplyCrate& cr = s.crates[k];
    switch (cr.state) {
      case kCrateFalling:
        // Only y changes, so a crate drops straight down from the point where it last hung.
        cr.pos.y = wsub(cr.pos.y, kCrateFall);
        if (cr.pos.y < rest) cr.pos.y = rest, cr.state = kCrateLanded;
        break;
      case kCrateLanded:
        if (c.state != kCraftHeld) {
          // The state changes on the step that finds the timer already below 1. A held craft stops
          // this countdown.
          const int32_t was = cr.timer;
          cr.timer = wsub(cr.timer, 1);
          if (was < 1) cr.state = kCrateExpiring;
        }
        break;
      case kCrateExpiring:
        world_push_stage_event(s, kStageSpawnEffect, cr.pos, 64, 0, 0);
        cr.state = kCrateGone;
        continue;
      case kCrateAboard:
      case kCrateGone: {
        // Gone crates follow the craft as well, so they are in place when phase 4 makes them
        // aboard again. The offset is 0.5 along the second row and 2.7 along the third.
        const FixedMat3& m = c.pose.rot;
        for (int a = 0; a < 3; ++a) {
          const int64_t sum = int64_t{0x8000} * m.m[1][a] + int64_t{kCrateHang} * m.m[2][a];
          (&cr.pos.x)[a] = wadd((&c.pose.t.x)[a], sat32(round_shift(sum, 16)));
        }
        continue;
      }
      default:
        break;
    }
    if ((cr.state == kCrateFalling || cr.state == kCrateLanded) && k <= c.crates_aboard) {
      cr.spin = wadd(cr.spin, spin_rate(cr.timer));
      if (cr.spin > kSpinWrap) cr.spin = wsub(cr.spin, kSpinWrap);
    }
  }
}

}  // namespace

bool world_craft_take_route(StagePart& s, const RouteChoice& rc, Fixed speed) {
  SupplyCraft& c = s.craft;
  c = SupplyCraft{};
  // Must be set before route_of, which reads it. On failure the craft stays reset apart from this
  // number.
  c.route = rc.route;
  const std::vector<RouteSegment>* route = route_of(s);
  if (!route) return false;
  c.state = kCraftArriving;
  c.segments = rc.count;
  c.ingress = rc.ingress;
  c.release_start = rc.release_start;
  c.release_end = rc.release_end;
  c.height = rc.height;
  c.speed = speed;
  c.pose.rot.m[0][0] = c.pose.rot.m[1][1] = c.pose.rot.m[2][2] = kFixedOne;
  c.route_pos = c.prev_route_pos = c.centre = c.prev_centre = (*route)[0].p[0];
  return true;
}

void world_supply_start(StagePart& s, int32_t& random) {
  SupplyCraft& c = s.craft;
  c = SupplyCraft{};
  const int32_t sel = s.setup.selector;
  if (!s.table || sel < 0 || sel > 7) return;
  const int32_t choice = sim_random_below(random, s.table->route_counts[sel]);
  // The choices lie in rows of eight, one column per selector. Selector 7 with choice 2 reads
  // entry 23; choice 3 would be 31, past the last one allowed, and falls back to entry 7.
  int32_t row = sel + 8 * choice;
  if (row < 0 || row > 30) row = sel;
  if (!world_craft_take_route(s, s.table->route_choices[row], kCraftSpeed)) return;
  for (int k = 0; k < 3; ++k) {
    SupplyCrate& cr = s.crates[k];
    cr.state = kCrateAboard;
    cr.spin = 0;
    cr.intact = 1;
    for (uint8_t& m : cr.marks) m = 0;
    cr.timer = kCrateGroundSteps;
    cr.pos = FixedVec3{0, 1000 * kFixedOne, 0};
    cr.drop_delay = k == 0 ? 0 : 100;
  }
  draw_crate_kinds(s, random);
}

void world_craft_follow_route(StagePart& s) {
  SupplyCraft& c = s.craft;
  // Done even without a route, so callers then get a velocity of zero.
  c.prev_route_pos = c.route_pos;
  const std::vector<RouteSegment>* route = route_of(s);
  if (!route) return;
  int32_t seg = c.segment;
  const auto last = static_cast<int32_t>(route->size() - 1);
  if (seg > last) seg = last;
  if (seg < 0) seg = 0;
  const RouteSegment& r = (*route)[static_cast<size_t>(seg)];
  const Fixed t = c.t, u = wsub(kFixedOne, t), t3 = static_cast<Fixed>(3u * static_cast<uint32_t>(t));
  // Bernstein weights of a cubic Bezier curve: t = 0.5 gives 0.125, 0.375, 0.375 and 0.125. Each
  // product is rounded, so regrouping the factors could change the low bits.
  const Fixed b[4] = {sim_mul(sim_mul(u, u), u), sim_mul(sim_mul(t3, u), u), sim_mul(sim_mul(t, t3), u),
                      sim_mul(sim_mul(t, t), t)};
  for (int a = 0; a < 3; ++a) {
    int32_t sum = 0;
    for (int k = 0; k < 4; ++k) sum = wadd(sum, sim_mul(b[k], (&r.p[k].x)[a]));
    (&c.route_pos.x)[a] = sum;
  }
}

void world_supply_step(StagePart& s, int32_t& random, const BattleCollision* grid) {
  SupplyCraft& c = s.craft;
  if (s.setup.no_craft || c.state == kCraftNone) return;
  // A held craft skips its flight, but its pose and crates are still updated below.
  if (c.state != kCraftHeld) {
    if (c.state == kCraftArriving) {
      craft_event(s, kStageCraftArrive);
      c.state = kCraftFlying;
    }
    fly(s, grid);
  }
  update_pose(c);
  if (!s.setup.no_crates) step_crates(s);
  if (c.state == kCraftRunOver && s.crates[0].state == kCrateAboard && s.crates[1].state == kCrateAboard &&
      s.crates[2].state == kCrateAboard)
    world_supply_start(s, random);
}

bool world_shoot_craft(StagePart& s) {
  SupplyCraft& c = s.craft;
  if (c.state == kCraftNone || c.state == kCraftFalling) return false;
  craft_event(s, kStageSpawnEffect, 63);
  // Keeps 0.6 of the horizontal speed and sets a fall of 0.15 a step. Phase 3 adds this velocity
  // unchanged until the crash or the end of fall_timer.
  c.vel.x = sim_mul(c.vel.x, 39322);
  c.vel.z = sim_mul(c.vel.z, 39322);
  c.vel.y = -9830;
  c.phase = 3;
  c.state = kCraftFalling;
  c.fall_timer = kFallSteps;
  return true;
}
