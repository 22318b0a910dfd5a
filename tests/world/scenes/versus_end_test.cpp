// Versus match end on a bare World: when a match is decided, the waits, the
// end menu driven by the World's own repeat records, and the tally.
#include "src/world/scenes/versus_end.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/world/world.h"

namespace versus_end_test {

// A match in which each fighter is a side of its own, since team is the slot number, with one
// fitted weapon each. in_play has to start at 1 because the step clears the flag but does not set
// it again. With two fighters, taking one durability to 0 is enough to decide the match.
struct Match {
  std::unique_ptr<World> w = std::make_unique<World>();
  explicit Match(int fighters = 2) {
    w->vs.enabled = 1;
    for (int i = 0; i < fighters; ++i) {
      Fighter& f = w->fighters[i];
      f.active = 1;
      f.slot = i;
      f.seat = i < 4 ? i : -1;
      f.combat.durability = 100;
      f.combat.weapons[0].weapon_id = 0;
      f.combat.weapons[0].fitted = 1;
      w->vs.in_play[i] = 1;
      w->rumble[0].roster[i].pilot.team = static_cast<int16_t>(i);
    }
  }
  VersusMatch& vs() { return w->vs; }
  void step(const StepInput& in = StepInput{}) { world_vs_match_step(*w, in); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) step();
  }
  // One step on which seat s presses buttons (and pushes its stick to y).
  void press(int s, uint16_t buttons, int16_t stick_y = 0) {
    StepInput in;
    // buttons is what is held and pressed is what went down on this step; both are set so that the
    // press counts as fresh.
    in.pads[s].buttons = buttons;
    in.pads[s].pressed = buttons;
    in.pads[s].left_y = stick_y;
    step(in);
    // Without this step the next call could not count as a new press. It also means that each call
    // uses up two steps of whatever wait is running.
    step();  // released again
  }
  // The step that finds the match decided is the first of the 120. ASSERT_EQ returns from this
  // helper only, so the calling test runs on after a failure here.
  void to_menu() {
    w->fighters[1].combat.durability = 0;
    steps(120);
    ASSERT_EQ(vs().state, kVsMenu);
  }
};

TEST(VersusEnd, DecidedWaitsOneHundredTwentyStepsThenThirtyAfterAChoice) {
  Match m;
  m.step();
  EXPECT_EQ(m.vs().state, kVsFighting);
  m.w->fighters[1].combat.durability = 0;
  m.steps(119);
  EXPECT_EQ(m.vs().state, kVsDecided);
  EXPECT_EQ(m.vs().in_play[1], 0);
  m.step();
  EXPECT_EQ(m.vs().state, kVsMenu);
  // The entry is set directly. The result is the entry plus 2, hence the 4 expected below.
  m.vs().menu_cursor = 2;
  m.steps(40);
  EXPECT_EQ(m.vs().state_steps, 30);  // the menu's count stops at 30
  StepInput accept;
  accept.pads[0].pressed = kPadA;
  m.step(accept);
  EXPECT_EQ(m.vs().state, kVsChosen);
  // After the accept step, 29 steps still wait, the 30th reaches the tally and the 31st is done.
  m.steps(29);
  EXPECT_EQ(m.vs().state, kVsChosen);
  m.step();
  EXPECT_EQ(m.vs().state, kVsTally);
  m.step();
  EXPECT_EQ(m.vs().state, kVsDone);
  EXPECT_EQ(m.vs().result, 4);
  EXPECT_EQ(m.vs().wins[0], 1);
  EXPECT_EQ(m.vs().losses[1], 1);
  EXPECT_EQ(m.vs().wins[1] + m.vs().losses[0], 0);
  m.w->fighters[0].combat.durability = 0;  // done stays done
  m.steps(5);
  EXPECT_EQ(m.vs().result, 4);
}

TEST(VersusEnd, AllOutAtOnceIsDecidedAndTalliesNothing) {
  Match m;
  // An earlier count shows that a match without a winner neither adds to the wins nor clears them.
  m.vs().wins[0] = 7;
  m.w->fighters[0].combat.durability = 0;
  m.w->fighters[1].combat.durability = 0;
  m.steps(120);
  ASSERT_EQ(m.vs().state, kVsMenu);
  // Seat 1 may accept although its fighter is out.
  m.press(1, kPadStart);
  m.steps(31);
  EXPECT_EQ(m.vs().state, kVsDone);
  EXPECT_EQ(m.vs().result, 2);
  EXPECT_EQ(m.vs().wins[0], 7);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(m.vs().losses[s], 0);
}

