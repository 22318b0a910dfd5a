/*
 * Builds a fight's props from the placement rows of one selector, then runs each prop as a small
 * state machine on its phase, flags and timer. world_init_stage resets the StagePart, starts the
 * supply craft, places the rows and scatters crates last; craft and scatter share one random
 * index, so their order matters. world_stage_step steps the props in slot order, then the
 * supplies, then on even steps the flashes and the shake. Sounds and effects leave as stage events
 * pushed on the same part.
 */
#include "src/world/stage/stage_part.h"

#include <bit>

#include "src/world/events.h"
#include "src/world/random_table.h"
#include "src/world/stage/collision_grid_internal.h"
#include "src/world/stage/supply.h"

using namespace stage_math;

namespace {

constexpr int kMaxRows = 100;           // placement rows a selector may place
constexpr int kDoorRows = 8;            // selectors 6 and 7: rows placed before the crate scatter
constexpr int kScatterCells = 80;       // distinct ground cells of the scatter
constexpr int kScatterAttempts = 2047;  // the draw pairs repeat after this many
constexpr Fixed kDoorSwingStep = 634;
constexpr Fixed kDoorSwingOpen = 38011;
constexpr int32_t kDoorOpenSteps = 60;
constexpr int32_t kDoorHeldSteps = 300;
constexpr int32_t kDebrisSteps = 360;

// u and v follow axis in cyclic order, so axis 2 gives u = 0 and v = 1. The matrices are for row
// vectors, as to_world multiplies v by the columns.
FixedMat3 rotation(Angle a, int axis) {
  const Fixed c = sim_cos(a), sn = sim_sin(a);
  FixedMat3 m;
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  m.m[axis][axis] = kFixedOne;
  m.m[u][u] = c, m.m[v][v] = c;
  // x: (0, c, s), (0, -s, c); y: (c, 0, -s), (s, 0, c); z: (c, s, 0), (-s, c, 0).
  if (axis == 1) {
    m.m[0][2] = -sn, m.m[2][0] = sn;
  } else {
    m.m[u][v] = sn, m.m[v][u] = -sn;
  }
  return m;
}

FixedVec3 to_world(const FixedVec3& v, const FixedMat3& m, const FixedVec3& pos) {
  FixedVec3 out;
  for (int a = 0; a < 3; ++a) {
    // The products carry 32 fraction bits, so pos is shifted up by 16 to join them and the total
    // is rounded only once. A result too large for 32 bits saturates instead of wrapping.
    const int64_t sum =
        int64_t{v.x} * m.m[0][a] + int64_t{v.y} * m.m[1][a] + int64_t{v.z} * m.m[2][a] + (int64_t{(&pos.x)[a]} << 16);
    (&out.x)[a] = sat32(round_shift(sum, 16));
  }
  return out;
}

FixedVec3 shape_normal(const FixedVec3& v0, const FixedVec3& v1, const FixedVec3& v2) {
  // The product is (v2 - v0) x (v1 - v0); exchanging v1 and v2 would turn the normal to the other
  // side.
  const int64_t a[3] = {int64_t{v2.x} - v0.x, int64_t{v2.y} - v0.y, int64_t{v2.z} - v0.z};
  const int64_t b[3] = {int64_t{v1.x} - v0.x, int64_t{v1.y} - v0.y, int64_t{v1.z} - v0.z};
  int64_t n[3] = {wsub64(wmul(a[1], b[2]), wmul(a[2], b[1])), wsub64(wmul(a[2], b[0]), wmul(a[0], b[2])),
                  wsub64(wmul(a[0], b[1]), wmul(a[1], b[0]))};
  const uint64_t any = uabs64(n[0]) | uabs64(n[1]) | uabs64(n[2]);
  if (any >= (uint64_t{1} << 30)) {
    // The OR has the top bit of the largest component, so one shift suits all three and keeps
    // their ratios. A largest value of 2^40 has 23 leading zeros and is shifted by 11, to 2^29.
    const int s = 34 - std::countl_zero(any);
    for (int64_t& c : n) c = round_shift(c, s);
  }
  return normalize(n[0], n[1], n[2], kFixedOne);
}

void place_row(StagePart& s, const PropPlacement& row, const SelectorProps& sel, int index) {
  if (s.prop_count > kStagePropCount - 1) return;
  world_place_prop(s, row, sel);
  if (row.gate == -1) return;
  // A gated row's number goes into the first free entry. With none free the prop stays placed but
  // is not listed.
  for (int32_t& o : s.objects) {
    if (o != -1) continue;
    o = index;
    return;
  }
}

// Division truncates towards zero: -10 units is cell 0 and -20 units is cell -1.
int32_t trunc_cell(int32_t v) { return v / (15 * kFixedOne); }

// Selectors 6 and 7 scatter copies of row 8 as crates over 80 outer cells,
// a second layer on the first fifth of them.
void scatter_crates(StagePart& s, const SelectorProps& sel, int32_t& random) {
  FixedVec3 cells[kScatterCells];
  int accepted = 0;
  for (int attempt = 0; attempt < kScatterAttempts && accepted < kScatterCells; ++attempt) {
    // Each attempt costs two draws, even if its cell is then refused. The test below leaves out
    // the nine cells around the origin.
    const int32_t cx = wsub(sim_random_scaled(random, 34 * kFixedOne), 17 * kFixedOne) / kFixedOne;
    const int32_t cz = wsub(sim_random_scaled(random, 34 * kFixedOne), 17 * kFixedOne) / kFixedOne;
    if (cx >= -1 && cx <= 1 && cz >= -1 && cz <= 1) continue;
    const FixedVec3 p{5 * kFixedOne * cx, 0, -5 * kFixedOne * cz};
    bool seen = false;
    for (int k = 0; k < accepted; ++k) seen |= veq(cells[k], p);
    if (!seen) cells[accepted++] = p;
  }
  // A table that can't give eighty distinct cells places none.
  if (accepted < kScatterCells) return;
  // A draw of 37 gives 47 crates on the ground and 47 / 5 = 9 above them. The upper layer reuses
  // the first cells, so n1 must stay within kScatterCells.
  const int32_t c = sim_random_below(random, 70);
  const int32_t n1 = c + 10, n2 = (c + 10) / 5;
  const int32_t base = s.setup.selector == 6 ? 1170 : 1176;
  for (int layer = 0; layer < 2; ++layer) {
    for (int32_t k = 0; k < (layer == 0 ? n1 : n2); ++k) {
      PropPlacement copy = sel.placements[kDoorRows];
      copy.pos = cells[k];
      // Drawn before the test for a free slot, so a full stage uses up as many random numbers as
      // an empty one.
      copy.model = base + sim_random_below(random, 4);
      copy.cell[0] = trunc_cell(copy.pos.x), copy.cell[1] = trunc_cell(copy.pos.y),
      copy.cell[2] = trunc_cell(copy.pos.z);
      if (s.prop_count <= kStagePropCount - 1) world_place_prop(s, copy, sel);
      cells[k].y = wadd(cells[k].y, 5 * kFixedOne);
    }
  }
}

void effect(StagePart& s, const StageProp& p, int32_t id) {
  world_push_stage_event(s, kStageSpawnEffect, p.xform.t, id, 0, 0);
}
void cue(StagePart& s, const FixedVec3& at, int32_t a, int32_t b, int32_t f) {
  world_push_stage_event(s, kStagePlayCue, at, a, b, f);
}
void stop_cue(StagePart& s, const StageProp& p, int32_t a, int32_t b) {
  world_push_stage_event(s, kStageStopCue, p.home, a, b, 0);
}
void break_model(StageProp& p) {
  if (p.alt != -1) p.model = p.alt;
}
// Cue (1, 30) is stopped by phase 2 or 4 when the timer set here runs out, so stop_cue there must
// name the same pair.
void debris(StagePart& s, StageProp& p) {
  cue(s, p.home, 1, 16, 2);
  cue(s, p.home, 1, 30, 3);
  p.timer = kDebrisSteps;
}

void open_pair(StagePart& s, int i) {
  StageProp& p = s.props[i];
  const int j = world_prop_partner(s, i);
  p.phase = kPhaseDoorOpen;
  // Clears the triggered, closing, opening and touched bits before marking the door as opening.
  p.flags = (p.flags & ~0x8C2u) | kPropOpening;
  const FixedVec3* at = &p.home;
  if (j >= 0) {
    StageProp& q = s.props[j];
    // Setting the partner's phase here overrides a start phase it may have pending, so the cues
    // below sound once for the pair.
    q.phase = kPhaseDoorOpen;
    q.flags = (q.flags & ~0x8C2u) | kPropOpening;
    q.timer = p.timer;
    at = &q.home;
  }
  cue(s, *at, 3, 49, 2);
  cue(s, *at, 3, 50, 2);
}

void door_open_step(StagePart& s, StageProp& p) {
  const int32_t t = p.timer;
  if (t <= kDoorOpenSteps) {
    if (p.gated) {
      // From 0, 59 steps of 634 reach 37406; the 60th sets 38011 exactly, where adding would give
      // 38040. The ungated half mirrors this below zero.
      p.swing = p.swing < kDoorSwingOpen - kDoorSwingStep ? p.swing + kDoorSwingStep : kDoorSwingOpen;
    } else {
      p.swing = p.swing >= -(kDoorSwingOpen - kDoorSwingStep - 1) ? p.swing - kDoorSwingStep : -kDoorSwingOpen;
    }
    world_prop_apply_swing(p);
    p.timer = wadd(p.timer, 1);
    // First true at t = 39, so the door counts as open while it is still swinging.
    if (t > 38) p.flags |= kPropOpen;
  } else if (t < kDoorHeldSteps) {
    p.timer = wadd(p.timer, 1);
    p.swing = p.gated ? kDoorSwingOpen : -kDoorSwingOpen;
    p.flags |= kPropOpen;
    world_prop_apply_swing(p);
  } else {
    // The open bit goes as closing starts, not when it ends. Each half gets here on its own timer
    // and plays its own cue.
    p.flags = (p.flags & ~0x2C0u) | kPropClosing;
    p.timer = 0;
    p.phase = kPhaseDoorClose;
    cue(s, p.home, 3, 49, 2);
  }
}

void door_close_step(StageProp& p) {
  // Sixty calls move the door and the next one lands here. Copying placement leaves no rounding
  // from the swing in xform.
  if (p.timer >= kDoorOpenSteps) {
    p.flags = 0;
    p.phase = kPhaseRest;
    p.xform = p.placement;
    return;
  }
  if (p.gated) {
    // From 38011, 59 steps leave 605, and the 60th goes to 0 instead of below it.
    p.swing = p.swing < kDoorSwingStep + 1 ? 0 : p.swing - kDoorSwingStep;
  } else {
    p.swing = p.swing < -kDoorSwingStep ? p.swing + kDoorSwingStep : 0;
  }
  world_prop_apply_swing(p);
  p.timer = wadd(p.timer, 1);
}

}  // namespace

