// Combat events: impacts leave their effect set, a mark, a decal and a
// light; muzzles show a flash model and keep a muzzle emitter per weapon;
// a destroyed machine gets the cloud that follows its wreck; a break is
// handed to the part-break stages.
#include <algorithm>
#include <cmath>

#include "src/effects/decals_debris.h"
#include "src/effects/effects_system.h"
#include "src/effects/fight_vec.h"
#include "src/effects/fx_geometry.h"
#include "src/effects/sprites.h"
#include "src/world/combat/mounts.h"
#include "src/world/part_tables.h"
#include "src/world/world.h"

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// Which way a frame's spare axis is taken: away from the direction when it
// is nearly upright.
Vec3 spare_axis(const Vec3& d, const Vec3& upright) { return d.y * d.y < 0.9f ? Vec3{0.0f, 1.0f, 0.0f} : upright; }

// Builds a frame whose second column is the impact direction, then leaves a light, mark, decal and
// effect set, each under its own condition.
void impact(EffectsSystem& fx, const CombatEvent& e) {
  Vec3 p, d;
  fx_fixed_to_float(&p, e.pos);
  fx_fixed_to_float(&d, e.dir);
  // A direction of length zero cannot be normalised, so straight up stands in for it.
  if (fxv::length(d) < 1e-6f) d = {0.0f, 1.0f, 0.0f};
  d = fxv::unit(d);
  // The spare axis must not be parallel to d, or the cross product would vanish. With d straight
  // up, d.y squared is 1, so the z axis is taken instead of y.
  const Vec3 a = fxv::unit(fxv::cross(spare_axis(d, {0.0f, 0.0f, 1.0f}), d));
  const Vec3 b = fxv::unit(fxv::cross(d, a));
  const Mat4 m = fx_matrix_columns(b, d, a, p);
  if (e.extra_a & 0x2) fx_push_light(fx, p, 0xFFFF8000u, 12.0f);
  static const ImpactEffect kDefault{1.0f, -1, false};
  // Stays null for effect -1, which means no mark and no effect set. Any other id outside the
  // table takes the default row, which starts no set and leaves no mark either.
  const ImpactEffect* row = nullptr;
  if (e.effect >= 0 && static_cast<size_t>(e.effect) < fx.table.impact_fx.size())
    row = &fx.table.impact_fx[static_cast<size_t>(e.effect)];
  else if (e.effect != -1)
    row = &kDefault;
  if (row && row->mark && (static_cast<uint32_t>(e.extra_b) & 0x36400u) == 0 && (e.extra_a & 0x1) == 0)
    fx_add_impact_mark(fx, 0, 0.25f, m);
  // This decal bit is also part of the 0x36400 mask above, so an impact that leaves a decal never
  // leaves a mark as well.
  if (e.extra_b & 0x2000) {
    Mat4 decal = m;
    // The decal is moved half a unit back against the impact direction; its orientation stays that
    // of the frame.
    const Vec3 at = fxv::sub(p, fxv::mul(d, 0.5f));
    decal.m[12] = at.x, decal.m[13] = at.y, decal.m[14] = at.z;
    fx_add_decal(fx, decal);
  }
  if (row && row->effect_set != -1) {
    const Vec3 q = e.value == 2 ? fxv::add(p, fxv::mul(d, 1.5f)) : p;
    fx_start_effect_set(fx, row->effect_set, q, q, row->scale);
    // This call takes no handle, so it has to follow directly after the effect set is started.
    fx_pool_set_matrix_started(fx.pool, fxv::without_translation(m));
  }
}

