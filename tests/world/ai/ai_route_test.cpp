#include "src/world/ai/ai_route.h"

#include <gtest/gtest.h>

#include "src/world/ai/ai_driver.h"
#include "tests/world/ai/ai_fight.h"

using ai_test::Fight;

namespace ai_route_test {

constexpr Fixed kOne = 0x10000;

RouteNode node(int32_t id, int32_t kind, std::vector<int32_t> links, std::vector<FixedVec3> points) {
  RouteNode n;
  n.id = id;
  n.kind = kind;
  n.links = std::move(links);
  n.segments = static_cast<int32_t>((points.size() - 1) / 3);
  n.points = std::move(points);
  return n;
}

std::vector<FixedVec3> curve(Fixed x0) {
  return {{x0, 0, 0}, {x0 + 3 * kOne, 0, 0}, {x0 + 6 * kOne, kOne, 3 * kOne}, {x0 + 9 * kOne, 2 * kOne, 9 * kOne}};
}

// Put the fighter on its route point so that the next advance arrives.
int32_t arrive_and_advance(Fight& t, uint32_t mode = 0, uint32_t avoid = 0) {
  t.f().pos = t.ai().route_point;
  AiContext c = t.ctx();
  return sim_ai_advance_route(c, mode, avoid);
}

void start_on(Fight& t, int32_t n) {
  const RouteNode& r = t.data->ai.routes[static_cast<size_t>(n)];
  AiState& ai = t.ai();
  ai.route_valid = 1;
  ai.route_node = ai.route_current = n;
  ai.route_segments = r.segments;
  ai.route_segment = ai.route_t = 0;
  ai.route_point = r.points[0];
}

TEST(AiRoute, CurveStepsThenLink) {
  // Python re-derivation of the rounded cubic Bezier at t = k/5 and k/20
  // through (0,0,0) (3,0,0) (6,1,3) (9,2,9).
  const FixedVec3 five[4] = {
      {117954, 7338, 23586}, {235920, 27261, 94365}, {353892, 56623, 212337}, {471858, 92275, 377490}};
  const FixedVec3 twenty[4] = {{29490, 483, 1473}, {58980, 1900, 5898}, {88464, 4201, 13266}, {117954, 7338, 23586}};
  for (int32_t kind : {0, 7}) {
    Fight t;
    t.data->ai.routes = {node(0, kind, {1}, curve(0)), node(1, 3, {}, curve(20 * kOne))};
    start_on(t, 0);
    const int steps = kind == 7 ? 20 : 5;
    SCOPED_TRACE(kind);
    for (int k = 1; k < steps; ++k) {
      ASSERT_EQ(arrive_and_advance(t), 1) << k;
      if (k <= 4) {
        const FixedVec3& want = kind == 7 ? twenty[k - 1] : five[k - 1];
        EXPECT_EQ(t.ai().route_point.x, want.x) << k;
        EXPECT_EQ(t.ai().route_point.y, want.y) << k;
        EXPECT_EQ(t.ai().route_point.z, want.z) << k;
      }
    }
    const int32_t random = t.w->random;
    EXPECT_EQ(arrive_and_advance(t), 2);
    EXPECT_EQ(t.w->random, random + 1);  // the link draw over one link
    EXPECT_EQ(t.ai().route_current, 1);
    EXPECT_EQ(t.ai().route_point.x, 20 * kOne);
  }
}

TEST(AiRoute, ArrivalTestsAndSegments) {
  Fight t;
  std::vector<FixedVec3> two = curve(0);
  for (const FixedVec3& p : curve(9 * kOne)) two.push_back(p);
  two.erase(two.begin() + 4);  // segment 1 starts at the end of segment 0
  t.data->ai.routes = {node(0, 0, {}, two)};
  start_on(t, 0);
  AiContext c = t.ctx();
  t.f().pos = {6 * kOne, 0, 0};  // exactly 6.0 away: not arrived
  EXPECT_EQ(sim_ai_advance_route(c, 0, 0), 0);
  t.f().pos = {kOne, 4 * kOne, 0};  // close in the plane, 4.0 below: arrived
  EXPECT_EQ(sim_ai_advance_route(c, 0, 0), 1);
  t.ai().route_t = 4;
  EXPECT_EQ(arrive_and_advance(t), 1);
  EXPECT_EQ(t.ai().route_segment, 1);
  EXPECT_EQ(t.ai().route_point.x, 9 * kOne);
  // A node without links ends the route: every later arrival returns 2.
  t.ai().route_t = 4;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(arrive_and_advance(t), 2);
    EXPECT_EQ(t.ai().route_current, 0);
  }
}

