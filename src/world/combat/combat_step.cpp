/*
 * Advances the whole shot pool by one world step in index order, then sorts the live shots into
 * each fighter slot's threat lists. A shot is moved, its path is cut short by each obstacle in
 * turn, and the last obstacle to cut it decides the impact, score and events. The impact code may
 * free the record, turn it into a blast or leave it flying, so callers check its state afterwards.
 * Prepared prop shapes and a cell index are shared by the pass, which needs the props to stay in
 * place. A blast claimed at a higher index than the current shot is still visited in the same
 * pass.
 */
#include "src/world/combat/combat_step.h"

#include <algorithm>
#include <bit>

#include "src/world/combat.h"
#include "src/world/combat/hits.h"
#include "src/world/combat/mounts.h"
#include "src/world/combat/shots.h"
#include "src/world/combat/weapon_behavior.h"
#include "src/world/events.h"
#include "src/world/fighter.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/stage/prop_tests.h"
#include "src/world/stage/supply.h"
#include "src/world/world.h"

namespace {

constexpr uint64_t kChatterCraftHit = 0x400000, kChatterPropBroke = 0x80000000, kChatterMeleeHit = 0x2000000,
                   kChatterBeamHit = 0x4000000;
constexpr uint32_t kCraftFlag = 0x80000, kCrateFlag = 0x100000;
// Squaring 16.16 values leaves 32 fraction bits, so 25.0 is 25 shifted left by 32.
constexpr uint64_t kThreatReachSq = 0x1900000000;  // 5.0 squared

bool same(const FixedVec3& a, const FixedVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

FixedMat3 identity() {
  FixedMat3 m;
  m.m[0][0] = m.m[1][1] = m.m[2][2] = kFixedOne;
  return m;
}

// Squared distance of two points, exact: each squared 33-bit difference is
// below 2^64 / 3.
uint64_t distance_sq(const FixedVec3& a, const FixedVec3& b) {
  const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y, dz = int64_t{a.z} - b.z;
  return static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dy * dy) + static_cast<uint64_t>(dz * dz);
}

// Added as unsigned so that an overflowing score wraps instead of being undefined behaviour.
void add_score(Fighter& f, int32_t points) {
  f.combat.score = static_cast<int32_t>(static_cast<uint32_t>(f.combat.score) + static_cast<uint32_t>(points));
}

// Weapon numbers run over 6 fighters with 5 mounts each: 13 is mount 3 of fighter 2. A number
// outside 0..29 gives null, which callers must expect.
Fighter* owner_of(World& w, const Shot& s) {
  return s.weapon >= 0 && s.weapon < 30 ? &w.fighters[s.weapon / 5] : nullptr;
}

// Open doors (0x200) still stop a beam's sweep; 0x10 props stop nothing.
bool prop_tested(const StageProp& p, bool open_doors_too) {
  return (p.flags & 0x10) == 0 && (open_doors_too || (p.flags & 0x200) == 0);
}

// Counts the life of a shot that hit nothing; a flying shot's expiry is its
// alternate impact.
void count_life(World& w, Shot& s) {
  // State 3 shots are stepped on even world steps only, so they lose 2.0 at a time to keep their
  // life in world steps. A blast with life 5.0 goes 5, 3, 1 and is freed on its third count.
  const Fixed before = s.life;
  if (s.state == 3) {
    s.life = static_cast<Fixed>(static_cast<uint32_t>(s.life) - 0x20000u);
    if (before < 0x20001) s.state = 0;
    return;
  }
  s.life = static_cast<Fixed>(static_cast<uint32_t>(s.life) - 0x10000u);
  if (before < 0x10001) {
    s.hit_pos = s.pos;
    world_shot_impact(w, s, 1, s.orient, s.origin, false, FixedVec3{}, 0);
  }
}

// The step's props as the shots test them: their shapes prepared once, by
// the first test against each, and an index of their cells giving, for a
// segment, the props whose cells its walk may come within one of. Neither
// shapes nor cells change in the step.
struct StepProps {
  static constexpr int kValues = 64;  // cell values an axis may span
  PreparedShape* shapes;
  int n = 0;
  bool indexed = false;
  int64_t base[3] = {};    // the cell value of slot 0
  int64_t values[3] = {};  // slots in use
  // Per axis and cell value v: the props whose cell lies within one of v.
  uint64_t near[3][kValues][2] = {};

