// Effects fastened to things that move in the World: a trail behind every
// flying shot of a trail-making weapon, the stage bursts on their fighters,
// the muzzle emitters on their muzzles and the wreck's cloud with its
// flickering light; and the pieces that muzzle events ask to eject.
#include <cmath>

#include "src/effects/effects_system.h"
#include "src/effects/fight_vec.h"
#include "src/effects/fx_geometry.h"
#include "src/effects/trails.h"
#include "src/world/battle_data.h"
#include "src/world/combat/mounts.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/part_tables.h"
#include "src/world/world.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// A flying shot whose weapon's shot look (the effect class) is 10 to 15.
bool trail_shot(const World& world, const Shot& s) {
  // State and weapon are checked first, so a slot without a flying shot never reaches the weapon
  // lookup.
  if (s.state != 1 || s.weapon < 0) return false;
  const WeaponSlot* slot = world_weapon_slot(world, s.weapon);
  return slot && slot->weapon && slot->weapon->shot_model >= 10 && slot->weapon->shot_model <= 15;
}

// Keeps one trail record per shot slot, at the same index as the shot. Each call ends trails whose
// shot is gone, starts missing ones and feeds the rest with positions.
void shot_trails(EffectsSystem& fx, const World& world) {
  for (int i = 0; i < kFxShots; ++i) {
    const Shot& s = world.combat.shots[i];
    FxShotTrail& e = fx.shot_trails[i];
    const bool counts = trail_shot(world, s);
    // A slot can be taken over by a shot of another weapon between two calls. The old trail is
    // then ended and the record cleared, and the code below starts a fresh trail in the same pass,
    // so the two shots are not joined by one ribbon.
    if (!counts || e.shot != s.weapon) {
      if (e.trail != -1) fx_trail_end(fx, e.trail);
      e = FxShotTrail{};
      if (!counts) continue;
    }
    Vec3 p;
    fx_fixed_to_float(&p, s.pos);
    // The start is tried once per shot: started stays 1 even if the trail index is -1.
    if (e.trail == -1 && !e.started) {
      e.trail = fx_trail_start(fx, p, 32, i);
      e.started = 1;
      e.shot = s.weapon;
      e.push_turn = 1;
    }
    // push_turn flips on each call, so a position is pushed on the first, third, fifth call and so
    // on. A new trail gets its first point in the call that starts it.
    if (e.push_turn == 1) {
      fx_trail_push(fx, e.trail, p);
      e.push_turn = 0;
    } else {
      e.push_turn = 1;
    }
  }
}

void bursts(EffectsSystem& fx, const World& world) {
  for (FxBurstSlot& b : fx.stage_machinery.burst_slots) {
    if (fx_handle_none(b.handle)) continue;
    FxEmitter* e = fx_pool_get(fx.pool, b.handle);
    // The emitter may have ended by itself, in which case the handle no longer resolves. Clearing
    // the slot makes it free for the next burst.
    if (!e || b.fighter < 0 || b.fighter > 5) {
      b = FxBurstSlot{};
      continue;
    }
    // A burst emits during its first update only.
    if (e->age != 0) fx_pool_release(fx.pool, b.handle);
    Vec3 p;
    fx_fixed_to_float(&p, world.fighters[b.fighter].pos);
    // The centre is still moved after the release, so what the burst has already emitted keeps
    // following its fighter.
    fx_pool_set_centre(fx.pool, b.handle, p);
  }
}

// Does two separate jobs: it moves the live muzzle emitters of an active fighter, then the wreck's
// cloud. The second part does not depend on active, so a wreck is still followed once its fighter
// is out.
void follow_fighter(EffectsSystem& fx, const World& world, int32_t c) {
  const Fighter& f = world.fighters[c];
  FighterFx& ff = fx.fighter_fx[c];
  if (f.active) {
    for (int w = 0; w < 4; ++w) {
      // Only a fighter whose active value is exactly 1 has all four weapons followed; with any
      // other nonzero value just weapon 0 is.
      if (w >= 1 && f.active != 1) break;
      if (!fx_pool_get(fx.pool, ff.muzzles[w])) continue;
      const WeaponSlot copy = f.combat.weapons[w];
      FixedXform frame;
      if (!copy.weapon || !world_weapon_muzzle(world, f, copy, frame)) continue;
      Vec3 p, d;
      fx_fixed_to_float(&p, frame.t);
      // Row 2 of the muzzle's rotation is the direction it points in.
      fx_fixed_to_float(&d, FixedVec3{frame.rot.m[2][0], frame.rot.m[2][1], frame.rot.m[2][2]});
      Mat4 m;
      fx_matrix_from_direction(&m, d, 0);
      fx_pool_set_position(fx.pool, ff.muzzles[w], p);
      fx_pool_set_matrix(fx.pool, ff.muzzles[w], m);
    }
  }
  // Set by the destroyed event, which also starts the three followers.
  if (!ff.follower_flag) return;
  Vec3 p;
  fx_fixed_to_float(&p, f.pos);
  p.y += 2.0f;
  bool all = true;
  for (FxHandle h : ff.followers) {
    fx_pool_set_position(fx.pool, h, p);
    all = all && fx_pool_get(fx.pool, h);
  }
  // The light lasts only as long as all three followers are alive. The random part is drawn anew
  // on each call, which makes it flicker.
  if (all) fx_push_light(fx, p, 0xFFFF8000u, 9.0f + effects_random_float(fx.random, 2.0f));
}

}  // namespace

