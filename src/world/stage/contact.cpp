/*
 * Moves one fighter through a step and settles it against the stage. fighter_contact_step carries
 * the fighter as a ContactBody whose centre lies one radius above the feet, and hands it by
 * reference to the supply contact, the grid sweep, the sphere push and the props, so each stage
 * starts from the position the one before left. Contact flags gather on the way, and a floor bit
 * among them makes the fighter land. At the end the body is turned back into a feet position,
 * velocity and on_ground.
 */
#include "src/world/stage/contact.h"

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/stage.h"
#include "src/world/stage/collision_grid_internal.h"
#include "src/world/stage/prop_tests.h"
#include "src/world/stage/push_out.h"
#include "src/world/stage/stage_part.h"
#include "src/world/stage/supply.h"

using namespace stage_math;

namespace {

constexpr Fixed kGravity = 446;         // 0.0068 a step per step
constexpr Fixed kSpeedLimit = 0x28000;  // 2.5 a step
constexpr Fixed kDriftLimit = 172970;   // 2.6393 a step
constexpr Fixed kBodyBounce = 6554;     // 0.1
constexpr Fixed kCraftRadius = 3 * kFixedOne;
constexpr Fixed kCrateRadius = kFixedOne;
constexpr int32_t kStateNoUpperSphere = 10;  // the motion state without the airborne upper sphere

void limit(FixedVec3& v, Fixed length) {
  const uint64_t l2 = static_cast<uint64_t>(int64_t{length} * length);
  if (len2(v) > l2) v = normalize(v, length);
}

Fixed speed_of(const FixedVec3& v) { return isqrt32(len2(v)); }

}  // namespace

uint32_t world_props_push_body(StagePart& s, const BattleCollision& grid, ContactBody& body, PreparedShape* shapes) {
  uint32_t result = 0;
  const int n = s.prop_count < kStagePropCount ? s.prop_count : kStagePropCount;
  for (int i = 0; i < n; ++i) {
    StageProp& p = s.props[i];
    if (p.flags & (kPropGone | kPropOpen)) continue;
    if (world_prop_near(p, body.pos)) {
      const uint32_t r =
          shapes ? world_shape_push_sphere(grid, p, shapes[i], body) : world_shape_push_sphere(grid, p.shape, body);
      if (r) {
        p.flags |= kPropTouched;
        result |= r | kContactProp;
      } else {
        p.flags &= ~kPropTouched;
      }
    }
    // A prop held shut still pushes the body, but a touch doesn't start it opening.
    if (p.flags & kPropHeldShut) continue;
    if ((p.flags & kPropTouched) && (p.phase == kPhaseRest || p.phase == kPhaseDoorClose)) {
      // A door touched while closing opens again from the mirrored time: a timer of 20 becomes 60
      // - 20 = 40.
      p.timer = p.phase == kPhaseRest ? 0 : wsub(60, p.timer);
      p.phase = world_prop_open_phase(p.kind);
    } else {
      p.flags &= ~(kPropHeldShut | kPropTouched);
    }
  }
  return result;
}

bool world_props_segment_blocked(const StagePart& s, const FixedVec3& p0, const FixedVec3& p1, PreparedShape* shapes) {
  const int n = s.prop_count < kStagePropCount ? s.prop_count : kStagePropCount;
  const PropSegment segment = world_prop_segment(p0, p1);
  for (int i = 0; i < n; ++i) {
    const StageProp& p = s.props[i];
    if ((p.flags & (kPropGone | kPropOpen)) || !world_prop_cells_reach(p, segment)) continue;
    PropHit hit;
    if (shapes ? world_segment_vs_prop(p, segment, shapes[i], false, hit)
               : world_segment_vs_prop(p, segment, false, hit))
      return true;
  }
  return false;
}

