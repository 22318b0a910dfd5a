/*
 * Runs the end of a versus match as a state machine on vs.state. Each step first refreshes the
 * seats' repeat records and the in_play marks, since the side count, the menu and the tally all
 * read them. The states then go from fighting through decided, menu, chosen and tally to done,
 * with state_steps as the shared timer that is set back to 0 on each timed change. A leave request
 * skips the tally and goes straight to done with its own result code.
 */
#include "src/world/scenes/versus_end.h"

#include "src/world/pad_ops.h"
#include "src/world/queries.h"
#include "src/world/rumble.h"
#include "src/world/world.h"

namespace {

constexpr int kSeats = 4;
constexpr int kCadence = 30;
constexpr int kButtonRepeatOffset = 2;
constexpr int32_t kDecidedSteps = 120;
constexpr int32_t kMenuSteps = 30;
constexpr int32_t kChosenSteps = 30;
constexpr int32_t kMenuEntries = 4;
constexpr int32_t kLeaveEntry = 3;      // the last entry asks for confirmation
constexpr int32_t kResultLeave = 5;     // also the confirmed last entry
constexpr unsigned kMenuFlags = 22;     // vertical, repeat, wrap on a fresh press, left stick
constexpr unsigned kConfirmFlags = 23;  // the same, horizontal

bool seat_held(const World& w, int s) {
  for (const Fighter& f : w.fighters)
    if (f.active == 1 && f.seat == s) return true;
  return false;
}

// Runs in every state of an enabled match, so the repeat counters and last stick directions
// already follow the pads when the menu opens. The previous record's now word is fed back in as
// the earlier state, so this must run just once a step.
void update_seat_records(VersusMatch& vs, const StepInput& in) {
  for (int s = 0; s < kSeats; ++s) {
    const PadState& pad = in.pads[s];
    RepeatWords& b = vs.seat_buttons[s];
    ButtonRepeat r{b.now, pad.buttons, pad.pressed, 0, b.repeat, b.repeat_counter};
    input_repeat_buttons(r, kButtonRepeatOffset, kCadence);
    b = RepeatWords{r.previous, r.held, r.pressed, 0, r.repeat, r.repeat_counter};

    RepeatWords& k = vs.seat_sticks[s];
    StickRepeat st{pad.left_x, pad.left_y, k.previous, k.now, k.pressed, k.released, k.repeat, k.repeat_counter};
    input_stick_to_dpad(st, kCadence);
    k = RepeatWords{st.previous, st.dirs, st.pressed, st.released, st.repeat, st.repeat_counter};
  }
}

// Still in: active, durability left and at least one fitted weapon.
void update_in_play(World& w) {
  // Marks are only cleared here and not set, so a fighter that has dropped out stays out even if
  // it is armed again later.
  for (int i = 0; i < kFighterCount; ++i) {
    const Fighter& f = w.fighters[i];
    if (f.active != 1 || f.combat.durability < 1) {
      w.vs.in_play[i] = 0;
      continue;
    }
    bool armed = false;
    for (int k = 0; k < 4; ++k) {
      const WeaponSlot& s = f.combat.weapons[k];
      armed |= s.weapon_id != -1 && s.fitted != 0;
    }
    if (!armed) w.vs.in_play[i] = 0;
  }
}

int count_in_play(const World& w) {
  int n = 0;
  for (uint8_t p : w.vs.in_play) n += p == 1;
  return n;
}

// Counts teams when the team rule is on, otherwise single fighters. With slots 0 and 1 on team 0
// and slot 3 on team -1, the sides are 0 and ~3 = -4, giving 2 with teams and 3 without. The
// complement is negative and differs per slot, so it can't match a team or another loner.
int sides_alive(const World& w) {
  int32_t sides[kFighterCount];
  int distinct = 0, fighters = 0;
  for (int i = 0; i < kFighterCount; ++i) {
    if (w.vs.in_play[i] != 1) continue;
    ++fighters;
    const int16_t key = world_rumble_entrant(w, i).pilot.team;
    const int32_t side = key >= 0 ? key : ~i;  // a negative key is a side alone
    bool seen = false;
    for (int j = 0; j < distinct; ++j) seen |= sides[j] == side;
    if (!seen) sides[distinct++] = side;
  }
  return w.rules.teams == 1 ? distinct : fighters;
}

// A pad carrying only seat s's World records.
PadState menu_pad(const VersusMatch& vs, int s) {
  PadState p;
  const RepeatWords& b = vs.seat_buttons[s];
  p.previous = b.previous;
  p.buttons = b.now;
  p.pressed = b.pressed;
  p.released = b.released;
  p.repeat = b.repeat;
  p.repeat_counter = b.repeat_counter;
  const RepeatWords& k = vs.seat_sticks[s];
  p.left_previous = k.previous;
  p.left_dirs = k.now;
  p.left_pressed = k.pressed;
  p.left_released = k.released;
  p.left_repeat = k.repeat;
  p.left_repeat_counter = k.repeat_counter;
  return p;
}

// The first held seat whose records move the cursor moves it.
void step_cursor(const World& w, int32_t& cursor, int count, unsigned flags) {
  // Lower seats come first, and the search ends at the first movement, so two players pushing at
  // once move the cursor only one time.
  for (int s = 0; s < kSeats; ++s) {
    if (!seat_held(w, s)) continue;
    int c = cursor;
    input_pad_step_cursor(menu_pad(w.vs, s), c, 0, count, flags);
    if (c != cursor) {
      cursor = c;
      return;
    }
  }
}

void choose(VersusMatch& vs) {
  vs.state = kVsChosen;
  vs.state_steps = 0;
}

void run_menu(World& w, const StepInput& in) {
  VersusMatch& vs = w.vs;
  // Stops at 30; input is handled from the first menu step and doesn't wait for it.
  if (vs.state_steps < kMenuSteps) ++vs.state_steps;
  // Both read the step's own pressed words, not the repeating copies, so a held button isn't taken
  // as a new choice.
  const bool accept = world_vs_seat_pressed(w, in, kVsAccept);
  const bool cancel = world_vs_seat_pressed(w, in, kVsCancel);
  if (vs.confirm_open) {
    // Moving comes before accepting, so a move and an accept in the same step act on the new
    // position. Position 0 confirms; accepting on 1 only closes the question.
    step_cursor(w, vs.confirm_cursor, 2, kConfirmFlags);
    if (accept) {
      if (vs.confirm_cursor == 0) choose(vs);
      vs.confirm_open = 0;
    } else if (cancel) {
      // Cancel moves to the refusing answer but leaves the question open; it takes an accept to
      // close it.
      vs.confirm_cursor = 1;
    }
    // Without this return the accept that closed the question would also reach the menu, still on
    // the last entry, and open it again.
    return;
  }
  step_cursor(w, vs.menu_cursor, kMenuEntries, kMenuFlags);
  if (accept) {
    if (vs.menu_cursor == kLeaveEntry) {
      vs.confirm_open = 1;
      // Starts on the refusing answer, so two quick accepts don't leave the match.
      vs.confirm_cursor = 1;
    } else {
      choose(vs);
    }
  } else if (cancel) {
    vs.menu_cursor = kLeaveEntry;
  }
}

// Seats whose fighter is still in play get a win and the other active seats a loss, so a fallen
// team mate of the winner counts as a loss. If nobody is left in play the match is a draw and no
// record changes. The result code is the entry plus 2, so entries 0..3 give 2..5.
void tally(World& w) {
  VersusMatch& vs = w.vs;
  if (count_in_play(w) > 0) {
    for (int i = 0; i < kFighterCount; ++i) {
      const Fighter& f = w.fighters[i];
      if (f.active != 1 || f.seat < 0 || f.seat >= kSeats) continue;
      int32_t& n = vs.in_play[i] == 1 ? vs.wins[f.seat] : vs.losses[f.seat];
      ++n;
    }
  }
  // A confirmed leave has the same code as leaving without a choice.
  vs.result = vs.menu_cursor + 2;
  vs.state = kVsDone;
}

}  // namespace

