// Whole fights made in memory for the replay checks, the combat fuzz and the
// fight benchmarks: the motion fixture's build with four fitted weapon mounts
// (a muzzle each), the fixture weapon and chip rows (combat_rows.h), AI
// tables, a route graph of every node kind the route rules tell apart, and a
// flat stage grid with the fixture's wall. Two fights use it:
//   duel    two seated fighters facing each other across 30 units, each
//           firing from a pad script (volleys, a beam or a melee arm,
//           missiles on a lock);
//   six AI  six computer entrants on a circle of radius 24, two of them on
//           the entrant's own states, weapons refilled when empty (battle
//           phase 4) so that they fire to the end;
//   busy    six fighters on seats 0..3 (two seats shared) holding every
//           trigger, all 1,024 shots in flight and 100 props, for the
//           benchmarks.
// Everything is integer set-up over src/world alone: the four-build replay
// driver links nothing else.
#pragma once
#include <memory>
#include <vector>

#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_route.h"
#include "src/world/battle_data.h"
#include "src/world/combat/shots.h"
#include "src/world/machine/fighter_setup.h"
#include "src/world/machine/pad_script.h"
#include "src/world/motion/pose.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/stage/stage_part.h"
#include "src/world/step_input.h"
#include "src/world/story_progress.h"
#include "src/world/world.h"
#include "tests/fixtures/combat_rows.h"
#include "tests/world/motion_fight.h"
#include "tests/world/stage/prop_cube.h"

namespace combat_fight {

constexpr Fixed k1 = kFixedOne;

// Buttons of the four triggers in the fights' pads (the motion fixture's
// map leaves 0x1000 and up free).
constexpr uint16_t kTriggerButtons[4] = {0x1000, 0x2000, 0x4000, 0x8000};

// Floor y = 0 over the whole grid and the fixture's thin wall at x -10..-9.9.
inline BattleCollision stage_grid() {
  BattleCollision g;
  g.cell_size = {4 * k1, 8 * k1, 4 * k1};
  g.centre = {0, 12 * k1, 0};
  g.surface_bits[0] = 0x100;
  g.surface_bits[1] = 0x200;
  auto tri = [](FixedVec3 a, FixedVec3 b, FixedVec3 c, FixedVec3 n, int32_t type) {
    FixedTriangle t;
    t.v[0] = a, t.v[1] = b, t.v[2] = c;
    t.normal = n;
    t.type = type;
    return t;
  };
  const Fixed e = 64 * k1, x0 = -10 * k1, x1 = -10 * k1 + k1 / 10, h = 8 * k1, d = 8 * k1;
  const FixedTriangle floor0 = tri({-e, 0, -e}, {e, 0, -e}, {-e, 0, e}, {0, k1, 0}, 1000);
  const FixedTriangle floor1 = tri({e, 0, e}, {-e, 0, e}, {e, 0, -e}, {0, k1, 0}, 1000);
  g.triangles = {floor0,
                 floor1,
                 tri({x1, 0, -d}, {x1, 0, d}, {x1, h, -d}, {k1, 0, 0}, 1001),
                 tri({x1, h, d}, {x1, h, -d}, {x1, 0, d}, {k1, 0, 0}, 1001),
                 tri({x0, 0, -d}, {x0, h, -d}, {x0, 0, d}, {-k1, 0, 0}, 1001),
                 tri({x0, h, d}, {x0, 0, d}, {x0, h, -d}, {-k1, 0, 0}, 1001)};
  g.floor_triangles = {floor0, floor1};
  // Run 0: the floor; run 3: the wall then the floor.
  g.refs = {0, 1, 0xFFFFFFFFu, 2, 3, 4, 5, 0, 1, 0xFFFFFFFFu};
  g.cells.assign(kCollisionCells, 0xFFFFFFFFu);
  for (uint32_t x = 0; x < 32; ++x)
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t z = 0; z < 32; ++z)
        g.cells[x << 7 | y << 5 | z] = (x >= 12 && x <= 14 && z >= 13 && z <= 18) ? 3 : 0;
  g.floor_refs = {0, 1, 0xFFFFFFFFu};
  g.floor_cells.assign(kCollisionFloorCells, 0);
  world_grid_prepare(g);
  g.loaded = 1;
  return g;
}

