/*
 * Moves a fighter along the stage's graph of route nodes, whose points are the controls of cubic
 * curves, three to a segment. sim_ai_find_route_point puts the fighter on a node,
 * sim_ai_advance_route moves the goal in ai.route_point along the curve and over a link at its
 * end, and sim_ai_follow_route turns that goal into sticks, buttons and recovery when blocked.
 * They share the route fields of AiState: route_current is the graph index whose kind sets the
 * rules, route_node the node whose curve and links are walked. sim_ai_route_step adds the waits of
 * kind 2 and clears the count that makes sim_ai_follow_route choose again.
 */
#include "src/world/ai/ai_route.h"

#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_helpers.h"
#include "src/world/ai/ai_internal.h"
#include "src/world/ai/ai_steering.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/motion/motion_states.h"
#include "src/world/queries.h"
#include "src/world/random_table.h"
#include "src/world/world.h"

namespace {

using Wide = SimWide;

// Node i, node 0 for an index outside the graph, null for an empty graph.
const RouteNode* node_at(const AiTables& t, int64_t i) {
  if (t.routes.empty()) return nullptr;
  if (i < 0 || i >= static_cast<int64_t>(t.routes.size())) i = 0;
  return &t.routes[static_cast<size_t>(i)];
}

// The range test must come before the shift, since shifting a 32-bit value by 32 or more is
// undefined.
bool kind_in(int32_t kind, uint32_t mask) { return kind >= 0 && kind < 32 && (mask >> kind) & 1u; }

// Indices past either end use the nearest point, so a curve whose last control points are absent
// repeats its final one.
FixedVec3 point_of(const RouteNode& n, int64_t j) {
  if (n.points.empty()) return FixedVec3{};
  if (j < 0) j = 0;
  if (j >= static_cast<int64_t>(n.points.size())) j = static_cast<int64_t>(n.points.size()) - 1;
  return n.points[static_cast<size_t>(j)];
}

uint64_t saturate_u64(Wide v) { return v > static_cast<Wide>(UINT64_MAX) ? UINT64_MAX : static_cast<uint64_t>(v); }

Fixed rounded_length(int64_t x, int64_t y, int64_t z) {
  const uint64_t r = sim_isqrt_round(saturate_u64(Wide{x} * x + Wide{y} * y + Wide{z} * z));
  return r > INT32_MAX ? INT32_MAX : static_cast<Fixed>(r);
}

// r(x): a 64-bit product back to 16.16, halves away from zero, capped.
int64_t r16(int64_t v) { return ai_saturate(ai_round_half_away(v, 65536)); }

int32_t kind_of_current(const AiContext& c) {
  if (c.ai->route_current < 0) return -1;
  const RouteNode* n = node_at(*c.tables, c.ai->route_current);
  return n ? n->kind : -1;
}

}  // namespace

// For each node, finds which of its links begins the shortest way to a node of kind 0 or 1, by a
// breadth-first search; -1 means none can be reached. If node 0 links to 1 and 2, node 1 is a dead
// end of kind 2 and node 2 leads to a node of kind 0, the entry for node 0 is 1, the position of
// the link and not the node's index.
std::vector<int32_t> sim_ai_route_hops(const std::vector<RouteNode>& nodes) {
  const int32_t count = static_cast<int32_t>(nodes.size());
  std::vector<int32_t> hops(nodes.size(), -1);
  std::vector<int32_t> first(nodes.size());
  std::vector<int32_t> queue;
  std::vector<uint8_t> seen(nodes.size());
  queue.reserve(nodes.size());
  for (int32_t start = 0; start < count; ++start) {
    std::fill(seen.begin(), seen.end(), 0);
    queue.clear();
    const std::vector<int32_t>& links = nodes[static_cast<size_t>(start)].links;
    for (size_t p = 0; p < links.size(); ++p) {
      const int32_t e = links[p];
      if (e < 0 || e >= count || seen[static_cast<size_t>(e)]) continue;
      seen[static_cast<size_t>(e)] = 1;
      // The position of the starting link is handed on to the nodes found behind it, so the search
      // needs no walk back. On equal distance the earlier link wins.
      first[static_cast<size_t>(e)] = static_cast<int32_t>(p);
      queue.push_back(e);
    }
    for (size_t head = 0; head < queue.size(); ++head) {
      const int32_t v = queue[head];
      const RouteNode& n = nodes[static_cast<size_t>(v)];
      if (n.kind == 0 || n.kind == 1) {
        hops[static_cast<size_t>(start)] = first[static_cast<size_t>(v)];
        break;
      }
      for (int32_t e : n.links) {
        if (e < 0 || e >= count || seen[static_cast<size_t>(e)]) continue;
        seen[static_cast<size_t>(e)] = 1;
        first[static_cast<size_t>(e)] = first[static_cast<size_t>(v)];
        queue.push_back(e);
      }
    }
  }
  return hops;
}

