/*
 * Feeds developer input into a fight and prints what happens in it. SDL events become key flags
 * and look totals on the view, a dummy request becomes a fighter set up relative to fighter 0, and
 * hurt items become damage in a fighter's combat record. The trace functions only read the World
 * and write text. Hurt items are matched against the step after the current one, so they have to
 * be applied before that step runs.
 */
#include "src/battle/dev_hooks.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "src/battle/battle_view.h"
#include "src/battle/battle_view_internal.h"
#include "src/world/fixed_math.h"
#include "src/world/machine/fighter_setup.h"
#include "src/world/queries.h"
#include "src/world/rumble.h"
#include "src/world/stage/prop_tests.h"
#include "src/world/world.h"

namespace {

// These codes must match the kinds stored in the combat and stage event lists; kind 1 is also the
// index of "muzzle" in event_name's table.
constexpr uint8_t kEventMuzzleKind = 1;
constexpr uint8_t kStageEventGetItem = 8;

// Passes through float, so a raw value needing more than 24 significant bits is rounded; 98304
// gives exactly 1.5.
double units(Fixed v) { return static_cast<double>(static_cast<float>(v) * (1.0f / 65536.0f)); }

// a x b in 16.16, halves away from zero, clamped to 32 bits.
Fixed mul_round(Fixed a, Fixed b) {
  // The product of two 32-bit values fits in 64 bits. A negative product is negated before the
  // shift, because shifting it directly would round towards minus infinity: a raw product of
  // 0x8000 gives 1 and -0x8000 gives -1.
  const int64_t p = int64_t{a} * int64_t{b};
  const int64_t r = p >= 0 ? (p + 0x8000) >> 16 : -((-p + 0x8000) >> 16);
  return static_cast<Fixed>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

const char* event_name(uint8_t kind) {
  // The position in the table is the event kind, so a new name belongs at its kind's index and the
  // bound of 12 below has to grow with it.
  static const char* const kNames[] = {"impact", "muzzle",    "hit",          "destroyed", "break",
                                       "popup",  "lock done", "lock warning", "refill",    "weapon open",
                                       "rumble", "shot hit",  "beam hit"};
  return kind <= 12 ? kNames[kind] : "?";
}

void trace_muzzle(const World& w, const CombatEvent& e, std::FILE* out) {
  const bool fighter_ok = e.slot >= 0 && e.slot < kFighterCount;
  const Fighter* f = fighter_ok ? &w.fighters[e.slot] : nullptr;
  double dir[3] = {0, 0, 0};
  // Shots carry one weapon number across all fighters, five to a slot: slot 2, mount 3 is 13.
  // Widened to 64 bits because an event's slot is not checked before this.
  const int64_t shooter = int64_t{e.slot} * 5 + e.value;
  for (const Shot& s : w.combat.shots) {
    // A muzzle event does not name its shot, so the shot is found by weapon and by an origin
    // exactly equal to the event's position. If several match, the last one gives the direction;
    // if none does, it prints as zeros.
    if (s.state == 0 || s.weapon != shooter || s.origin.x != e.pos.x || s.origin.y != e.pos.y || s.origin.z != e.pos.z)
      continue;
    int32_t n[3];
    sim_fixed_normalize(n, s.vel.x, s.vel.y, s.vel.z, 0x10000);
    for (int i = 0; i < 3; ++i) dir[i] = units(n[i]);
  }
  double body[3] = {0, 0, 0};
  if (f) {
    const int32_t a = static_cast<int32_t>(f->heading + f->body_turn);
    // Converts a binary angle, where 2^32 is a full turn, to radians in 16.16; the added 2^39
    // rounds to nearest. A quarter turn, 0x40000000, gives 102944, which is 1.5708 after the
    // division by 65536.
    const int64_t r16 = (int64_t{a} * 105414357 + (int64_t{1} << 39)) >> 40;
    const float rad = static_cast<float>(r16) * (1.0f / 65536.0f);
    const float dx = static_cast<float>(units(e.pos.x - f->pos.x)), dy = static_cast<float>(units(e.pos.y - f->pos.y)),
                dz = static_cast<float>(units(e.pos.z - f->pos.z));
    const float c = std::cos(rad), s = std::sin(rad);
    // Turns the world offset from the fighter into its body's frame, so the same mount can be
    // compared between headings. At a quarter turn, where c is 0 and s is 1, an offset of 2 along
    // world x reads as 2 along body z.
    body[0] = dx * c - dz * s;
    body[1] = dy;
    body[2] = dx * s + dz * c;
  }
  std::fprintf(out, "step %lld muzzle slot %d mount %d at %.3f %.3f %.3f body %.3f %.3f %.3f dir %.3f %.3f %.3f\n",
               static_cast<long long>(w.step), e.slot, e.value, units(e.pos.x), units(e.pos.y), units(e.pos.z), body[0],
               body[1], body[2], dir[0], dir[1], dir[2]);
}

// Writes a single line for the whole World: a head with the shot count and random state, then a
// section for each active fighter. The newline comes only after the loop.
void trace_status(const World& w, std::FILE* out) {
  int shots = 0;
  for (const Shot& s : w.combat.shots) shots += s.state != 0;
  std::fprintf(out, "step %lld combat: shots %d rng %d", static_cast<long long>(w.step), shots, w.random);
  for (int i = 0; i < kFighterCount; ++i) {
    const Fighter& f = w.fighters[i];
    if (!f.active) continue;
    const FighterCombat& c = f.combat;
    std::fprintf(out, " | slot %d dur %d/%d %s score %d raise %d/%d", i, c.durability, c.durability_max,
                 c.alive ? "alive" : "dead", c.score, c.triggers[0].raise, c.triggers[1].raise);
    for (int k = 0; k < 4; ++k) {
      if (!c.weapons[k].weapon) continue;
      std::fprintf(out, " w%d r%.1f rl%d", k, units(c.weapons[k].range_max), c.weapons[k].reload);
    }
    std::fprintf(out, " track %.2f %.2f %.2f", units(c.track_point.x), units(c.track_point.y), units(c.track_point.z));
    const FighterHud& hud = w.huds[i];
    // The stored count is clamped before it bounds the loop over seen, and each number read from
    // there is range-checked before it indexes sight. A number out of range still prints, at
    // distance 0.0 and as off-screen.
    const int seen = std::clamp(hud.seen_count, 0, kFighterCount);
    for (int j = 0; j < seen; ++j) {
      const int who = hud.seen[j];
      const SightEntry* s = who >= 0 && who < kFighterCount ? &hud.sight[who] : nullptr;
      std::fprintf(out, " sees %d at %.1f%s%s", who, s ? units(s->distance) : 0.0,
                   s && s->on_screen ? "" : " off-screen", s && s->occluded ? " occluded" : "");
    }
    if (f.camo.camo_state != 0 && f.camo.camo_state != 11) {
      std::fprintf(out, " camo %d left %.0f recharge %.1f", f.camo.camo_state, units(f.camo.camo_left),
                   units(f.camo.camo_recharge));
    }
    if (c.melee_locked) std::fprintf(out, " melee-locked");
    for (int j = 0; j < 6; ++j) {
      if (c.locked_on[j]) std::fprintf(out, " locked-on %d", j);
    }
  }
  std::fprintf(out, "\n");
}

// A decimal integer field of a hurt item, strtoll's leading white space and
// sign included; false when it is missing or outside [lo, hi].
bool hurt_number(const char*& s, long long lo, long long hi, long long& out) {
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number. The range test alone would miss an overflowing step, since the clamped result
  // lies within its limits.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s || errno == ERANGE || v < lo || v > hi) return false;
  // The cursor moves only on success, and then stands on the character after the digits, where the
  // caller expects a colon.
  s = end;
  out = v;
  return true;
}

}  // namespace

void battle_fly_camera_event(BattleView& view, const SDL_Event& event, SDL_Window*) {
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
    const uint8_t down = event.type == SDL_KEYDOWN ? 1 : 0;
    // Scancodes name physical key positions, so the movement keys keep their places on other
    // keyboard layouts.
    switch (event.key.keysym.scancode) {
      case SDL_SCANCODE_W:
        view.key_forward = down;
        break;
      case SDL_SCANCODE_S:
        view.key_back = down;
        break;
      case SDL_SCANCODE_A:
        view.key_left = down;
        break;
      case SDL_SCANCODE_D:
        view.key_right = down;
        break;
      case SDL_SCANCODE_E:
      case SDL_SCANCODE_SPACE:
        view.key_up = down;
        break;
      case SDL_SCANCODE_Q:
      case SDL_SCANCODE_LCTRL:
        view.key_down = down;
        break;
      case SDL_SCANCODE_LSHIFT:
        view.key_fast = down;
        break;
      default:
        break;
    }
  } else if ((event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) &&
             event.button.button == SDL_BUTTON_RIGHT) {
    view.looking = event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0;
    SDL_SetRelativeMouseMode(view.looking ? SDL_TRUE : SDL_FALSE);  // global in SDL2: no window argument
  } else if (event.type == SDL_MOUSEMOTION && view.looking) {
    // Relative motion is added up rather than stored, so several motion events between two reads
    // of the totals all count.
    view.look_x += static_cast<float>(event.motion.xrel);
    view.look_y += static_cast<float>(event.motion.yrel);
  }
}