  // Borrows the shape array, which must outlive this object. When the cells spread too far on an
  // axis the constructor returns with indexed still false, and candidates then offers each prop.
  StepProps(const StagePart& stage, PreparedShape* prepared)
      : shapes(prepared), n(std::clamp(stage.prop_count, 0, kStagePropCount)) {
    // The masks are two 64-bit words, one bit per prop, so more props would need a wider mask.
    static_assert(kStagePropCount <= 128);
    for (int a = 0; a < 3; ++a) {
      int64_t lo = INT64_MAX, hi = INT64_MIN;
      for (int j = 0; j < n; ++j)
        lo = std::min<int64_t>(lo, stage.props[j].cell[a]), hi = std::max<int64_t>(hi, stage.props[j].cell[a]);
      // The 3 covers the inclusive range and one margin cell at either end: cells 10..20 take 13
      // slots from base 9. A prop in cell 12 is then marked in the slots of 11, 12 and 13.
      if (n > 0 && hi - lo + 3 > kValues) return;  // too spread out: every prop is a candidate
      base[a] = n > 0 ? lo - 1 : 0;
      values[a] = n > 0 ? hi - lo + 3 : 0;
      for (int j = 0; j < n; ++j)
        for (int64_t v = stage.props[j].cell[a] - 1; v <= stage.props[j].cell[a] + 1; ++v)
          near[a][v - base[a]][j >> 6] |= uint64_t{1} << (j & 63);
    }
    indexed = true;
  }

