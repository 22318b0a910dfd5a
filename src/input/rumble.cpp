/*
 * Turns damage events into motor levels with one small state machine per seat.
 * input_rumble_from_damage fills a RumbleSeat with three phases, input_step_rumble plays them one
 * step per call with a short gap after each, and input_stop_rumble ends them early. All three
 * reach the pads through send, and the sending flag they share gives a shaking pad its closing (0,
 * 0) while an idle one gets no calls.
 */
#include "src/input/rumble.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/lumek/framework.h"
#include "src/input/input_internal.h"
#include "src/world/world.h"

namespace {

constexpr Uint32 kSendMs = 100;
constexpr int kGapSteps = 2;

bool trace_on() {
  static const bool on = SDL_getenv("KESTRELGRIND_RUMBLE_TRACE") != nullptr;
  return on;
}

// The seat's vibration strength, 0..1; 1 without a settings profile or for a
// stored value that is not a number.
float strength_of(lumek::FrameworkContext& ctx, int seat) {
  const lumek::InputSettingsProfile* p = ctx.player_input_settings(seat);
  // The finite test has to come before the clamp, since std::clamp hands a NaN straight through.
  if (!p || !std::isfinite(p->vibration_strength)) return 1.0f;
  return std::clamp(p->vibration_strength, 0.0f, 1.0f);
}

// Clamped before the cast, because converting a float outside the range of Uint16 is undefined.
Uint16 motor_level(float v) { return static_cast<Uint16>(std::clamp(v, 0.0f, 65535.0f)); }

void send(lumek::Framework& fw, int seat, int32_t low, int32_t high) {
  lumek::FrameworkContext& ctx = fw.context();
  const float strength = strength_of(ctx, seat);
  const lumek::LocalPlayer* player = ctx.local_player(seat);
  const std::vector<SDL_GameController*> pads =
      player ? input_internal::open_pads(*player) : std::vector<SDL_GameController*>{};
  if (trace_on() && pads.empty()) std::printf("rumble seat %d %d %d: no pad\n", seat, low, high);
  const Uint32 duration = low != 0 || high != 0 ? kSendMs : 0;
  for (SDL_GameController* pad : pads) {
    const Uint16 l = motor_level(strength * static_cast<float>(low));
    const Uint16 h = motor_level(strength * static_cast<float>(high));
    const bool ok = SDL_GameControllerRumble(pad, l, h, duration) == 0;
    if (trace_on()) std::printf("rumble seat %d %u %u %s\n", seat, l, h, ok ? "sent" : SDL_GetError());
    if (SDL_GameControllerHasRumbleTriggers(pad)) {
      // Trigger motors get half the level, cut to a whole number before the strength is applied:
      // 15015 at strength 0.5 becomes 7507, then 3753.
      const float tl = std::trunc(static_cast<float>(low) * 0.5f) * strength;
      const float tr = std::trunc(static_cast<float>(high) * 0.5f) * strength;
      SDL_GameControllerRumbleTriggers(pad, motor_level(tl), motor_level(tr), duration);
    }
  }
  if (trace_on()) std::fflush(stdout);
}

// Keeps retired_seen, so a fighter that is already retired is not taken for newly retired at the
// next step.
void clear_pattern(RumbleSeat& s) {
  const bool seen = s.retired_seen;
  s = RumbleSeat{};
  s.retired_seen = seen;
}

// Damage 400 gives x 0.4 and m 0.5: phases of 20, 10 and 4 steps (5 * 0.5 is cut to 2, then
// doubled) with low levels 26000, 20000 and 12000. Levels grow between 300 and 1000 damage and
// stay flat outside; from 500 up the phases last 40, 20 and 10 steps.
void start_pattern(RumbleSeat& s, int32_t damage) {
  const float x = static_cast<float>(std::clamp(damage, 300, 1000)) / 1000.0f;
  const float m = damage < 500 ? 0.5f : 1.0f;
  const float steps[3] = {20, 10, 5}, low[3] = {65000, 50000, 30000}, high[3] = {45000, 35000, 25000};
  for (int p = 0; p < 3; ++p) {
    s.phases[p].steps = 2 * static_cast<int32_t>(steps[p] * m);
    s.phases[p].low = static_cast<int32_t>(low[p] * x);
    s.phases[p].high = static_cast<int32_t>(high[p] * x);
  }
  s.phase = 0;
  s.counter = s.phases[0].steps;
  s.gap = false;
}

}  // namespace

void input_rumble_from_damage(RumbleState& state, lumek::Framework& framework, const World& world) {
  for (const Fighter& f : world.fighters) {
    if (!f.active || f.seat < 0 || f.seat > 3 || f.slot < 0 || f.slot >= kFighterCount) continue;
    RumbleSeat& s = state.seats[f.seat];
    const bool retired = world.battle_state.slots[f.slot].parked == 1;
    // Acts on the change to retired, not on the state, so the seat is silenced once. The reset
    // also wipes retired_seen, which is why it is written afterwards.
    if (retired && !s.retired_seen) {
      if (s.sending) send(framework, f.seat, 0, 0);
      s = RumbleSeat{};
    }
    s.retired_seen = retired;
  }
  const int count = std::clamp(world.combat.event_count, 0, kCombatEventCount);
  for (int i = 0; i < count; ++i) {
    const CombatEvent& e = world.combat.events[i];
    if (e.kind != kEventRumble || e.slot < 0 || e.slot >= kFighterCount) continue;
    const int seat = world.fighters[e.slot].seat;
    if (seat < 0 || seat > 3) continue;
    start_pattern(state.seats[seat], e.value);
    if (trace_on()) std::printf("rumble start seat %d damage %d\n", seat, e.value);
  }
}

void input_step_rumble(RumbleState& state, lumek::Framework& framework, bool enabled) {
  for (int seat = 0; seat < 4; ++seat) {
    RumbleSeat& s = state.seats[seat];
    int32_t low = 0, high = 0;
    if (s.phase >= 0) {
      if (s.gap) {
        // The counter starts at 2: the first gap step sees 2 and lowers it, the second sees 1 and
        // moves on but still sends silence. Phases of 20, 10 and 4 steps thus take 34 + 6 = 40
        // steps in all.
        if (s.counter-- < kGapSteps) {
          if (s.phase < 2) {
            ++s.phase;
            s.counter = s.phases[s.phase].steps;
            s.gap = false;
          } else {
            s.phase = -1;
          }
        }
      } else {
        low = s.phases[s.phase].low;
        high = s.phases[s.phase].high;
        if (--s.counter <= 0) {
          s.gap = true;
          s.counter = kGapSteps;
        }
      }
    }
    if (!enabled) low = high = 0;
    // s.sending still holds the previous step's result here, which lets one (0, 0) through after
    // the last loud step.
    if (low != 0 || high != 0 || s.sending) send(framework, seat, low, high);
    s.sending = low != 0 || high != 0;
  }
}

void input_stop_rumble(RumbleState& state, lumek::Framework& framework) {
  for (int seat = 0; seat < 4; ++seat) {
    RumbleSeat& s = state.seats[seat];
    // Sent before the clear, which drops the sending flag.
    if (s.sending) send(framework, seat, 0, 0);
    clear_pattern(s);
  }
}