// Requests an ejected piece, shows the flash for the weapon's muzzle look, and starts or renews
// the weapon's emitter.
void muzzle(EffectsSystem& fx, const World& world, const CombatEvent& e) {
  const int32_t c = e.slot, w = e.value;
  if (c < 0 || c > 5 || w < 0 || w > 3) return;
  const Fighter& f = world.fighters[c];
  const WeaponSlot& slot = f.combat.weapons[w];
  if (!slot.weapon) return;
  const WeaponRow& row = *slot.weapon;
  // The row's controller is the debris class (lasers and melee eject
  // nothing), its muzzle look the flash type, its shot look the effect class.
  if (row.behavior <= 4) fx.debris_requests[c][w] = 1;
  // Look 6 shows no flash and no emitter, but the debris request above has already been made.
  if (row.muzzle_fx == 6) return;
  Vec3 p, d;
  fx_fixed_to_float(&p, e.pos);
  fx_fixed_to_float(&d, e.dir);
  // Works on a copy so that the muzzle named by the event can be looked up without touching the
  // World's weapon slot.
  WeaponSlot copy = slot;
  if (e.effect >= 0) copy.muzzle = e.effect;
  FixedXform frame;
  // The muzzle's present frame takes precedence; the position and direction in the event serve
  // only when the lookup fails.
  if (copy.weapon && world_weapon_muzzle(world, f, copy, frame)) {
    fx_fixed_to_float(&p, frame.t);
    fx_fixed_to_float(&d, FixedVec3{frame.rot.m[2][0], frame.rot.m[2][1], frame.rot.m[2][2]});
  }
  if (fxv::length(d) < 1e-6f) d = {0.0f, 0.0f, 1.0f};
  d = fxv::unit(d);
  const Vec3 t = fxv::unit(fxv::cross(spare_axis(d, {1.0f, 0.0f, 0.0f}), d));
  const Vec3 u = fxv::cross(d, t);
  const Mat4 m = fx_matrix_columns(t, u, d, p);
  switch (row.muzzle_fx) {
    case 0:
      fx_queue_model(m, fx, 926, 0);
      fx_push_light(fx, p, 0xFFFFFFu, 10.0f);
      break;
    case 1:
      fx_queue_model(m, fx, 927, 0);
      break;
    case 2:
      fx_queue_model(m, fx, 1011, 0);
      break;
    case 5:
      // The last argument marks a quad, which fx_queue_model leaves at its own size; the other
      // flash models are enlarged three times.
      fx_queue_model(m, fx, 261, 1);
      fx_start_effect_set(fx, 35, p, p, 1.0f);
      break;
    default:
      break;
  }
  const int32_t effect_class = row.shot_model;
  if (effect_class > 15) return;
  FxHandle& handle = fx.fighter_fx[c].muzzles[w];
  // Each weapon keeps a single emitter. If it is still alive from the last shot it is rewound and
  // set emitting again, so rapid fire does not pile up emitters. Its position is brought up to
  // date by follow_fighter.
  if (FxEmitter* live = fx_pool_get(fx.pool, handle)) {
    live->state = (live->state | FX_EMITTING) & ~FX_RELEASED;
    live->emission = 0;
    live->age = 0;
    live->rate_cursor[0] = live->rate_cursor[1] = 0;
    return;
  }
  // Effect classes 7 to 15 use set 37, those below 7 use set 36.
  handle = fx_pool_start_set(fx.pool, effect_class >= 7 ? 37 : 36, p, p);
  fx_pool_set_matrix(fx.pool, handle, fxv::without_translation(m));
}

// Stops everything still attached to the fighter before starting the wreck's cloud. Handles are
// reset after the kill, so later steps don't act on dead emitters.
void destroyed(EffectsSystem& fx, const World& world, const CombatEvent& e) {
  const int32_t c = e.slot;
  if (c < 0 || c > 5) return;
  FighterFx& ff = fx.fighter_fx[c];
  for (FxHandle& h : ff.muzzles) {
    fx_pool_kill(fx.pool, h, 0);
    h = kFxNoHandle;
  }
  for (PartBreakFx& b : ff.breaks) {
    for (int i = 0; i < 4; ++i) {
      fx_pool_kill(fx.pool, b.a[i], 0);
      fx_pool_kill(fx.pool, b.b[i], 0);
      b.a[i] = b.b[i] = kFxNoHandle;
      // Both delays go back to -1 along with their handles, so each break record is cleared as a
      // whole.
      b.delay_a[i] = b.delay_b[i] = -1;
    }
  }
  Vec3 p;
  fx_fixed_to_float(&p, world.fighters[c].pos);
  p.y += 2.0f;
  bool all = true;
  for (int i = 0; i < 3; ++i) {
    // Starts sets 52, 53 and 54, one per follower, two units above the fighter's position.
    ff.followers[i] = fx_pool_start_set(fx.pool, 52 + i, p, p);
    all = all && !fx_handle_none(ff.followers[i]);
  }
  // The extra set 15 plays only if all three followers started. The flag below is set either way,
  // and follow_fighter checks the handles itself.
  if (all) fx_start_effect_set(fx, 15, p, p, 1.0f);
  ff.follower_flag = 1;
}

}  // namespace