// A match is decided once no more than one side is left in play. Keys group fighters only in the
// cases with teams at 1; at 0, three equal keys are still three sides. Negative keys do not group
// even when equal, so {-1, -1, 4} is three sides and the fight goes on.
TEST(VersusEnd, SidesBySideKey) {
  struct Case {
    const char* name;
    uint8_t teams;
    int16_t keys[3];
    bool decided;
  } cases[] = {
      {"one key, counted by key", 1, {4, 4, 4}, true},
      {"one key, every fighter a side", 0, {4, 4, 4}, false},
      {"two keys", 1, {4, 4, 5}, false},
      {"a negative key is a side alone", 1, {-1, 4, 4}, false},
      {"two negative keys are two sides", 1, {-1, -1, 4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Match m(3);
    m.w->rules.teams = c.teams;
    for (int i = 0; i < 3; ++i) m.w->rumble[0].roster[i].pilot.team = c.keys[i];
    m.step();
    EXPECT_EQ(m.vs().state, c.decided ? kVsDecided : kVsFighting);
  }
}

// Each case spoils one condition on an otherwise armed fighter. Weapon 3 keeps it in play after
// weapon 0 is lost, but weapon 4 does not, even when fitted with a valid id.
TEST(VersusEnd, InPlayNeedsActivityDurabilityAndAFittedWeapon) {
  struct Case {
    const char* name;
    void (*spoil)(Fighter&);
    uint8_t in_play;
  } cases[] = {
      {"armed", [](Fighter&) {}, 1},
      {"inactive", [](Fighter& f) { f.active = 0; }, 0},
      {"destroyed", [](Fighter& f) { f.combat.durability = 0; }, 0},
      {"weapon broken off", [](Fighter& f) { f.combat.weapons[0].fitted = 0; }, 0},
      {"no weapon", [](Fighter& f) { f.combat.weapons[0].weapon_id = -1; }, 0},
      {"back weapon left",
       [](Fighter& f) {
         f.combat.weapons[0].fitted = 0;
         f.combat.weapons[3].weapon_id = 9;
         f.combat.weapons[3].fitted = 1;
       },
       1},
      {"blast mount does not count",
       [](Fighter& f) {
         f.combat.weapons[0].fitted = 0;
         f.combat.weapons[4].weapon_id = 36;
         f.combat.weapons[4].fitted = 1;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Match m(3);
    c.spoil(m.w->fighters[2]);
    m.step();
    EXPECT_EQ(m.vs().in_play[2], c.in_play);
  }
  Match m;  // a cleared flag never comes back
  // The fighter itself is still healthy, so the step must keep the cleared flag and not work it
  // out afresh. That leaves fighter 0 alone, which decides the match.
  m.vs().in_play[1] = 0;
  m.step();
  EXPECT_EQ(m.vs().in_play[1], 0);
  EXPECT_EQ(m.vs().state, kVsDecided);
}

// Entries 0 to 3 give results 2 to 5. Only entry 3 goes through the confirmation box.
TEST(VersusEnd, MenuResults) {
  struct Case {
    int downs;
    bool confirm;
    int32_t result;
  } cases[] = {{0, false, 2}, {1, false, 3}, {2, false, 4}, {3, true, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.downs);
    Match m;
    m.to_menu();
    for (int i = 0; i < c.downs; ++i) m.press(0, kPadDown);
    m.press(0, kPadA);
    if (c.confirm) {
      EXPECT_EQ(m.vs().confirm_open, 1);
      // The box opens on "no", so the cursor must move to "yes" first; accepting at once would
      // only close the box.
      m.press(0, kPadLeft);
      m.press(0, kPadA);
    }
    // The release step inside press already counts toward the wait, so 31 is one more than needed,
    // and done stays done.
    m.steps(31);
    EXPECT_EQ(m.vs().state, kVsDone);
    EXPECT_EQ(m.vs().result, c.result);
  }
  Match leave;  // the front end's leave: no tally
  // This state ends in a single step, without the waits, and gives the same result as menu entry
  // 3.
  leave.vs().state = kVsLeave;
  leave.step();
  EXPECT_EQ(leave.vs().result, 5);
  EXPECT_EQ(leave.vs().state, kVsDone);
  EXPECT_EQ(leave.vs().wins[0] + leave.vs().losses[0], 0);
}

TEST(VersusEnd, CancelAndTheConfirmationBox) {
  // B and Back both cancel, A and Start both accept, and either seat may press them. In
  // confirm_cursor 1 is "no" and 0 is "yes".
  Match m;
  m.to_menu();
  m.press(0, kPadB);  // cancel jumps to the last entry, box shut
  EXPECT_EQ(m.vs().menu_cursor, 3);
  EXPECT_EQ(m.vs().confirm_open, 0);
  m.press(1, kPadStart);  // accept there opens the box on "no"
  EXPECT_EQ(m.vs().confirm_open, 1);
  EXPECT_EQ(m.vs().confirm_cursor, 1);
  m.press(0, kPadLeft);
  EXPECT_EQ(m.vs().confirm_cursor, 0);
  m.press(0, kPadBack);  // cancel in the box picks "no" and leaves it open
  EXPECT_EQ(m.vs().confirm_cursor, 1);
  EXPECT_EQ(m.vs().confirm_open, 1);
  m.press(0, kPadA);  // accept on "no" closes it, entry 3 kept
  EXPECT_EQ(m.vs().confirm_open, 0);
  EXPECT_EQ(m.vs().menu_cursor, 3);
  EXPECT_EQ(m.vs().state, kVsMenu);
}

TEST(VersusEnd, CursorMovesBeforeAcceptAndWrapsOnlyOnAFreshPress) {
  Match m;
  m.to_menu();
  m.press(0, kPadUp);  // a fresh press wraps
  EXPECT_EQ(m.vs().menu_cursor, 3);
  m.press(0, kPadDown);
  EXPECT_EQ(m.vs().menu_cursor, 0);
  // Had accept been handled first, entry 0 would have been taken and the result would be 2, not 3.
  m.press(0, kPadDown | kPadA);  // the move lands first, accept takes entry 1
  EXPECT_EQ(m.vs().state, kVsChosen);
  m.steps(31);
  EXPECT_EQ(m.vs().result, 3);

  Match held;  // holding down repeats at 20 then every 4 steps and stops at the end
  held.to_menu();
  StepInput down;
  down.pads[0].buttons = kPadDown;
  down.pads[0].pressed = kPadDown;
  held.step(down);
  EXPECT_EQ(held.vs().menu_cursor, 1);
  // From here the button is held but no longer newly pressed, so only the repeat can move the
  // cursor.
  down.pads[0].pressed = 0;
  for (int i = 0; i < 19; ++i) held.step(down);
  EXPECT_EQ(held.vs().menu_cursor, 1);
  held.step(down);
  EXPECT_EQ(held.vs().menu_cursor, 2);
  for (int i = 0; i < 4; ++i) held.step(down);
  EXPECT_EQ(held.vs().menu_cursor, 3);
  // Twelve steps leave time for three more repeats, yet a repeat does not wrap from entry 3 to 0.
  for (int i = 0; i < 12; ++i) held.step(down);
  EXPECT_EQ(held.vs().menu_cursor, 3);

  Match stick;  // the left stick steps it too
  stick.to_menu();
  // Negative y is down, so this moves from entry 0 to 1.
  stick.press(1, 0, -20000);
  EXPECT_EQ(stick.vs().menu_cursor, 1);
}

// Seat 0 is asked first, and once it moves the cursor seat 1 is ignored for that step. Down with
// up therefore gives 1, not 0. Up from entry 0 gives 3, where also applying seat 1's down would
// bring it back to 0.
TEST(VersusEnd, OnlyTheLowerSeatThatMovesTheCursorCounts) {
  struct Case {
    const char* name;
    uint16_t seat0, seat1;
    int32_t cursor;
  } cases[] = {
      {"both down: one step", kPadDown, kPadDown, 1},
      {"seat 0 sideways: seat 1 moves it", kPadLeft, kPadDown, 1},
      {"seat 0 down, seat 1 up", kPadDown, kPadUp, 1},
      {"seat 0 up wraps, seat 1 down not asked", kPadUp, kPadDown, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Match m;
    m.to_menu();
    StepInput in;
    in.pads[0].buttons = in.pads[0].pressed = c.seat0;
    in.pads[1].buttons = in.pads[1].pressed = c.seat1;
    m.step(in);
    EXPECT_EQ(m.vs().menu_cursor, c.cursor);
  }
}

TEST(VersusEnd, AnUnheldSeatNeitherMovesNorAccepts) {
  Match m;
  m.to_menu();
  StepInput in;
  // Two fighters fill seats 0 and 1, so nobody holds seat 2.
  in.pads[2].buttons = in.pads[2].pressed = kPadDown | kPadA;
  m.step(in);
  EXPECT_EQ(m.vs().menu_cursor, 0);
  EXPECT_EQ(m.vs().state, kVsMenu);
  EXPECT_EQ(m.vs().seat_buttons[2].now, kPadDown | kPadA);  // its record is kept all the same
  EXPECT_FALSE(world_vs_seat_pressed(*m.w, in, kVsAccept));
  // No step runs after this copy, so the changed answer comes from the input passed in.
  in.pads[1] = in.pads[2];
  EXPECT_TRUE(world_vs_seat_pressed(*m.w, in, kVsAccept));  // the destroyed fighter still holds seat 1
}

TEST(VersusEnd, OffUnlessEnabledIsOne) {
  // 2 acts like 0: the whole step is skipped, button records included, so even a fighter at
  // durability 0 keeps its in_play flag.
  for (uint8_t e : {0, 2}) {
    Match m;
    m.vs().enabled = e;
    m.w->fighters[1].combat.durability = 0;
    StepInput in;
    in.pads[0].buttons = kPadA;
    m.step(in);
    EXPECT_EQ(m.vs().state, kVsFighting);
    EXPECT_EQ(m.vs().in_play[1], 1);
    EXPECT_EQ(m.vs().seat_buttons[0].now, 0);
  }
}

}  // namespace versus_end_test