void battle_place_dummy(World& w, const DummyRequest& r, int slot, std::FILE* out) {
  // Slot 0 is refused because fighter 0 is the reference for the placement.
  if (slot < 1 || slot >= kFighterCount || !w.battle_data) return;
  const Fighter& me = w.fighters[0];
  FixedVec3 dir;
  // Forward is +z turned by fighter 0's heading; scaled by the distance below, it gives the offset
  // from that fighter.
  sim_rotate_y(dir, FixedVec3{0, 0, kFixedOne}, me.heading);
  const Fixed d = battle_view_math::to_fixed(r.distance);
  FighterPlacement place;
  // Added as unsigned so that a position past the 32-bit range wraps instead of being signed
  // overflow.
  place.pos.x = static_cast<Fixed>(static_cast<uint32_t>(me.pos.x) + static_cast<uint32_t>(mul_round(dir.x, d)));
  place.pos.y = static_cast<Fixed>(static_cast<uint32_t>(me.pos.y) + static_cast<uint32_t>(mul_round(dir.y, d)));
  place.pos.z = static_cast<Fixed>(static_cast<uint32_t>(me.pos.z) + static_cast<uint32_t>(mul_round(dir.z, d)));
  // 0x80000000 is half a turn in binary angle, so the dummy faces fighter 0; the sum wraps as
  // wanted for headings beyond half a turn.
  place.heading = r.away ? me.heading : me.heading + 0x80000000u;
  RosterEntry& entrant = const_cast<RosterEntry&>(world_rumble_entrant(w, slot));
  entrant.ai_profile = -1;
  entrant.player = -1;
  Fighter& f = w.fighters[slot];
  // The set-up takes the first build's record for a number out of range but
  // keeps the number as the build id: an out-of-range request is build 0.
  const int32_t count = static_cast<int32_t>(w.battle_data->entrants().size());
  const int32_t build = r.build >= 0 && r.build < count ? r.build : 0;
  fighter_setup_viewer(f, *w.battle_data, slot, -2, build, place);
  std::fprintf(out, "dummy: slot %d build %d at %.2f %.2f %.2f durability %d\n", slot, r.build, units(f.pos.x),
               units(f.pos.y), units(f.pos.z), f.combat.durability);
}

