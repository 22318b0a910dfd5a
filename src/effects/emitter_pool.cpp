/*
 * Runs a ring of emitter slots that starts fill, owners steer through handles, and fx_pool_update
 * advances. A start looks for a slot from the shared cursor, fills it from the item's definition
 * and returns the slot joined with a fresh serial; the handle-based calls then check that pair
 * before they touch the emitter. An update moves the particles an emitter already has, adds the
 * newly owed ones, ages it, and frees the slot once it neither emits nor carries particles.
 * fx_pool_reset has to come first, because it links the table and copies the definitions that
 * starts and updates read.
 */
#include "src/effects/emitter_pool.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "src/effects/effects_system.h"
#include "src/effects/fx_geometry.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Mat4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Slot 5 with serial 2 gives 0x200000005. The slot goes through uint32_t so that a sign could not
// spread into the serial's half.
FxHandle make_handle(int32_t slot, uint32_t serial) { return (uint64_t{serial} << 32) | static_cast<uint32_t>(slot); }

float draw_unit(uint32_t& random) { return effects_random_between(random, 0.0f, 1.0f); }

// Leaves the serial alone: old handles fail on `live` now, and on the serial once a new start
// takes the slot.
void free_slot(FxEmitter& e) {
  e.state &= ~FX_EMITTING;
  e.live = 0;
  std::fill(std::begin(e.particles.live), std::end(e.particles.live), uint8_t{0});
  e.particle_count = 0;
}

void start_emitter(FxEmitterPool& pool, int32_t slot, int32_t effect, const EffectEmitterItem& item,
                   const Vec3& position, const Vec3& previous) {
  FxEmitter& e = pool.emitters[slot];
  const EffectDef& d = pool.defs[static_cast<size_t>(item.particle)];
  e.live = 1;
  e.effect = effect;
  e.options = item.flags;
  e.particle = item.particle;
  e.serial = pool.serial++;
  // Mixes serial and pool seed into the emitter's own random state, so the same seed and the same
  // order of starts repeat the same draws.
  uint32_t x = (e.serial * 0x9e3779b9u) ^ pool.seed;
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  e.random = x;
  e.rate_override = -1.0f;
  e.state = FX_EMITTING;
  e.next_particle = 0;
  // In emitter_setup, entries 3 to 5 are the flutter, 6 to 8 the shape scale, 9 the base rate and
  // 10 its random swing, the last two read at each update.
  std::copy(d.emitter_setup + 3, d.emitter_setup + 6, e.flutter);
  e.shape_scale = {d.emitter_setup[6], d.emitter_setup[7], d.emitter_setup[8]};
  e.motion = {};
  e.centre = {d.offset[0], d.offset[1], d.offset[2]};
  e.matrix = kIdentity;
  e.rate_cursor[0] = e.rate_cursor[1] = 0;
  e.age = 0;
  if (d.gravity_off) {
    e.gravity = {};
  } else {
    // Straight down, turned about x, then y, then z; another order would give another direction.
    // The divisor 900 is 30 squared, matching the 30 that divides the rate in update_emitter, so a
    // strength of 9 adds 0.01 a step.
    Vec3 g = fx_turned({0.0f, -1.0f, 0.0f}, d.gravity[0], mat4_rotation_x);
    g = fx_turned(g, d.gravity[1], mat4_rotation_y);
    g = fx_turned(g, d.gravity[2], mat4_rotation_z);
    mat4_vec3_scale(&e.gravity, g, d.gravity[3] / 900.0f);
  }
  e.particle_count = 0;
  std::fill(std::begin(e.particles.live), std::end(e.particles.live), uint8_t{0});
  if (e.options & FX_OPT_BURST) {
    // The three draws come from one stream, so their order is part of the result. u3 keeps the
    // radius between a fifth and the whole of burst_radius: radius 10 with u3 at 0.5 gives 6. The
    // point replaces the definition's offset set above.
    const float u1 = draw_unit(e.random), u2 = draw_unit(e.random), u3 = draw_unit(e.random);
    const float r = d.burst_radius * (0.2f + 0.8f * u3);
    e.centre = fx_turned(fx_turned({r, 0.0f, 0.0f}, 2.0f * kPi * u2 - kPi, mat4_rotation_z), kPi * u1, mat4_rotation_y);
  }
  // Overwrites the middle flutter value copied from the table, so it has to stay after that copy.
  if (e.options & FX_OPT_FLUTTER_PHASE) e.flutter[1] = std::min(kPi, kPi * draw_unit(e.random));
  e.emission = 0.0f;
  e.position = position;
  e.previous = previous;
  // Starts made directly through fx_pool_start_effect are listed too, until the next
  // fx_pool_start_set or reset empties the list.
  pool.started.push_back(make_handle(slot, e.serial));
}

