/*
 * Moves a fighter's reticle toward its target, times its weapon locks and copies the outcome to
 * its hud. The reticle glides every step, while locks advance on even steps: candidates come from
 * the hud's seen list, acquire gives one a slot with a timer, and the slot reports its target in
 * locked_on once the timer has run out. lock_pick names the slot a kind is still timing, or -1
 * when it may start another, and lock_count must rise and fall with the slots. The hud's sight
 * entries are read here, so they must be filled beforehand.
 */
#include "src/world/combat/lock_on.h"

#include <algorithm>

#include "src/world/combat.h"
#include "src/world/combat/sight.h"
#include "src/world/combat/weapon_behavior.h"
#include "src/world/events.h"
#include "src/world/fighter.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/queries.h"
#include "src/world/world.h"
#include "src/world/wrap_math.h"

namespace {

constexpr int32_t kLockReach = 0x7D0000;  // 125.0
// Pi / 2 in 16.16: 102944 / 65536 is about 1.5708.
constexpr Fixed kQuarterRadians = 102944;
constexpr Fixed kLockTick = 0x20000;  // locks time on even steps only: two steps a tick
constexpr uint64_t kChatterLockedOn = 0x800000;

// |a - b| of the 32-bit difference, read signed (INT32_MIN stays negative).
int32_t gap(int32_t a, int32_t b) {
  const int32_t d = wrap_sub(a, b);
  return d < 0 ? wrap_sub(0, d) : d;
}

// 2^38 / max(d, floor), unsigned, rounding half up, capped.
int32_t inverse(int32_t d, int32_t floor) {
  // In 16.16 terms this is 64 / d, so applying it twice gives the depth back: 1.0 becomes 64.0 and
  // 64.0 becomes 1.0. The floor keeps the divisor positive for a point at or behind the viewer.
  // The remainder is compared without doubling it, which cannot overflow.
  const auto div = static_cast<uint64_t>(std::max(d, floor));
  const uint64_t n = uint64_t{1} << 38;
  uint64_t q = n / div;
  if (n % div >= div - n % div) ++q;
  return static_cast<int32_t>(std::min<uint64_t>(q, 0x7FFFFFFF));
}

struct View {
  Fixed m[3][3];
  Fixed t[3];
};

View view_of(const Fighter& f) {
  const FixedXform x = fighter_view_transform(f);
  View v;
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 3; ++col) v.m[r][col] = x.rot.m[r][col];
  }
  v.t[0] = x.t.x;
  v.t[1] = x.t.y;
  v.t[2] = x.t.z;
  return v;
}

int32_t inv_depth(const View& v, const FixedVec3& p) {
  const Fixed dot = sim_round16_wide(SimWide{p.x} * v.m[0][2] + SimWide{p.y} * v.m[1][2] + SimWide{p.z} * v.m[2][2]);
  return inverse(wrap_add(dot, v.t[2]), 6554);
}

int32_t step_toward(int32_t delta, int32_t speed, int32_t d) {
  return sim_round_div_wide(SimWide{delta} * speed, d);
}

bool valid_fighter(int32_t i) { return i >= 0 && i < kFighterCount; }

void reticle_step(const World& w, Fighter& f, const FighterHud& h, const View& v) {
  FighterCombat& c = f.combat;
  const int32_t ax = h.aim_x, ay = h.aim_y;
  const int32_t g = inv_depth(v, f.aim_point);
  // Without a valid target the goal is the aim point itself, so the offsets glide back to zero.
  int32_t tx = ax, ty = ay, tg = g;
  const int32_t r = h.reticle_target;
  if (valid_fighter(r)) {
    tx = h.sight[r].screen_x;
    ty = h.sight[r].screen_y;
    tg = inv_depth(v, w.fighters[r].combat.target_point);
  }
  const int32_t cx = wrap_add(ax, c.reticle_dx), cy = wrap_add(ay, c.reticle_dy);
  const int64_t ex = int64_t{tx} - cx, ey = int64_t{ty} - cy;
  const auto d = static_cast<int32_t>(
      std::min<uint64_t>(sim_isqrt_round(static_cast<uint64_t>(ex * ex) + static_cast<uint64_t>(ey * ey)), INT32_MAX));
  const int32_t k = sim_round_div_wide(SimWide{c.lock_rate} * 65536, 999);
  // The speed runs from about 0.02 at lock rate 0 to 0.1 at 999: k is then 1.0, and 5243 + 1311 =
  // 6554.
  const int32_t speed = wrap_add(sim_mul(k, 5243), 1311);
  // A record's lock rate below the tables' can make the speed 0 or less; on
  // the target (d 0) the reticle then lands rather than dividing by d.
  if (d < speed || d == 0) {
    c.reticle_dx = wrap_sub(tx, ax);
    c.reticle_dy = wrap_sub(ty, ay);
    c.reticle_dw = wrap_sub(tg, g);
  } else {
    const int32_t q = wrap_add(g, c.reticle_dw);
    // The two screen offsets and the inverse depth move by the same share, speed / d, so that they
    // arrive together.
    c.reticle_dx = wrap_add(c.reticle_dx, step_toward(wrap_sub(tx, cx), speed, d));
    c.reticle_dy = wrap_add(c.reticle_dy, step_toward(wrap_sub(ty, cy), speed, d));
    c.reticle_dw = wrap_add(c.reticle_dw, sim_round_div_wide(SimWide{speed} * wrap_sub(tg, q), d));
  }
  // The track point: the reticle carried back through the projection.
  const int32_t px = wrap_add(ax, c.reticle_dx), py = wrap_add(ay, c.reticle_dy);
  const int32_t z = inverse(wrap_add(g, c.reticle_dw), 1);
  const int32_t vx = sim_round_div_wide(SimWide{px} * z, 104509);
  const int32_t vy = sim_round_div_wide(SimWide{py} * z, 134369);
  Fixed track[3];
  for (int i = 0; i < 3; ++i) {
    // Undoes the view transform by multiplying with the transposed rotation and taking off the
    // translation turned the same way. This holds while the rotation is orthonormal.
    const Fixed a = sim_round16_wide(SimWide{vx} * v.m[i][0] + SimWide{vy} * v.m[i][1] + SimWide{z} * v.m[i][2]);
    const Fixed b = sim_round16_wide(SimWide{v.t[0]} * v.m[i][0] + SimWide{v.t[1]} * v.m[i][1] + SimWide{v.t[2]} * v.m[i][2]);
    track[i] = wrap_sub(a, b);
  }
  c.track_point = {track[0], track[1], track[2]};
}