void fx_combat_event(EffectsSystem& fx, const World& world, const CombatEvent& event) {
  switch (event.kind) {
    case kEventImpact:
      impact(fx, event);
      break;
    case kEventMuzzle:
      muzzle(fx, world, event);
      break;
    case kEventDestroyed:
      destroyed(fx, world, event);
      break;
    case kEventBreak:
      fx_mark_part_break(fx, event.slot, event.value);
      break;
    default:
      break;
  }
}

// Stores a mark in a ring: once it is full, the oldest mark is overwritten. The mark faces against
// the second column of the placement, which for impact() is the impact direction. Returns how many
// marks are held, not the index of the new one.
int32_t fx_add_impact_mark(EffectsSystem& fx, int32_t variant, float scale, const Mat4& placement) {
  const Vec3 n = fxv::mul(fxv::column(placement, 1), -1.0f);
  const Vec3 x = fxv::unit(fxv::cross({0.0f, 1.0f, 0.0f}, n));
  const Vec3 y = fxv::unit(fxv::cross(n, x));
  const Mat4 p = fx_matrix_columns(x, y, fxv::unit(n), fxv::translation(placement));
  // Turn and scale come first and the placement last, so the mark spins about its own facing axis.
  const Mat4 turned_scaled = fxv::then(mat4_rotation_z(fx.impact_mark_angle), mat4_scaling(scale, scale, scale));
  // The clamp keeps the write inside the array whatever value the cursor holds.
  const int32_t at = std::clamp(fx.impact_mark_next, 0, kFxImpactMarks - 1);
  fx.impact_marks[at] = {variant, fxv::then(turned_scaled, p)};
  fx.impact_mark_next = (at + 1) % kFxImpactMarks;
  // Each mark is turned one radian further than the one before, so neighbouring marks don't look
  // alike. The wrap keeps the angle within one full turn.
  fx.impact_mark_angle += 1.0f;
  if (fx.impact_mark_angle >= kTwoPi)
    fx.impact_mark_angle -= kTwoPi;
  else if (fx.impact_mark_angle <= -kTwoPi)
    fx.impact_mark_angle += kTwoPi;
  // Stops at the size of the ring, while the write position goes on cycling.
  fx.impact_mark_count = std::min(fx.impact_mark_count + 1, kFxImpactMarks);
  return fx.impact_mark_count;
}

// Only adds to the queue; nothing is drawn here. Models other than quads are scaled by 3 in their
// own space, before the matrix places them.
void fx_queue_model(const Mat4& matrix, EffectsSystem& fx, int32_t model, uint8_t quad) {
  fx.queued_models.push_back({model, quad ? matrix : fxv::then(mat4_scaling(3.0f, 3.0f, 3.0f), matrix), quad});
}

void fx_mark_part_break(EffectsSystem& fx, int32_t c, int32_t k) {
  // Both ends checked: the event and the test switch come from outside.
  if (c < 0 || c > 5 || k < 0 || k > 3) return;
  // Only the state and a countdown of 15 are set here. A second break of the same part sets the
  // countdown to 15 again.
  fx.fighter_fx[c].arm_states[k] = 1;
  fx.fighter_fx[c].break_timers[k] = 15;
}