int world_prop_partner(const StagePart& s, int i) {
  // Relies on the halves of a door lying in neighbouring slots, the ungated one first.
  const int j = s.props[i].gated ? i - 1 : i + 1;
  return j >= 0 && j < s.prop_count && j < kStagePropCount ? j : -1;
}

void world_place_prop(StagePart& s, const PropPlacement& row, const SelectorProps& sel) {
  if (s.prop_count < 0 || s.prop_count >= kStagePropCount) return;
  // The slot is taken before the shape is checked, so a row with a bad shape index still makes a
  // prop, of kind 8 and without triangles of its own.
  StageProp& p = s.props[s.prop_count++];
  p = StageProp{};
  FixedMat3 m, rx = rotation(row.rot[0], 0), ry = rotation(row.rot[1], 1), rz = rotation(row.rot[2], 2);
  sim_mat3_mul(m, rx, ry);
  // The output is also an input here, so sim_mat3_mul has to allow that.
  sim_mat3_mul(m, m, rz);
  p.placement.rot = m;
  p.placement.t = row.pos;
  p.xform = p.placement;
  p.home = row.pos;
  p.model = row.model;
  p.alt = row.alt;
  p.kind = row.shape >= 0 && static_cast<size_t>(row.shape) < sel.types.size()
               ? sel.types[static_cast<size_t>(row.shape)]
               : 8;
  for (int a = 0; a < 3; ++a) p.cell[a] = row.cell[a];
  p.gated = row.gate != -1;
  if (row.shape < 0 || static_cast<size_t>(row.shape) >= sel.shapes.size()) return;
  const PropShape& shape = sel.shapes[static_cast<size_t>(row.shape)];
  for (int k = 0; k < 12; ++k) {
    // Corners are put in world space once, at placement. A door's swing changes only xform, so
    // these triangles stay where the closed door stands.
    ShapeTriangle& t = p.shape[k];
    t.v0 = to_world(shape.tri[k][0], m, row.pos);
    t.v1 = to_world(shape.tri[k][1], m, row.pos);
    t.v2 = to_world(shape.tri[k][2], m, row.pos);
    t.normal = shape_normal(t.v0, t.v1, t.v2);
  }
}