int32_t next_slot(int32_t slot) { return (slot + 1) % kFxEmitters; }

// A slot for one emitter item, or -1 (the cursor then moves one past the
// slot where the search gave up).
int32_t choose_slot(FxEmitterPool& pool) {
  const int32_t first = std::clamp(pool.cursor, 0, kFxEmitters - 1);
  FxEmitter* em = pool.emitters.get();
  // Taking a live replaceable emitter drops its particles at once, and its owner's handle goes
  // stale.
  auto take = [&](int32_t s) {
    if (em[s].live) free_slot(em[s]);
    return s;
  };
  if (!em[first].live || (em[first].options & FX_OPT_REPLACEABLE)) return take(first);
  int32_t s = first, count = 0;
  for (int n = 0; n < kFxEmitters - 1; ++n) {
    s = next_slot(s);
    const FxEmitter& e = em[s];
    if (!e.live || (e.options & FX_OPT_REPLACEABLE)) return take(s);
    // The first slot is not counted. With the cursor at 10 the hundredth slot looked at here is
    // 110; if it is live and unprotected the start fails and the cursor goes to 111. If it is
    // protected, the search runs on to the next slot that is free, replaceable or unprotected.
    if (!(e.options & FX_OPT_PROTECTED) && count + 1 >= kFxSlotScanLimit) {
      pool.cursor = next_slot(s);
      return -1;
    }
    ++count;
  }
  // A whole turn passed over protected slots: the first one that is not.
  for (int n = 0; n < kFxEmitters; ++n) {
    s = next_slot(s);
    const FxEmitter& e = em[s];
    if (!e.live || (e.options & FX_OPT_REPLACEABLE)) return take(s);
    if (!(e.options & FX_OPT_PROTECTED)) break;
  }
  // If all 144 are protected, the turn ends on the slot before `first`, and the cursor comes back
  // to `first`.
  pool.cursor = next_slot(s);
  return -1;
}

// The gate behind the handle accessors. kFxNoHandle reads as slot -1 and so gives null like any
// stale handle.
FxEmitter* current(FxEmitterPool& pool, FxHandle handle) {
  const int32_t slot = fx_handle_slot(handle);
  if (slot < 0 || slot >= kFxEmitters || !pool.emitters) return nullptr;
  FxEmitter& e = pool.emitters[slot];
  return e.live && e.serial == static_cast<uint32_t>(handle >> 32) ? &e : nullptr;
}

void spawn_owed(FxEmitterPool& pool, FxEmitter& e) {
  // Particles that die at their spawn step never reach the cap, and past
  // 2^24 taking one unit off leaves the sum as it was: a table's huge rate
  // must not hold the update, so one update spawns a bounded number.
  for (int spawned = 0; e.emission >= 1.0f; ++spawned) {
    // A count of 110 still passes, so a spawn can bring it to 111, within the 112 slots. What is
    // still owed is dropped, not saved for the next update.
    if (e.particle_count > kFxParticleCap || spawned >= kFxSpawnLimit) {
      e.emission = 0.0f;
      return;
    }
    const int32_t slot = e.next_particle;
    FxParticleSlots& p = e.particles;
    p.live[slot] = 1;
    p.clock[slot] = e.age;
    p.particle[slot] = e.particle;
    p.gravity[0][slot] = e.gravity.x, p.gravity[1][slot] = e.gravity.y, p.gravity[2][slot] = e.gravity.z;
    // Shapes without a point leave the particle here.
    p.position[0][slot] = e.position.x, p.position[1][slot] = e.position.y, p.position[2][slot] = e.position.z;
    for (int k = 0; k < 3; ++k) p.sway[k][slot] = e.flutter[k];
    // The next slot and the count move on before fx_particle_spawn runs, so it sees an emitter
    // that already includes this particle.
    e.next_particle = fx_particle_slot(e);
    ++e.particle_count;
    fx_particle_spawn(pool, e, slot);
    e.emission -= 1.0f;
    e.state |= FX_EMITTED;
  }
}

