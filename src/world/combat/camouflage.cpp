/*
 * Runs a fighter's camouflage as a state machine: a request starts it, 16.16 timers carry it
 * through fading, use and recharge, and a break cuts it short. Starting, stopping and broken last
 * only until the next step call, which moves them on first, so the cues must be taken between two
 * step calls. The charge drains from the start of the fade-in, and the amount spent sets the
 * recharge time.
 */
#include "src/world/combat/camouflage.h"

#include <algorithm>
#include <cstdint>

#include "src/world/events.h"
#include "src/world/fighter.h"
#include "src/world/fixed_math_internal.h"
#include "src/world/world.h"

namespace {

enum : int32_t {
  kReady = 0,
  kStarting = 1,
  kFadingIn = 2,
  kSettlingIn = 3,
  kActive = 4,
  kStopping = 5,
  kFadingOut = 6,
  kBroken = 7,
  kBreakFade = 8,
  kSettlingOut = 9,
  kRecharging = 10,
  kNoDevice = 11,
};

constexpr uint32_t kCamoRequestFlag = 8;
constexpr uint64_t kChatterCamoQuarter = uint64_t{1} << 16;
constexpr uint64_t kChatterCamoStart = uint64_t{1} << 34;
constexpr int32_t kCueBank = 3;
constexpr int32_t kCueStart = 12, kCueBreak = 13, kCueStop = 16;
constexpr int32_t kEndingFrontState = 10;

Fixed steps(int32_t n) { return n * kFixedOne; }

// Counts a 16.16 timer down by one step, not below 0; true when it ran out.
bool timer_down(Fixed& t) {
  if (t <= 0) return true;
  const bool done = t <= kFixedOne;
  t = std::max(t - kFixedOne, 0);
  return done;
}

}  // namespace

void fighter_camo_step(World& w, Fighter& f) {
  FighterCamo& c = f.camo;
  int32_t& s = c.camo_state;
  if (s == kNoDevice) return;
  // Relies on the enum order: each one-step state stands directly before its timed state, 1 before
  // 2, 5 before 6 and 7 before 8.
  if (s == kStarting || s == kStopping || s == kBroken) ++s;

  bool request = (f.flags & kCamoRequestFlag) != 0;
  if (!request && c.camo_auto == 1) {
    request = f.slot >= 0 && f.slot < 6 && w.battle_state.slots[f.slot].scene == 0;
  }
  if (f.combat.alive == 1 && request) {
    if (s == kActive) {
      if (c.camo_auto) {
        // Renewed while active and counted down only when ready, so an automatic device waits 120
        // ready steps before it starts again.
        c.camo_delay = steps(120);
      } else {
        s = kStopping;
        c.camo_timer = steps(60);
      }
    } else if (s == kReady) {
      if (c.camo_auto && c.camo_delay > 0) {
        c.camo_delay -= kFixedOne;
      } else {
        s = kStarting;
        c.camo_timer = steps(60);
        c.camo_left = c.camo_capacity;
        f.chatter_events |= kChatterCamoStart;
      }
    }
  }

  const bool timer_done = timer_down(c.camo_timer);
  if (c.camo_left > 0) c.camo_left = std::max(c.camo_left - kFixedOne, 0);
  const Fixed left = c.camo_left;
  const bool recharged = timer_down(c.camo_recharge);

  switch (s) {
    case kStarting:
    case kFadingIn:
      if (timer_done) {
        s = kSettlingIn;
        c.camo_timer = steps(20);
      }
      break;
    case kSettlingIn:
      if (timer_done) {
        s = kActive;
        c.camo_timer = 0;
      }
      break;
    case kActive: {
      const int64_t quarter = 4 * int64_t{left};
      // Holds for a single step, as four times the charge falls by four steps at a time. With a
      // capacity of 400 steps it is true at 100 left, but not at 99, where 396 + 4 no longer
      // exceeds 400.
      if (quarter <= c.camo_capacity && c.camo_capacity < quarter + steps(4)) f.chatter_events |= kChatterCamoQuarter;
      // Bit 16 is the parity of the capacity's whole steps: 301 steps stop at 60 left and 300 at
      // 61, after 241 and 239 counts, odd either way.
      const Fixed last = (c.camo_capacity & kFixedOne) ? steps(60) : steps(61);
      if (left <= last) {
        s = kStopping;
        c.camo_timer = steps(60);
      }
      break;
    }
    case kStopping:
    case kFadingOut:
    case kBreakFade:
      if (timer_done) {
        s = kSettlingOut;
        c.camo_timer = steps(20);
        // In proportion to the charge spent: 100 of 300 steps left and a recharge time of 600 give
        // 400. It already counts down while the device settles out.
        c.camo_recharge = sim_mul_div(c.camo_recharge_time,
                                      static_cast<int32_t>(static_cast<uint32_t>(c.camo_capacity) -
                                                           static_cast<uint32_t>(left)),
                                      c.camo_capacity);
        c.camo_left = 0;
      }
      break;
    case kSettlingOut:
      if (timer_done) {
        s = kRecharging;
        c.camo_timer = 0;
      }
      break;
    case kRecharging:
      if (recharged) {
        s = kReady;
        c.camo_recharge = 0;
      }
      break;
    default:
      break;
  }
}

bool fighter_camo_break(Fighter& f) {
  FighterCamo& c = f.camo;
  switch (c.camo_state) {
    case kStarting:
    case kFadingIn:
    case kStopping:
    case kFadingOut:
      c.camo_state = kBroken;
      // A broken fade keeps a third of its remaining time, so 45 steps become 15.
      c.camo_timer = sim_round_div_wide(c.camo_timer, 3);
      return true;
    case kSettlingIn:
    case kActive:
      c.camo_state = kBroken;
      c.camo_timer = steps(20);
      return true;
    default:
      return false;
  }
}

void fighter_camo_cues(World& w, const Fighter& f) {
  if (f.seat == -1 || f.combat.durability <= 0 || w.battle_state.front_state == kEndingFrontState) return;
  auto cue = [&](int32_t id) { world_push_stage_event(w.stage, kStagePlayCue, f.pos, kCueBank, id, 0); };
  switch (f.camo.camo_state) {
    case kBroken:
      cue(kCueBreak);
      cue(kCueBreak);
      break;
    case kStopping:
      cue(kCueStop);
      break;
    case kStarting:
      cue(kCueStart);
      break;
    default:
      break;
  }
}
