// Part breaks: a broken part sparks and smokes while its timer runs, sends a
// burst of smoke after the part, and then, for the two arms, burns with
// smoke puffs and electric arcs between its two mounts that restart after
// random pauses.
#include <algorithm>
#include <cmath>

#include "src/effects/effects_system.h"
#include "src/effects/fight_vec.h"
#include "src/effects/fx_geometry.h"
#include "src/world/world.h"

namespace {

// KESTRELGRIND_DEV_BREAK "fighter,part,update" (defaults 0, 0, 30), read at
// every call: the break starts when the update count reaches the value.
void dev_break(EffectsSystem& fx) {
  const char* text = fx_env("KESTRELGRIND_DEV_BREAK");
  if (!text) return;
  int32_t fighter = 0, part = 0, update = 30;
  void* const fields[] = {&fighter, &part, &update};
  fx_scan_fields(text, "ddd", fields);
  // The sign is tested before the cast, which would turn a negative value into a huge count.
  // Equality makes the break start on one update, not on every later one.
  if (update < 0 || fx.update_count != static_cast<uint64_t>(update)) return;
  fx_mark_part_break(fx, fighter, part);
}

// A random whole number of updates from extra up to extra + bound, the fraction cut off: bound 30
// and extra 5 give 5 to 35.
int32_t restart_delay(EffectsSystem& fx, float bound, int32_t extra) {
  return static_cast<int32_t>(effects_random_between(fx.random, 0.0f, bound)) + extra;
}

// Callers test for the none handle first, so true here means that an emitter they started has
// ended.
bool gone(EffectsSystem& fx, FxHandle h) { return fx_pool_get(fx.pool, h) == nullptr; }

struct Places {
  Mat4 first, second;
  Vec3 p, q;
};

// Where part k sits this step; false when it cannot be placed.
bool place(const Fighter& f, int32_t k, Places& out) {
  const FighterPose& pose = f.pose;
  // An arm needs both its mounts: arm 0 uses frames 0 and 2, arm 1 frames 1 and 3.
  if (k < 2) {
    if (pose.mount_valid[k] != 1 || pose.mount_valid[k + 2] != 1) return false;
    out.first = fx_matrix_flip_z(fx_fixed_matrix_to_float(pose.mount_frames[k]));
    out.second = fx_matrix_flip_z(fx_fixed_matrix_to_float(pose.mount_frames[k + 2]));
    out.p = fxv::translation(out.first);
    out.q = fxv::translation(out.second);
    return true;
  }
  // A back part follows its current muzzle node.
  const int32_t index = f.combat.weapons[k].muzzle;
  if (index < 0 || index >= std::min(pose.part_node_count[k], 16)) return false;
  out.first = fx_matrix_flip_z(fx_fixed_matrix_to_float(pose.part_nodes[k][index]));
  out.second = kFxIdentity;
  out.p = fxv::translation(out.first);
  out.q = {0.0f, 0.0f, 0.0f};
  return true;
}

void breaking(EffectsSystem& fx, FighterFx& ff, int32_t k, const Places& at) {
  fx_pool_kill(fx.pool, ff.muzzles[k], 0);
  ff.muzzles[k] = kFxNoHandle;
  PartBreakFx& b = ff.breaks[k];
  if (k < 2) {
    for (int i = 0; i < 3; ++i) {
      if (fx_handle_none(b.a[i]))
        b.a[i] = fx_pool_start_set(fx.pool, 38, at.p, at.p);
      else if (gone(fx, b.a[i]))
        b.a[i] = kFxNoHandle;
      else
        fx_pool_set_position(fx.pool, b.a[i], at.p);
    }
    // The result is not needed: a dead arc clears its own handle, so the next update starts
    // another without a pause.
    fx_break_spark(fx, b.a[3], b.offset_a, at.second, at.first, k + 2, false);
  }
  // The old value is tested, so a timer of 2 lets this stage run three times and leaves -1.
  if (ff.break_timers[k]-- > 0) return;
  ff.arm_states[k] = 2;
  for (int i = 0; i < 4; ++i) {
    if (fx_handle_none(b.a[i])) continue;
    // The handles must be free before smoke_start, which reuses slots 0 and 1 and starts nothing
    // while either is held. The delay of 10 is not read until burning, where it becomes the first
    // pause.
    fx_pool_release(fx.pool, b.a[i]);
    b.a[i] = kFxNoHandle;
    b.delay_a[i] = 10;
  }
}

void smoke_start(EffectsSystem& fx, FighterFx& ff, int32_t k, const Places& at) {
  PartBreakFx& b = ff.breaks[k];
  if (fx_handle_none(b.a[0]) && fx_handle_none(b.a[1])) {
    b.a[0] = fx_pool_start_set(fx.pool, 43, at.p, at.p);
    b.a[1] = fx_pool_start_set(fx.pool, 44, at.p, at.p);
    fx_pool_start_set(fx.pool, 42, at.p, at.p);
  }
  ff.arm_states[k] = 3;
}

void smoke_following(EffectsSystem& fx, FighterFx& ff, int32_t k, const Places& at) {
  PartBreakFx& b = ff.breaks[k];
  // The smoke leans from the part toward its second mount (upright when the
  // part has none, or both sit at one point).
  Vec3 d = fxv::sub(at.q, at.p);
  d = k < 2 && fxv::length(d) > 1e-6f ? fxv::unit(d) : Vec3{0.0f, 1.0f, 0.0f};
  Mat4 m;
  fx_matrix_from_direction(&m, d, 0);
  for (int i = 0; i < 2; ++i) {
    if (fx_handle_none(b.a[i])) continue;
    if (gone(fx, b.a[i])) {
      b.a[i] = kFxNoHandle;
      continue;
    }
    fx_pool_set_position(fx.pool, b.a[i], at.p);
    fx_pool_set_matrix(fx.pool, b.a[i], m);
  }
  // Ended smoke is not restarted, so the stage lasts until both emitters are gone. State 4 then
  // burns the arms and does nothing for parts 2 and 3.
  if (fx_handle_none(b.a[0]) && fx_handle_none(b.a[1])) ff.arm_states[k] = 4;
}

void arc_b(EffectsSystem& fx, PartBreakFx& b, int32_t k, const Places& at) {
  if (!fx_break_spark(fx, b.b[3], b.offset_b, at.second, at.first, k + 2, true))
    b.delay_b[3] = restart_delay(fx, fx.table.arc_delays[k + 2][3], 0);
}

// Runs four pairs of slots. An empty slot counts its delay down to 0 and then starts an emitter, a
// live one follows its place, and a dead one is cleared and given a random pause. Slot 3 holds the
// arcs, which fx_break_spark starts and moves.
void burning(EffectsSystem& fx, FighterFx& ff, int32_t k, const Places& at, float kmh) {
  PartBreakFx& b = ff.breaks[k];
  const Vec3 mid = fxv::mul(fxv::add(at.p, at.q), 0.5f);
  const float* delays_a = fx.table.arc_delays[k];
  const float* delays_b = fx.table.arc_delays[k + 2];
  for (int i = 0; i < 4; ++i) {
    bool done = false;
    // Not equal to 0 rather than above 0: the -1 set on a wreck moves away from 0 and so starts
    // nothing.
    if (fx_handle_none(b.a[i]) && b.delay_a[i] != 0) {
      --b.delay_a[i];
    } else if (i == 0) {
      // No delay is set here, so the fire returns on the first update below 350 km/h.
      if (kmh >= 350.0f) {
        fx_pool_release(fx.pool, b.a[0]);
        b.a[0] = kFxNoHandle;
      } else if (fx_handle_none(b.a[0])) {
        b.a[0] = fx_pool_start_set(fx.pool, 40, at.q, at.q);
      } else if (gone(fx, b.a[0])) {
        b.a[0] = kFxNoHandle;
        b.delay_a[0] = restart_delay(fx, delays_a[0], 5);
      } else {
        fx_pool_set_position(fx.pool, b.a[0], at.q);
      }
    } else if (i < 3) {
      if (fx_handle_none(b.a[i])) {
        b.a[i] = fx_pool_start_set(fx.pool, 38, mid, mid);
      } else if (gone(fx, b.a[i])) {
        b.a[i] = kFxNoHandle;
        b.delay_a[i] = restart_delay(fx, delays_a[i], 5);
      } else {
        fx_pool_set_position(fx.pool, b.a[i], mid);
      }
    } else if (!fx_break_spark(fx, b.a[3], b.offset_a, at.second, at.first, k + 2, false)) {
      b.delay_a[3] = restart_delay(fx, delays_a[3], 5);
    } else {
      // A live arc a brings arc b along at once, or counts its pause.
      if (fx_handle_none(b.b[3]) && b.delay_b[3] != 0)
        --b.delay_b[3];
      else
        arc_b(fx, b, k, at);
      // Arc b has had its turn, so the code below must not step it or count its delay a second
      // time in this update. With arc a paused or just dead, done stays false and arc b is kept up
      // below.
      done = true;
    }
    if (done) continue;
    if (!fx_handle_none(b.b[i])) {
      if (i == 3) {
        arc_b(fx, b, k, at);
      } else if (gone(fx, b.b[i])) {
        b.b[i] = kFxNoHandle;
        b.delay_b[i] = restart_delay(fx, delays_b[i], 5);
      } else {
        fx_pool_set_position(fx.pool, b.b[i], at.q);
      }
    } else if (b.delay_b[i] == 0) {
      if (i == 3)
        arc_b(fx, b, k, at);
      else
        b.b[i] = fx_pool_start_set(fx.pool, 38, at.q, at.q);
    } else {
      --b.delay_b[i];
    }
  }
}

void step_fighter(EffectsSystem& fx, const World& world, int32_t slot) {
  const Fighter& f = world.fighters[slot];
  FighterFx& ff = fx.fighter_fx[slot];
  const float vx = static_cast<float>(f.vel.x) / 65536.0f, vz = static_cast<float>(f.vel.z) / 65536.0f;
  // Horizontal speed: units per update x 60 updates x 3.6, so 1 unit per update is 216 km/h and
  // the 350 limit lies near 1.62.
  const float kmh = std::sqrt(vx * vx + vz * vz) * 60.0f * 3.6f;
  for (int32_t k = 0; k < 4; ++k) {
    int32_t& state = ff.arm_states[k];
    // In phase 3 a broken part still in state 0 skips the spark and smoke stages.
    if (world.battle_phase == 3 && f.combat.part_broken[k] == 1 && state == 0) state = 4;
    Places at;
    if (!place(f, k, at)) continue;
    switch (state) {
      case 1:
        breaking(fx, ff, k, at);
        break;
      case 2:
        smoke_start(fx, ff, k, at);
        break;
      case 3:
        smoke_following(fx, ff, k, at);
        break;
      case 4:
        if (k < 2) burning(fx, ff, k, at, kmh);
        break;
      default:
        break;
    }
  }
  if (f.combat.alive != 0) return;
  // A wreck keeps no fire: every delay below 0 never counts back to a restart.
  for (PartBreakFx& b : ff.breaks) {
    // Runs on every update of a wreck, after the stages, so emitters they have just put in these
    // slots are released too.
    for (int i = 0; i < 4; ++i) {
      fx_pool_release(fx.pool, b.a[i]);
      fx_pool_release(fx.pool, b.b[i]);
      b.a[i] = b.b[i] = kFxNoHandle;
      b.delay_a[i] = b.delay_b[i] = -1;
    }
  }
}

}  // namespace

