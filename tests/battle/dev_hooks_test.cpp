// The developer hooks: fly-camera keys and mouse look, the hurt items, the
// dummy's placement and the per-step trace, on the fixture's fight World.
#include "src/battle/dev_hooks.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/battle/battle.h"
#include "src/battle/battle_view.h"
#include "src/world/step_input.h"
#include "tests/fixtures/battle_world.h"
#include "tests/fixtures/printed.h"

namespace {

using battle_fixture::F;

using fixtures::printed;

// The event is zeroed first, so apart from the type and scancode the handler sees empty fields.
SDL_Event key(SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = code;
  return e;
}

TEST(FlyCamera, KeysAndLook) {
  auto view = std::make_unique<BattleView>();
  for (SDL_Scancode k :
       {SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_W, SDL_SCANCODE_SPACE, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_F})
    battle_fly_camera_event(*view, key(k, true), nullptr);
  StepInput in;
  battle_fly_camera_input(in, *view);
  // The axes are worked out from the keys held at the time, so opposite keys cancel and neither
  // wins by being pressed last.
  EXPECT_EQ(in.fly_axes[0], 0);  // A and D together
  EXPECT_EQ(in.fly_axes[1], 1);
  EXPECT_EQ(in.fly_axes[2], 1);
  EXPECT_EQ(in.fly_speed, 1);
  battle_fly_camera_event(*view, key(SDL_SCANCODE_D, false), nullptr);
  battle_fly_camera_event(*view, key(SDL_SCANCODE_SPACE, false), nullptr);
  battle_fly_camera_event(*view, key(SDL_SCANCODE_LCTRL, true), nullptr);
  // A was never released, so letting go of D alone brings the axis to -1. Left control pulls the
  // vertical axis down once space is up.
  battle_fly_camera_input(in, *view);
  EXPECT_EQ(in.fly_axes[0], -1);
  EXPECT_EQ(in.fly_axes[1], -1);

  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.xrel = 3;
  motion.motion.yrel = -2;
  battle_fly_camera_event(*view, motion, nullptr);  // not looking: nothing
  EXPECT_EQ(view->look_x, 0.0f);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_LEFT;
  battle_fly_camera_event(*view, button, nullptr);
  // Only the right button starts looking; the left one must leave the state alone.
  EXPECT_EQ(view->looking, 0);
  button.button.button = SDL_BUTTON_RIGHT;
  battle_fly_camera_event(*view, button, nullptr);
  EXPECT_EQ(view->looking, 1);
  battle_fly_camera_event(*view, motion, nullptr);
  // Motion adds up between steps: two events of (3, -2) make (6, -4).
  battle_fly_camera_event(*view, motion, nullptr);
  EXPECT_EQ(view->look_x, 6.0f);
  EXPECT_EQ(view->look_y, -4.0f);
  battle_fly_camera_input(in, *view);
  // Each unit of mouse travel becomes 1 << 20 angle units with the sign reversed on both axes, so
  // 6 gives -6291456.
  EXPECT_EQ(in.look_yaw, -6 * (1 << 20));
  EXPECT_EQ(in.look_pitch, 4 * (1 << 20));
  // Reading the input empties the sum, or the same motion would turn the camera again on the next
  // step.
  EXPECT_EQ(view->look_x, 0.0f);
  button.type = SDL_MOUSEBUTTONUP;
  battle_fly_camera_event(*view, button, nullptr);
  EXPECT_EQ(view->looking, 0);
}

TEST(DevHurt, ItemsParseCheckedAndApplyOnceBeforeTheirStep) {
  const std::vector<HurtItem> items = battle_parse_hurt(
      "120:2:50,300:0:10,120:7:50,bad,5:1,9999999999999999999:1:1,4:1:99999999999, 6:1: 2147483647,7 :1:1");
  // The text mixes good items with a missing field, numbers too large for their type and stray
  // spaces. Spaces before a number are accepted, as in the step 6 item, but the item with a space
  // before its colon is not kept.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[3].step, 6);
  EXPECT_EQ(items[3].damage, INT32_MAX);

  auto w = battle_fixture::fight_world();
  std::string all;
  // The starting totals are saved so that the checks measure only the damage added here.
  int32_t from0_of2 = w->fighters[2].combat.damage_from[0];
  const int32_t from1_of0 = w->fighters[0].combat.damage_from[1];
  for (int64_t s = 0; s < 310; ++s) {
    w->step = s;
    all += printed([&](std::FILE* o) { battle_apply_hurt_items(*w, items, o); });
    // An item for step N is applied while the World still stands at N - 1, so at 118 nothing has
    // arrived and at 119 the step 120 item lands.
    if (s == 118) {
      EXPECT_EQ(w->fighters[2].combat.damage_from[0], from0_of2);
    }
  }
  // Exactly 50 after 310 calls shows that the item was applied once.
  EXPECT_EQ(w->fighters[2].combat.damage_from[0], from0_of2 + 50);
  EXPECT_EQ(w->fighters[0].combat.damage_from[1], from1_of0 + 10);
  // A hit on slot 0 is credited to fighter 1, while hits on the others are credited to fighter 0,
  // so no fighter is its own attacker.
  EXPECT_EQ(w->fighters[0].combat.damage_from[0], 0);
  // The lines come in step order and not in the order of the text. Slot 7 prints nothing, and
  // neither does the oversized damage for step 4, which is therefore not clamped into range.
  EXPECT_EQ(all, "hurt step 6 slot 1 damage 2147483647 controller -1 phase " + std::to_string(w->battle_phase) +
                     "\nhurt step 120 slot 2 damage 50 controller -1 phase " + std::to_string(w->battle_phase) +
                     "\nhurt step 300 slot 0 damage 10 controller 0 phase " + std::to_string(w->battle_phase) + "\n");
  // The add saturates.
  w->step = 5;
  // Only 1 below the limit, so a plain add would overflow. Setting the step back to 5 makes the
  // step 6 item due again.
  w->fighters[1].combat.damage_from[0] = INT32_MAX - 1;
  printed([&](std::FILE* o) { battle_apply_hurt_items(*w, items, o); });
  EXPECT_EQ(w->fighters[1].combat.damage_from[0], INT32_MAX);
  // No fight: nothing.
  w->battle_data.reset();
  // Step 120's items would be due here, so the empty output comes from the missing battle data
  // alone.
  w->step = 119;
  EXPECT_EQ(printed([&](std::FILE* o) { battle_apply_hurt_items(*w, items, o); }), "");
}

TEST(DevDummy, StandsAheadFacingThePlayerOrAway) {
  for (uint8_t away : {0, 1}) {
    auto w = battle_fixture::fight_world();
    w->fighters[0].pos = battle_fixture::V(1, 2, 3);
    w->fighters[0].heading = 0;
    const std::string line = printed([&](std::FILE* o) {
      battle_place_dummy(*w, DummyRequest{99, 10.0f, away}, 2, o);
    });
    const Fighter& d = w->fighters[2];
    EXPECT_EQ(d.pos.x, F(1));
    EXPECT_EQ(d.pos.y, F(2));
    // Heading 0 faces +z, so the distance of 10 is added to z alone: 3 + 10.
    EXPECT_EQ(d.pos.z, F(13));
    // Half of the 2^32 units in a full turn, added to the player's heading to look back at the
    // player. The away variant keeps the player's heading.
    EXPECT_EQ(d.heading, away ? 0u : 0x80000000u);
    EXPECT_EQ(d.seat, -2);
    // rfind with position 0 tests for a prefix, which leaves the durability value free.
    EXPECT_EQ(line.rfind("dummy: slot 2 build 99 at 1.00 2.00 13.00 durability ", 0), 0u) << line;
  }
  auto w = battle_fixture::fight_world();
  // A distance beyond 16.16 saturates instead of overflowing.
  w->fighters[0].pos = {0, 0, 0};
  w->fighters[0].heading = 0;
  printed([&](std::FILE* o) { battle_place_dummy(*w, DummyRequest{0, 1e30f, 0}, 1, o); });
  EXPECT_EQ(w->fighters[1].pos.z, INT32_MAX);
}

TEST(DevTrace, EventLinesEveryStepStatusOnTheInterval) {
  auto w = battle_fixture::fight_world();
  w->combat.event_count = 3;
  w->combat.events[0].kind = 2;
  w->combat.events[0].slot = 1;
  w->combat.events[0].value = 40;
  // A kind with no name must still print a line, with ? in place of the name.
  w->combat.events[1].kind = 31;
  w->combat.events[2].kind = 1;  // a muzzle without its shot
  w->combat.events[2].slot = 0;
  w->combat.events[2].value = 3;
  w->combat.events[2].pos = w->fighters[0].pos;
  w->stage.event_count = 1;
  w->stage.events[0].kind = 8;
  w->stage.events[0].a = 4;
  w->stage.events[0].b = 2;
  w->step = 61;
  const std::string off = printed([&](std::FILE* o) { battle_trace_step(*w, 60, o); });
  EXPECT_NE(off.find("step 61 hit slot 1 value 40 effect -1 at "), std::string::npos) << off;
  EXPECT_NE(off.find("step 61 ? slot "), std::string::npos);
  EXPECT_NE(off.find("step 61 muzzle slot 0 mount 3 at "), std::string::npos);
  // Without a matching shot the body position and direction print as zeros and the line is kept.
  EXPECT_NE(off.find(" body 0.000 0.000 0.000 dir 0.000 0.000 0.000\n"), std::string::npos) << off;
  EXPECT_NE(off.find("step 61 get-item slot 4 kind 2 at "), std::string::npos);
  // 61 is not a multiple of the interval 60, so there are event lines but no status line. Step 120
  // below prints both.
  EXPECT_EQ(off.find("combat:"), std::string::npos);

  // Its shot found: the direction is the unit velocity.
  Shot& s = w->combat.shots[700];
  s.state = 1;
  s.weapon = 3;
  s.origin = w->combat.events[2].pos;
  s.vel = battle_fixture::V(0, 0, -5);
  w->step = 120;
  const std::string on = printed([&](std::FILE* o) { battle_trace_step(*w, 60, o); });
  // The velocity of -5 along z prints as -1, so the speed is divided out.
  EXPECT_NE(on.find(" dir 0.000 0.000 -1.000\n"), std::string::npos) << on;
  EXPECT_NE(on.find("step 120 combat: shots 1 rng "), std::string::npos) << on;
  EXPECT_NE(on.find(" | slot 0 dur "), std::string::npos);
  EXPECT_NE(on.find(" | slot 5 dur "), std::string::npos);
}

}  // namespace
