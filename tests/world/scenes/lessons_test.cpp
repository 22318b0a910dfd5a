// Lesson scenes on a bare World: the script requests and their echo, the
// chains of both stick layouts, the control locks and the progress rules.
#include "src/world/scenes/lessons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "src/world/motion/motion_states.h"
#include "src/world/scenes/slot_scenes.h"
#include "src/world/world.h"
#include "src/world/step_input.h"
#include "src/world/world_step.h"
#include "tests/world/motion_fight.h"

namespace lessons_test {

constexpr Fixed k1 = kFixedOne;

// A bare World with three active fighters, of which only fighter 0 has a seat and runs the lesson.
// step and progress call the two lesson functions directly, without world_step, so a test decides
// itself when a script is echoed and what changed between the start of the step and its end.
struct Lesson {
  std::unique_ptr<World> w = std::make_unique<World>();
  std::shared_ptr<BattleData> data = std::make_shared<BattleData>();
  explicit Lesson(int32_t scene, int32_t phase = 0, uint32_t layout = 0) {
    // Lists the scripts of scenes 24 to 46 for both layouts and both kinds, 23 * 2 * 2 = 92 ids. A
    // script that isn't in the list is not requested, so the request checks depend on this.
    for (int32_t s = 24; s <= 46; ++s)
      for (int32_t c = 0; c < 2; ++c)
        for (int32_t k = 0; k < 2; ++k) data->bark_ids.push_back(lesson_script_id(s, c, k));
    // The ids are handed over in ascending order; a test that removes one keeps that order.
    std::sort(data->bark_ids.begin(), data->bark_ids.end());
    w->battle_data = data;
    w->stage.present = 1;
    for (int i = 0; i < 3; ++i) {
      Fighter& f = w->fighters[i];
      f.active = 1;
      f.slot = i;
      f.seat = i == 0 ? 0 : -1;
      f.combat.durability = 100;
    }
    f().control_options = layout;
    slot().scene = scene;
    slot().scene_phase = phase;
  }
  Fighter& f(int i = 0) { return w->fighters[i]; }
  BattleSlot& slot(int i = 0) { return w->battle_state.slots[i]; }
  BattleState& bs() { return w->battle_state; }
  void step() { fighter_lesson_step(*w, f()); }
  // The front end finishes the last requested script.
  void echo() { world_script_acknowledge(*w, bs().script_request_count); }
  void progress(const FighterStepStart& start) { fighter_lesson_progress(*w, f(), start); }
  // Copies what progress measures against. Movement tests take the copy first and then change the
  // fighter; passing a fresh t.start() means nothing moved during the step.
  FighterStepStart start() const {
    const Fighter& p = w->fighters[0];
    const BattleSlot& s = w->battle_state.slots[0];
    return FighterStepStart{p.heading, p.pos, s.scene, s.scene_phase};
  }
  // Locked means all four stick locks set and no bit left in flags_mask; either one alone is not
  // enough.
  bool locked() const {
    const Fighter& p = w->fighters[0];
    return std::all_of(p.input_lock, p.input_lock + 4, [](uint8_t b) { return b == 1; }) && p.flags_mask == 0;
  }
};

TEST(Lessons, APendingScriptHoldsPhaseZeroUntilTheEcho) {
  Lesson t(25);
  t.bs().script_pending = 1;
  t.bs().script_request_count = 4;
  for (int i = 0; i < 3; ++i) {
    t.step();
    EXPECT_EQ(t.slot().scene_phase, 0);
    EXPECT_TRUE(t.locked());
  }
  world_script_acknowledge(*t.w, 3);  // a stale count changes nothing
  EXPECT_EQ(t.bs().script_pending, 1);
  t.echo();
  EXPECT_EQ(t.bs().script_pending, 0);
  // Leftover values, so that the zeros checked below show that entering phase 1 clears both.
  t.slot().scene_arg = 9;
  t.slot().progress_a = 5;
  t.step();
  EXPECT_EQ(t.slot().scene_phase, 1);
  EXPECT_EQ(t.f().input_lock[0], 0);  // move_y free, the rest locked
  EXPECT_EQ(t.f().input_lock[1], 1);
  EXPECT_EQ(t.f().flags_mask, 0u);
  EXPECT_EQ(t.slot().scene_arg, 0);
  EXPECT_EQ(t.slot().progress_a, 0);
  // input_restriction is checked after a second step, the first one that starts in phase 1.
  t.step();
  EXPECT_EQ(t.f().input_restriction, 1);
}

TEST(Lessons, ChainsOfBothLayouts) {
  // Layout 1 takes a different road in two places: 25 goes through 45 and 46 before 26, and 31
  // goes straight to 34, leaving out 32 and 33.
  struct Case {
    int32_t from;
    uint32_t layout;
    int32_t to;
  } cases[] = {
      {24, 0, 25}, {25, 0, 26}, {25, 1, 45}, {45, 1, 46}, {46, 1, 26}, {26, 0, 27}, {27, 0, 28},
      {28, 0, 29}, {29, 0, 30}, {30, 0, 31}, {31, 0, 32}, {31, 1, 34}, {32, 0, 33}, {33, 0, 34},
      {36, 0, 37}, {40, 0, 41}, {43, 0, 44}, {35, 0, 36}, {42, 0, 43},
  };
  for (const Case& c : cases) {
    // The trace number is the scene followed by the layout: 451 is scene 45 with layout 1.
    SCOPED_TRACE(c.from * 10 + static_cast<int>(c.layout));
    // Phase 2 is the finished exercise. One step from it enters the next scene at phase 0 and
    // requests that scene's script, which in turn holds phase 0 until the echo.
    Lesson t(c.from, 2, c.layout);
    const int32_t count = t.bs().script_request_count;
    t.step();
    EXPECT_EQ(t.slot().scene, c.to);
    EXPECT_EQ(t.slot().scene_phase, 0);
    const bool announced = c.from != 42;  // 43 is not announced on the way in
    EXPECT_EQ(t.bs().script_request, announced ? lesson_script_id(c.to, static_cast<int32_t>(c.layout), 0) : 0);
    EXPECT_EQ(t.bs().script_request_count, count + (announced ? 1 : 0));
    EXPECT_EQ(t.bs().script_pending, announced ? 1 : 0);
    t.bs().script_pending = 1;  // a pending script holds the move
    t.slot().scene_phase = 2;
    t.slot().scene = c.from;
    t.step();
    EXPECT_EQ(t.slot().scene, c.from);
  }
  // These scenes have no successor; finishing one sets battle phase 6 instead of another scene.
  for (int32_t last : {34, 41, 44}) {
    Lesson t(last, 2);
    t.step();
    EXPECT_EQ(t.w->battle_phase, 6);
  }
}

TEST(Lessons, SceneTwentyFourRequestsWhateverIsPending) {
  Lesson t(24);
  t.step();
  EXPECT_EQ(t.slot().scene_phase, 1);
  EXPECT_EQ(t.f().camera.camera_type, 1);
  EXPECT_TRUE(t.locked());
  // Other scenes wait while a script is pending. Here it must not matter, and the request still
  // goes out on this second step.
  t.bs().script_pending = 1;
  t.step();
  EXPECT_EQ(t.slot().scene_phase, 2);
  // Written as a number, 0x243140, and not through lesson_script_id, so the id function is checked
  // as well.
  EXPECT_EQ(t.bs().script_request, 0x243080 + 8 * 24);
  EXPECT_EQ(t.bs().script_request_count, 1);
}

TEST(Lessons, AMissingScriptIsNotRequested) {
  Lesson t(27, 2);
  const int32_t id = lesson_script_id(28, 0, 0);
  // The constructor has put this id in the list. Without it find would return the end, which erase
  // must not be given.
  t.data->bark_ids.erase(std::find(t.data->bark_ids.begin(), t.data->bark_ids.end(), id));
  t.step();
  EXPECT_EQ(t.slot().scene, 28);  // it moves on all the same
  EXPECT_EQ(t.bs().script_request_count, 0);
  EXPECT_EQ(t.bs().script_pending, 0);
  EXPECT_EQ(t.bs().script_request, 0);
}

// The goal is counted from scene_arg, the kills recorded on entry. In scene 36 that is 2 with
// kills set back to 0, so 2 + 3 - 1 = 4 kills aren't enough and the fifth finishes it. In scene 40
// it is 0, so 9 fall short and 10 finish.
TEST(Lessons, WeaponExercisesCountKills) {
  struct Case {
    int32_t scene;
    int32_t needed;
    uint32_t mask;
  } cases[] = {{36, 3, 0xFFFFC07F}, {37, 3, 0xFFFFC0BF}, {40, 10, 0xFFFFC3FF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    Lesson t(c.scene);
    t.f().combat.kills = 2;
    t.bs().script_pending = 1;
    t.step();
    EXPECT_EQ(t.slot().scene_phase, 0);
    EXPECT_EQ(t.slot(1).ai_hold, 1);
    // While the script is pending, scene 36 leaves the earlier kills alone and the other two clear
    // them at once. That is why only 36 has something to record when it starts.
    EXPECT_EQ(t.f().combat.kills, c.scene == 36 ? 2 : 0);
    t.bs().script_pending = 0;
    t.step();
    EXPECT_EQ(t.slot().scene_phase, 1);
    EXPECT_EQ(t.f().flags_mask, c.mask);
    EXPECT_EQ(t.f().input_lock[2], 0);
    // 36 recorded the two earlier kills, then cleared them: they count again.
    EXPECT_EQ(t.slot().scene_arg, c.scene == 36 ? 2 : 0);
    EXPECT_EQ(t.f().combat.kills, 0);
    t.f().combat.weapons[1].resource = 5;
    // One short of the goal, so the first progress call shows the running phase: the target is
    // released and the ammunition refilled to the weapon's resource.
    t.f().combat.kills = t.slot().scene_arg + c.needed - 1;
    t.progress(t.start());
    EXPECT_EQ(t.slot().scene_phase, 1);
    EXPECT_EQ(t.slot(1).ai_hold, 0);  // let go to be shot at
    EXPECT_EQ(t.f().combat.weapons[1].ammo, 5 * k1);
    t.f().combat.kills += 1;
    t.progress(t.start());
    EXPECT_EQ(t.slot().scene_phase, 2);
    EXPECT_TRUE(t.locked());
    // The last argument is 1 for the script that closes an exercise and 0 for the one that opens
    // it.
    EXPECT_EQ(t.bs().script_request, lesson_script_id(c.scene, 0, 1));
  }
}

TEST(Lessons, ProgressOnlyInARunningPhaseOfTheSameScene) {
  Lesson t(25, 1);
  t.f().state = kStateWalk;
  FighterStepStart start = t.start();
  t.f().pos.z = 20 * k1;  // a long step forward
  // The phase and then the scene are made to differ one at a time, so each guard is shown to stop
  // the count by itself. With both matching, the same 20 units count.
  start.scene_phase = 0;
  t.progress(start);
  EXPECT_EQ(t.slot().progress_a, 0);
  start.scene_phase = 1;
  start.scene = 26;
  t.progress(start);
  EXPECT_EQ(t.slot().progress_a, 0);
  start.scene = 25;
  t.progress(start);
  EXPECT_EQ(t.slot().progress_a, 20 * k1);
  EXPECT_EQ(t.slot().scene_phase, 1);  // backward still missing
  // A new copy is needed: the fighter now stands at 20, and going to 4 counts 16 backward.
  // Measured from the old start it would still be a forward step.
  start = t.start();
  t.f().pos.z = 4 * k1;
  t.progress(start);
  EXPECT_EQ(t.slot().progress_b, 16 * k1);
  EXPECT_EQ(t.slot().scene_phase, 2);
}

TEST(Lessons, TurnsCarryAcrossTheHalfTurn) {
  // Scene 26 sums saved - heading in radians; a step from just below +pi to
  // just past it reads as a jump of nearly -2 pi and is carried by +2 pi.
  Lesson t(26, 1);
  t.f().state = kStateTurn;
  t.f().heading = 0x7FF00000u;
  FighterStepStart start = t.start();
  t.f().heading = 0x80100000u;
  t.progress(start);
  // Kept for the last check, where the same headings in a walking state must add nothing.
  const Fixed step = t.slot().progress_b;
  // e = -0x200000 of 2^32 a turn: -0.00305 rad each way of rounding.
  EXPECT_EQ(step, 411774 - 201);
  EXPECT_EQ(t.slot().scene_phase, 1);
  t.f().state = kStateWalk;  // only the turning state counts
  t.progress(start);
  EXPECT_EQ(t.slot().progress_b, step);
}

TEST(Lessons, DodgesCountTheClipReplacedThisStep) {
  Lesson t(31, 1);
  // These clips leave two counts in progress_a and one in progress_b, which isn't enough to
  // finish. Clip 14 afterwards completes the exercise.
  for (int32_t clip : {13, -1, 15, 16, 28}) {
    t.f().prev_clip = clip;
    t.progress(t.start());
  }
  EXPECT_EQ(t.slot().progress_a, 2 * k1);
  EXPECT_EQ(t.slot().progress_b, k1);
  EXPECT_EQ(t.slot().scene_phase, 1);
  t.f().prev_clip = 14;
  t.progress(t.start());
  EXPECT_EQ(t.slot().scene_phase, 2);
}

TEST(Lessons, CamouflageExercisePlacesTheTarget) {
  Lesson t(43);
  t.f().pos = FixedVec3{k1, 2 * k1, 3 * k1};
  t.f().heading = 0x10000000u;
  t.f(1).combat.immune = 50 * k1;
  t.step();
  // The target goes 30 units along the world's z, from 3 to 33, with x unchanged although the
  // player's heading is a sixteenth of a turn off. It faces the opposite way: 0x10000000 +
  // 0x80000000 = 0x90000000.
  EXPECT_EQ(t.f(1).pos.z, 33 * k1);
  EXPECT_EQ(t.f(1).pos.x, k1);
  EXPECT_EQ(t.f(1).heading, 0x90000000u);
  EXPECT_EQ(t.f(1).combat.immune, 0);
  EXPECT_EQ(t.f().flags_mask, 8u);
  EXPECT_EQ(t.slot().scene_phase, 1);
  // Once the one permitted flag has been used, the mask closes again. The exercise itself ends
  // later, when camo_state reads 4.
  t.f().flags = 8;
  t.progress(t.start());
  EXPECT_EQ(t.f().flags_mask, 0u);
  t.f().camo.camo_state = 4;
  t.slot().scene_arg = 3;
  t.progress(t.start());
  EXPECT_EQ(t.slot().scene_phase, 2);
  EXPECT_EQ(t.slot().scene_arg, 0);
}

TEST(Lessons, DispatchedFromTheSlotScene) {
  Lesson t(28);
  // The dispatcher returns false although the lesson did advance: the return value tells whether a
  // scene drives the fighter, not whether anything ran.
  EXPECT_FALSE(fighter_scene_step(*t.w, t.f()));
  EXPECT_EQ(t.slot().scene_phase, 1);
  EXPECT_EQ(t.f().flags_mask, 1u);
}

// Through the world step: the echo is taken before the slot scenes run, so
// the exercise unlocks on the step that carries it, and only then.
TEST(Lessons, TheStepAdvancesOnlyOnTheEchoedCount) {
  auto w = std::make_unique<World>();
  auto data = motion_fight::battle_data();
  // Only the script that is already pending is listed, as this scene stops at phase 1 and requests
  // no other.
  data->bark_ids = {lesson_script_id(28, 0, 0)};
  w->battle_data = data;
  w->stage.present = 1;
  motion_fight::setup_fighter(w->fighters[0], 0, 0);
  BattleState& b = w->battle_state;
  b.slots[0].scene = 28;
  b.slots[0].scene_phase = 0;
  b.script_request = lesson_script_id(28, 0, 0);
  b.script_request_count = 5;
  b.script_pending = 1;
  StepInput in;
  // None, an older count, one ahead and zero: the echo must equal the request count exactly, so a
  // count beyond 5 doesn't release the script either.
  for (int32_t echo : {-1, 4, 6, 0}) {
    in.script_done = echo;
    world_step(*w, in);
    EXPECT_EQ(b.slots[0].scene_phase, 0) << echo;
    EXPECT_EQ(b.script_pending, 1);
  }
  in.script_done = 5;
  world_step(*w, in);
  EXPECT_EQ(b.script_pending, 0);
  // Phase 1 is reached in the same world_step that delivered the echo. If the slot scenes ran
  // first, this would take one step more.
  EXPECT_EQ(b.slots[0].scene_phase, 1);
  EXPECT_EQ(w->fighters[0].flags_mask, 1u);
}

}  // namespace lessons_test
