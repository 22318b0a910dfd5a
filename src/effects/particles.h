// Particle spawn and integration: a particle is born on its emitter's spawn
// shape with colour, size, life, direction, speed and spin from its
// definition, and is then moved once an effects update (30 a second) by the
// speed rules, forces, drag, gravity and flutter until its life ends, making
// one billboard (two for a streak) each time. Every random draw comes from
// the owning emitter's own generator, so an emitter's particles depend on its
// serial and the pool's seed alone.
#pragma once
#include <cstdint>

#include "src/render/mat4.h"

struct FxEmitterPool;
struct FxEmitter;

inline constexpr int32_t kFxImmortal = INT32_MIN;  // a leader's life at spawn

// Draw modes of a particle (and of its billboard).
enum FxParticleMode : int32_t {
  FX_MODE_PLAIN = 0,
  FX_MODE_LEADER = 1,     // shape 5: the particle at the emitter
  FX_MODE_SATELLITE = 2,  // shape 5: placed around the leader when drawn
  FX_MODE_NEAR = 9,       // drawn nearer (option 0x40000)
};

// Remembered curve segments of one particle, two bytes a list.
enum FxParticleCursor {
  FX_CUR_COLOR_R,
  FX_CUR_COLOR_G,
  FX_CUR_COLOR_B,
  FX_CUR_ALPHA,
  FX_CUR_SCALE,
  FX_CUR_FORCE_B,
  FX_CUR_FORCE_A,
  FX_CUR_MASS,
  FX_CUR_SPEED,
  FX_CUR_SPEED_MIN,
  FX_CUR_SPEED_MAX,
  FX_CUR_COUNT
};

// Only what the steps read: an update walks every record, so the spawn's
// inputs (the emitter's position, shape scale and matrix at birth) are read
// from the emitter at the spawn and never stored here.
struct FxParticle {
  uint8_t live = 0;
  uint8_t cursors[FX_CUR_COUNT][2] = {};
  int32_t age = 0;    // effects steps lived
  int32_t life = 0;   // steps to live; kFxImmortal at a leader's spawn
  int32_t clock = 0;  // the emitter's age at birth, plus one a step
  int32_t mode = FX_MODE_PLAIN;
  int32_t particle = 0;  // the definition
  Vec3 position = {}, velocity = {}, previous = {};
  Vec3 gravity = {};           // per step, from the emitter
  float spin_rate = 0;         // radians a step
  float spin = 0;              // radians in [-pi, pi]
  uint32_t colour = 0;         // bytes 0..2 colour channels, byte 3 alpha
  float size[3] = {};          // base size
  float scale[3] = {1, 1, 1};  // the scale curve's value
  float sway[3] = {};          // sway x, flutter phase or timer, sway z
};

// Places a particle whose slot the pool has marked live and filled from the
// emitter, on the emitter's spawn shape where the emitter stands now, then
// integrates it once (and each streak child it makes).
void fx_particle_spawn(FxEmitterPool& pool, FxEmitter& emitter, FxParticle& particle);
// One step of one particle: may append billboards and may free it.
void fx_particle_integrate(FxEmitterPool& pool, FxEmitter& emitter, FxParticle& particle);
// One step of every live particle of the emitter, in slot order.
void fx_particles_step(FxEmitterPool& pool, FxEmitter& emitter);