TEST(AiRoute, StoredCurveStepsOutsideTheCurve) {
  // A negative step counts as 0: the next point is the curve's first step.
  // The largest step stays the largest and leaves the segment.
  for (int32_t stored : {-5, INT32_MIN, INT32_MAX}) {
    Fight t;
    t.data->ai.routes = {node(0, 0, {}, curve(0))};
    start_on(t, 0);
    t.ai().route_t = stored;
    SCOPED_TRACE(stored);
    if (stored < 0) {
      EXPECT_EQ(arrive_and_advance(t), 1);
      EXPECT_EQ(t.ai().route_t, 1);
      EXPECT_EQ(t.ai().route_point.x, 117954);  // as in CurveStepsThenLink
    } else {
      EXPECT_EQ(arrive_and_advance(t), 2);
      EXPECT_EQ(t.ai().route_t, INT32_MAX);
    }
  }
}

TEST(AiRoute, LinkChoiceByModeAndAvoidMask) {
  Fight t;
  t.data->ai.routes = {node(0, 3, {1, 2, 3}, curve(0)), node(1, 5, {}, curve(kOne)), node(2, 2, {}, curve(2 * kOne)),
                       node(3, 0, {}, curve(3 * kOne))};
  auto finish = [&](uint32_t mode, uint32_t avoid, int32_t value) {
    start_on(t, 0);
    t.ai().route_t = 4;
    t.next_value(value);
    arrive_and_advance(t, mode, avoid);
    return t.ai().route_current;
  };
  EXPECT_EQ(finish(1u << 3, 0, 0), 1);                     // the node's kind in mode: link 0
  EXPECT_EQ(finish(0, 0, 1), 2);                           // 1 mod 3
  EXPECT_EQ(finish(0, 1u << 2, 1), 3);                     // link 1 avoided: the next
  EXPECT_EQ(finish(0, (1u << 5) | (1u << 2) | 1u, 1), 2);  // all avoided: the drawn link
}

TEST(AiRoute, WanderHeadsForTheNearestKindZeroOrOne) {
  // 0 -> 1 -> 3 (kind 1) is two hops; 0 -> 2 -> 4 -> 5 (kind 0) is three.
  const std::vector<RouteNode> g = {node(0, 3, {2, 1}, curve(0)), node(1, 3, {3}, curve(0)), node(2, 3, {4}, curve(0)),
                                    node(3, 1, {0}, curve(0)),    node(4, 3, {5}, curve(0)), node(5, 0, {}, curve(0)),
                                    node(6, 3, {6}, curve(0))};
  const std::vector<int32_t> hops = sim_ai_route_hops(g);
  EXPECT_EQ(hops, (std::vector<int32_t>{1, 0, 0, 0, 0, -1, -1}));

  Fight t;
  t.data->ai.routes = g;
  t.data->ai.route_hops = hops;
  start_on(t, 0);
  t.ai().route_t = 4;
  const int32_t random = t.w->random;
  EXPECT_EQ(arrive_and_advance(t, 2, 0), 2);
  EXPECT_EQ(t.ai().route_current, 1);
  EXPECT_EQ(t.w->random, random);  // no draw
  // Node 6 reaches nothing: the draw decides.
  start_on(t, 6);
  t.ai().route_t = 4;
  EXPECT_EQ(arrive_and_advance(t, 2, 0), 2);
  EXPECT_EQ(t.w->random, random + 1);
}

TEST(AiRoute, WanderLinkPositionPastTheCurveNodeFallsThrough) {
  // Node 1's id is 0: after reaching it, route_node names node 0 while
  // route_current is 1. The search from node 1 gives link position 1, which
  // node 0 (one link) does not have.
  Fight t;
  t.data->ai.routes = {node(5, 3, {1}, curve(0)), node(0, 3, {2, 3}, curve(kOne)), node(2, 3, {}, curve(2 * kOne)),
                       node(3, 1, {}, curve(3 * kOne))};
  t.data->ai.route_hops = sim_ai_route_hops(t.data->ai.routes);
  ASSERT_EQ(t.data->ai.route_hops[1], 1);
  start_on(t, 1);
  t.ai().route_node = 0;
  t.ai().route_t = 4;
  const int32_t random = t.w->random;
  EXPECT_EQ(arrive_and_advance(t, 2, 0), 2);
  EXPECT_EQ(t.w->random, random + 1);  // fell through to the drawn link
  EXPECT_EQ(t.ai().route_current, 1);  // node 0's only link
}

TEST(AiRoute, EmptyGraphHasNoRoute) {
  Fight t;
  sim_ai_reset(*t.w, 0, 0, 0);
  AiContext c = t.ctx();
  sim_ai_choose_route(c, false);
  sim_ai_find_route_point(c, {}, {}, 0xFF, false, false);
  EXPECT_EQ(t.ai().route_current, -1);
  EXPECT_EQ(t.ai().route_valid, 0);
  EXPECT_EQ(sim_ai_advance_route(c, 2, 0), 0);
  EXPECT_EQ(sim_ai_route_step(c, 0, 0), 0);
  sim_ai_follow_route(c);
  t.w->step = 2;
  sim_ai_think(*t.w, 0);
  EXPECT_EQ(t.ai().node_kind, -1);
  EXPECT_TRUE(sim_ai_route_hops({}).empty());
}