void update_emitter(FxEmitterPool& pool, FxEmitter& e) {
  const EffectDef& d = pool.defs[static_cast<size_t>(e.particle)];
  // The motion has to be taken before `previous` is overwritten, and both come before the
  // particles step.
  mat4_vec3_sub(&e.motion, e.position, e.previous);
  e.previous = e.position;
  fx_particles_step(pool, e);
  if (e.state & FX_RELEASED) {
    e.state &= ~FX_EMITTING;
  } else {
    float rate;
    if (d.rate_curve.empty()) {
      // An override of 0 counts and replaces the base rate; the swing is still added. Definitions
      // with a rate curve ignore the override.
      const float base = e.rate_override >= 0.0f ? e.rate_override : d.emitter_setup[9];
      const float swing = std::clamp(2.0f * draw_unit(e.random) - 1.0f, -1.0f, 1.0f);
      rate = base + d.emitter_setup[10] * swing;
    } else {
      bool held = false;
      rate = fx_curve_eval(d.rate_curve, e.rate_cursor, static_cast<float>(e.age), 0.0f, &held);
      // Once the curve reports that it is held at no rate, emission ends and the emitter retires
      // after its last particle.
      if (held && rate <= 0.0f) e.state &= ~(FX_EMITTING | FX_RELEASED);
    }
    // The rate is spread over 30 updates: 24 adds 0.8, so the first update spawns nothing, the
    // second reaches 1.6 and spawns one, and 0.6 carries over.
    e.emission += std::max(rate, 0.0f) / 30.0f;
    spawn_owed(pool, e);
  }
  // Added as unsigned, since signed overflow would be undefined.
  e.age = static_cast<int32_t>(static_cast<uint32_t>(e.age) + 1u);
  if (!(e.state & FX_EMITTING) && e.particle_count <= 0) {
    e.state &= ~(FX_EMITTING | FX_RELEASED);
    e.live = 0;
  }
}

}  // namespace

void fx_pool_reset(FxEmitterPool& pool, EffectsSystem& fx, uint32_t seed) {
  pool.system = &fx;
  pool.table = &fx.table;
  if (&pool.defs != &fx.table.defs) pool.defs = fx.table.defs;
  // Has to follow the copy of the definitions, since it sizes and fills the forces from them.
  fx_pool_turn_forces(pool);
  pool.cursor = 0;
  pool.serial = 0;
  pool.seed = seed;
  for (int i = 0; i < kFxEmitters; ++i) {
    FxEmitter& e = pool.emitters[i];
    e.live = 0;
    e.serial = 0xFFFFFFFFu;
    e.options = 0;
  }
  pool.billboards.clear();
  pool.billboards_made = 0;
  pool.started.clear();
  pool.ending_switch_a = pool.ending_switch_b = 0;
}

// Items that start no emitter by their flags, or name a bad particle, leave the result as it was.
// An item that finds no slot sets it to none, even though emitters of earlier items keep running.
FxHandle fx_pool_start_effect(FxEmitterPool& pool, int32_t effect, const Vec3& position, const Vec3& previous) {
  if (!pool.table || effect < 0 || static_cast<size_t>(effect) >= pool.table->effects.size()) return kFxNoHandle;
  FxHandle result = kFxNoHandle;
  for (const EffectEmitterItem& item : pool.table->effects[static_cast<size_t>(effect)].emitters) {
    if (!(item.flags & FX_OPT_EMITTER)) continue;
    if (item.particle < 0 || static_cast<size_t>(item.particle) >= pool.defs.size()) continue;
    const int32_t slot = choose_slot(pool);
    if (slot < 0) {
      result = kFxNoHandle;
      continue;
    }
    start_emitter(pool, slot, effect, item, position, previous);
    // Moving past the slot keeps the next item from replacing the emitter just started.
    pool.cursor = next_slot(slot);
    result = make_handle(slot, pool.emitters[slot].serial);
  }
  return result;
}

FxHandle fx_pool_start_set(FxEmitterPool& pool, int32_t set, const Vec3& position, const Vec3& previous) {
  pool.started.clear();
  if (!pool.table || set < 0 || static_cast<size_t>(set) >= pool.table->effect_sets.size()) return kFxNoHandle;
  FxHandle result = kFxNoHandle;
  for (int32_t effect : pool.table->effect_sets[static_cast<size_t>(set)].effects)
    result = fx_pool_start_effect(pool, effect, position, previous);
  return result;
}

FxEmitter* fx_pool_get(FxEmitterPool& pool, FxHandle handle) { return current(pool, handle); }