SupplyContact world_supply_contact(StagePart& s, ContactBody& body, Fixed prev_centre_y, Fixed radius, uint8_t alive) {
  SupplyContact out;
  const SupplyCraft& c = s.craft;
  if (c.state != kCraftNone && c.state != kCraftRunOver) {
    const FixedVec3 d = vsub(body.pos, c.centre);
    const Fixed reach = wadd(radius, kCraftRadius);
    if (len2(d) < static_cast<uint64_t>(int64_t{reach} * reach) && d.y < wadd(radius, kFixedOne)) {
      // A body that was above the craft is set on top and carried by its velocity: with the
      // craft's centre at height 10 and radius 1, a previous centre above 11 puts the new one at
      // 10 + 1 + 1 plus vel.y. Otherwise it is moved out to reach from the craft's centre.
      if (wadd(c.centre.y, radius) < prev_centre_y) {
        body.pos = {wadd(body.pos.x, c.vel.x), wadd(wadd(wadd(c.centre.y, radius), kFixedOne), c.vel.y),
                    wadd(body.pos.z, c.vel.z)};
        out.flags = uint32_t{kContactCraft} | kContactFloor;
      } else {
        body.pos = vadd(c.centre, normalize(d, reach));
        out.flags = kContactCraft;
      }
    }
  }
  if (alive != 1) return out;
  const Fixed reach = wadd(radius, kCrateRadius);
  for (int k = 0; k < 3; ++k) {
    SupplyCrate& cr = s.crates[k];
    if (cr.state == kCrateAboard || cr.state == kCrateGone) continue;
    if (len2(vsub(body.pos, cr.pos)) >= static_cast<uint64_t>(int64_t{reach} * reach)) continue;
    // Kind and position are copied out before the crate is cleared; marking it gone keeps a later
    // fighter from collecting it again.
    out.kinds[k] = cr.kind;
    out.positions[k] = cr.pos;
    cr.pos = FixedVec3{};
    cr.drop_delay = 0;
    cr.timer = kCrateGroundSteps;
    cr.state = kCrateGone;
    for (uint8_t& m : cr.marks) m = 0;
    out.flags |= kContactCrate;
  }
  return out;
}