TEST(AiRoute, SearchKindsDirectionAndEntryPoints) {
  Fight t;
  t.data->ai.routes = {node(0, 3, {}, {{30 * kOne, 0, 0}, {31 * kOne, 0, 0}, {32 * kOne, 0, 0}, {33 * kOne, 0, 0}}),
                       node(1, 0, {}, {{-8 * kOne, 0, 0}, {-9 * kOne, 0, 0}, {-10 * kOne, 0, 0}, {-11 * kOne, 0, 0}}),
                       node(2, 6, {}, {{kOne, 0, 0}, {kOne, 0, 0}, {kOne, 0, 0}, {kOne, 0, 0}})};
  AiContext c = t.ctx();
  // Nearest allowed point without the direction: kind 6 is not allowed.
  sim_ai_find_route_point(c, {}, {}, (1u << 0) | (1u << 3), false, false);
  EXPECT_EQ(t.ai().route_current, 1);
  EXPECT_EQ(t.ai().route_point.x, -8 * kOne);
  EXPECT_EQ(t.ai().route_valid, 1);
  // Facing +x, the first point ahead within 20 wins over the nearer one behind.
  t.ai().route_valid = 0;
  sim_ai_find_route_point(c, {}, {kOne, 0, 0}, (1u << 0) | (1u << 3), false, true);
  EXPECT_EQ(t.ai().route_current, 1);
  t.ai().route_valid = 0;
  sim_ai_find_route_point(c, {}, {-kOne, 0, 0}, (1u << 0) | (1u << 3), false, true);
  EXPECT_EQ(t.ai().route_point.x, -8 * kOne);
  // No allowed kind: node 0 and the origin.
  t.ai().route_valid = 0;
  sim_ai_find_route_point(c, {}, {}, 1u << 4, false, false);
  EXPECT_EQ(t.ai().route_current, 0);
  EXPECT_EQ(t.ai().route_point.x, 0);
  // An entry point just below the fighter limits a fresh search to kind 0.
  EntryPoint e;
  e.x = 2 * kOne;
  e.y = -5 * kOne;
  t.data->entry_points = {e};
  t.ai().route_valid = 0;
  sim_ai_find_route_point(c, {}, {}, 1u << 3, false, false);
  EXPECT_EQ(t.ai().route_current, 1);
  // Once a route is valid the rule no longer applies.
  sim_ai_find_route_point(c, {}, {}, 1u << 3, false, false);
  EXPECT_EQ(t.ai().route_current, 0);
  // 10.5 below is too far.
  t.data->entry_points[0].y = -688128;
  t.ai().route_valid = 0;
  sim_ai_find_route_point(c, {}, {}, 1u << 3, false, false);
  EXPECT_EQ(t.ai().route_current, 0);
}

TEST(AiRoute, KindTwoWaitsThirtyOneAndWalksEightyNine) {
  Fight t;
  t.data->ai.routes = {node(0, 2, {}, {{0, 0, 50 * kOne}, {0, 0, 51 * kOne}, {0, 0, 52 * kOne}, {0, 0, 53 * kOne}})};
  sim_ai_reset(*t.w, 0, 0, 0);
  start_on(t, 0);
  AiContext c = t.ctx();
  int waiting = 0, walking = 0;
  std::string pattern;
  for (int k = 0; k < 241; ++k) {
    sim_ai_follow_route(c);
    t.ai().node_kind = 2;  // the think's record of the kind
    const bool wait = t.ai().move_y == 0;
    if (k > 0) (wait ? waiting : walking) += 1;
    if (pattern.empty() || pattern.back() != (wait ? 'w' : 'g')) pattern += wait ? 'w' : 'g';
    if (k > 0 && wait) {
      EXPECT_EQ(sim_ai_route_step(c, 0, 0), 0);
    }
  }
  EXPECT_EQ(pattern, "wgwgw");
  EXPECT_EQ(waiting, 2 * 31 - 1 + 1);  // the first think enters the wait at 29
  EXPECT_EQ(walking, 2 * 89);
}

TEST(AiRoute, BlockedRecoveryBacksOffTurnsThenWalks) {
  Fight t;
  t.data->ai.routes = {node(0, 0, {}, {{0, 0, 50 * kOne}, {0, 0, 51 * kOne}, {0, 0, 52 * kOne}, {0, 0, 53 * kOne}})};
  sim_ai_reset(*t.w, 0, 0, 0);
  start_on(t, 0);
  AiContext c = t.ctx();
  t.ai().blocked = 1;
  t.ai().since_jump = 10;  // jumped lately: back off instead
  sim_ai_follow_route(c);
  EXPECT_EQ(t.ai().recover_steps, 0);
  // Kind 0 walks at 0.69 whatever the recovery wrote.
  EXPECT_EQ(t.ai().move_y, 45220);
  t.ai().since_jump = 200;
  t.ai().recover_steps = 31;
  sim_ai_follow_route(c);
  EXPECT_EQ(t.ai().since_jump, 0);
  EXPECT_EQ(t.f().flags & 6u, 6u);
  EXPECT_EQ(t.f().flags & 0x4000u, 0x4000u);  // no target
}

}  // namespace ai_route_test
