/*
 * Advances the fight-wide state by one step and holds the event queue. The queue is emptied first,
 * so events pushed later in the step survive until the next call. In a live fight an opponent long
 * gone is parked, its roster place is emptied a few steps later, and a new ticket is then drawn
 * for that place and enters when refill_wait runs out. The order matters: replacements look at
 * refill_wait before it is counted down.
 */
#include "src/world/setup/battle_state_step.h"

#include <algorithm>

#include "src/world/random_table.h"
#include "src/world/setup/fight_result.h"
#include "src/world/setup/setup_calls.h"
#include "src/world/setup/story_fight.h"
#include "src/world/step_codes.h"
#include "src/world/world.h"
#include "src/world/wrap_math.h"

namespace {

constexpr Fixed kLetterboxFull = 0x1E0000, kLetterboxLast = 0x1D0000;  // 30 and 29 steps
constexpr Fixed kRefillWait = 0x12C0000;                               // 300 steps
constexpr int32_t kShownSteps = 598, kShownNone = 600, kShownGone = 122;
constexpr int32_t kRetireGone = 242, kRetireSteps = 6;

bool fighter_active(const World& w, int32_t i) { return i >= 0 && i < kFighterCount && w.fighters[i].active; }

// Test fights: the shown fighter changes after ten seconds, or at once when
// it has gone, to one that is active, intact and not parked.
void shown_fighter_step(World& w) {
  BattleState& bs = w.battle_state;
  const int32_t t = bs.shown_steps;
  // Adds 2 because the caller runs this on even steps only, so the value still counts single
  // steps.
  bs.shown_steps = wrap_add(t, 2);
  const int32_t d = bs.shown_fighter;
  if (t > kShownSteps || !fighter_active(w, d) || w.fighters[d].gone_steps >= kShownGone) {
    const int32_t draw = sim_random_next(w.random) % 5;
    // The extra 1 keeps a draw of 0 from choosing the same fighter again; fighter 4 with a draw of
    // 3 gives (4 + 3 + 1) % 6 = 2.
    int32_t c = static_cast<int32_t>((int64_t{d} + draw + 1) % 6);
    if (c < 0) c += 6;  // a saved index outside 0..5
    const Fighter& f = w.fighters[c];
    // An unfit candidate changes nothing, so the timer stays expired and the next even step draws
    // again.
    if (f.active == 1 && f.combat.durability > 0 && !bs.slots[c].parked) {
      bs.shown_fighter = c;
      bs.shown_steps = 0;
    }
  }
  if (fighter_active(w, bs.shown_fighter))
    bs.shown_valid = 1;
  else
    bs.shown_steps = kShownNone;
}

// Mode 0 is closed, 1 fully shown, 2 growing and 3 shrinking by one unit a step. Growing from 0,
// the step that starts at 29 reaches 30 and switches to mode 1.
void letterbox_step(BattleState& bs) {
  const Fixed before = bs.letterbox_pos;
  switch (bs.letterbox) {
    case 0:
      bs.letterbox_pos = 0;
      return;
    case 1:
      bs.letterbox_pos = kLetterboxFull;
      break;
    case 2:
      bs.letterbox_pos = wrap_add(before, kFixedOne);
      if (before >= kLetterboxLast) bs.letterbox = 1;
      break;
    case 3:
      bs.letterbox_pos = wrap_add(before, -kFixedOne);
      if (bs.letterbox_pos <= 0) bs.letterbox = 0;
      break;
    default:
      break;
  }
  bs.letterbox_pos = std::clamp(bs.letterbox_pos, 0, kLetterboxFull);
}

// Fills empty roster places with drawn tickets and retires opponents that
// have been gone long enough.
void replacements_step(World& w, RumbleContext& R, uint32_t slot) {
  BattleState& bs = w.battle_state;
  for (int i = 0; i < std::min(R.entrants, 6); ++i) {
    const int16_t seat = R.roster[i].player;
    if (seat == 0) continue;
    if (seat == kEmptyPlace) {
      // Only one entrant waits at a time; further empty places stay empty until it has been
      // placed.
      if (bs.pending_entrant != -1) continue;
      OpponentTicket ticket;
      int32_t queue = 0;
      if (story_rumble_draw_ticket(w, slot, ticket, queue)) {
        if (w.roster_tables)
          story_rumble_fill_roster(w, *w.roster_tables, slot, static_cast<uint32_t>(i), ticket, queue);
        bs.pending_entrant = i;
        world_slot_take_build(w, i);
      }
      // Restarts the wait even if no ticket could be drawn.
      bs.refill_wait = kRefillWait;
      continue;
    }
    Fighter& f = w.fighters[i];
    if (f.active && f.gone_steps >= kRetireGone) {
      f.active = 0;
      bs.slots[i].parked = 1;
      bs.slots[i].retire_steps = kRetireSteps;
    }
  }
  // A wait set to 300 is 299 after the same step and reaches 0 after 300 countdowns, so the
  // entrant is placed 300 steps after its draw. The timer then wraps to 300, so if a scene blocks
  // the step that would see 0, the entrant waits for another full round.
  if (bs.refill_wait < kFixedOne && bs.pending_entrant != -1) {
    world_place_entrant(w, bs.pending_entrant);
    bs.pending_entrant = -1;
  }
}

}  // namespace

