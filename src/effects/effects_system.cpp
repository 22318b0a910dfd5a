#include "src/effects/effects_system.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "src/world/world.h"

FighterFx::FighterFx() {
  std::fill(std::begin(part_marks), std::end(part_marks), 0xFFFFFFFFu);
  std::fill(std::begin(lamps), std::end(lamps), -1);
  for (auto& run : heat) std::fill(std::begin(run), std::end(run), 10);
}

// The members' own initialisers give every construction value; the blocks
// are made here, in member order, so that a failure unwinds the ones before
// it (last first) as the members are destroyed.
EffectsSystem::EffectsSystem() {
  pool.emitters = std::make_unique<FxEmitter[]>(kFxEmitters);
  shot_trails = std::make_unique<FxShotTrail[]>(kFxShots);
  shots[0] = std::make_unique<FxShotRecord[]>(kFxShots);
  shots[1] = std::make_unique<FxShotRecord[]>(kFxShots);
}

// Last made, first freed: the screen sprites and event buffers, the shot
// blocks, the loaded assets, the pool, and the effect table at the end.
EffectsSystem::~EffectsSystem() {
  screen_sprites = {};
  combat_events = {};
  stage_events = {};
  shots[1].reset();
  shots[0].reset();
  shot_trails.reset();
  queued_models = {};
  fx_free_assets(*this);
  pool.previous_billboards = {};
  pool.billboards = {};
  pool.emitters.reset();
  pool.defs = {};
  fx_free_effect_defs(*this);
}

void EffectsFree::operator()(EffectsSystem* fx) const {
  if (!fx) return;
  fx->~EffectsSystem();
  std::free(fx);
}

bool fx_create(EffectsPtr& out, std::string& error) {
  out.reset();
  void* storage = std::calloc(1, sizeof(EffectsSystem));
  if (!storage) {
    error = "effects: out of memory";
    return false;
  }
  try {
    out.reset(new (storage) EffectsSystem());
  } catch (const std::bad_alloc&) {
    std::free(storage);
    error = "effects: out of memory";
    return false;
  }
  return true;
}

bool fx_load_assets(EffectsSystem&, PackLibrary&, Scenery&, Renderer&, std::string&) { return true; }

void fx_pool_reset(FxEmitterPool& pool, EffectsSystem& fx, uint32_t seed) {
  pool.system = &fx;
  if (&pool.defs != &fx.table.defs) pool.defs = fx.table.defs;
  pool.cursor = 0;
  pool.serial_counter = 0;
  pool.seed = seed;
  for (int i = 0; i < kFxEmitters; ++i) {
    FxEmitter& e = pool.emitters[i];
    e.live = 0;
    e.serial = -1;
    e.options = 0;
  }
  pool.billboards.clear();
}

namespace {

template <typename T, size_t N>
void reset_all(T (&records)[N]) {
  std::fill(std::begin(records), std::end(records), T{});
}

}  // namespace

void fx_start_fight(EffectsSystem& fx, int32_t stage, uint32_t seed) {
  fx.random = seed;
  fx_pool_reset(fx.pool, fx, seed * 625341585u + 1u);
  reset_all(fx.sprites);
  fx.sprite_phase = 0;
  fx.impact_mark_next = fx.impact_mark_count = 0;
  fx.impact_mark_angle = 0;
  reset_all(fx.trails);
  reset_all(fx.decals);
  reset_all(fx.screen_lines);
  fx.lens_flare = LensFlare{};
  reset_all(fx.lights);
  fx.light_next = 0;
  fx.stage_machinery = FxStageMachinery{};
  reset_all(fx.fighter_fx);
  std::fill(fx.shot_trails.get(), fx.shot_trails.get() + kFxShots, FxShotTrail{});
  for (auto& buffer : fx.shots) std::fill(buffer.get(), buffer.get() + kFxShots, FxShotRecord{});
  reset_all(fx.debris);
  fx.debris_next = 0;
  fx.debris_requests = 0;
  fx.bubbles = FxBubbles{};
  fx.queued_models.clear();
  fx.stage_events.clear();
  fx.combat_events.clear();
  fx.screen_sprites.clear();
  fx.update_count = 0;
  fx.steps_since_update = 0;
  fx.stage = stage;
}

void fx_step(EffectsSystem& fx, const World&, const World& current) {
  const StagePart& stage = current.stage;
  const int32_t stage_events = std::clamp(stage.event_count, 0, kStageEventCount);
  fx.stage_events.insert(fx.stage_events.end(), stage.events, stage.events + stage_events);
  if (current.battle_data) {
    const int32_t combat_events = std::clamp(current.combat.event_count, 0, kCombatEventCount);
    fx.combat_events.insert(fx.combat_events.end(), current.combat.events, current.combat.events + combat_events);
  }
  ++fx.steps_since_update;
  if ((current.step & 1) == 0) return;
  fx.steps_since_update = 0;
  for (FxLight& light : fx.lights) light.live = 0;
  fx.queued_models.clear();
  fx.stage_events.clear();
  fx.combat_events.clear();
  ++fx.update_count;
}

void fx_free_assets(EffectsSystem& fx) { fx.assets = EffectsAssets{}; }
void fx_free_effect_defs(EffectsSystem& fx) { fx.table = EffectsTable{}; }