int32_t sim_ai_node_kind(const AiContext& c) { return kind_of_current(c); }

// A fighter on a kind 0 node keeps its route. Mask 61 allows kinds 0, 2, 3, 4 and 5, and 189 adds
// kind 7, which is therefore left out in states 4 and 5.
void sim_ai_choose_route(AiContext& c, bool reverse) {
  if (kind_of_current(c) == 0) return;
  FixedVec3 d = sim_ai_facing(c);
  // Negated as unsigned so that the lowest value wraps instead of overflowing.
  if (reverse) d.x = static_cast<Fixed>(0u - static_cast<uint32_t>(d.x));
  const uint32_t kinds = (sim_ai_in_state4(c) || sim_ai_in_state5(c)) ? 61u : 189u;
  sim_ai_find_route_point(c, c.fighter->pos, d, kinds, reverse, true);
}

// Picks the nearest point among nodes of the allowed kinds. With use_direction, a point ahead
// within the limit beats a nearer one behind; points behind serve until one ahead is found. An
// empty graph leaves the route as it was.
void sim_ai_find_route_point(AiContext& c, const FixedVec3& from, const FixedVec3& dir, uint32_t kinds, bool far,
                             bool use_direction) {
  AiState& ai = *c.ai;
  const std::vector<RouteNode>& nodes = c.tables->routes;
  if (nodes.empty()) return;  // no graph, no route
  int32_t best_node;
  if (ai.route_valid == 1) {
    best_node = ai.route_node;
  } else {
    ai.route_node = 0;
    best_node = 0;
    if (c.world->battle_data) {
      for (const EntryPoint& e : c.world->battle_data->entry_points) {
        const int64_t dy = int64_t{e.y} - from.y;
        const int64_t dx = int64_t{e.x} - from.x;
        const int64_t dz = int64_t{e.z} - from.z;
        // Without a valid route, a position less than 10.5 above an entry point and within 5.97 of
        // it sideways (391250 squared) may only join kind 0 nodes, as mask 1 holds that bit alone.
        if (dy >= -688127 && dy <= -1 && dx * dx + dz * dz < 153076562500) {
          kinds = 1;
          break;
        }
      }
    }
  }
  int64_t best = 0x3E80000;
  FixedVec3 best_point{};
  bool found = false;
  const int64_t limit = far ? 0x640000 : 0x140000;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const RouteNode& n = nodes[i];
    if (!kind_in(n.kind, kinds) || n.segments <= 0) continue;
    // Segment n uses points 3n to 3n + 3, so this count leaves out the last end point of the node.
    const int64_t points = 3 * int64_t{n.segments};
    for (int64_t j = 0; j < points; ++j) {
      const FixedVec3 p = point_of(n, j);
      const int64_t vx = int64_t{p.x} - from.x, vy = int64_t{p.y} - from.y, vz = int64_t{p.z} - from.z;
      const int64_t o = rounded_length(vx, vy, vz);
      if (use_direction) {
        int64_t u[3] = {0, 0, 0};
        // A point exactly at the position keeps a zero direction, which counts as not ahead and
        // avoids dividing by 0.
        if (o > 0) {
          const int64_t v[3] = {vx, vy, vz};
          for (int k = 0; k < 3; ++k) u[k] = ai_saturate(ai_round_half_away(v[k] * 65536, o));
        }
        const int64_t dot = u[0] * dir.x + u[1] * dir.y + u[2] * dir.z;
        // 10109 is about 0.154, so ahead means within roughly 81 degrees of a unit direction.
        const bool ahead = ai_round_half_away(dot, 65536) >= 10109;
        // Once something ahead is known, the first point that isn't ahead ends the search of this
        // node, and the next node is tried.
        if (!ahead && found) break;
        if (ahead && !found && o < limit) {
          // Forgets a nearer point behind: with one at 3.0 already held, a point ahead at 15.0
          // raises the limit to 25.0 and so wins the test below. From then on only nearer points
          // ahead replace it.
          best = o + 0xA0000;
          found = true;
        }
      }
      if (o < best) {
        best = o;
        best_point = p;
        best_node = static_cast<int32_t>(i);
      }
    }
  }
  ai.route_node = ai.route_current = best_node;
  const RouteNode* b = node_at(*c.tables, best_node);
  ai.route_segments = b->segments;
  ai.route_segment = 0;
  ai.route_t = 0;
  ai.route_point = best_point;
  ai.route_valid = 1;
}