void fx_step_attachments(EffectsSystem& fx, const World& world) {
  shot_trails(fx, world);
  bursts(fx, world);
  for (int32_t c = 0; c < 6; ++c) {
    for (int32_t w = 0; w < 4; ++w) {
      if (!fx.debris_requests[c][w]) continue;
      // Cleared before the spawn, so a request is used up even when no piece can be made.
      fx.debris_requests[c][w] = 0;
      fx_spawn_part_debris(fx, world, c, w);
    }
  }
  for (int32_t c = 0; c < kFighterCount; ++c) follow_fighter(fx, world, c);
}

// Launches one debris piece from the weapon's current muzzle. If the build, the weapon, the mount
// or a free piece is missing, it returns without changing anything.
void fx_spawn_part_debris(EffectsSystem& fx, const World& world, int32_t c, int32_t w) {
  if (c < 0 || c > 5 || w < 0 || w > 3 || !world.battle_data) return;
  const Fighter& f = world.fighters[c];
  const FighterBuild* build = fighter_find_build(*world.battle_data, f.build_id);
  const WeaponSlot& slot = f.combat.weapons[w];
  if (!build || !slot.weapon) return;
  // The mount points are the weapon's muzzles; the ejection directions are
  // its block's second attach list, entry for entry.
  const auto& mounts = build->muzzles[w];
  const auto& directions = build->blocks[w].attach[1];
  const int32_t m = slot.muzzle;
  // The muzzle index must fit both lists, because the position comes from one and the direction
  // from the other.
  if (m < 0 || static_cast<size_t>(m) >= mounts.size() || static_cast<size_t>(m) >= directions.size()) return;
  const int32_t node = mounts[static_cast<size_t>(m)].node;
  if (node < 0 || node >= f.pose.part_node_count[w] || node >= 16) return;
  int32_t piece = -1;
  for (int i = 0; i < kFxDebris; ++i) {
    // Searches the ring once from debris_next for a piece with life 0. The second modulo keeps the
    // index in range even for a negative start: -1 gives the last piece. With every piece in use,
    // nothing is ejected.
    const int32_t d = ((fx.debris_next + i) % kFxDebris + kFxDebris) % kFxDebris;
    if (fx.debris[d].life == 0.0f) {
      piece = d;
      break;
    }
  }
  if (piece < 0) return;
  fx.debris_next = (piece + 1) % kFxDebris;
  Vec3 at, dir;
  fx_fixed_to_float(&at, mounts[static_cast<size_t>(m)].position);
  fx_fixed_to_float(&dir, directions[static_cast<size_t>(m)].position);
  const Mat4 t = fx_matrix_flip_z(fx_fixed_matrix_to_float(f.pose.part_nodes[w][node]));
  // The mount offset is applied first and the node's matrix second, so the offset is in the node's
  // own space.
  const Mat4 a = fxv::then(mat4_translation(at.x, at.y, at.z), t);
  FxDebris& d = fx.debris[piece];
  d.life = 40.0f;
  d.matrix = fxv::then(mat4_scaling(2.0f, 2.0f, 2.0f), a);
  // Starts equal to the present position, so the new piece has no movement from wherever the slot
  // was used before.
  d.previous = fxv::translation(d.matrix);
  const float k = static_cast<float>(effects_random(fx.random));
  // For k from 0 to 32767 the roll runs from about -0.157 to 0.157 radians. The translation is
  // removed because the matrix only turns a direction.
  const Mat4 r = fxv::then(mat4_rotation_z((k / 32767.0f - 0.5f) * kPi * 0.1f), fxv::without_translation(a));
  d.velocity = fxv::mul(fxv::turned(r, dir), 0.05f);
}