void world_init_stage(StagePart& s, const StageProps* table, const StageSetup& setup, int32_t& random) {
  s = StagePart{};  // model ids, stage objects and shake seat -1
  s.table = table;
  s.setup = setup;
  s.present = 1;
  const int32_t sel = setup.selector;
  if (!table || sel < 0 || sel > 7) return;
  world_supply_start(s, random);
  const SelectorProps& props = table->selectors[sel];
  const int rows = static_cast<int>(props.placements.size());
  const bool scatter = sel == 6 || sel == 7;
  // Selector 6 with 12 rows places rows 0 to 7 and keeps row 8 as the pattern for the scatter;
  // selector 2 with 120 rows offers only the first 100.
  const int placed = scatter ? (rows < kDoorRows ? rows : kDoorRows) : (rows < kMaxRows ? rows : kMaxRows);
  for (int i = 0; i < placed; ++i) place_row(s, props.placements[static_cast<size_t>(i)], props, i);
  if (scatter && !setup.no_supplies && rows > kDoorRows) scatter_crates(s, props, random);
}

void world_prop_apply_swing(StageProp& p) {
  const auto b = static_cast<Angle>(round_shift(wmul(p.swing, 683565276), 16));
  const Fixed c = sim_cos(b), sn = sim_sin(0u - b);
  FixedXform r;
  r.rot.m[0][0] = c, r.rot.m[0][2] = -sn;
  r.rot.m[1][1] = kFixedOne;
  r.rot.m[2][0] = sn, r.rot.m[2][2] = c;
  // Composed from placement each time, not from the last xform, so rounding can't build up over
  // the steps.
  sim_xform_compose(p.xform, r, p.placement);
}