// The candidate tests of a lock within `reach` (exclusive).
bool lockable(const World& w, const FighterHud& h, int32_t j, int32_t reach, const Fixed box[2]) {
  if (w.fighters[j].combat.alive != 1 || world_fighter_camo_active(w, j)) return false;
  const SightEntry& e = h.sight[j];
  return !e.occluded && e.on_screen == 1 && e.distance < reach && gap(e.screen_x, h.aim_x) < box[0] &&
         gap(e.screen_y, h.aim_y) < box[1];
}

// Whether a lock on t still holds within `reach` (inclusive) and a quarter turn.
bool holds(const World& w, const FighterHud& h, int32_t t, int32_t reach) {
  if (w.fighters[t].combat.alive != 1 || world_fighter_camo_active(w, t)) return false;
  const SightEntry& e = h.sight[t];
  return !e.occluded && e.distance <= reach && e.yaw >= -kQuarterRadians && e.yaw <= kQuarterRadians;
}

bool mount_ready(const WeaponSlot& s) { return s.usable && s.fitted && s.ammo > 0; }

void lock_done(World& w, const Fighter& f, int32_t t, int32_t effect) {
  world_push_combat_event(w, kEventLockDone, f.slot, t, f.pos, effect, FixedVec3{}, 0, 0);
  if (w.fighters[t].seat != -1) w.fighters[t].chatter_events |= kChatterLockedOn;
}

// Kind k's acquisition of candidate `pick`; true when it counted a lock.
bool acquire(Fighter& f, int k, int32_t pick) {
  FighterCombat& c = f.combat;
  const WeaponSlot& m = c.weapons[2 + k];
  // Each counted lock needs a whole round: with 2 locks and 2.0 ammunition, a third would need 3.0
  // and is refused.
  if (!(c.lock_count[k] < c.lock_max[k] && m.ammo > 0 && (int64_t{c.lock_count[k]} + 1) * 0x10000 <= m.ammo &&
        m.burst_on == 0)) {
    return false;
  }
  for (int32_t j = 0; j < 24; ++j) {
    if (c.locks[j].target != -1) continue;
    // lock_time is in whole steps and the timer loses 2.0 per even step, so 30 takes 15 ticks. The
    // first comes in this same call, when the loop over the slots runs.
    c.locks[j] = LockSlot{pick, static_cast<Fixed>(static_cast<uint32_t>(c.lock_time) << 16), k};
    c.lock_pick[k] = j;
    break;
  }
  c.lock_count[k] = wrap_add(c.lock_count[k], 1);
  c.lock_started[pick] = 1;
  return true;
}

