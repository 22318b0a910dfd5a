// The emitter pool, the particle engine of the fight effects: 144 emitters,
// each started from one emitter item of an effect, sitting where its owner
// puts it, emitting particles by a rate or a rate curve and carrying up to
// 112 of them. fx_pool_update runs once an effects update and rebuilds the
// list of billboards that the particle pass draws.
//
// Owners keep FxHandles: the slot in the low word, the start's serial in the
// high word. A handle whose slot is no longer live, or whose serial differs,
// is stale, and every accessor then does nothing (or gives null). Nothing
// here reports an error: bad ids, stale handles and slots past 143 are
// ignored, and a start without a usable slot gives kFxNoHandle.
//
// All storage is made with the pool (one block of emitters); the billboard
// and started lists keep their capacity between updates. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "src/effects/effects_table.h"
#include "src/effects/particles.h"
#include "src/render/mat4.h"

struct EffectsSystem;

inline constexpr int kFxEmitters = 144;
inline constexpr int kFxParticleCap = 110;    // no spawn once an emitter carries more
inline constexpr int kFxSlotScanLimit = 100;  // live slots a start looks past
inline constexpr int kFxSpawnLimit = 4096;    // spawns of one emitter in one update; the rest owed is dropped

using FxHandle = uint64_t;
inline constexpr FxHandle kFxNoHandle = 0xFFFFFFFFu;
inline bool fx_handle_none(FxHandle h) { return static_cast<uint32_t>(h) == 0xFFFFFFFFu; }
inline int32_t fx_handle_slot(FxHandle h) { return static_cast<int32_t>(static_cast<uint32_t>(h)); }

// Emitter state bits.
enum : uint32_t {
  FX_EMITTING = 0x1,
  FX_EMITTED = 0x2,   // has emitted at least one particle
  FX_RELEASED = 0x4,  // emits no more; retires when its particles are gone
};

// Options word of an emitter item (the item's flags).
enum : uint32_t {
  FX_OPT_EMITTER = 0x2,           // the item starts an emitter
  FX_OPT_REPLACEABLE = 0x4,       // a start may take this emitter's slot
  FX_OPT_TRAIL_BACK = 0x8,        // spawn pushed back along the emitter's motion
  FX_OPT_FULL_SPREAD = 0x10,      // tilt by the whole spread angle
  FX_OPT_PUSH_OUT = 0x20,         // spawn pushed out across the base direction
  FX_OPT_BURST_POINT = 0x40,      // spawn on a sphere of burst_radius
  FX_OPT_SPIN = 0x80,             // random spin rate
  FX_OPT_STREAK_A = 0x100,        // streak pair, kinds 3 and 4
  FX_OPT_STREAK_B = 0x200,        // streak pair, kinds 5 and 6, full offset
  FX_OPT_STREAK_C = 0x400,        // streak pair, kinds 5 and 6, a fifth of it
  FX_OPT_BURST = 0x800,           // the centre starts at a random burst point
  FX_OPT_FROZEN = 0x1000,         // frozen particles and a streak of children
  FX_OPT_DETACHED = 0x2000,       // not carried by the emitter's motion
  FX_OPT_RANDOM_YAW = 0x4000,     // random force A yaw and speed factor
  FX_OPT_FLUTTER_PHASE = 0x8000,  // force A turned by a random phase
  FX_OPT_DIE_AT_CENTRE = 0x10000,
  FX_OPT_LEAF = 0x20000,       // falling-leaf flutter
  FX_OPT_NEAR = 0x40000,       // draw mode 9
  FX_OPT_PROTECTED = 0x80000,  // never taken by a start
  FX_OPT_HIDDEN = 0x100000,    // makes no billboards
};

struct FxEmitter {
  uint8_t live = 0;
  uint32_t state = 0;
  int32_t effect = -1;
  uint32_t options = 0;
  int32_t age = 0;     // effects steps since the start
  Vec3 gravity = {};   // acceleration a step
  float emission = 0;  // particles owed
  int32_t particle = 0;
  uint8_t rate_cursor[2] = {};
  Vec3 position = {};
  Vec3 previous = {};  // the position at the last update
  Vec3 shape_scale = {};
  Vec3 motion = {};  // position - previous at the last update
  float flutter[3] = {};
  Vec3 centre = {};
  Mat4 matrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  int32_t next_particle = 0;
  int32_t particle_count = 0;
  uint32_t serial = 0xFFFFFFFFu;
  uint32_t random = 0;
  float rate_override = -1.0f;  // replaces the base rate when not negative
  FxParticleSlots particles;
};