  // A superset of the props below n that pass world_prop_cells_reach for g.
  void candidates(const PropSegment& g, uint64_t (&out)[2]) const {
    out[0] = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    out[1] = n <= 64 ? 0 : n >= 128 ? ~uint64_t{0} : (uint64_t{1} << (n - 64)) - 1;
    if (!indexed) return;
    for (int a = 0; a < 3; ++a) {
      const int64_t lo = std::max<int64_t>(g.cell_lo[a], base[a]);
      const int64_t hi = std::min<int64_t>(g.cell_hi[a], base[a] + values[a] - 1);
      // The segment misses the padded cell range on this axis, so no prop can be near it.
      if (lo > hi) {
        out[0] = out[1] = 0;
        return;
      }
      // Skipping an axis only leaves more candidates, so the result stays a superset.
      if (hi - lo > 8) continue;  // a long walk: left to the per-prop check
      uint64_t m[2] = {0, 0};
      for (int64_t v = lo; v <= hi; ++v) m[0] |= near[a][v - base[a]][0], m[1] |= near[a][v - base[a]][1];
      out[0] &= m[0];
      out[1] &= m[1];
    }
  }
};

// Calls f(j) for the set bits j of a two-word mask, in ascending order.
template <typename F>
void for_each_bit(const uint64_t (&mask)[2], F&& f) {
  for (int w = 0; w < 2; ++w)
    for (uint64_t m = mask[w]; m != 0; m &= m - 1) f(w * 64 + std::countr_zero(m));
}

// Finishes a beam once its direct hit is settled: the radius becomes the beam's length, and on
// even steps the area swept since the last even step is tested. Odd steps return before trail_pos
// is updated, so each sweep spans the full movement of both steps and leaves no gap.
void beam_tail(World& w, Shot& s, int32_t i, int32_t except, bool even, StepProps& props) {
  if (s.state == 0) return;
  s.radius = static_cast<Fixed>(std::min<uint64_t>(sim_isqrt_round(distance_sq(s.pos, s.origin)), 0x7FFFFFFF));
  if (!even) return;
  if (!same(s.pos, s.trail_pos)) {
    StagePart& stage = w.stage;
    const PropSegment trail = world_prop_segment(s.pos, s.trail_pos), back = world_prop_segment(s.pos, s.origin);
    uint64_t near[2], near_back[2];
    props.candidates(trail, near);
    props.candidates(back, near_back);
    // Joining both masks visits a prop once, and the short-circuit below reports it once even when
    // both segments cross it.
    near[0] |= near_back[0];
    near[1] |= near_back[1];
    for_each_bit(near, [&](int j) {
      if (!prop_tested(stage.props[j], true)) return;
      PropHit hit;
      if (world_segment_vs_prop(stage.props[j], trail, props.shapes[j], false, hit) ||
          world_segment_vs_prop(stage.props[j], back, props.shapes[j], false, hit)) {
        world_prop_hit(stage, j);
      }
    });
    uint32_t flags = 0;
    FixedVec3 p;
    SupplyCraft& craft = stage.craft;
    if (craft.intact == 1 && craft.state != 0 && craft.state != 6 &&
        world_sweep_vs_sphere(s.pos, s.trail_pos, s.origin, craft.route_pos, 0x30000, p)) {
      craft.intact = 0;
      flags = kCraftFlag;
    }
    // Unlike world_shot_vs_targets, the sweep breaks every intact crate it touches. State 3 also
    // takes a crate out of world_nearest_crate, which accepts 1 and 2 only.
    for (SupplyCrate& c : stage.crates) {
      if (c.intact == 1 && world_sweep_vs_sphere(s.pos, s.trail_pos, s.origin, c.pos, 0x10000, p)) {
        c.intact = 0;
        c.state = 3;
        flags |= kCrateFlag;
      }
    }
    if (flags != 0) {
      if (flags & kCraftFlag) {
        Fighter* o = owner_of(w, s);
        if (o) o->chatter_events |= kChatterCraftHit;
        world_shoot_craft(stage);  // a beam scores 100 whatever it reports
        if (o) add_score(*o, 100);
      }
      s.hit_pos = s.pos;
      world_shot_impact(w, s, 0, s.orient, s.origin, true, FixedVec3{}, 0);
    }
    world_beam_sweep_fighters(w, i, except);
  }
  s.trail_pos = s.pos;
}

// Takes one shot through flight, obstacle tests and its outcome. Life is counted only on steps
// without a hit, and beams and melee strikes do not count it here at all.
void step_shot(World& w, int32_t i, bool even, StepProps& props) {
  Shot& s = w.combat.shots[i];
  if (s.state == 0) return;
  const WeaponSlot* m = world_weapon_slot(w, s.weapon);
  if (!m || !m->weapon) {
    s.state = 0;
    return;
  }
  const int32_t b = m->weapon->behavior;
  if (!even && (s.state == 3 || b == kMelee)) return;
  if (b < 4) {
    if (s.kind == 0) {
      s.state = 0;
      return;
    }
    world_shot_fly(w, s);
  }
  // A beam is tested along its full length, a melee strike from where its last handled step left
  // it, and other shots from their previous position.
  const FixedVec3 from = b == kBeam ? s.origin : b == kMelee ? s.trail_pos : s.prev_pos;
  FixedMat3 frame = s.orient;
  FixedVec3 at = s.origin, normal{};
  uint32_t surface = 0;
  int hit = -1;
  int best_prop = -1;
  StagePart& stage = w.stage;
  // Each hit pulls s.pos back to the hit point and the next test uses the shortened path, so a
  // later hit lies no farther away and may overwrite the earlier one. Blasts and lingering impacts
  // skip these obstacles and meet fighters only.
  if (s.state != 3) {
    FixedVec3 p, g;
    surface = world_grid_segment_test(w.battle_data->collision, from, s.pos, p, g, false);
    if (surface != 0) {
      s.pos = p;
      sim_frame_from_dir(frame, g, FixedVec3{kFixedOne, 0, 0});
      at = p;
      normal = g;
      hit = 0;
    }
    const uint32_t flags = world_shot_vs_targets(stage, from, s.pos, p);
    if (flags != 0) {
      s.pos = p;
      hit = (flags & kCraftFlag) ? 1 : 2;
    }
    PropHit best;
    const PropSegment seg = world_prop_segment(from, s.pos);
    uint64_t near[2];
    props.candidates(seg, near);
    for_each_bit(near, [&](int j) {
      if (!prop_tested(stage.props[j], false)) return;
      // A ready shape's reach answers most props inline: the test would end there.
      if (props.shapes[j].ready && world_shape_in_reach(props.shapes[j], seg.box) == 0) return;
      PropHit h;
      // The strict comparison, with candidates in ascending order, gives equal distances to the
      // lowest prop index.
      if (world_segment_vs_prop(stage.props[j], seg, props.shapes[j], false, h) &&
          (best_prop < 0 || h.distance < best.distance)) {
        best = h;
        best_prop = j;
      }
    });
    if (best_prop >= 0) {
      s.pos = best.point;
      hit = 3;
    }
  }
  // Must follow the obstacle tests, so that it works with the path already cut short. Bit 0 of
  // hit_flags reports a fighter hit, which outranks the other outcomes.
  const int32_t beam_slot = world_shot_hit_fighters(w, i, even);
  if (s.hit_flags & 1u) hit = 4;
  Fighter* owner = owner_of(w, s);
  const int32_t owner_index = s.weapon / 5, mount = s.weapon % 5;
  // A beam can touch something on each step, so its hit is reported on even steps only.
  if (hit != -1 && (b != kBeam || even)) {
    world_push_combat_event(w, kEventShotHit, owner_index, mount, s.pos, -1, FixedVec3{}, 0, 0);
  }
  switch (hit) {
    case 0:
      s.hit_pos = s.pos;
      world_shot_impact(w, s, 0, frame, at, false, normal, surface);
      if (b == kBeam) break;
      if (s.state != 0) {
        // Left flying by the impact: it now faces along the surface normal.
        s.orient = frame;
        s.origin = at;
      }
      if (b == kMelee && s.state != 0) s.trail_pos = s.pos;
      return;
    case 1:
    case 2:
      if (hit == 1 && owner) {
        owner->chatter_events |= kChatterCraftHit;
        if (world_shoot_craft(stage)) add_score(*owner, 1000);
      }
      s.hit_pos = s.pos;
      world_spawn_blast(w, owner_index, s.pos);
      world_shot_impact(w, s, 1, s.orient, s.origin, false, FixedVec3{}, 0);
      break;
    case 3: {
      uint8_t broke = 0;
      const int32_t score = world_prop_shot(stage, best_prop, broke);
      if (owner) add_score(*owner, score);
      if (broke == 1) {
        if (owner) owner->chatter_events |= kChatterPropBroke;
        world_spawn_blast(w, owner_index, s.pos);
      }
      s.hit_pos = s.pos;
      world_shot_impact(w, s, 0, s.orient, s.origin, false, FixedVec3{}, 0);
      break;
    }
    case 4:
      if (s.state == 3) {
        s.state = 0;
      } else {
        if (owner && b == kBeam) owner->chatter_events |= kChatterBeamHit;
        if (owner && b == kMelee) owner->chatter_events |= kChatterMeleeHit;
        s.origin = s.hit_pos;
        world_shot_impact(w, s, 0, s.orient, s.hit_pos, true, FixedVec3{}, 0);
      }
      // Cleared once handled, or the next step would take the same hit for a new one.
      s.hit_flags &= ~1u;
      break;
    default:
      if (b != kBeam && b != kMelee) {
        count_life(w, s);
        return;
      }
      break;
  }
  if (b == kBeam) {
    beam_tail(w, s, i, beam_slot, even, props);
  } else if (b == kMelee && s.state != 0) {
    s.trail_pos = s.pos;
  }
}

template <int N>
void append(int32_t (&list)[N], int32_t& count, int32_t j) {
  // A full list drops further shots, which keeps those with the lowest pool indices.
  if (count >= 0 && count < N) list[count++] = j;
}

// Lists are found by a fighter's slot, not its array index, and a fighter's own shots are left
// out. Beams are listed at any distance, the rest only below 5.0. A missile homing on someone else
// counts as merely nearby.
void rebuild_threats(World& w) {
  for (int j = 0; j < kShotCount; ++j) {
    const Shot& s = w.combat.shots[j];
    if (s.state == 0) continue;
    const WeaponSlot* m = world_weapon_slot(w, s.weapon);
    const int32_t b = m && m->weapon ? m->weapon->behavior : 0;
    const int32_t shooter = s.weapon / 5;
    for (int k = 0; k < kFighterCount; ++k) {
      const Fighter& f = w.fighters[k];
      if (!f.active || f.slot == shooter || f.slot < 0 || f.slot >= kFighterCount) continue;
      ThreatLists& t = w.combat.threats[f.slot];
      if (b == kBeam) {
        append(t.beams, t.beam_count, j);
        continue;
      }
      if (distance_sq(s.pos, f.pos) >= kThreatReachSq) continue;
      if (b == kMissile && s.target == f.slot) {
        append(t.missiles_at_me, t.missile_count, j);
      } else if (b == kMelee) {
        append(t.melee_near, t.melee_count, j);
      } else {
        append(t.nearby, t.nearby_count, j);
      }
    }
  }
}

}  // namespace

