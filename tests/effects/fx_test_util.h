// An effects system on the fixture's effect table, started for stage 0.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/effects/effects_system.h"
#include "tests/fixtures/effects_table.h"

inline EffectsPtr fixture_effects(const EffectsTable& table = fixtures::fixture_effects_table()) {
  EffectsPtr fx;
  std::string error;
  EXPECT_TRUE(fx_create(fx, error)) << error;
  fx->table = table;
  fx_start_fight(*fx, 0, 0);
  return fx;
}

// A table of one effect (id 0) with one emitter item of definition `def`.
inline EffectsTable one_effect_table(const EffectDef& def, uint32_t options) {
  EffectsTable t;
  t.defs = {def};
  t.effects.resize(1);
  t.effects[0].emitters = {{options | 0x2u, 0}};
  t.effect_sets.resize(1);
  t.effect_sets[0].effects = {0};
  return t;
}

inline int live_particles(const FxEmitter& e) {
  int n = 0;
  for (const FxParticle& p : e.particles) n += p.live;
  return n;
}

// A float's bits, as the Python models read floats.
inline uint32_t fx_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