// Twelve nodes along a loop of radius 30: kinds 3, 0, 2, 5, 7, 4, 1 in turn,
// node 3 without links, node 4 of id 104, the others linked both ways.
inline std::vector<RouteNode> route_graph() {
  static const int32_t kKinds[7] = {3, 0, 2, 5, 7, 4, 1};
  constexpr int n = 12;
  std::vector<RouteNode> nodes(n);
  for (int i = 0; i < n; ++i) {
    RouteNode& r = nodes[static_cast<size_t>(i)];
    r.id = i == 4 ? 104 : i;
    r.kind = kKinds[i % 7];
    if (i != 3) r.links = {(i + 1) % n, (i + n - 1) % n};
    r.segments = 1;
    const FixedVec3 a{sim_mul(30 * k1, sim_sin(static_cast<Angle>(i * 0x15555555u))), 0,
                      sim_mul(30 * k1, sim_cos(static_cast<Angle>(i * 0x15555555u)))};
    const FixedVec3 b{sim_mul(30 * k1, sim_sin(static_cast<Angle>((i + 1) * 0x15555555u))), 0,
                      sim_mul(30 * k1, sim_cos(static_cast<Angle>((i + 1) * 0x15555555u)))};
    r.points = {a,
                {a.x + (b.x - a.x) / 3, k1, a.z + (b.z - a.z) / 3},
                {a.x + 2 * (b.x - a.x) / 3, k1, a.z + 2 * (b.z - a.z) / 3},
                b};
  }
  return nodes;
}

// Spread-out table values, so that a row or column read wrongly changes the fight.
inline void ai_tables(AiTables& ai, const WeaponTables& weapons) {
  for (int r = 0; r < kAiTransitionRows; ++r)
    for (int j = 0; j < 5; ++j) {
      ai.transition_normal[r][j] = (r * 37 + j * 53) % 256;
      ai.transition_alternate[r][j] = (r * 29 + j * 71) % 256;
    }
  for (int p = 0; p < kAiSelectionRows; ++p)
    for (int c = 0; c < kAiSelectionCells; ++c) ai.selection_profiles[p][c] = (p * 7 + c * 3) % kAiTransitionRows;
  for (int b = 0; b < kAiStatBands; ++b) {
    ai.stat_bands[b][0] = (b * 13) % 101;
    ai.stat_bands[b][1] = (b * 17 + 5) % 101;
    ai.stat_bands[b][2] = (b * 23 + 9) % 101;
  }
  for (int j = 0; j < 5; ++j) ai.result_map[j] = (j * 3 + 1) % 7;
  for (int r = 0; r < kAiLevelTimingRows; ++r)
    for (int s = 0; s < 6; ++s) ai.level_timing[r][s] = 20 + (r * 11 + s * 37) % 200;
  ai.search_move_weights = {30, 20, 10, 40, 5};
  for (const WeaponRow& w : weapons.arm) ai.arm_weapons.push_back({w.behavior, w.lock_rule});
  for (const WeaponRow& w : weapons.back) ai.back_weapons.push_back({w.behavior, w.lock_rule});
  ai.routes = route_graph();
  ai.route_hops = sim_ai_route_hops(ai.routes);
}

// The builds the fights take: entrant e has build id e.
inline const std::vector<EntrantBuild>& entrants() {
  static const std::vector<EntrantBuild> kEntrants = [] {
    std::vector<EntrantBuild> e(3);
    e[0].chip = 1;
    e[0].weapon[0] = 1, e[0].weapon[1] = 3, e[0].weapon[2] = 1, e[0].weapon[3] = 2;
    e[1].chip = 2;
    e[1].weapon[0] = 2, e[1].weapon[1] = 4, e[1].weapon[2] = 1;
    e[2].chip = 1;
    e[2].weapon[0] = 1, e[2].weapon[1] = 2, e[2].weapon[2] = 2, e[2].weapon[3] = 1;
    return e;
  }();
  return kEntrants;
}

