// Fighter slot scenes on a bare World with leg class 0's clip records: the
// dispatcher's guards, the entry walks and the door exit.
#include "src/world/scenes/slot_scenes.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/world/combat/damage.h"
#include "src/world/motion/motion_states.h"
#include "src/world/scenes/test_commands.h"
#include "src/world/stage/stage_part.h"
#include "src/world/world.h"
#include "tests/world/motion_fight.h"
#include "tests/world/venue_day.h"

namespace slot_scenes_test {

constexpr Fixed k1 = kFixedOne;
constexpr Angle kHalfTurn = 0x80000000u;

// Two fighters on a stage with one door: fighter 0 has a seat and is the player, fighter 1 has
// seat -1 and is run by the computer. step runs the scene of one fighter only. No world step
// follows it, so velocities are set but positions stay put unless a test adds them, and the other
// slot's timer stands still.
struct Fight {
  std::unique_ptr<World> w = std::make_unique<World>();
  std::shared_ptr<BattleData> data = std::make_shared<BattleData>();
  Fight() {
    motion_fight::clip_records(*data);
    w->battle_data = data;
    w->stage.present = 1;
    w->battle_state.live = 1;
    for (int i = 0; i < 2; ++i) {
      Fighter& f = w->fighters[i];
      f.active = 1;
      f.slot = i;
      f.seat = i == 0 ? 0 : -1;
      f.combat.durability = 100;
      f.walk_root = k1;
      // The roster names the same seat as the fighter, so both sources agree on who is a player.
      w->rumble[0].roster[i].player = static_cast<int16_t>(f.seat);
    }
    // Stage object 0: a door prop at rest.
    w->stage.prop_count = 1;
    w->stage.props[0].kind = kPropKindDoor;
    // Stage object 0 stands for prop 0; scenes name their gate by such an object number, with -1
    // for none.
    w->stage.objects[0] = 0;
  }
  Fighter& f(int i) { return w->fighters[i]; }
  BattleSlot& s(int i) { return w->battle_state.slots[i]; }
  // Sets scene, phase and timer only. scene_arg, target and entry_wait keep their values, so a
  // test that reuses a slot must set those itself.
  void scene(int i, int32_t scene, int32_t phase, Fixed timer = 0) {
    s(i).scene = scene;
    s(i).scene_phase = phase;
    s(i).timer = timer;
  }
  bool step(int i) { return fighter_scene_step(*w, f(i)); }
};

TEST(SlotScenes, NothingAdvancesInPhasesOneAndFiveOrWithoutAStage) {
  struct Case {
    const char* name;
    int32_t battle_phase;
    uint8_t stage;
    int32_t scene;
  } cases[] = {
      {"test fight", 1, 1, 6}, {"motion flag phase", 5, 1, 1},  {"no stage", 0, 0, 6},
      {"fighting", 0, 1, 0},   {"above the lessons", 0, 1, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fight t;
    t.w->battle_phase = c.battle_phase;
    t.w->stage.present = c.stage;
    t.scene(0, c.scene, 1, 100 * k1);
    // Set beforehand, so the 0 below shows that the dispatcher clears it even when it does nothing
    // else.
    t.f(0).scene_active = 1;
    EXPECT_FALSE(t.step(0));
    EXPECT_EQ(t.f(0).scene_active, 0);
    EXPECT_EQ(t.s(0).timer, 100 * k1);
    EXPECT_EQ(t.s(0).scene_phase, 1);
  }
  // The other battle phases run the same scene, and the timer falls by one a step. This shows that
  // the untouched timers above are due to the guards.
  for (int32_t phase : {0, 2, 3, 4, 6}) {
    Fight t;
    t.w->battle_phase = phase;
    t.scene(0, 6, 1, 100 * k1);
    EXPECT_TRUE(t.step(0));
    EXPECT_EQ(t.f(0).scene_active, 1);
    EXPECT_EQ(t.s(0).timer, 99 * k1);
  }
  Fight lesson;  // a lesson never counts as driving the fighter
  lesson.scene(0, 25, 0);
  EXPECT_FALSE(lesson.step(0));
  EXPECT_EQ(lesson.f(0).scene_active, 0);
}

TEST(SlotScenes, PlayerEntryPicksAWalkAndShowsTheLetterbox) {
  Fight t;
  t.scene(0, 1, 0, 540 * k1);
  // A walking state, so that the idle state below is seen to come from the entry.
  t.f(0).state = kStateWalk;
  EXPECT_TRUE(t.step(0));
  // The walk is picked at random, so only its range is fixed: scenes 1 to 4.
  EXPECT_GE(t.s(0).scene, 1);
  EXPECT_LE(t.s(0).scene, 4);
  EXPECT_EQ(t.s(0).scene_phase, 1);
  EXPECT_EQ(t.w->battle_state.letterbox, 1);
  EXPECT_EQ(t.f(0).combat.immune, 300 * k1);
  EXPECT_EQ(t.f(0).state, kStateIdle);
  EXPECT_EQ(t.f(0).clip, kClipWalk);
  EXPECT_EQ(t.f(0).chatter_events, uint64_t{1} << 18);
  // The random position goes from 0 to 1. A further draw in the entry would shift the results of
  // all draws after it.
  EXPECT_EQ(t.w->random, 1);  // one draw
}

TEST(SlotScenes, ComputerEntryWaitsForBlockingScenesAndItsGate) {
  Fight t;
  t.f(1).move_y = k1;
  // The flags are held in two places, the fighter and the computer's last_flags, and the waiting
  // entrant must have both cleared.
  t.f(1).flags = 7;
  t.w->ai[1].last_flags = 7;
  t.scene(1, 1, 0, 540 * k1);
  t.s(1).entry_wait = 2 * k1;
  t.scene(0, 6, 1);  // the seated fighter's door exit blocks every entry
  EXPECT_TRUE(t.step(1));
  EXPECT_EQ(t.s(1).scene_phase, 0);
  EXPECT_EQ(t.s(1).ai_hold, 1);
  EXPECT_EQ(t.f(1).move_y, 0);
  EXPECT_EQ(t.f(1).flags, 0u);
  EXPECT_EQ(t.w->ai[1].last_flags, 0u);
  // The wait doesn't run down while another scene blocks the entry; it starts only after that.
  EXPECT_EQ(t.s(1).entry_wait, 2 * k1);

  t.scene(0, 0, 1);
  t.w->stage.props[0].phase = kPhaseDoorOpen;  // its gate still swinging
  // Two steps take the wait from 2 to 0 and still leave phase 0; the walk starts on the step that
  // finds it at 0.
  t.step(1);
  t.step(1);
  EXPECT_EQ(t.s(1).entry_wait, 0);
  EXPECT_EQ(t.s(1).scene_phase, 0);
  t.step(1);  // the wait is over: it walks in although the gate is busy
  EXPECT_EQ(t.s(1).scene_phase, 1);
  EXPECT_EQ(t.s(1).scene, 1);
  EXPECT_EQ(t.w->battle_state.letterbox, 0);
  EXPECT_EQ(t.f(1).chatter_events, uint64_t{1} << 18);
}

// Only the day's venue rule holds an entrant at an idle gate for its wait;
// the trigger-only doors of a versus fight do not.
TEST(SlotScenes, ComputerEntryWaitsOutItsTimeOnlyOnASpecialVenueDay) {
  // Declared outside the loop because the World keeps only a pointer to it.
  const StoryTables story = venue_day::tables_with_rule(23);
  // In the versus row the fighter walks in at once and its wait stays at 2. On the special day it
  // stays in phase 0 and the wait falls to 1, even though the gate is at rest.
  struct Case {
    const char* what;
    const StoryTables* tables;
    uint8_t doors_need_trigger;
    int32_t phase;
    Fixed wait;
  } cases[] = {
      {"versus", nullptr, 1, 1, 2 * k1},
      {"special venue day", &story, 0, 0, k1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fight t;
    t.w->story_tables = c.tables;
    t.w->stage.setup.doors_need_trigger = c.doors_need_trigger;
    t.scene(1, 1, 0, 540 * k1);
    t.s(1).entry_wait = 2 * k1;
    EXPECT_TRUE(t.step(1));
    EXPECT_EQ(t.s(1).scene_phase, c.phase);
    EXPECT_EQ(t.s(1).entry_wait, c.wait);
  }
}

TEST(SlotScenes, SpecialEntrantWalksInOnceAsTheBoss) {
  Fight t;
  RosterEntry& e = t.w->rumble[0].roster[1];
  // A role of 2 together with this queue place makes the entrant the boss: scene 5 instead of one
  // of the ordinary walks.
  e.ticket.role = 2;
  e.queue = 1;
  t.scene(1, 1, 0, 540 * k1);
  t.step(1);
  EXPECT_EQ(t.s(1).scene, 5);
  EXPECT_EQ(t.w->battle_state.letterbox, 2);
  ASSERT_EQ(t.w->battle_state.event_count, 1);
  EXPECT_EQ(t.w->battle_state.events[0].kind, 1);
  EXPECT_EQ(t.w->battle_state.events[0].value, 6);
  EXPECT_EQ(t.f(1).chatter_events, uint64_t{1} << 4);
  EXPECT_EQ(t.s(0).parked, 1);  // the others wait for the walk-in

  t.s(1).timer = 200 * k1;  // the boss walks at 1.0 and is not cut short
  t.step(1);
  EXPECT_EQ(t.s(1).timer, 199 * k1);
  // Jumps to the finishing phase. One step there ends the scene, releases the boss and the parked
  // fighters, and sets boss_entry_done.
  t.s(1).scene_phase = 2;
  t.step(1);
  EXPECT_EQ(t.s(1).scene, 0);
  EXPECT_EQ(t.s(1).ai_hold, 0);
  EXPECT_EQ(t.w->battle_state.boss_entry_done, 1);
  EXPECT_EQ(t.w->battle_state.letterbox, 3);
  EXPECT_EQ(t.s(0).parked, 0);

  // The roster entry still says role 2; only boss_entry_done makes this an ordinary entry.
  t.scene(1, 1, 0, 540 * k1);  // a second entry is an ordinary one
  t.w->battle_state.event_count = 0;
  t.step(1);
  EXPECT_NE(t.s(1).scene, 5);
  EXPECT_EQ(t.w->battle_state.event_count, 0);
}

TEST(SlotScenes, ComputerWalkInRunsThreeTimesAsFastAndOpensTheGateOnce) {
  Fight t;
  t.scene(1, 1, 1, 540 * k1);
  int opened_at = -1, opened = 0;
  int steps = 0;
  // The limit of 400 turns a walk that never ends into a failed count instead of a hang.
  while (t.s(1).scene_phase == 1 && steps < 400) {
    // Cleared before each step, so a trigger is counted in the step that sets it and a repeated
    // one would be noticed.
    t.w->stage.props[0].flags = 0;
    t.step(1);
    ++steps;
    if (t.w->stage.props[0].flags & kPropTriggered) {
      ++opened;
      opened_at = t.s(1).timer;
    }
  }
  EXPECT_EQ(opened, 1);
  // 540 - 20 * 3 = 480, so the gate opens on the twentieth step.
  EXPECT_EQ(opened_at, 480 * k1);
  // 540 -> 180 in 120 steps of 3.0; the step that finds it at 180 walks on,
  // the next finds 177 and ends the walk at once (exit_walk.py).
  EXPECT_EQ(steps, 122);
  EXPECT_EQ(t.s(1).timer, k1);
  t.step(1);
  EXPECT_EQ(t.s(1).scene, 0);
  EXPECT_EQ(t.s(1).scene_phase, 1);
  EXPECT_EQ(t.f(1).clip, kClipIdle);
}

TEST(SlotScenes, WalkInFollowsTheEntryCurves) {
  // Scene 2's curves: x and z both rise by 0.5 a step over 400 steps.
  for (int32_t state : {kStateWalk, kStateRunBack, kStateJump}) {
    SCOPED_TRACE(state);
    Fight t;
    BattleSceneCamera& c = t.data->scene_cameras.entries[2];
    c.present = 1;
    // From 0 to 200 over 400 steps is 0.5 a step, and both axes use the same curve.
    c.translate_x = FixedCurve{static_cast<int32_t>(0x4000), {400}, {0, 200 * k1}, 1};
    c.translate_z = c.translate_x;
    t.data->scene_cameras.durations[2] = 400;
    t.scene(0, 2, 1, 300 * k1);
    t.f(0).state = state;
    t.f(0).heading = 0x40000000u;  // a quarter turn: z maps to x
    t.step(0);
    EXPECT_EQ(t.f(0).vel.x, k1 / 2);
    // The heading turns the curve's forward motion into world x and its sideways motion into world
    // z. States below kStateJump take only the forward part; from kStateJump on the sideways part
    // is added, here -0.5.
    EXPECT_EQ(t.f(0).vel.z, state >= kStateJump ? -k1 / 2 : 0);
  }
}

TEST(SlotScenes, PlayerWalkInCues) {
  // The cues fire when the step brings the timer to 30, 90 or 360, hence the starting values one
  // above. Battle phase 3 silences the cue at 360 while phase 2 doesn't, and 100 passes without a
  // cue.
  struct Case {
    Fixed timer;
    int32_t battle_phase;
    int count;
    uint8_t kind;
    int32_t value, flag;
  } cases[] = {
      {31 * k1, 0, 1, 0, 0, 1},  {91 * k1, 0, 1, 0, 0, 0},   {361 * k1, 0, 1, 1, 16, 0},
      {361 * k1, 3, 0, 0, 0, 0}, {361 * k1, 2, 1, 1, 16, 0}, {100 * k1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timer >> 16);
    Fight t;
    t.w->battle_phase = c.battle_phase;
    t.scene(0, 1, 1, c.timer);
    t.step(0);
    // Must stop the test on a mismatch, because the lines below read event 0.
    ASSERT_EQ(t.w->battle_state.event_count, c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(t.w->battle_state.events[0].kind, c.kind);
    EXPECT_EQ(t.w->battle_state.events[0].value, c.value);
    EXPECT_EQ(t.w->battle_state.events[0].flag, c.flag);
  }
}

TEST(SlotScenes, DoorBehindIsReachedTurningThreeDegreesAStep) {
  Fight t;
  Fighter& f = t.f(0);
  t.scene(0, 6, 0, 240 * k1);
  t.s(0).target = FixedVec3{0, 0, -10 * k1};
  t.s(0).scene_arg = -1;
  t.step(0);
  EXPECT_EQ(t.s(0).target_heading, kHalfTurn);
  EXPECT_EQ(t.w->battle_state.letterbox, 2);
  EXPECT_EQ(f.state, kStateWalk);
  // Clears what the first step left, so the zeros checked during the turn come from the turning
  // steps.
  f.vel = FixedVec3{};
  // 59 turns of 35,786,628 leave 36,072,596 to go, inside the 68,360,699
  // window; then 99 strides and a landing of 6,514 (exit_walk.py).
  for (int i = 1; i <= 59; ++i) {
    t.step(0);
    ASSERT_EQ(f.heading, static_cast<Angle>(-35786628 * i)) << i;
    ASSERT_EQ(f.vel.x, 0);
    ASSERT_EQ(f.vel.z, 0);
  }
  int strides = 0;
  Fixed landing = 0;
  while (t.s(0).scene_phase == 1) {
    t.step(0);
    // The test moves the fighter itself. Without this it would stay at the start and each stride
    // would look like the first.
    f.pos.x += f.vel.x;
    f.pos.z += f.vel.z;
    // 0.1 in units of 1/65536 is 6553.6, rounded to 6554. After 99 strides 655360 - 648846 = 6514
    // is left, less than a stride, so the last step covers just that.
    if (f.vel.z == -6554) {
      ++strides;
    } else if (f.vel.z != 0) {
      landing = f.vel.z;
    }
  }
  // 0.1 a step, then the rest of the way in one step.
  EXPECT_EQ(strides, 99);
  EXPECT_EQ(landing, -(10 * k1 - 99 * 6554));
  EXPECT_EQ(f.pos.x, 0);
  EXPECT_EQ(f.pos.z, -10 * k1);
  // The walk ends with the heading of the last turn; it is not snapped to target_heading.
  EXPECT_EQ(f.heading, static_cast<Angle>(-35786628 * 59));
  EXPECT_EQ(t.s(0).timer, k1);
  EXPECT_EQ(f.clip, kClipIdle);
  t.step(0);
  EXPECT_EQ(t.w->battle_state.mode, 1);
  EXPECT_EQ(t.s(0).timer, 0);
}

TEST(SlotScenes, ExitFinish) {
  // gone_steps starts at 5, so each outcome can be told apart: 5 is untouched, 6 has counted on by
  // one and 242 is a fighter retired at once. Retiring takes both a gate and that gate at rest.
  // For a player the front state decides instead: 6 sets mode 1, while 42 and 47 set battle phase
  // 6.
  struct Case {
    const char* name;
    int seat;
    int32_t front_state;
    int32_t gate;
    uint8_t gate_phase;
    int32_t gone, mode, battle_phase;
  } cases[] = {
      {"story player ends the fight", 0, 6, 0, 0, 0, 1, 0},
      {"free play player", 0, 42, 0, 0, 0, 0, 6},
      {"test drive player", 0, 47, 0, 0, 0, 0, 6},
      {"computer behind an idle gate retires", -1, 6, 0, kPhaseRest, 242, 0, 0},
      {"computer behind a moving gate counts on", -1, 6, 0, kPhaseDoorOpen, 6, 0, 0},
      {"computer without a gate counts on", -1, 6, -1, kPhaseRest, 6, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fight t;
    t.f(0).seat = c.seat;
    t.f(0).gone_steps = 5;
    t.f(0).vel = FixedVec3{k1, k1, k1};
    t.w->battle_state.front_state = c.front_state;
    t.w->stage.props[0].phase = c.gate_phase;
    t.scene(0, 6, 2, k1);
    t.s(0).scene_arg = c.gate;
    t.step(0);
    EXPECT_EQ(t.f(0).gone_steps, c.seat == 0 ? 5 : c.gone);
    EXPECT_EQ(t.w->battle_state.mode, c.mode);
    EXPECT_EQ(t.w->battle_phase, c.battle_phase);
    EXPECT_EQ(t.f(0).vel.x, 0);
    // Only the horizontal velocity is stopped; the vertical part must survive.
    EXPECT_EQ(t.f(0).vel.y, k1);
    EXPECT_EQ(t.f(0).combat.shot_immune, c.seat == 0 ? 0 : 30 * k1);
    EXPECT_EQ(t.s(0).timer, 0);
  }
}

TEST(SlotScenes, PlayerExitClosesItsGateThirtyStepsBeforeTheEnd) {
  Fight t;
  // With no distance left to walk, the timer is the only thing that matters in this step.
  t.f(0).pos = t.s(0).target;  // already on the point
  t.w->stage.props[0].phase = kPhaseDoorOpen;
  t.w->stage.props[0].timer = 100;
  // The step takes 31 to 30, and the gate is told to close at exactly that value.
  t.scene(0, 6, 1, 31 * k1);
  t.s(0).scene_arg = 0;
  t.step(0);
  EXPECT_EQ(t.w->stage.props[0].phase, kPhaseDoorClose);
  t.scene(0, 6, 1, 31 * k1);
  t.s(0).scene_arg = -1;  // no gate: the step stops there
  t.step(0);
  EXPECT_EQ(t.s(0).timer, 30 * k1);
}

TEST(SlotScenes, EndingsDispatchByPhase) {
  struct Case {
    const char* name;
    int32_t scene, phase;
    Fixed timer;
    int32_t scene_after, phase_after;
    Fixed timer_after;
  } cases[] = {
      {"ending runs at half speed", 9, 1, 100 * k1, 9, 1, 100 * k1 - k1 / 2},
      {"ending moves to the next shot", 9, 2, 5 * k1, 10, 0, 40 * k1},
      {"downed: a seated fighter goes back to fighting", 19, 0, 7 * k1, 0, 1, 0},
      {"downed runs a step", 21, 1, 100 * k1, 21, 1, 99 * k1},
      {"downed finish of scene 19", 19, 2, 3 * k1, 0, 1, 3 * k1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fight t;
    t.w->battle_phase = 3;
    // Scene 10 must start with this length. The 5 left on scene 9's timer is dropped, not carried
    // over.
    t.data->scene_cameras.durations[10] = 40;
    t.scene(0, c.scene, c.phase, c.timer);
    EXPECT_TRUE(t.step(0));
    EXPECT_EQ(t.f(0).scene_active, 1);
    EXPECT_EQ(t.s(0).scene, c.scene_after);
    EXPECT_EQ(t.s(0).scene_phase, c.phase_after);
    EXPECT_EQ(t.s(0).timer, c.timer_after);
  }
}

TEST(SlotScenes, DieReplaysTheDestroyersShotThenEndsLost) {
  // Both ways lead to phase 2 and then to mode 2. The replay in between runs only if
  // last_hit_weapon names a mount it can show; 4 and 9 skip it.
  struct Case {
    const char* name;
    int32_t last_hit;  // -1: as "die" credits it (the destroyer's first usable mount)
    bool replay;
  } cases[] = {{"die", -1, true}, {"blast mount", 4, false}, {"blast weapon id", 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fight t;
    Fighter& a = t.f(1);
    // Placed before the destruction, because the replay has to bring back this position and
    // heading and not the later ones.
    a.pos = FixedVec3{5 * k1, 0, 0};
    a.heading = 0x1234u;
    a.combat.weapons[0].usable = 1;
    a.combat.weapons[0].resource = 7;
    a.move_y = k1;
    world_apply_test_commands(*t.w, kTestDie);
    // The index 1 is the destroyer's slot. The test command has already credited a mount there, so
    // the override must come after it and before the damage step.
    if (c.last_hit >= 0) t.f(0).combat.last_hit_weapon[1] = c.last_hit;
    fighter_damage_step(*t.w, t.f(0));
    ASSERT_EQ(t.s(0).scene, 7);
    // scene_arg holds the destroyer's index, fighter 1, until the scene reaches phase 2.
    EXPECT_EQ(t.s(0).scene_arg, 1);
    a.pos = FixedVec3{9 * k1, 0, 0};  // it moved on; the replay puts it back
    int steps = 0;
    while (t.s(0).scene_phase == 0 && steps < 1000) {
      EXPECT_FALSE(t.step(0));  // the wait drives nothing
      ++steps;
    }
    EXPECT_EQ(steps, 331);
    if (c.replay) {
      EXPECT_EQ(t.s(0).scene_phase, 1);
      // 510 ticks bring this timer to zero and one more step leaves the phase, which gives the 511
      // counted below.
      EXPECT_EQ(t.s(0).timer, 510 * k1);
      EXPECT_EQ(a.pos.x, 5 * k1);
      EXPECT_EQ(a.heading, 0x1234u);
      EXPECT_EQ(a.combat.weapons[0].ammo, 7 * k1);
      EXPECT_EQ(a.combat.triggers[0].trigger_code, 3u);
      EXPECT_EQ(t.s(1).ai_hold, 1);
      EXPECT_EQ(a.move_y, 0);
      EXPECT_EQ(t.w->battle_state.letterbox, 2);
      steps = 0;
      while (t.s(0).scene_phase == 1 && steps < 1000) {
        EXPECT_TRUE(t.step(0));
        ++steps;
      }
      EXPECT_EQ(steps, 511);  // 179 steps aiming, then the wreck's clip, then the last tick
      EXPECT_EQ(t.s(1).ai_hold, 0);
    }
    // Reached with or without the replay, and with the same 60 steps on the timer.
    EXPECT_EQ(t.s(0).scene_phase, 2);
    EXPECT_EQ(t.s(0).scene_arg, 0);
    EXPECT_EQ(t.s(0).timer, 60 * k1);
    // The loss isn't declared on entering phase 2; the next step sets mode 2.
    EXPECT_EQ(t.w->battle_state.mode, 0);
    EXPECT_TRUE(t.step(0));
    EXPECT_EQ(t.w->battle_state.mode, 2);
  }
}

}  // namespace slot_scenes_test