void battle_viewer_trigger_stage_object(World& w) { world_trigger_stage_object(w.stage, 0); }

void battle_trace_step(const World& w, int interval, std::FILE* out) {
  const int events = std::clamp(w.combat.event_count, 0, kCombatEventCount);
  for (int i = 0; i < events; ++i) {
    const CombatEvent& e = w.combat.events[i];
    if (e.kind == kEventMuzzleKind) {
      trace_muzzle(w, e, out);
    } else {
      std::fprintf(out, "step %lld %s slot %d value %d effect %d at %.3f %.3f %.3f\n", static_cast<long long>(w.step),
                   event_name(e.kind), e.slot, e.value, e.effect, units(e.pos.x), units(e.pos.y), units(e.pos.z));
    }
  }
  const int stage_events = std::clamp(w.stage.event_count, 0, kStageEventCount);
  for (int i = 0; i < stage_events; ++i) {
    const StageEvent& e = w.stage.events[i];
    // Other stage events are passed over without a line.
    if (e.kind != kStageEventGetItem) continue;
    std::fprintf(out, "step %lld get-item slot %d kind %d at %.3f %.3f %.3f\n", static_cast<long long>(w.step), e.a,
                 e.b, units(e.pos.x), units(e.pos.y), units(e.pos.z));
  }
  // The interval is tested first, which keeps 0 out of the modulo and lets 0 or less switch the
  // status line off. An interval of 60 prints at steps 0, 60, 120 and so on.
  if (interval >= 1 && w.step % interval == 0) trace_status(w, out);
}