inline std::shared_ptr<BattleData> battle_data() {
  std::shared_ptr<BattleData> d = motion_fight::battle_data();
  WeaponTables& t = d->weapon_tables;
  t.arm.resize(37);
  t.back.resize(3);
  t.chips.resize(3);
  for (const fixtures::CombatWeaponRow& r : fixtures::combat_weapon_rows())
    (r.back ? t.back : t.arm)[static_cast<size_t>(r.row)] = r.w;
  for (const fixtures::CombatChipRow& r : fixtures::combat_chip_rows()) t.chips[static_cast<size_t>(r.row)] = r.c;
  // The volleys and missiles break a weapon on four critical hits in ten, so
  // that the fights see parts break.
  for (WeaponRow* w : {&t.arm[1], &t.arm[2], &t.back[1]}) w->break_chance = fixtures::flat_curve(40);
  // Arm mounts C and D on the body, left and right of the cockpit.
  std::vector<BuildGraphNode>& g = d->graph_nodes;
  g.push_back(motion_fight::graph_node(0, kNodeMountC, 7, {}, {k1 / 2, -2 * k1, k1 / 2}));
  g.push_back(motion_fight::graph_node(0, kNodeMountD, 8, {}, {-k1 / 2, -2 * k1, k1 / 2}));
  g[0].children.push_back(9);
  g[0].children.push_back(10);
  FighterBuild& b = d->builds[0];
  for (int k = 0; k < 4; ++k) {
    b.weapon_fitted[k] = 1;
    b.weapon_class[k] = 0;
    b.mounts[k] = {MountPoint{0, {}, {}, 0}};
    b.muzzles[k] = {AttachPoint{{0, 0, k1}, 0}};
  }
  const FighterBuild first = b;
  for (int e = 1; e < 3; ++e) {
    d->builds.push_back(first);
    d->builds.back().build_id = e;
  }
  for (const EntrantBuild& e : entrants()) d->part_tables.presets.push_back(e);
  ai_tables(d->ai, t);
  d->collision = stage_grid();
  return d;
}

// Motion as the motion fixture sets it, then the build's combat parts.
inline void place(World& w, int slot, int seat, int32_t build_id, FixedVec3 pos, Angle heading) {
  Fighter& f = w.fighters[slot];
  motion_fight::setup_fighter(f, slot, seat);
  f.build_id = build_id;
  f.pos = f.prev_pos = pos;
  f.heading = f.camera.view_yaw = heading;
  for (int k = 0; k < 4; ++k) f.button_map[k] = kTriggerButtons[k];
  fighter_setup_parts(f, *w.battle_data, entrants()[static_cast<size_t>(build_id)]);
  f.combat.durability = f.combat.durability_max = 3000;
  f.combat.alive = 1;
  if (seat < 0) sim_ai_reset(w, slot, 20 * slot - 40, slot % kAiSelectionRows);
}

inline std::unique_ptr<World> duel() {
  auto w = std::make_unique<World>();
  w->battle_data = battle_data();
  w->battle_phase = 0;
  place(*w, 0, 0, 0, {0, 0, -15 * k1}, 0);
  place(*w, 1, 1, 1, {0, 0, 15 * k1}, 0x80000000u);
  return w;
}

// Seat 0 holds its volley, then its beam, then locks and looses missiles
// while strafing; seat 1 answers with its paid-once volley and closes in for
// melee. Lines: steps, left x, left y, right x, right y, buttons.
inline PadScript duel_script(int seat) {
  PadScript s;
  auto line = [&](int32_t steps, float lx, float ly, float rx, uint32_t buttons) {
    s.lines.push_back({steps, lx, ly, rx, 0, buttons});
  };
  const uint32_t a = kTriggerButtons[0], b = kTriggerButtons[1], c = kTriggerButtons[2], d = kTriggerButtons[3];
  if (seat == 0) {
    line(20, 0, 0, 0, 0);
    line(90, 0, 0, 0, a);
    line(60, 0, 0, 0.5f, b);
    line(40, 0, 0.5f, 0, c);
    line(30, 0, 0, -0.6f, c | d);
    line(60, 0.2f, 0.3f, 0, a | c);
    line(100, 0, 0, 0.4f, b | d);
  } else {
    line(30, 0, 0, 0, 0);
    line(80, 0, 0, 0, a);
    line(60, 0, 1, 0, 0);
    line(40, 0, 0.5f, 0, b);
    line(60, -0.3f, 0.2f, 0, a | c);
    line(120, 0.3f, 0.6f, 0, b | c);
  }
  return s;
}