// Phases 1, 3, 5, 6, 7 and 10 last a single step: they change flags, raise events and hand over to
// a phase that waits, moves or rests.
void world_prop_step(StagePart& s, int i) {
  StageProp& p = s.props[i];
  switch (p.phase) {
    case 1:
      effect(s, p, 14);
      break_model(p);
      p.flags = (p.flags & ~0x401u) | kPropBroken;
      p.phase = 2;
      debris(s, p);
      break;
    case 2:
      p.timer = wsub(p.timer, 1);
      if (p.timer == 0) stop_cue(s, p, 1, 30), p.phase = kPhaseStill;
      break;
    case 3:
      // The broken bit tells the second hit from the first. The second clears it and sets the
      // timer to 0, so phase 4 ends on the next step and goes to phase 11.
      if (p.flags & kPropBroken) {
        effect(s, p, 15);
        p.timer = 0;
        p.flags = (p.flags & ~0x430u) | kPropGone | kPropGoneToo;
      } else {
        effect(s, p, 13);
        break_model(p);
        p.flags |= kPropBroken;
        debris(s, p);
      }
      p.flags &= ~kPropHit;
      p.phase = 4;
      break;
    case 4: {
      const int32_t t = p.timer;
      p.timer = wsub(p.timer, 1);
      // t is the count before the decrement, so the 360 set by debris lasts 360 steps.
      if (t <= 1) {
        if (p.flags & kPropBroken)
          stop_cue(s, p, 1, 30), p.phase = kPhaseRest;
        else
          p.phase = kPhaseStill;
      }
      break;
    }
    case 5:
      effect(s, p, 15);
      p.flags = (p.flags & ~0x31u) | kPropGone | kPropGoneToo;
      p.phase = kPhaseRest;
      cue(s, p.home, 1, 16, 2);
      break;
    case 6:
      effect(s, p, 58);
      p.flags = (p.flags & ~0x31u) | kPropGone | kPropGoneToo;
      p.phase = kPhaseRest;
      break;
    case kPhaseDoorStart:
      // The comparison is with the whole flag word: a triggered door with any other bit set goes
      // back to rest too.
      if (s.setup.doors_need_trigger && p.flags != kPropTriggered) {
        p.phase = kPhaseRest;
      } else {
        open_pair(s, i);
      }
      break;
    case kPhaseDoorOpen:
      door_open_step(s, p);
      break;
    case kPhaseDoorClose:
      door_close_step(p);
      break;
    case 10:
      effect(s, p, 13);
      break_model(p);
      // Broken stays set along with gone, which makes phase 4 lead back to rest and not to phase
      // 11.
      p.flags = (p.flags & ~0x411u) | kPropBroken | kPropGone;
      p.phase = 4;
      debris(s, p);
      break;
    case kPhaseStill:
      p.timer = 0;
      break;
    default:
      break;
  }
}