int32_t fighter_contact_step(Fighter& f, const BattleData& data, StagePart& s, PreparedShape* shapes) {
  const BattleCollision& grid = data.collision;
  const uint8_t grounded = f.on_ground;
  f.vel.y = wsub(f.vel.y, kGravity);
  f.thrust.y = wsub(f.thrust.y, kGravity);
  f.prev_pos = f.pos;
  f.prev_vel = f.vel;
  limit(f.vel, kSpeedLimit);
  FixedVec3 m{wadd(f.vel.x, half(f.thrust.x)), wadd(f.vel.y, half(f.thrust.y)), wadd(f.vel.z, half(f.thrust.z))};
  // Each part has its own limit, so the whole move can reach about 2.5 + 2.5 + 2.6393 = 7.64 in a
  // step.
  limit(m, kSpeedLimit);
  limit(f.push, kSpeedLimit);
  limit(f.drift, kDriftLimit);
  f.pos = vadd(vadd(vadd(f.pos, f.push), m), f.drift);
  f.vel_copy = f.vel;

  const Fixed r = f.radius;
  ContactBody b{
      {f.pos.x, wadd(f.pos.y, r), f.pos.z}, {f.prev_pos.x, wadd(f.prev_pos.y, r), f.prev_pos.z}, f.vel, r, kBodyBounce};
  for (int32_t& k : f.crate_kinds) k = -1;
  uint32_t flags = 0;
  if (!s.setup.no_supplies) {
    const SupplyContact sc = world_supply_contact(s, b, wadd(f.prev_pos.y, r), r, f.combat.alive);
    flags = sc.flags;
    for (int k = 0; k < 3; ++k) f.crate_kinds[k] = sc.kinds[k], f.crate_positions[k] = sc.positions[k];
  }
  // A centre kept a radius off a face can't cross it in a shorter move, so only longer ones need
  // the sweep. A radius below 1 needs it too, since the face test then accepts no distance.
  if (r < 1 || len2(vsub(b.pos, b.prev_pos)) >= static_cast<uint64_t>(int64_t{r} * r))
    flags |= world_grid_sweep_body(grid, b.prev_pos, b.pos, b);

  const Fixed speed = speed_of(f.vel);
  Fixed feet = wsub(b.pos.y, r);
  // A grounded fighter's feet reach down by its speed so that it follows falling ground: feet at
  // 5.0 with speed 0.5 take ground at 4.7, as 4.7 >= 4.5.
  if (grounded == 1) feet = wsub(feet, speed);
  FixedVec3 normal;
  Fixed height;
  const uint32_t ground = world_grid_ground_height(grid, b.pos, normal, height);
  if (height >= feet) {
    b.pos.y = wadd(height, r);
    flags |= ground;
  }
  flags |= world_grid_push_sphere(grid, b);

  uint32_t u = 0;
  ContactBody up{};
  const bool upper = grounded != 1 && f.state != kStateNoUpperSphere;
  if (grounded == 1) {
    // With no floor found so far, a segment reaching speed below the feet looks for one. Standing
    // on the hit moves the sphere, so it is pushed again.
    if (!(flags & kContactFloor)) {
      FixedVec3 hit;
      const uint32_t probe =
          world_grid_probe_segment(grid, b.pos, {b.pos.x, wsub(wsub(b.pos.y, r), speed), b.pos.z}, hit);
      flags |= probe;
      if (probe & kContactFloor) {
        b.pos.y = wadd(hit.y, r);
        flags |= world_grid_push_sphere(grid, b);
      }
    }
  } else if (upper) {
    // Puts the upper sphere's top at head height: with radius 1 and head 3 the lift is 1, so its
    // centre is 2 above the feet.
    const Fixed lift = wsub(f.head, wadd(r, r));
    up = ContactBody{{b.pos.x, wadd(b.pos.y, lift), b.pos.z},
                     {b.prev_pos.x, wadd(b.prev_pos.y, lift), b.prev_pos.z},
                     b.vel,
                     r,
                     kBodyBounce};
    u = world_grid_push_sphere(grid, up);
  }

  if (grounded == 1 || f.state != kStateNoUpperSphere) {
    flags |= world_props_push_body(s, grid, b, shapes);
    if (grounded == 0) u |= world_props_push_body(s, grid, up, shapes);
  }

  FixedVec3 hit;
  // If the pushes carried the centre across a wall, the body returns to where the step began, and
  // the floor bit makes the step end as a landing.
  if (world_grid_line_test(grid, b.prev_pos, b.pos, hit, false)) b.pos = b.prev_pos, flags |= kContactFloor;
  if (world_props_segment_blocked(s, b.prev_pos, b.pos, shapes)) b.pos = b.prev_pos, flags |= kContactFloor;

  // The upper sphere's position counts only when it touched something. Its check may set the floor
  // bit, so it comes before the flags are read.
  const bool on_ground_now = [&] {
    if (u != 0 && world_grid_line_test(grid, up.prev_pos, up.pos, hit, false)) {
      up.pos = up.prev_pos;
      flags |= kContactFloor;
    }
    return height >= feet || (flags & kContactFloor);
  }();
  if (on_ground_now) {
    f.vel = FixedVec3{};
    f.on_ground = 1;
  } else if (u != 0) {
    f.vel = up.vel;
    f.on_ground = 0;
  } else {
    // Here y keeps the limited falling speed, whatever the contacts did to b.vel.y.
    f.vel.x = b.vel.x;
    f.vel.z = b.vel.z;
    f.on_ground = 0;
  }
  f.pos = u != 0 ? FixedVec3{up.pos.x, wsub(wadd(up.pos.y, r), f.head), up.pos.z}
                 : FixedVec3{b.pos.x, wsub(b.pos.y, r), b.pos.z};
  f.contact = u | flags;
  return f.pos.y;
}