// Returns 0 while the goal is not reached, 1 when it moves on within the node and 2 at the node's
// end.
int32_t sim_ai_advance_route(AiContext& c, uint32_t mode, uint32_t avoid) {
  AiState& ai = *c.ai;
  if (ai.route_current < 0 || c.tables->routes.empty()) return 0;
  const Fighter& f = *c.fighter;
  // Squared distances with 32 fraction bits: 2.0 for kind 7 and 6.0 for the others.
  const int64_t arrive = kind_of_current(c) == 7 ? 0x400000000 : 0x2400000000;
  const Wide dx = int64_t{f.pos.x} - ai.route_point.x;
  const Wide dy = static_cast<int32_t>(static_cast<uint32_t>(f.pos.y) - static_cast<uint32_t>(ai.route_point.y));
  const Wide dz = int64_t{f.pos.z} - ai.route_point.z;
  const int64_t rise = int64_t{ai.route_point.y} - f.pos.y;
  // A goal far above or below still counts once the fighter is under or over it: 4.0 away on the
  // ground and 10.0 in height gives 116, over the limit of 36, but 16 on the ground alone passes
  // because the height is above 3.0.
  const bool arrived =
      dx * dx + dy * dy + dz * dz < arrive || (dx * dx + dz * dz < arrive && (rise < 0 ? -rise : rise) > 196608);
  if (!arrived) return 0;

  const RouteNode& curve = *node_at(*c.tables, ai.route_node);
  const int64_t n = ai_route_segment(ai);
  const int32_t steps = curve.kind == 7 ? 20 : 5;
  // A stored curve step below 0 counts as 0, and the count stops at the
  // largest value, so the curve weights stay within 64 bits.
  const int64_t step_t = int64_t{ai.route_t < 0 ? 0 : ai.route_t} + 1;
  ai.route_t = static_cast<int32_t>(step_t > INT32_MAX ? INT32_MAX : step_t);
  if (ai.route_t < steps) {
    const int64_t t = ai_round_half_away(int64_t{ai.route_t} * 65536, steps);
    const int64_t g = 65536 - t;
    // The cubic weights of the four control points, with t the share of the segment done: step 2
    // of 5 gives t = 0.4 and weights of about 0.216, 0.432, 0.288 and 0.064. Each product is
    // rounded back to 16.16 before the next, so another grouping would change the low bits.
    const int64_t tt = r16(t * t);
    const int64_t basis[4] = {r16(r16(g * g) * g), r16(t * r16(g * 3 * g)), r16(tt * 3 * g), r16(tt * t)};
    uint32_t sum[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const FixedVec3 p = point_of(curve, 3 * n + k);
      sum[0] += static_cast<uint32_t>(r16(basis[k] * p.x));
      sum[1] += static_cast<uint32_t>(r16(basis[k] * p.y));
      sum[2] += static_cast<uint32_t>(r16(basis[k] * p.z));
    }
    ai.route_point = FixedVec3{static_cast<Fixed>(sum[0]), static_cast<Fixed>(sum[1]), static_cast<Fixed>(sum[2])};
    return 1;
  }
  // The full step count isn't put through the curve; the goal goes straight to the point where
  // this segment ends and the next begins.
  if (n < int64_t{ai.route_segments} - 1) {
    ai.route_segment = static_cast<int32_t>(n + 1);
    ai.route_t = 0;
    ai.route_point = point_of(curve, 3 * (n + 1));
    return 1;
  }
  const int32_t links = static_cast<int32_t>(curve.links.size());
  // A node without links reports its end and stays the current one.
  if (links <= 0) return 2;
  int32_t k = -1;
  if (mode == 2) {
    // The search runs from route_current while the link is taken from the
    // curve node (route_node); a position past the curve node's links falls
    // through to the rules below.
    const std::vector<int32_t>& hops = c.tables->route_hops;
    const int64_t cur = ai.route_current < static_cast<int64_t>(hops.size()) ? ai.route_current : 0;
    if (!hops.empty() && hops[static_cast<size_t>(cur)] >= 0 && hops[static_cast<size_t>(cur)] < links)
      k = hops[static_cast<size_t>(cur)];
  }
  // Past this point mode is read as a mask of kinds: a mode of 2 also makes a kind 1 node without
  // a usable hop take its first link.
  if (k < 0 && kind_in(curve.kind, mode)) k = 0;
  if (k < 0) {
    // Draws only when no rule above chose a link. From the drawn link the probe goes round to the
    // first whose kind isn't in avoid: with 3 links, a draw of 2 and link 2 avoided, link 0 is
    // next. If all are avoided, the drawn one stands.
    const uint32_t drawn = static_cast<uint32_t>(sim_random_next(c.world->random)) % static_cast<uint32_t>(links);
    k = static_cast<int32_t>(drawn);
    bool free = false;
    for (int32_t probe = 0; probe < links; ++probe) {
      if (!kind_in(node_at(*c.tables, curve.links[static_cast<size_t>(k)])->kind, avoid)) {
        free = true;
        break;
      }
      k = (k + 1) % links;
    }
    if (!free) k = static_cast<int32_t>(drawn);
  }
  const int32_t e = curve.links[static_cast<size_t>(k)];
  const RouteNode& next = *node_at(*c.tables, e);
  ai.route_node = next.id;
  ai.route_current = e;
  ai.route_segments = next.segments;
  ai.route_segment = 0;
  ai.route_t = 0;
  ai.route_point = point_of(next, 0);
  ai.route_valid = 1;
  return 2;
}