namespace {

void light_flash(StagePart& s, Fixed first, int32_t second, Fixed trail_a, Fixed trail_b) {
  const int32_t before = s.event_count;
  // Sends the whole part plus one: 12.7 becomes 13.
  world_push_stage_event(s, kStageLightFlash, FixedVec3{}, wadd(first, 0x10000) >> 16, second, 0);
  // An unchanged count means that no event was added, so there is no entry to fill in.
  if (s.event_count == before) return;
  s.events[before].zero[0] = trail_a;
  s.events[before].zero[1] = trail_b;
}

}  // namespace

void world_stage_step(StagePart& s, int32_t& random, int64_t step, const BattleCollision* grid) {
  if (s.present == 1) {
    const int n = s.prop_count < kStagePropCount ? s.prop_count : kStagePropCount;
    for (int i = 0; i < n; ++i) world_prop_step(s, i);
  }
  world_supply_step(s, random, grid);
  // Odd steps leave before any draw below. The two counters therefore count even steps:
  // shake_steps of 10 lasts 20 steps.
  if (step & 1) return;
  if (s.hurt_flashes > 0) {
    // The draws go into named values because C++ does not fix the order in which call arguments
    // are evaluated, and the random sequence depends on that order.
    const Fixed b = sim_random_scaled(random, 3 * kFixedOne);
    const Fixed c = sim_random_scaled(random, 30 * kFixedOne);
    const Fixed d = sim_random_scaled(random, 300 * kFixedOne);
    light_flash(s, c, 0, d, b);
    const Fixed e = sim_random_scaled(random, 3 * kFixedOne);
    const Fixed f = sim_random_scaled(random, 300 * kFixedOne);
    light_flash(s, e, 1, f, 0);
    --s.hurt_flashes;
  }
  if (s.shake_steps <= 0) {
    s.shake[0] = s.shake[1] = s.shake[2] = 0;
  } else {
    // The scales are 0.1 for the first value and 0.8 for the other two. Nothing is drawn once the
    // shake is over.
    s.shake[0] = sim_random_scaled(random, 6554);
    s.shake[1] = sim_random_scaled(random, 52429);
    s.shake[2] = sim_random_scaled(random, 52429);
    --s.shake_steps;
  }
}
