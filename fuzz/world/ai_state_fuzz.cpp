// The AI against damaged records: the input's bytes overwrite the World's
// six AiStates (as a stored fight record could hold them), the fighters'
// threat counts and a few fighter fields, then 20 steps of the AI's entry
// points and route and steering rules run on a small route graph with a
// linkless node, a node whose id is not its index and a kind-7 rail.
// Nothing may crash or trip a sanitizer.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/world/world_fuzz_input.h"
#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_helpers.h"
#include "src/world/ai/ai_route.h"
#include "src/world/ai/ai_steering.h"
#include "src/world/queries.h"
#include "src/world/random_table_internal.h"
#include "src/world/world.h"

namespace {

RouteNode node(int32_t id, int32_t kind, std::vector<int32_t> links, Fixed x) {
  RouteNode n;
  n.id = id;
  n.kind = kind;
  n.links = std::move(links);
  n.segments = 1;
  n.points = {{x, 0, 0}, {x + 0x30000, 0, 0}, {x + 0x60000, 0x10000, 0x30000}, {x + 0x90000, 0x20000, 0x90000}};
  return n;
}

std::shared_ptr<BattleData> make_data() {
  auto d = std::make_shared<BattleData>();
  d->ai.routes = {node(0, 0, {1, 2}, 0), node(7, 2, {3, 0}, 0x100000), node(1, 7, {4}, 0x200000),
                  node(3, 5, {}, 0x300000), node(4, 3, {0, 9, -2}, 0x400000)};
  d->ai.route_hops = sim_ai_route_hops(d->ai.routes);
  d->ai.search_move_weights = {3, 1, 2};
  for (int r = 0; r < kAiLevelTimingRows; ++r)
    for (int s = 0; s < 6; ++s) d->ai.level_timing[r][s] = (r * 37 + s * 101) % 70000 - 3000;
  for (int p = 0; p < kAiSelectionRows; ++p)
    for (int c = 0; c < kAiSelectionCells; ++c) d->ai.selection_profiles[p][c] = (p + c) % kAiTransitionRows;
  for (int r = 0; r < kAiTransitionRows; ++r)
    for (int j = 0; j < 5; ++j)
      d->ai.transition_normal[r][j] = d->ai.transition_alternate[r][j] = (r * 13 + j * 60) % 300;
  for (int j = 0; j < 5; ++j) d->ai.result_map[j] = j * 4 - 2;  // -2..14: states outside 0..6 too
  EntryPoint e;
  e.y = -0x50000;
  d->entry_points = {e};
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::shared_ptr<BattleData> kData = make_data();
  world_fuzz::seed_random_table_once();
  auto w = std::make_unique<World>();
  w->battle_data = kData;
  const uint8_t* p = data;
  size_t left = size;
  world_fuzz::take(p, left, w->ai);
  for (int i = 0; i < kFighterCount; ++i) {
    Fighter& f = w->fighters[i];
    f.active = 1;
    f.seat = -1;
    f.slot = i;
    f.combat.durability = 50;
    f.combat.durability_max = 100;
    world_fuzz::take(p, left, f.pos);
    world_fuzz::take(p, left, f.contact);
    world_fuzz::take(p, left, f.heading);
    world_fuzz::take(p, left, f.turn_rate);
    world_fuzz::take(p, left, f.state);
    world_fuzz::take(p, left, w->combat.threats[i]);
    world_fuzz::take(p, left, w->huds[i].sight);
  }
  world_fuzz::take(p, left, w->random);
  w->random = static_cast<int32_t>(static_cast<uint32_t>(w->random) % kRandomTableSize);
  world_fuzz::take(p, left, w->battle_phase);
  for (int step = 0; step < 20; ++step) {
    w->step = step;
    for (int i = 0; i < kFighterCount; ++i) {
      sim_ai_think(*w, i);
      AiContext c = sim_ai_context(*w, i);
      const uint32_t mode = static_cast<uint32_t>(step) & 3u;
      sim_ai_route_step(c, mode, static_cast<uint32_t>(w->ai[i].flags));
      sim_ai_follow_route(c);
      if (step % 5 == 0) sim_ai_choose_route(c, (step & 1) != 0);
      sim_ai_aim_at_target(c, static_cast<uint32_t>(step));
      sim_ai_face_away(c);
      sim_ai_after_step(*w, i);
      ThreatListing threats;
      world_list_threats(*w, i, threats);
    }
  }
  return 0;
}
