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

inline constexpr int kFxParticles = 112;  // slots per emitter

// Only what the steps read: an update walks every record, so the spawn's
// inputs (the emitter's position, shape scale and matrix at birth) are read
// from the emitter at the spawn and never stored here. An emitter keeps its
// particles field by field (FxParticleSlots); this is one of them whole.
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

// An emitter's particles, one array a field, so that the step reads and
// writes four neighbouring slots with one load or store a field. The three
// sizes and the three scales are always set alike, so one of each is kept.
struct FxParticleSlots {
  static constexpr int N = kFxParticles;
  alignas(16) float position[3][N] = {};
  alignas(16) float velocity[3][N] = {};
  alignas(16) float previous[3][N] = {};
  alignas(16) float gravity[3][N] = {};
  alignas(16) float sway[3][N] = {};
  alignas(16) float spin_rate[N] = {};
  alignas(16) float spin[N] = {};
  alignas(16) float size[N] = {};
  alignas(16) float scale[N] = {};
  alignas(16) int32_t age[N] = {};
  alignas(16) int32_t life[N] = {};
  alignas(16) int32_t clock[N] = {};
  alignas(16) int32_t mode[N] = {};
  alignas(16) int32_t particle[N] = {};
  alignas(16) uint32_t colour[N] = {};
  alignas(16) uint8_t live[N] = {};
  uint8_t cursors[N][FX_CUR_COUNT][2] = {};

  FxParticleSlots() {
    for (float& s : scale) s = 1.0f;
  }
  // Slot i as one record, and back.
  FxParticle get(int32_t i) const {
    FxParticle p;
    p.live = live[i];
    for (int c = 0; c < FX_CUR_COUNT; ++c) p.cursors[c][0] = cursors[i][c][0], p.cursors[c][1] = cursors[i][c][1];
    p.age = age[i];
    p.life = life[i];
    p.clock = clock[i];
    p.mode = mode[i];
    p.particle = particle[i];
    p.position = {position[0][i], position[1][i], position[2][i]};
    p.velocity = {velocity[0][i], velocity[1][i], velocity[2][i]};
    p.previous = {previous[0][i], previous[1][i], previous[2][i]};
    p.gravity = {gravity[0][i], gravity[1][i], gravity[2][i]};
    p.spin_rate = spin_rate[i];
    p.spin = spin[i];
    p.colour = colour[i];
    for (int k = 0; k < 3; ++k) {
      p.size[k] = size[i];
      p.scale[k] = scale[i];
      p.sway[k] = sway[k][i];
    }
    return p;
  }
  void put(int32_t i, const FxParticle& p) {
    live[i] = p.live;
    for (int c = 0; c < FX_CUR_COUNT; ++c) cursors[i][c][0] = p.cursors[c][0], cursors[i][c][1] = p.cursors[c][1];
    age[i] = p.age;
    life[i] = p.life;
    clock[i] = p.clock;
    mode[i] = p.mode;
    particle[i] = p.particle;
    position[0][i] = p.position.x, position[1][i] = p.position.y, position[2][i] = p.position.z;
    velocity[0][i] = p.velocity.x, velocity[1][i] = p.velocity.y, velocity[2][i] = p.velocity.z;
    previous[0][i] = p.previous.x, previous[1][i] = p.previous.y, previous[2][i] = p.previous.z;
    gravity[0][i] = p.gravity.x, gravity[1][i] = p.gravity.y, gravity[2][i] = p.gravity.z;
    spin_rate[i] = p.spin_rate;
    spin[i] = p.spin;
    colour[i] = p.colour;
    size[i] = p.size[0];
    scale[i] = p.scale[0];
    for (int k = 0; k < 3; ++k) sway[k][i] = p.sway[k];
  }
  FxParticle operator[](int32_t i) const { return get(i); }

  // Read-only walks over the slots as records, in slot order.
  struct Iterator {
    const FxParticleSlots* slots;
    int32_t i;
    FxParticle operator*() const { return slots->get(i); }
    Iterator& operator++() {
      ++i;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return i != o.i; }
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, N}; }
};

// Places a particle whose slot the pool has marked live and filled from the
// emitter, on the emitter's spawn shape where the emitter stands now, then
// integrates it once (and each streak child it makes).
void fx_particle_spawn(FxEmitterPool& pool, FxEmitter& emitter, int32_t slot);
// One step of one particle: may append billboards and may free it.
void fx_particle_integrate(FxEmitterPool& pool, FxEmitter& emitter, int32_t slot);
// One step of every live particle of the emitter, in slot order.
void fx_particles_step(FxEmitterPool& pool, FxEmitter& emitter);