void world_combat_step(World& w) {
  PreparedShape shapes[kStagePropCount];
  world_combat_step(w, shapes);
}

void world_combat_step(World& w, PreparedShape* shapes) {
  // Cleared before the battle data check, so without a fight the lists are empty rather than
  // stale.
  for (ThreatLists& t : w.combat.threats) t = ThreatLists{};
  if (!w.battle_data) return;
  const bool even = (w.step & 1) == 0;
  StepProps props(w.stage, shapes);
  for (int32_t i = 0; i < kShotCount; ++i) step_shot(w, i, even, props);
  rebuild_threats(w);
}

// The weapon row's impact number picks the outcome: 1 frees the shot with an event, 2 makes a
// blast, 3 a lingering impact, 4 and 5 leave the shot as it is, and other values free it silently.
// Only case 4 heeds emit_effect.
void world_shot_impact(World& w, Shot& s, int which, const FixedMat3& frame, const FixedVec3& at, bool emit_effect,
                       const FixedVec3& normal, uint32_t surface) {
  const WeaponSlot* m = world_weapon_slot(w, s.weapon);
  if (!m || !m->weapon) {
    world_free_shot(s);
    return;
  }
  const WeaponRow& row = *m->weapon;
  const int32_t k = which == 0 ? row.impact : row.impact_alt;
  // A zero normal means the caller has none, and the frame's up row stands in for it.
  const FixedVec3 n = same(normal, FixedVec3{}) ? FixedVec3{frame.m[1][0], frame.m[1][1], frame.m[1][2]} : normal;
  const int32_t a = which == 1 ? 1 : row.behavior == kMissile ? 2 : 0;
  const int32_t owner = s.weapon / 5;
  auto event = [&](int32_t value, const FixedVec3& pos, int32_t effect) {
    world_push_combat_event(w, kEventImpact, owner, value, pos, effect, n, a, static_cast<int32_t>(surface));
  };
  switch (k) {
    case 1:
      // The event reads s.pos, so it has to be pushed before the record is freed.
      event(1, s.pos, row.impact_fx);
      world_free_shot(s);
      break;
    case 2:
      s.state = 3;
      s.kind = 5;
      s.pos = s.hit_pos;
      s.prev_pos = s.trail_pos;
      s.life = m->impact_frames;
      // Turns a 16.16 amount into whole damage, dropping the fraction: 2.5 becomes 2.
      s.damage = m->impact_damage / 65536;
      s.orient = frame;
      s.origin = at;
      event(2, at, row.impact_fx);
      break;
    case 3:
      s.state = 3;
      s.kind = 6;
      s.pos = s.hit_pos;
      s.life = m->impact_frames;
      break;
    case 4:
      event(4, s.pos, emit_effect ? row.impact_fx : -1);
      break;
    case 5:
      event(5, s.pos, row.impact_fx);
      break;
    default:
      world_free_shot(s);
      break;
  }
}