// The per-update draw record of one particle (two for a streak).
struct FxBillboard {
  Vec3 position;
  Vec3 second;  // the previous position; the position itself for satellites
  float size;
  float colour[3];  // 0..1
  float alpha;      // 0..1
  int32_t cell;     // atlas cell
  uint8_t additive;
  int32_t kind;  // draw mode, or a streak kind 3 to 6
  float spin;    // radians
};

// The force directions of a definition that no draw changes, turned once at
// the reset: force B's axis (unless radial) and force A's at its table yaw.
struct FxDefForces {
  Vec3 force_a = {}, force_b = {};
};

struct FxEmitterPool {
  std::vector<EffectDef> defs;          // the pool's own copy of the table's
  std::vector<FxDefForces> forces;      // of defs, made by fx_pool_reset
  const EffectsTable* table = nullptr;  // effects and effect sets
  EffectsSystem* system = nullptr;
  int32_t cursor = 0;                                // ring cursor over the slots
  uint32_t serial = 0;                               // the next emitter's serial
  uint32_t seed = 1;                                 // mixed into every new emitter's random state
  std::unique_ptr<FxEmitter[]> emitters;             // kFxEmitters, made once
  std::vector<FxBillboard> billboards;               // rebuilt at every update
  std::vector<FxHandle> started;                     // by the last fx_pool_start_set
  uint8_t ending_switch_a = 0, ending_switch_b = 0;  // stage ending switches, read by the leaf flutter
  // The billboards an update has made so far: it writes over the last
  // update's records in place (emptying the list first would fill every
  // record anew) and cuts the list to its own at its end. Outside an update,
  // the list's size.
  size_t billboards_made = 0;
};

// Links the pool to its system and table, copies the table's definitions
// (and turns their fixed force directions), and sets every slot free (serial
// all ones, options 0).
void fx_pool_reset(FxEmitterPool& pool, EffectsSystem& fx, uint32_t seed);
// One emitter for every emitter item of the effect; the last item's outcome.
FxHandle fx_pool_start_effect(FxEmitterPool& pool, int32_t effect, const Vec3& position, const Vec3& previous);
// Empties `started`, then starts each effect of the set; the last outcome.
FxHandle fx_pool_start_set(FxEmitterPool& pool, int32_t set, const Vec3& position, const Vec3& previous);
FxEmitter* fx_pool_get(FxEmitterPool& pool, FxHandle handle);
// The live byte of a slot (a handle's low word, no serial check); 0 past 143.
uint8_t fx_pool_slot_live(const FxEmitterPool& pool, int32_t slot);
void fx_pool_set_position(FxEmitterPool& pool, FxHandle handle, const Vec3& v);
void fx_pool_set_previous(FxEmitterPool& pool, FxHandle handle, const Vec3& v);
void fx_pool_set_centre(FxEmitterPool& pool, FxHandle handle, const Vec3& v);
void fx_pool_set_matrix(FxEmitterPool& pool, FxHandle handle, const Mat4& m);
void fx_pool_set_matrix_started(FxEmitterPool& pool, const Mat4& m);
// Stops emitting once the emitter has emitted; its particles live on.
void fx_pool_release(FxEmitterPool& pool, FxHandle handle);
// Emits again, once the emitter has emitted.
void fx_pool_resume(FxEmitterPool& pool, FxHandle handle);
// Frees the slot at once with its particles, only while the handle is
// current: an owner's handle outlives its emitter, and a forced kill must not
// free whichever emitter holds the slot now. `force` is kept for the callers.
void fx_pool_kill(FxEmitterPool& pool, FxHandle handle, int32_t force);
// Options bit 0x100000 = !visible for slots 0..143 (no serial check).
void fx_pool_set_visible(FxEmitterPool& pool, int32_t slot, int32_t visible);
// Moves, emits and ages every live emitter and rebuilds the billboards.
void fx_pool_update(FxEmitterPool& pool);
// The next particle slot after next_particle: the first not live in ring
// order, or the one after next_particle when all are live.
int32_t fx_particle_slot(const FxEmitter& emitter);
// Turns the fixed force directions of every definition (the reset does).
void fx_pool_turn_forces(FxEmitterPool& pool);
// Live emitters, for the trace.
int32_t fx_pool_live_count(const FxEmitterPool& pool);