inline std::unique_ptr<World> six_ai() {
  auto w = std::make_unique<World>();
  w->battle_data = battle_data();
  w->battle_phase = 4;
  // Computer entrants of the current roster; the ticket roles put slots 2
  // and 4 on the entrant's own states.
  static const int32_t kRoles[kFighterCount] = {2, 2, 1, 2, 0, 2};
  RumbleContext& r = w->rumble[story_slot_of_area(w->story.area_selected)];
  r.entrants = kFighterCount;
  for (int i = 0; i < kFighterCount; ++i) {
    r.roster[i].player = -1;
    r.roster[i].ticket.role = kRoles[i];
    r.roster[i].pilot.team = -1;  // no team: each sees the other five as opponents
  }
  for (int i = 0; i < kFighterCount; ++i) {
    const auto a = static_cast<Angle>(static_cast<uint32_t>(i) * 0x2AAAAAAAu);
    place(*w, i, -1, i % 3, {sim_mul(24 * k1, sim_sin(a)), 0, sim_mul(24 * k1, sim_cos(a))},
          static_cast<Angle>(a + 0x80000000u));
  }
  return w;
}

// All six fighters hold every trigger: seats 0..3, fighters 4 and 5 sharing
// seats 0 and 1. The pads of busy_input().
inline std::unique_ptr<World> busy_fight() {
  auto w = std::make_unique<World>();
  w->battle_data = battle_data();
  w->battle_phase = 4;
  for (int i = 0; i < kFighterCount; ++i) {
    const auto a = static_cast<Angle>(static_cast<uint32_t>(i) * 0x2AAAAAAAu);
    place(*w, i, i % 4, i % 3, {sim_mul(20 * k1, sim_sin(a)), 0, sim_mul(20 * k1, sim_cos(a))},
          static_cast<Angle>(a + 0x80000000u));
  }
  // 100 crates and pillars on a 10 x 10 lattice between the fighters, of the
  // kinds that break, vanish and come back.
  SelectorProps sel;
  sel.types = {0, 1, 7, 8};
  sel.shapes = {stage_test::cube_shape_fixed(k1 / 2), stage_test::cube_shape_fixed(k1),
                stage_test::cube_shape_fixed(3 * k1 / 4), stage_test::cube_shape_fixed(k1 / 4)};
  w->stage.present = 1;
  for (int i = 0; i < 100; ++i) {
    PropPlacement row;
    row.model = i;
    row.pos = {(i % 10 - 5) * 5 * k1 + 2 * k1, k1, (i / 10 - 5) * 5 * k1 + 2 * k1};
    row.rot[1] = static_cast<Angle>(static_cast<uint32_t>(i) * 0x9E3779B9u);
    row.shape = i % 4;
    world_place_prop(w->stage, row, sel);
  }
  // Every shot in flight from the fighters' volley and missile mounts, lives
  // staggered so that the pool turns over.
  for (int i = 0; i < kShotCount; ++i) {
    Shot& s = w->combat.shots[i];
    const int owner = i % kFighterCount, mount = i % 3 == 2 ? 2 : 0;
    const auto a = static_cast<Angle>(static_cast<uint32_t>(i) * 0x9E3779B9u);
    s.weapon = owner * 5 + mount;
    s.state = 1;
    s.kind = mount == 2 ? 3 : 1;
    s.target = mount == 2 ? (owner + 1) % kFighterCount : -1;
    sim_frame_from_dir(s.orient, FixedVec3{sim_sin(a), 0, sim_cos(a)}, FixedVec3{0, k1, 0});
    s.pos = s.prev_pos = s.trail_pos =
        s.origin = {sim_mul(30 * k1, sim_sin(a ^ 0x5A5A5A5Au)), 2 * k1, sim_mul(30 * k1, sim_cos(a ^ 0x3C3C3C3Cu))};
    s.vel = {sim_sin(a) / 2, 0, sim_cos(a) / 2};
    s.life = (30 + i % 300) * k1;
    s.radius = k1 / 4;
    s.damage = 5;
  }
  return w;
}

inline StepInput busy_input() {
  StepInput in;
  for (int s = 0; s < 4; ++s) {
    in.pads[s].buttons = kTriggerButtons[0] | kTriggerButtons[1] | kTriggerButtons[2] | kTriggerButtons[3];
    in.pads[s].connected = 1;
    in.pads[s].left_x = static_cast<int16_t>(s * 6000 - 9000);
  }
  return in;
}

}  // namespace combat_fight