void world_spawn_blast(World& w, int32_t f, const FixedVec3& at) {
  if (f < 0 || f >= kFighterCount) return;
  Fighter& fighter = w.fighters[f];
  const WeaponSlot& m = fighter.combat.weapons[4];
  if (!m.weapon) return;
  const int32_t i = world_claim_shot(w);
  if (i < 0) return;
  Shot& s = w.combat.shots[i];
  FixedXform frame;
  frame.rot = identity();
  frame.t = at;
  world_shot_launch(w, fighter, m, f * 5 + 4, s, frame);
  // Set after the launch so that these values replace whatever it stored and the shot stands still
  // as a blast.
  s.state = 3;
  s.kind = 5;
  s.pos = s.prev_pos = s.trail_pos = s.origin = at;
  s.orient = identity();
  s.life = m.impact_frames;
  s.damage = m.impact_damage / 65536;
}

// The crate test uses the full segment even after a craft hit, so one shot can break both, and hit
// then holds the crate's point. Crates are tried in array order, not by distance. When nothing is
// met, the flags are 0.
uint32_t world_shot_vs_targets(StagePart& stage, const FixedVec3& a, const FixedVec3& b, FixedVec3& hit) {
  uint32_t flags = 0;
  SupplyCraft& craft = stage.craft;
  if (craft.intact == 1 && craft.state != 0 && craft.state != 6 &&
      world_segment_vs_sphere(a, b, craft.route_pos, 0x30000, hit)) {
    craft.intact = 0;
    flags = kCraftFlag;
  }
  for (SupplyCrate& c : stage.crates) {
    if (c.intact == 1 && world_segment_vs_sphere(a, b, c.pos, 0x10000, hit)) {
      c.intact = 0;
      c.state = 3;
      return flags | kCrateFlag;
    }
  }
  return flags;
}

// Finds the nearest crate first and checks the radius last, which suffices because the others are
// no closer. A fighter outside 0..5 ignores the marks, equal distances keep the lower index, and a
// radius below 1 gives -1.
int32_t world_nearest_crate(const StagePart& stage, FixedVec3 point, int fighter, Fixed radius) {
  int32_t best = -1;
  uint64_t best_sq = 0;
  for (int32_t c = 0; c < 3; ++c) {
    const SupplyCrate& crate = stage.crates[c];
    if (crate.state != 1 && crate.state != 2) continue;
    if (fighter >= 0 && fighter < kFighterCount && crate.marks[fighter] != 0) continue;
    const uint64_t sq = distance_sq(crate.pos, point);
    if (best < 0 || sq < best_sq) {
      best = c;
      best_sq = sq;
    }
  }
  if (best < 0 || radius < 1) return -1;
  const auto r2 = static_cast<uint64_t>(int64_t{radius} * radius);
  // Strict, so a crate exactly at the radius is out of reach.
  return r2 > best_sq ? best : -1;
}
