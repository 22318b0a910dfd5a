// Hand-built fight Worlds for the combat, stage, attached, movement and
// part-break effects: a World with BattleData and active fighters, weapon
// rows the muzzle events read, and an environment switch that unsets itself.
#pragma once
#include <stdlib.h>

#include <memory>

#include "src/world/battle_data.h"
#include "src/world/events.h"
#include "src/world/part_tables.h"
#include "src/world/world.h"
#include "tests/effects/fx_test_util.h"

namespace fight_fx {

struct Env {
  const char* name;
  Env(const char* n, const char* value) : name(n) { setenv(n, value, 1); }
  ~Env() { unsetenv(name); }
};

inline std::unique_ptr<World> world(int active = 1) {
  auto w = std::make_unique<World>();
  w->battle_data = std::make_shared<BattleData>();
  for (int i = 0; i < active; ++i) w->fighters[i].active = 1;
  return w;
}

// A weapon row: controller (debris class), muzzle look (flash type) and
// shot look (effect class).
inline WeaponRow weapon(int32_t behavior, int32_t muzzle_fx, int32_t shot_model) {
  WeaponRow r;
  r.behavior = behavior;
  r.muzzle_fx = muzzle_fx;
  r.shot_model = shot_model;
  return r;
}

// An event as the World queues it.
inline CombatEvent event(uint8_t kind, int32_t slot, int32_t value, int32_t effect, FixedVec3 pos = {},
                         FixedVec3 dir = {}, int32_t extra_a = 0, int32_t extra_b = 0) {
  static const std::unique_ptr<World> scratch = std::make_unique<World>();
  scratch->combat.event_count = 0;
  world_push_combat_event(*scratch, kind, slot, value, pos, effect, dir, extra_a, extra_b);
  return scratch->combat.events[0];
}

inline int live_emitters(const EffectsSystem& fx) { return fx_pool_live_count(fx.pool); }

inline int live_decals(const EffectsSystem& fx) {
  int n = 0;
  for (const FxDecal& d : fx.decals) n += d.remaining != 0;
  return n;
}

inline bool live(EffectsSystem& fx, FxHandle h) { return fx_pool_get(fx.pool, h) != nullptr; }

// A handle naming the slot of `h` with another serial: what an owner holds
// after its emitter died and another took the slot.
inline FxHandle stale(FxHandle h) { return h ^ (uint64_t{1} << 40); }

constexpr int32_t kOne = 0x10000;

}  // namespace fight_fx