void world_battle_state_step(World& w) {
  BattleState& bs = w.battle_state;
  // Cleared before the live test, so a fight that isn't live doesn't keep showing old events.
  bs.event_count = 0;
  if (bs.live != 1) return;
  if (w.battle_phase == kPhaseTest && (w.step & 1) == 0) shown_fighter_step(w);
  if (w.battle_phase != kPhaseReplay) letterbox_step(bs);

  const uint32_t slot = static_cast<uint32_t>(bs.rumble_slot >= 0 && bs.rumble_slot < 4 ? bs.rumble_slot : 0);
  RumbleContext& R = w.rumble[slot];
  if ((bs.mode == kModeRunning || bs.mode == kModeEndless) && !world_scene_blocks(w, -1)) replacements_step(w, R, slot);

  bs.steps = wrap_add(bs.steps, 1);
  const Fixed left = wrap_add(bs.refill_wait, -kFixedOne);
  bs.refill_wait = left >= 0 ? left : kRefillWait;

  for (int k = 0; k < kFighterCount; ++k) {
    BattleSlot& s = bs.slots[k];
    // Slots at 0 are idle. A slot retired above with 6 is already counted down to 5 in that step
    // and gets here with 0 five steps later.
    if (s.retire_steps <= 0 || --s.retire_steps != 0) continue;
    // Only the player field changes; the ticket stays in the entry, which is why it can still be
    // handed back below.
    R.roster[k].player = kEmptyPlace;
    if (w.story_tables && w.roster_tables) {
      // Beaten needs both no durability and a seated attacker's mark, so an opponent felled by
      // another computer fighter goes back unbeaten.
      const bool beaten = w.fighters[k].combat.durability <= 0 && s.downed_by_player;
      story_rumble_return_ticket(w, *w.story_tables, *w.roster_tables, slot, R.roster[k], beaten, true);
    }
  }
}

void world_push_battle_event(World& w, uint8_t kind, int32_t value, int32_t flag) {
  BattleState& s = w.battle_state;
  // The lower bound also keeps a negative count from indexing before the array.
  if (s.event_count < 0 || s.event_count > 15) return;
  BattleEvent& e = s.events[s.event_count++];
  e = BattleEvent{};
  e.kind = kind;
  e.step = w.step;
  e.value = value;
  e.flag = flag;
}

EntrantBuild& world_slot_build(World& w, int a) { return w.battle_state.slots[a >= 0 && a < 6 ? a : 0].build; }
