// A World with one computer fighter and in-memory AI tables, and control of
// the random table's next values, for the AI tests.
#pragma once
#include <cstring>
#include <memory>

#include "src/world/ai/ai_driver.h"
#include "src/world/queries.h"
#include "src/world/random_table_internal.h"
#include "src/world/world.h"

namespace ai_test {

struct Fight {
  std::unique_ptr<World> w = std::make_unique<World>();
  std::shared_ptr<BattleData> data = std::make_shared<BattleData>();

  Fight() {
    for (int i = 0; i < kRandomTableSize; ++i) g_sim_random_table[i] = (i * 7919) % 32768;
    // Distinct timers per state so the row and column read show.
    for (int row = 0; row < kAiLevelTimingRows; ++row)
      for (int s = 0; s < 6; ++s) data->ai.level_timing[row][s] = 1000 * (s + 1) + row;
    w->battle_data = data;
    // No entrant kind (class -1) unless a test gives one: a fresh World's
    // entrants read as regular opponents.
    for (RosterEntry& e : w->rumble[0].roster) e.ticket.role = -1;
    Fighter& f = w->fighters[0];
    f.active = 1;
    f.seat = -1;
    f.slot = 0;
    f.combat.durability = 100;
    f.combat.durability_max = 100;
  }
  AiContext ctx(int i = 0) { return sim_ai_context(*w, i); }
  // Fighter j becomes fighter i's target and sight target, seen unless
  // occluded.
  void give_target(int i, int j, bool occluded = false) {
    Fighter& o = f(j);
    o.active = 1;
    o.combat.durability = o.combat.durability_max = 100;
    w->ai[i].target = w->ai[i].sight_target = j;
    w->huds[i].sight[j].occluded = occluded ? 1 : 0;
  }
  AiState& ai(int i = 0) { return w->ai[i]; }
  Fighter& f(int i = 0) { return w->fighters[i]; }
  // The value the next draw reads.
  void next_value(int32_t v, int ahead = 0) { g_sim_random_table[(w->random + 1 + ahead) % kRandomTableSize] = v; }
};

}  // namespace ai_test