// "120:1:500,7:2" gives one item, step 120, slot 1, damage 500; "7:2" has no second colon and is
// dropped. Empty text is one empty item, dropped the same way. Text after the damage number is
// ignored, and whether the slot exists is checked only when the item is applied.
std::vector<HurtItem> battle_parse_hurt(const std::string& text) {
  std::vector<HurtItem> items;
  size_t at = 0;
  while (true) {
    const size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const char* s = item.c_str();
    long long step = 0, slot = 0, damage = 0;
    // Each test runs only if the one before it held, so at the end of the item the terminator
    // fails the colon test and the cursor is not read any further.
    if (hurt_number(s, LLONG_MIN, LLONG_MAX, step) && *s++ == ':' && hurt_number(s, INT32_MIN, INT32_MAX, slot) &&
        *s++ == ':' && hurt_number(s, INT32_MIN, INT32_MAX, damage)) {
      items.push_back(HurtItem{step, static_cast<int32_t>(slot), static_cast<int32_t>(damage)});
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return items;
}

void battle_apply_hurt_items(World& w, const std::vector<HurtItem>& items, std::FILE* out) {
  if (!w.battle_data) return;
  for (const HurtItem& h : items) {
    // INT64_MAX is ruled out first because adding 1 to it would overflow. Items are neither
    // removed nor marked, so calling this twice before the same step adds the damage twice.
    if (w.step == INT64_MAX || h.step != w.step + 1 || h.slot < 0 || h.slot >= kFighterCount) continue;
    Fighter& f = w.fighters[h.slot];
    // A fighter's damage from its own slot is discarded: slot 0's comes from 1.
    int32_t& from = f.combat.damage_from[h.slot == 0 ? 1 : 0];
    // Adds to what is already there, so two items of 300 and 200 for the same step and slot make
    // 500. The sum is taken in 64 bits and clamped.
    from = static_cast<int32_t>(std::clamp<int64_t>(int64_t{from} + h.damage, INT32_MIN, INT32_MAX));
    std::fprintf(out, "hurt step %lld slot %d damage %d controller %d phase %d\n", static_cast<long long>(h.step),
                 h.slot, h.damage, f.seat, w.battle_phase);
  }
}

void battle_apply_dev_hurt(World& world) {
  // The static is initialised on the first call, so later changes to the environment variable have
  // no effect. An unset variable gives an empty list, and the call then does nothing.
  static const std::vector<HurtItem> items = [] {
    const char* text = std::getenv("KESTRELGRIND_HURT");
    return text ? battle_parse_hurt(text) : std::vector<HurtItem>{};
  }();
  if (!items.empty()) battle_apply_hurt_items(world, items, stdout);
}
