// A small scripted fight for the motion rules: a build with a cockpit on two
// two-bone legs, leg class 0's clip records, four stage cameras, and
// fighters set up by hand on a flat floor at y = 0 (the driver puts a
// fighter that sank below it back on it after each step, standing in for a
// stage grid). Shared by the determinism run and the world benchmark.
#pragma once
#include <memory>
#include <vector>

#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/machine/pad_script.h"
#include "src/world/motion/motion_states.h"
#include "src/world/motion/pose.h"
#include "src/world/world.h"

namespace motion_fight {

inline BuildGraphNode graph_node(int32_t type, int32_t flags, int32_t matrix, std::vector<int32_t> children,
                                 FixedVec3 translate) {
  BuildGraphNode n;
  n.type = type;
  n.flags = flags;
  n.matrix = matrix;
  n.children = std::move(children);
  n.translate = translate;
  return n;
}

// Leg class 0's clip records: walks, runs, turns, jump, fall, dodges, the
// destroyed clip, run stop and idle.
inline void clip_records(BattleData& d) {
  constexpr Fixed k = kFixedOne;
  auto clip = [&](int c, int loop_start, int loop_end, int length) {
    d.leg_classes[0].timing[c] = LegMotionTiming{0, loop_start * k, loop_end * k, length * k};
  };
  clip(kClipWalk, 4, 20, 24);
  clip(kClipWalkBack, 4, 20, 24);
  for (int c : {2, 3, 4, 5, 6, 7}) clip(c, 4, 16, 20);
  clip(kClipTurnLeft, 0, 10, 20);
  clip(kClipTurnRight, 0, 10, 20);
  clip(kClipJump, 10, 20, 30);
  clip(kClipFall, 5, 10, 120);
  clip(kClipDestroyed, 0, 5, 5);
  for (int c : {13, 14, 15, 16}) clip(c, 3, 10, 16);
  clip(kClipRunStop, 0, 10, 12);
  clip(kClipIdle, 0, 30, 40);
}

inline std::shared_ptr<BattleData> battle_data() {
  auto d = std::make_shared<BattleData>();
  constexpr Fixed k = kFixedOne;
  clip_records(*d);
  d->leg_classes[0].attachments[13] = LegAttachment{{0, k / 2, 0}, 3, {}};
  // Body 0 with the cockpit (and the head hit point); legs 1..4 and 5..8.
  d->graph_nodes = {
      graph_node(0, static_cast<int32_t>(0x80000004u), 0, {1, 5}, {0, 3 * k, 0}),
      graph_node(kNodeLegChain, 0, -1, {2}, {}),
      graph_node(0, 0, 1, {3}, {k / 2, 0, 0}),
      graph_node(0, 0, 2, {4}, {0, -3 * k / 2, 0}),
      graph_node(0, 0, 3, {}, {0, -3 * k / 2, 0}),
      graph_node(kNodeLegChain, 0, -1, {6}, {}),
      graph_node(0, 0, 4, {7}, {-k / 2, 0, 0}),
      graph_node(0, 0, 5, {8}, {0, -3 * k / 2, 0}),
      graph_node(0, 0, 6, {}, {0, -3 * k / 2, 0}),
  };
  // Stage cameras (zone 0, which every stage without zones uses), two of
  // them at one distance from the start, for the camera cycle's type 5.
  d->rail_points.points = {{20 * k, 6 * k, 0}, {-20 * k, 6 * k, 0}, {0, 8 * k, 30 * k}, {0, 4 * k, -12 * k}};
  d->rail_points.zones[0][1] = 4;
  FighterBuild b;
  b.build_id = 0;
  b.leg_class = 0;
  b.leg_graph = 0;
  b.leg_motions.slot_clips.assign(37, 0);
  b.leg_motions.clips.resize(1);
  d->builds.push_back(std::move(b));
  return d;
}

inline void setup_fighter(Fighter& f, int32_t slot, int32_t seat) {
  constexpr Fixed k = kFixedOne;
  f.active = 1;
  f.slot = slot;
  f.seat = seat;
  f.build_id = 0;
  f.pos = FixedVec3{slot * 8 * k, 0, 0};
  f.on_ground = 1;
  f.radius = k;
  f.walk = k / 8;
  f.run = k / 3;
  f.turn_rate = 0x00800000u;
  f.air_turn_rate = 0x00400000u;
  f.jump_speed_half = k / 2;
  f.jump_thrust = 40000;
  f.slide_ratio = k / 2;
  f.slide_root = 3 * k / 4;
  f.slide_step = k / 64;
  f.dodge_ground = k / 2;
  f.dodge_air = k / 4;
  f.speed_cap = k / 2;
  f.combat.durability = 1000;
  // A run, B jump and thrust, X and Y dodge right and left.
  const uint16_t map[11] = {0, 0, 0, 0, 0x200, 0x100, 0x400, 0x800, 0, 1, 2};
  for (int i = 0; i < 11; ++i) f.button_map[i] = map[i];
}

// Idle, a walk pushed into a run, a run held with A, a stop, a jump with
// thrust, dodges both ways, then the camera cycled with the d-pad.
inline PadScript script() {
  PadScript s;
  auto line = [&](int32_t steps, float lx, float ly, uint32_t buttons) {
    s.lines.push_back({steps, lx, ly, 0, 0, buttons});
  };
  line(60, 0, 0, 0);
  line(120, 0, 1, 0);
  line(100, 0.3f, 1, 0x100);
  line(60, 0, 0, 0);
  line(40, 0, 0, 0x200);
  line(120, 0, 0, 0);
  line(1, 0, 0, 0x400);
  line(60, 0, 0, 0);
  line(1, 0, 0, 0x800);
  line(60, 0, 0, 0);
  for (int i = 0; i < 6; ++i) {
    line(1, 0, 0, 0x8);
    line(20, 0, 0, 0);
  }
  line(200, -0.5f, -1, 0);
  return s;
}

// The stand-in floor: a fighter below y = 0 stands on it.
inline void floor_step(World& w) {
  for (Fighter& f : w.fighters) {
    if (f.active != 1 || f.pos.y > 0) continue;
    f.pos.y = 0;
    f.vel.y = 0;
    f.on_ground = 1;
  }
}

}  // namespace motion_fight