bool world_vs_seat_pressed(const World& w, const StepInput& in, uint16_t mask) {
  for (int s = 0; s < kSeats; ++s)
    if (seat_held(w, s) && (in.pads[s].pressed & mask)) return true;
  return false;
}

void world_vs_match_step(World& w, const StepInput& in) {
  VersusMatch& vs = w.vs;
  if (vs.enabled != 1) return;
  update_seat_records(vs, in);
  update_in_play(w);
  // Tested only while fighting, so later steps don't restart the wait. The in_play marks go on
  // changing after this, and a survivor destroyed before the tally is counted as a loss.
  if (sides_alive(w) < 2 && vs.state == kVsFighting) {
    vs.state = kVsDecided;
    vs.state_steps = 0;
  }
  switch (vs.state) {
    case kVsDecided:
      // The switch runs in the deciding step too, so state_steps is seen as 0 there and as 119 on
      // the 120th pass, which opens the menu.
      if (vs.state_steps++ == kDecidedSteps - 1) {
        vs.state = kVsMenu;
        vs.state_steps = 0;
        vs.menu_cursor = 0;
        vs.confirm_open = 0;
      }
      break;
    case kVsMenu:
      run_menu(w, in);
      break;
    case kVsChosen:
      if (vs.state_steps < kChosenSteps) ++vs.state_steps;
      if (vs.state_steps >= kChosenSteps) {
        vs.state = kVsTally;
        vs.state_steps = 0;
      }
      break;
    case kVsTally:
      tally(w);
      break;
    // Wins and losses stay as they are on this path.
    case kVsLeave:
      vs.result = kResultLeave;
      vs.state = kVsDone;
      break;
    default:
      break;
  }
}