int32_t sim_ai_route_step(AiContext& c, uint32_t mode, uint32_t avoid) {
  AiState& ai = *c.ai;
  // Read before the advance, which may change route_current; the test for kind 7 below is about
  // the node being left.
  const int32_t k = kind_of_current(c);
  // Holds the goal during the standing part of the kind 2 cycle that sim_ai_follow_route counts.
  if (k == 2 && ai.wait_count <= 30) return 0;
  const int32_t r = sim_ai_advance_route(c, mode, avoid);
  if (r == 0) return 0;
  ai.reroute_count = 0;
  if (k == 7 && r == 2) {
    if (c.world->battle_data) fighter_set_motion(*c.fighter, *c.world->battle_data, 28, 11, 0, 0);
    return 2;
  }
  return r;
}

// Asks for a jump when the goal is at least 3.0 higher, the fighter moves faster than about 0.05,
// and the climb is steeper than 41177 / 65536 radians, or 36 degrees. A goal 4.0 up and 5.0 away
// (38.7 degrees) passes; at 6.0 away (33.7) it fails.
bool sim_ai_ledge_jump(const AiContext& c) {
  const Fighter& f = *c.fighter;
  const AiState& ai = *c.ai;
  const int64_t a = int64_t{ai.route_point.y} - f.pos.y;
  if (a < 0x30000) return false;
  const int64_t v[3] = {f.vel_copy.x, f.vel_copy.y, f.vel_copy.z};
  int64_t twice[3];
  for (int k = 0; k < 3; ++k) twice[k] = ai_saturate(2 * v[k]);
  if (rounded_length(twice[0], twice[1], twice[2]) <= 6553) return false;
  const int64_t t = rounded_length(int64_t{ai.route_point.x} - f.pos.x, 0, int64_t{ai.route_point.z} - f.pos.z);
  return sim_ai_angle_radians(sim_atan2(a, t)) > 41177;
}

