// AI route following: the route point on the stage's RouteGraph, the walk
// along each node's Bezier segments to linked nodes, the kind rules, and the
// recovery of a blocked fighter. Node lookups outside the graph read node 0;
// with no nodes at all there is no route.
#pragma once
#include <cstdint>
#include <vector>

#include "src/world/fixed_math.h"

struct AiContext;
struct RouteNode;

// Kind of node route_current, -1 without a route.
int32_t sim_ai_node_kind(const AiContext& c);
void sim_ai_choose_route(AiContext& c, bool reverse);
void sim_ai_find_route_point(AiContext& c, const FixedVec3& from, const FixedVec3& dir, uint32_t kinds, bool far,
                             bool use_direction);
// 0 not arrived, 1 next point of the same node, 2 a new node (or the end of
// a node without links).
int32_t sim_ai_advance_route(AiContext& c, uint32_t mode, uint32_t avoid);
// As the advance; 0 while a kind-2 node makes the fighter wait.
int32_t sim_ai_route_step(AiContext& c, uint32_t mode, uint32_t avoid);
void sim_ai_follow_route(AiContext& c);
bool sim_ai_ledge_jump(const AiContext& c);

// For every node, the position among its links of the first link on the
// fewest-hops way to a node of kind 0 or 1, -1 when none is reachable.
// Depends only on the graph, so set-up computes it once for the step.
std::vector<int32_t> sim_ai_route_hops(const std::vector<RouteNode>& nodes);