void fx_step_part_breaks(EffectsSystem& fx, const World& world) {
  dev_break(fx);
  for (int32_t slot = 0; slot < kFighterCount; ++slot)
    if (world.fighters[slot].active == 1) step_fighter(fx, world, slot);
}

bool fx_break_spark(EffectsSystem& fx, FxHandle& arc, Vec3& offset, const Mat4& second, const Mat4& first, int32_t side,
                    bool variant) {
  if (fx_handle_none(arc)) {
    // Picked once for each arc and kept by the caller, so the arc stays at one point of the second
    // mount while it lives.
    offset.z = effects_random_between(fx.random, -1.0f, 1.0f) * 0.1f;
    offset.y = effects_random_between(fx.random, -1.0f, 1.0f) * 0.1f;
    offset.x = effects_random_between(fx.random, -1.0f, 1.0f) * 0.1f;
    arc = fx_pool_start_set(fx.pool, variant ? 41 : 39, offset, offset);
  } else if (gone(fx, arc)) {
    arc = kFxNoHandle;
    return false;
  }
  const Vec3 p = fxv::point(second, offset);
  Mat4 m;
  if (!variant) {
    // The x column carries the arc's length: 0.7 of the way from the second mount to the first, so
    // mounts 2 apart give 1.4.
    const Vec3 span = fxv::mul(fxv::sub(fxv::translation(first), fxv::translation(second)), 0.7f);
    m = fx_matrix_columns(p, span, fxv::column(second, 1), fxv::column(second, 2));
  } else {
    // Direction, length and start are drawn anew on every call, so this arc jumps about the second
    // mount's x axis from update to update.
    Vec3 w = fxv::column(second, 0);
    w.x += effects_random_between(fx.random, -0.8f, 0.8f);
    w.y += effects_random_between(fx.random, -0.8f, 0.8f);
    w.z += effects_random_between(fx.random, -0.8f, 0.8f);
    Vec3 s = fxv::mul(fxv::unit(w), effects_random_between(fx.random, 0.3f, 0.7f));
    if (side % 2 == 0) s = fxv::mul(s, -1.0f);
    const Vec3 start = fxv::add(p, fxv::mul(s, effects_random_between(fx.random, 0.7f, 1.0f)));
    m = fx_matrix_columns(start, s, fxv::column(second, 2), fxv::column(second, 1));
  }
  fx_pool_set_matrix(fx.pool, arc, m);
  return true;
}
