// Fighter movement effects: what each machine's motion raises once an
// effects update, from its movement state, contacts, feet and attachment
// points (the pose's tracked points 0..12; its markers are the feet).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "src/effects/effects_system.h"
#include "src/effects/fight_vec.h"
#include "src/effects/fx_geometry.h"
#include "src/world/world.h"

namespace {

// Points 4 to 7 carry the flames and 8 to 12 the boosters; the feet are read from hit_points[14]
// on.
constexpr int kAttachments = 13;
constexpr int kFeet = 6;
constexpr Vec3 kUp = {0.0f, 1.0f, 0.0f};

struct Point {
  bool present = false;
  Vec3 pos, prev, dir;
};

// Starts a set at p (previous q) turned along d.
FxHandle start_along(EffectsSystem& fx, int32_t set, const Vec3& p, const Vec3& q, Vec3 d, int32_t flatten = 0) {
  // The handle is that of the last emitter started, so only that one gets the matrix. If the last
  // start failed, the handle is none and the call below does nothing.
  const FxHandle h = fx_pool_start_set(fx.pool, set, p, q);
  Mat4 m;
  fx_matrix_from_direction(&m, d, flatten);
  fx_pool_set_matrix(fx.pool, h, m);
  return h;
}

// A flame at an attachment point: just off the point along its direction.
FxHandle start_flame(EffectsSystem& fx, int32_t set, const Point& p, int32_t flatten = 0) {
  return start_along(fx, set, fxv::add(p.pos, p.dir), p.prev, p.dir, flatten);
}

// Callers that store a new handle right after pass clear as false; the others pass true so that no
// stale handle stays behind.
void kill(EffectsSystem& fx, FxHandle& h, bool clear) {
  fx_pool_kill(fx.pool, h, 1);
  if (clear) h = kFxNoHandle;
}

// A handle whose slot no longer lives becomes none.
void drop_dead(EffectsSystem& fx, FxHandle& h) {
  // Looks only at the slot, not the serial. A handle whose slot went to another emitter is kept,
  // but the pool ignores whatever is set through it.
  if (!fx_handle_none(h) && !fx_pool_slot_live(fx.pool, fx_handle_slot(h))) h = kFxNoHandle;
}

// Leans up and away from the motion from q to c. Motion along +x with a lean of 1.5 gives (-1.5,
// 1, 0), about (-0.83, 0.55, 0) as a unit. Without motion the inner unit vector is zero and the
// result is straight up.
Vec3 lean_direction(const Vec3& c, const Vec3& q, float lean) {
  return fxv::unit(fxv::sub(kUp, fxv::mul(fxv::unit(fxv::sub(c, q)), lean)));
}

// Compares this update with the last one, so a bit marks a change and not a lasting state: going
// from 2 to 3 stays within boosting and raises nothing. It has to run before step_fighter stores
// the new previous values.
uint32_t event_word(const Fighter& f, const FighterFx& ff) {
  const int32_t s = f.state, p = ff.previous_state;
  uint32_t events = 0;
  // Two bits at once: 0x2 starts the flames, 0x8 the foot dust.
  if (s == 4 && p != 4) events |= 0x0A;
  if (f.landed == 1 && ff.previous_flag_b == 0) events |= 0x4;
  if (s == 6 && p != 6) events |= f.vel.y >= 0 ? 0x20 : 0x10;
  const bool boosting = s == 2 || s == 3, was_boosting = p == 2 || p == 3;
  if (boosting && !was_boosting) events |= 0x100;
  if (!boosting && was_boosting && f.on_ground == 1) events |= 0x200;
  return events;
}

void feet(EffectsSystem& fx, const Fighter& f, FighterFx& ff, uint32_t marks, int32_t group, bool fast_runner) {
  const int32_t s = f.state;
  const int32_t count = std::min(f.pose.marker_count, kFeet);
  for (int k = 0; k < count; ++k) {
    Vec3 c;
    fx_fixed_to_float(&c, f.pose.hit_points[14 + k].pos);
    // A foot without a stored position uses its current one, so it shows no motion instead of a
    // jump.
    const Vec3 q = ff.foot_has_previous[k] ? ff.foot_previous[k] : c;
    ff.foot_previous[k] = c;
    ff.foot_has_previous[k] = 1;
    if (f.on_ground == 1 && fast_runner) {
      if (f.leg_kind == 0) {
        if (ff.take_off_countdown >= 0) {
          // The skid is started again only when its emitter has gone, while set 32 below starts
          // anew at every update of its countdown.
          if (!fx_pool_get(fx.pool, ff.foot_skid[k]))
            ff.foot_skid[k] = start_along(fx, 33, c, q, lean_direction(c, q, 1.5f));
        } else if (ff.cut_off_countdown >= 0) {
          start_along(fx, 32, c, q, lean_direction(c, q, 2.5f));
        }
      } else if (s == 6 || ff.cut_off_countdown >= 0) {
        start_along(fx, 32, c, q, lean_direction(c, q, 2.5f));
      }
    }
    // Each foot has its own bit in the marks. The landing table is read for states 0 to 14 only,
    // and -1 there means no effect.
    if ((marks >> k & 1u) && s >= 0 && s < 15) {
      const int32_t set = fx.table.foot_landing[s].sets[group];
      if (set != -1) {
        const FxHandle h = start_along(fx, set, c, q, set == 32 ? lean_direction(c, q, 2.0f) : kUp);
        fx_pool_set_centre(fx.pool, h, fxv::add(q, {0.0f, 2.8f, 0.0f}));
      }
    }
    int32_t& dust = ff.foot_dust_counter[k];
    if (dust >= 0) {
      const int32_t before = dust;
      if (group != 2 && fx_handle_none(ff.foot_dust[k])) ff.foot_dust[k] = start_along(fx, 26, c, q, kUp);
      ++dust;
      // The counter starts at 0 and the release comes when it stood at 30, the 31st update. Until
      // then a dust emitter that has died is started again, except for group 2.
      if (before > 29) {
        dust = -1;
        fx_pool_release(fx.pool, ff.foot_dust[k]);
      }
    }
    drop_dead(fx, ff.foot_dust[k]);
    fx_pool_set_position(fx.pool, ff.foot_dust[k], c);
  }
}

void flames(EffectsSystem& fx, FighterFx& ff, uint32_t events, const Point* pts) {
  if (events & 0x2) {
    for (int i = 0; i < 2; ++i) {
      if (!pts[4 + i].present) continue;
      // The old emitter has to go before its handle is overwritten, or nothing could steer it any
      // more.
      kill(fx, ff.flames[i], false);
      ff.flames[i] = start_flame(fx, 23, pts[4 + i]);
    }
  }
  // Take-off: 0x20 rising or level at point 4, 0x10 falling at point 5.
  for (int i = 0; i < 2; ++i) {
    if (!(events & (i == 0 ? 0x20u : 0x10u)) || !pts[4 + i].present) continue;
    kill(fx, ff.flames[i], false);
    kill(fx, ff.take_off_flame[i], false);
    ff.take_off_flame[i] = start_flame(fx, 24, pts[4 + i]);
    ff.flames[i] = start_flame(fx, 24, pts[4 + i], 1);
  }
  // Runs after the blocks above, so a landing in the same update removes a flame they have just
  // started at point 4 or 5. Those two handles are cleared because nothing replaces them here.
  if (events & 0x4) {
    for (int i = 0; i < 2; ++i) {
      if (!pts[6 + i].present) continue;
      kill(fx, ff.flames[2 + i], false);
      kill(fx, ff.flames[i], true);
      ff.flames[2 + i] = start_flame(fx, 24, pts[6 + i]);
    }
  }
}

void boosters(EffectsSystem& fx, const Fighter& f, FighterFx& ff, uint32_t events, const Point* pts) {
  for (int n = 0; n < 5; ++n) {
    if (n == 0 && f.body_class == 1) continue;
    const Point& pt = pts[8 + n];
    if (!pt.present) continue;
    FxHandle* h = ff.booster[n];
    int32_t& counter = ff.booster_counter[n];
    // Starting to boost replaces the two lasting emitters and sets the counter going for the
    // repeated set 19.
    if (events & 0x100) {
      kill(fx, h[0], false);
      kill(fx, h[1], false);
      counter = 0;
      h[0] = start_along(fx, 17, pt.pos, pt.prev, pt.dir);
      h[1] = start_along(fx, 18, pt.pos, pt.prev, pt.dir);
    }
    if (counter >= 0) {
      const int32_t c = counter;
      counter = c + 1;
      // Counts 0 to 4 start nothing, 5 to 33 start set 19 once an update, 29 times in all, and 34
      // ends the run. These handles are not kept, so the emitters stay where they were started.
      if (c >= 5 && c <= 33)
        start_along(fx, 19, pt.pos, pt.prev, pt.dir);
      else if (c > 33)
        counter = -1;
    }
    // Raised only when boosting ends on the ground; when it ends in the air the counter runs on to
    // its own end.
    if (events & 0x200) {
      counter = -1;
      kill(fx, h[2], false);
      h[2] = start_along(fx, 25, pt.pos, pt.prev, pt.dir);
    }
    for (int i = 0; i < 3; ++i) {
      drop_dead(fx, h[i]);
      fx_pool_set_position(fx.pool, h[i], pt.pos);
    }
  }
}

void follow_flames(EffectsSystem& fx, FighterFx& ff, const Point* pts) {
  for (int i = 0; i < 4; ++i) {
    const Point& pt = pts[4 + i];
    if (!pt.present) continue;
    // Runs after flames(), so a flame started in this update at the full direction length is
    // brought in to a tenth of it before the pool moves it.
    const Vec3 at = fxv::add(pt.pos, fxv::mul(pt.dir, 0.1f));
    drop_dead(fx, ff.flames[i]);
    fx_pool_set_position(fx.pool, ff.flames[i], at);
    if (i < 2) fx_pool_set_position(fx.pool, ff.take_off_flame[i], at);
  }
}

void wake(EffectsSystem& fx, const Fighter& f, FighterFx& ff, int32_t group) {
  const int32_t before = ff.steps_seen++;
  int32_t used = 0;
  // Only group 2, alive, on the ground and with more than 10 earlier steps counted, gets a wake;
  // otherwise `used` stays 0 and all four are released below.
  if (group == 2 && f.combat.alive == 1 && before > 10 && f.on_ground == 1) {
    Vec3 at;
    fx_fixed_to_float(&at, f.pos);
    at.y += 0.13f;
    used = f.state >= 0 && f.state <= 3 ? 1 : 4;
    for (int i = 0; i < used; ++i) {
      if (fx_pool_get(fx.pool, ff.wake[i])) {
        // Undoes an earlier release while the emitter still lives, so a short break does not need
        // a new start.
        fx_pool_resume(fx.pool, ff.wake[i]);
        fx_pool_set_position(fx.pool, ff.wake[i], at);
      } else {
        ff.wake[i] = fx_pool_start_set(fx.pool, 30, at, at);
        fx_pool_set_matrix(fx.pool, ff.wake[i], kFxIdentity);
      }
    }
  }
  // Called at every update for the unused ones; the pool ignores handles that are none or stale.
  for (int i = used; i < 4; ++i) fx_pool_release(fx.pool, ff.wake[i]);
}

void step_fighter(EffectsSystem& fx, const World& world, int32_t slot, bool trace) {
  const Fighter& f = world.fighters[slot];
  FighterFx& ff = fx.fighter_fx[slot];
  if (!f.active) {
    // The followers are killed once, on the first inactive update, because `seen` is cleared right
    // after. That also makes the next active update begin without events or old positions.
    if (ff.seen) {
      for (FxHandle& h : ff.followers) {
        fx_pool_kill(fx.pool, h, 0);
        h = kFxNoHandle;
      }
      ff.follower_flag = 0;
    }
    ff.seen = 0;
    std::fill(std::begin(ff.foot_has_previous), std::end(ff.foot_has_previous), uint8_t{0});
    ff.motion_marks = 0;
    return;
  }
  Point pts[kAttachments];
  bool any = false;
  for (int i = 0; i < kAttachments; ++i) {
    const HitPoint& h = f.pose.hit_points[i];
    Point& p = pts[i];
    p.present = h.kind != -1;
    any = any || p.present;
    fx_fixed_to_float(&p.pos, h.pos);
    p.prev = ff.seen ? ff.attachment_previous[i] : p.pos;
    if (h.kind == 1 || h.kind == 2)
      fx_fixed_to_float(&p.dir, h.dir);
    else
      p.dir = kUp;
    ff.attachment_previous[i] = p.pos;
  }
  const uint32_t events = ff.seen ? event_word(f, ff) : 0;
  ff.seen = 1;
  // Taken and cleared together, so each mark acts in one update only.
  const uint32_t marks = ff.motion_marks;
  ff.motion_marks = 0;
  // The highest event bit is 0x200, so the marks go in above it from bit 10.
  const uint32_t traced = events | marks << 10;
  if (traced != 0 && trace)
    std::printf("fx step %lld fighter %d: events %x state %d attachments %s feet %d\n",
                static_cast<long long>(world.step), slot, traced, f.state, any ? "yes" : "no", f.pose.marker_count);
  ff.previous_state = f.state;
  ff.previous_flag_b = f.landed;
  // Set to 10 and tested for 0 or more, it holds for this update and the ten after it. The
  // take-off countdown below starts at 1 and holds for two.
  if (events & 0x200)
    ff.cut_off_countdown = 10;
  else if (ff.cut_off_countdown >= 0)
    --ff.cut_off_countdown;
  if (events & 0x30)
    ff.take_off_countdown = 1;
  else if (ff.take_off_countdown >= 0)
    --ff.take_off_countdown;
  if (events & 0x8) std::fill(std::begin(ff.foot_dust_counter), std::end(ff.foot_dust_counter), 0);
  // Leg kinds up to 2 give group 0, 3 to 6 group 1, higher ones group 2. The group picks the
  // landing set, and group 2 has a wake in place of foot dust.
  const int32_t group = f.leg_kind < 3 ? 0 : f.leg_kind <= 6 ? 1 : 2;
  // The velocity is 16.16 fixed point, so 65536 is one unit a step. Times 60 and 3.6 it becomes
  // km/h for metres and 60 steps a second; the limit of 35 is about 0.162 units a step.
  const float vx = static_cast<float>(f.vel.x) / 65536.0f, vz = static_cast<float>(f.vel.z) / 65536.0f;
  const float kmh = std::sqrt(vx * vx + vz * vz) * 60.0f * 3.6f;
  feet(fx, f, ff, marks, group, kmh > 35.0f && f.leg_kind < 3);
  flames(fx, ff, events, pts);
  boosters(fx, f, ff, events, pts);
  follow_flames(fx, ff, pts);
  wake(fx, f, ff, group);
}

}  // namespace

void fx_step_fighter_events(EffectsSystem& fx, const World& world) {
  if (!world.battle_data) return;
  // Looked up once here and handed to every fighter, not read again for each.
  const bool trace = fx_env("KESTRELGRIND_FX_TRACE") != nullptr;
  for (int32_t slot = 0; slot < kFighterCount; ++slot) step_fighter(fx, world, slot, trace);
}