uint8_t fx_pool_slot_live(const FxEmitterPool& pool, int32_t slot) {
  return slot >= 0 && slot < kFxEmitters && pool.emitters ? pool.emitters[slot].live : 0;
}

void fx_pool_set_position(FxEmitterPool& pool, FxHandle handle, const Vec3& v) {
  if (FxEmitter* e = current(pool, handle)) e->position = v;
}
void fx_pool_set_previous(FxEmitterPool& pool, FxHandle handle, const Vec3& v) {
  if (FxEmitter* e = current(pool, handle)) e->previous = v;
}
void fx_pool_set_centre(FxEmitterPool& pool, FxHandle handle, const Vec3& v) {
  if (FxEmitter* e = current(pool, handle)) e->centre = v;
}
void fx_pool_set_matrix(FxEmitterPool& pool, FxHandle handle, const Mat4& m) {
  if (FxEmitter* e = current(pool, handle)) e->matrix = m;
}
void fx_pool_set_matrix_started(FxEmitterPool& pool, const Mat4& m) {
  for (FxHandle h : pool.started) fx_pool_set_matrix(pool, h, m);
}

// Ignored until the first particle is out, so a caller that must stop an emitter early has to
// repeat the call or kill it. Repeating it is harmless.
void fx_pool_release(FxEmitterPool& pool, FxHandle handle) {
  FxEmitter* e = current(pool, handle);
  if (e && (e->state & FX_EMITTED)) e->state = (e->state & ~FX_EMITTING) | FX_RELEASED;
}

void fx_pool_resume(FxEmitterPool& pool, FxHandle handle) {
  FxEmitter* e = current(pool, handle);
  if (e && (e->state & FX_EMITTED)) e->state = (e->state & ~FX_RELEASED) | FX_EMITTING;
}

void fx_pool_kill(FxEmitterPool& pool, FxHandle handle, int32_t) {
  if (FxEmitter* e = current(pool, handle)) free_slot(*e);
}

void fx_pool_set_visible(FxEmitterPool& pool, int32_t slot, int32_t visible) {
  if (slot < 0 || slot >= kFxEmitters || !pool.emitters) return;
  uint32_t& options = pool.emitters[slot].options;
  // The bit lasts only as long as this emitter, since a start overwrites the options with the
  // item's flags.
  options = visible ? options & ~FX_OPT_HIDDEN : options | FX_OPT_HIDDEN;
}

void fx_pool_update(FxEmitterPool& pool) {
  pool.billboards_made = 0;
  for (int i = 0; i < kFxEmitters; ++i) {
    FxEmitter& e = pool.emitters[i];
    if (e.live && e.particle >= 0 && static_cast<size_t>(e.particle) < pool.defs.size()) update_emitter(pool, e);
  }
  pool.billboards.resize(pool.billboards_made);
}

int32_t fx_particle_slot(const FxEmitter& emitter) {
  // From slot 111 the search wraps to 0; its last try is next_particle itself.
  const int32_t c = (emitter.next_particle + 1) % kFxParticles;
  for (int n = 0; n < kFxParticles; ++n) {
    const int32_t s = (c + n) % kFxParticles;
    if (emitter.particles.live[s] != 1) return s;
  }
  return c;
}

// Entry i belongs to definition i, so this has to run again whenever the definitions change. These
// angles are in degrees, while start_emitter passes the gravity angles on unconverted.
void fx_pool_turn_forces(FxEmitterPool& pool) {
  constexpr float kDegrees = kPi / 180.0f;
  pool.forces.resize(pool.defs.size());
  for (size_t i = 0; i < pool.defs.size(); ++i) {
    const EffectDef& d = pool.defs[i];
    pool.forces[i].force_b =
        fx_x_axis_turned(d.force_b_rot[0] * kDegrees, d.force_b_rot[1] * kDegrees, d.force_b_rot[2] * kDegrees);
    pool.forces[i].force_a =
        fx_x_axis_turned(d.force_a_rot[0] * kDegrees, d.force_a_rot[1] * kDegrees, d.force_a_rot[2] * kDegrees);
  }
}

// Needs the emitter block to exist; unlike fx_pool_slot_live, it does not test for it.
int32_t fx_pool_live_count(const FxEmitterPool& pool) {
  int32_t n = 0;
  for (int i = 0; i < kFxEmitters; ++i) n += pool.emitters[i].live ? 1 : 0;
  return n;
}