void sim_ai_follow_route(AiContext& c) {
  AiState& ai = *c.ai;
  Fighter& f = *c.fighter;
  // Jump buttons last one think: they are dropped here and pressed again below where still wanted.
  sim_ai_release(c, 6);
  if (kind_of_current(c) != 0) {
    // sim_ai_route_step clears this count on progress, so 120 means that many thinks without
    // reaching a goal. A random bit then decides whether to search in reverse.
    if (ai.reroute_count >= 120) {
      ai.reroute_count = 0;
      sim_ai_choose_route(c, (sim_random_next(c.world->random) & 1) != 0);
    } else {
      ai.reroute_count = static_cast<int16_t>(ai.reroute_count + 1);
    }
  }
  // A hit taken on a kind 7 node moves the fighter to another kind, as mask 61 lacks bit 7; facing
  // plays no part in the choice.
  if (world_fighter_durability(*c.world, c.index) < ai.last_durability && kind_of_current(c) == 7)
    sim_ai_find_route_point(c, f.pos, FixedVec3{}, 61, false, false);

  // Tells the switch on node kind that a recovery owns move_y. Kind 0 is the exception and sets
  // its own speed regardless.
  bool recovering = false;
  const bool airborne = sim_ai_in_state4(c) || sim_ai_in_state5(c);
  if (!airborne && sim_ai_ledge_jump(c)) {
    ai.ledge_y = f.pos.y;
    sim_ai_press(c, 6);
    ai.move_y = kFixedOne;
    ai.turn = 0;
  } else if (sim_ai_in_state5(c) && f.mode == 3) {
    ai.move_y = kFixedOne;
    ai.turn = 0;
    sim_ai_press(c, 2);
  } else if (airborne) {
    ai.ledge_y = f.pos.y;
    sim_ai_press(c, 2);
    sim_ai_steer_to_point(c, ai.route_point);
    if (ai.recover_steps <= 9) ai.recover_steps = 0;
  } else {
    sim_ai_steer_to_point(c, ai.route_point);
    // recover_steps works as a script: up to 14 back off, 15 to 29 steer without moving forward,
    // 30 may step sideways, and from 31 on walk normally. This function resets the count but
    // doesn't raise it.
    const int32_t s = ai.recover_steps;
    if (s >= 31 && ai.blocked) {
      // A blocked fighter jumps if its last such jump is 90 or more thinks old; otherwise it
      // restarts the script from backing off.
      if (ai.since_jump < 90) {
        ai.move_y = -kFixedOne;
        ai.recover_steps = 0;
        recovering = true;
      } else {
        sim_ai_press(c, 6);
        ai.since_jump = 0;
      }
    } else if (s <= 14) {
      ai.move_y = -kFixedOne;
      recovering = true;
      // The last step of backing off picks a new route, so the steering that follows aims at a new
      // goal; kind 0 keeps its own.
      if (s == 14 && ai.route_current >= 0 && kind_of_current(c) != 0)
        sim_ai_choose_route(c, (sim_random_next(c.world->random) & 1) != 0);
    } else if (s <= 29) {
      sim_ai_steer_to_point(c, ai.route_point);
      ai.move_y = 0;
      recovering = true;
    } else if (s == 30) {
      ai.move_y = 0;
      if (sim_ai_chance(c, 1, 4)) {
        if (ai.think_count & 1) {
          sim_ai_press(c, 0x20);
          sim_ai_release(c, 0x10);
        } else {
          sim_ai_release(c, 0x20);
          sim_ai_press(c, 0x10);
        }
      }
    } else {
      sim_ai_release(c, 1);
      if (sim_ai_ledge_jump(c))
        sim_ai_press(c, 6);
      else
        sim_ai_release(c, 6);
      ai.flags &= ~1u;
    }
  }

  // Button 1 starts released, so of the node kinds below only kind 5 can leave it pressed.
  sim_ai_release(c, 1);
  switch (kind_of_current(c)) {
    case 0:
      ai.move_y = 45220;
      break;
    case 2:
      if (!recovering) {
        if (ai.node_kind == 2) {
          ai.move_y = ai.wait_count <= 30 ? 0 : 45220;
          // Counts down and wraps from 0 to 119. Starting at 29, the fighter stands for 30 thinks,
          // moves while the count goes from 119 to 31, then stands again from 30 down.
          ai.wait_count = static_cast<int16_t>((ai.wait_count + 119) % 120);
        } else {
          ai.move_y = 0;
          ai.wait_count = 29;
        }
      }
      break;
    case 3:
      // Holds the speed below 0.7 of full stick; a strong backward push becomes a forward one as
      // well.
      if (!recovering && (ai.move_y > 45874 || ai.move_y < -45874)) ai.move_y = 45220;
      break;
    case 5:
      if (sim_ai_entrant_class(*c.world, c.index) >= 2) sim_ai_press(c, 1);
      // The opposite of kind 3: anything weaker than 0.7 either way becomes 0.7 forward.
      if (!recovering && ai.move_y <= 45874 && ai.move_y >= -45874) ai.move_y = 45875;
      break;
    case 7: {
      // Kind 7 writes the position directly, closing 0.6 (39322 / 65536) of the gap on each axis
      // per think: 10.0 away becomes 4.0, then 1.6. The sum is unsigned so that it wraps instead
      // of overflowing.
      const Fixed* target[3] = {&ai.route_point.x, &ai.route_point.y, &ai.route_point.z};
      Fixed* pos[3] = {&f.pos.x, &f.pos.y, &f.pos.z};
      for (int k = 0; k < 3; ++k) {
        const int64_t diff = int64_t{*target[k]} - *pos[k];
        *pos[k] = static_cast<Fixed>(static_cast<uint32_t>(*pos[k]) +
                                     static_cast<uint32_t>(ai_round_half_away(diff * 39322, 65536)));
      }
      break;
    }
    default:
      break;
  }
  if (ai_target(ai) < 0)
    sim_ai_press(c, 0x4000);
  else
    sim_ai_release(c, 0x4000);
}