void even_step_locks(World& w, Fighter& f, const FighterHud& h) {
  FighterCombat& c = f.combat;
  // Rebuilt on even steps from the locks that still hold; odd steps keep the last result.
  std::fill(std::begin(c.locked_on), std::end(c.locked_on), 0);
  c.lock_candidate_count = 0;
  const int seen = std::clamp(h.seen_count, 0, kFighterCount);
  if ((c.lock_pick[0] == -1 || c.lock_pick[1] == -1) && seen > 0) {
    for (int p = 0; p < seen; ++p) {
      const int32_t j = h.seen[p];
      if (valid_fighter(j) && lockable(w, h, j, kLockReach, c.lock_box_b)) c.lock_candidates[c.lock_candidate_count++] = j;
    }
    const int n = c.lock_candidate_count;
    if (n > 0) {
      bool all_started = true;
      for (int p = 0; p < n; ++p) all_started = all_started && c.lock_started[c.lock_candidates[p]];
      // lock_started spreads the locks around: once every candidate has had one, the marks are
      // cleared and the round begins again.
      if (all_started) {
        for (int p = 0; p < n; ++p) c.lock_started[c.lock_candidates[p]] = 0;
      }
      // Carries a started candidate back past unstarted ones: with A started and B and C not, the
      // order A, B, C becomes B, C, A.
      for (int p = 0; p + 1 < n; ++p) {
        if (c.lock_started[c.lock_candidates[p]] && !c.lock_started[c.lock_candidates[p + 1]]) {
          std::swap(c.lock_candidates[p], c.lock_candidates[p + 1]);
        }
      }
    }
  }
  int n = 0;
  // If kind 0 takes the first candidate, kind 1 gets the second or waits. If kind 0 takes nothing,
  // the first is left for kind 1.
  if (c.lock_pick[0] == -1 && c.lock_candidate_count > 0) n = acquire(f, 0, c.lock_candidates[0]) ? 1 : 0;
  if (c.lock_pick[1] == -1 && n < c.lock_candidate_count) acquire(f, 1, c.lock_candidates[n]);

  for (int32_t j = 0; j < 24; ++j) {
    LockSlot& l = c.locks[j];
    // A target outside the six fighters counts as a free slot.
    if (!valid_fighter(l.target)) continue;
    const int32_t t = l.target, k = l.kind;
    const bool usable = (k == 0 || k == 1) && mount_ready(c.weapons[2 + k]);
    // A mount that is broken or out of ammunition loses its locks, just as a target out of reach
    // does. Freeing the slot must also lower the count and release lock_pick, or the kind could
    // not lock again.
    if (!usable || !holds(w, h, t, kLockReach)) {
      l.target = -1;
      l.timer = 0;
      if (k == 0 || k == 1) {
        c.lock_count[k] = std::max(c.lock_count[k], 1) - 1;
        if (c.lock_pick[k] == j) c.lock_pick[k] = -1;
      }
    } else if (l.timer < 1) {
      c.locked_on[t] = 1;
    } else {
      // Checked before the subtraction, so an odd time such as 3.0 ends on the second tick.
      // locked_on follows on the next even step, when the timer reads 0.
      const bool done = l.timer <= kLockTick;
      l.timer = wrap_sub(l.timer, kLockTick);
      if (done) {
        c.lock_pick[k] = -1;
        l.timer = 0;
        lock_done(w, f, t, k);
      }
    }
  }

  bool melee_ready = false;
  for (int k = 0; k < 2; ++k) {
    const WeaponSlot& s = c.weapons[k];
    melee_ready = melee_ready || (s.usable && s.fitted && s.weapon && s.weapon->behavior == kMelee);
  }
  LockSlot& m = c.melee_lock;
  if (!melee_ready) {
    if (m.target != -1) {
      m = LockSlot{-1, 0, -1};
      c.melee_locked = 0;
    }
    return;
  }
  // 20.0 without a seat, 25.0 with one.
  const int32_t range = f.seat == -1 ? 0x140000 : 0x190000;
  if (m.target == -1) {
    for (int p = 0; p < seen; ++p) {
      const int32_t j = h.seen[p];
      if (valid_fighter(j) && lockable(w, h, j, range, c.lock_box_b)) {
        // The first fighter in seen order that qualifies is taken. The return below delays the
        // first tick to the next even step, unlike the mount locks.
        m = LockSlot{j, static_cast<Fixed>(static_cast<uint32_t>(c.lock_time) << 16), -1};
        break;
      }
    }
    return;
  }
  const int32_t t = m.target;
  if (!valid_fighter(t) || !holds(w, h, t, range)) {
    m = LockSlot{-1, 0, -1};
    c.melee_locked = 0;
  } else if (m.timer < 1) {
    c.locked_on[t] = 1;
  } else {
    const bool done = m.timer <= kLockTick;
    m.timer = wrap_sub(m.timer, kLockTick);
    if (done) {
      m.timer = 0;
      c.melee_locked = 1;
      c.track_fighter = t;
      lock_done(w, f, t, -1);
    }
  }
}

}  // namespace

void fighter_lock_on_step(World& w, Fighter& f) {
  if (!valid_fighter(f.slot)) return;
  FighterHud& h = w.huds[f.slot];
  reticle_step(w, f, h, view_of(f));
  if ((w.step & 1) == 0) even_step_locks(w, f, h);
  FighterCombat& c = f.combat;
  // Copied on odd steps too, after the locks have been updated, so the hud matches the fighter's
  // current state.
  std::copy(std::begin(c.locked_on), std::end(c.locked_on), std::begin(h.locked_on));
  for (int k = 0; k < kFighterCount; ++k) {
    const Fighter& o = w.fighters[k];
    bool locking = false;
    if (k != f.slot && o.active && o.combat.alive) {
      // Unfinished mount locks count as well, since the timer is not looked at; the melee lock is
      // not searched.
      for (const LockSlot& l : o.combat.locks) locking = locking || l.target == f.slot;
    }
    h.locking_me[k] = locking;
  }
  h.melee_locked = c.melee_locked;
}
