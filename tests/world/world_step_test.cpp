// The world step's own work: the free camera, the queues and their stamps,
// the script acknowledgement, track points and the refill phase.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "src/world/motion/clip.h"
#include "src/world/step_input.h"
#include "src/world/world.h"
#include "src/world/world_step.h"
#include "tests/world/motion_fight.h"

namespace {

// Attaching an empty BattleData is all that makes the World step as a fight. With the pointer left
// null, the same call moves the free camera and leaves the combat queue alone. No fighter is
// active yet, so a test switches on the ones it needs.
std::unique_ptr<World> fight_world() {
  auto w = std::make_unique<World>();
  w->battle_data = std::make_shared<BattleData>();
  return w;
}

}  // namespace

TEST(WorldStep, AFreshWorldFliesTheFreeCameraAndReturnsOne) {
  auto w = std::make_unique<World>();
  // Both counts start nonzero so the step has something to clear. Without a fight the stage queue
  // is emptied but the combat count stays at 3. The return value is the step number after the
  // increment, here 0 + 1.
  w->combat.event_count = 3;
  w->stage.event_count = 9;
  StepInput in;
  in.fly_axes[2] = 1;  // forward, speed 0: a quarter unit at zero pitch
  EXPECT_EQ(world_step(*w, in), 1);
  EXPECT_EQ(w->step, 1);
  EXPECT_EQ(w->camera.pos.z, 16384);
  EXPECT_EQ(w->camera.pos.x, 0);
  EXPECT_EQ(w->camera.pos.y, 0);
  EXPECT_EQ(w->combat.event_count, 3) << "the combat queue is a fight's";
  EXPECT_EQ(w->stage.event_count, 0);
}

TEST(WorldStep, FreeCameraPitchClampsAndYawWraps) {
  // Pitch stops at 0x3FC00000 either side of level. In the first row 0x3FB00000 + 0x00200000 gives
  // 0x3FD00000, which is cut back to the limit, and the third row starts on the limit and must not
  // pass it. The last row crosses zero, 0x10000000 - 0x20000000, and comes out unclamped at
  // -0x10000000.
  struct Case {
    int32_t pitch, look, want;
  } cases[] = {{0x3FB00000, 0x00200000, 0x3FC00000},
               {-0x3FB00000, -0x00200000, -0x3FC00000},
               {0x3FC00000, 1, 0x3FC00000},
               {0x10000000, -0x20000000, -0x10000000}};
  for (const Case& c : cases) {
    auto w = std::make_unique<World>();
    w->camera.pitch = static_cast<Angle>(c.pitch);
    // Yaw has no limit: 0xF0000000 + 0x20000000 overflows 32 bits and leaves 0x10000000, a turn
    // through zero.
    w->camera.yaw = 0xF0000000u;
    StepInput in;
    in.look_pitch = c.look;
    in.look_yaw = 0x20000000;
    world_step(*w, in);
    // The stored pitch is read back as signed so that the looks below level compare with the
    // negative wants.
    EXPECT_EQ(static_cast<int32_t>(w->camera.pitch), c.want) << c.pitch << " " << c.look;
    EXPECT_EQ(w->camera.yaw, 0x10000000u);
  }
}

// 2^(2s + 14) a key unit: beyond 16 the 64-bit products would overflow, so
// every larger speed flies as 16.
TEST(WorldStep, FlySpeedAboveSixteenCountsAsSixteen) {
  // Each call builds its own World, so every flight starts from the same camera position and the
  // results can be compared directly. The tilted yaw and pitch with all three axes held make the
  // position depend on the whole movement sum, not on one axis.
  auto fly = [](uint8_t speed) {
    auto w = std::make_unique<World>();
    w->camera.yaw = 0x12345678u;
    w->camera.pitch = 0x08000000u;
    StepInput in;
    in.fly_speed = speed;
    in.fly_axes[0] = -1;
    in.fly_axes[1] = 1;
    in.fly_axes[2] = 1;
    world_step(*w, in);
    return w->camera.pos;
  };
  FixedVec3 one = fly(1), sixteen = fly(16);
  // This shows that speed matters at all. Without it, a step that ignored fly_speed would pass
  // every equality below.
  EXPECT_NE(one.x, sixteen.x);
  // 17 is the first speed over the cap and 255 the largest the byte can hold.
  for (uint8_t s : {17, 40, 255}) {
    FixedVec3 p = fly(s);
    EXPECT_EQ(p.x, sixteen.x) << int(s);
    EXPECT_EQ(p.y, sixteen.y) << int(s);
    EXPECT_EQ(p.z, sixteen.z) << int(s);
  }
}

// Clearing must not hang on the fighter loop finding someone: no fighter is active here, yet both
// queues and fighter 4's chatter bits, all 64 set beforehand, end at zero. Starting from step 7
// also shows that the return value is the new step number and not a fixed 1.
TEST(WorldStep, AFightStepClearsTheQueuesAndChatterWithNoActiveFighter) {
  auto w = fight_world();
  w->step = 7;
  w->combat.event_count = 128;
  w->stage.event_count = 64;
  w->fighters[4].chatter_events = ~0ull;
  StepInput in;
  EXPECT_EQ(world_step(*w, in), 8);
  EXPECT_EQ(w->combat.event_count, 0);
  EXPECT_EQ(w->stage.event_count, 0);
  EXPECT_EQ(w->fighters[4].chatter_events, 0u);
}

// The refill phase pushes a cue per emptied slot during the fighter loop;
// the step stamps it with its number before the increment. A parked slot's
// fighter is skipped.
TEST(WorldStep, RefillCuesCarryTheStepNumber) {
  auto w = fight_world();
  w->step = 30;
  w->battle_phase = 4;
  for (int i : {0, 1}) {
    Fighter& f = w->fighters[i];
    f.active = 1;
    f.slot = i;
    f.seat = -1;
    // Ammo is 16.16 fixed point while resource is a whole number, so a refill stores 12 << 16. A
    // slot still holding 0x10000, one round, is not empty and keeps what it has.
    for (WeaponSlot& s : f.combat.weapons) s.resource = 12, s.ammo = 0x10000;
    f.combat.weapons[1].ammo = 0;
    // A count below zero is empty as well, so slots 1 and 3 both qualify.
    f.combat.weapons[3].ammo = -5;
  }
  // Fighter 1 has the same two empty slots. Parking it keeps the total at two cues rather than
  // four and leaves its ammo at 0.
  w->battle_state.slots[1].parked = 1;
  world_step(*w, StepInput{});
  EXPECT_EQ(w->stage.event_count, 2);
  for (int e = 0; e < 2; ++e) {
    // The World already stands at step 31 here; the cues keep 30, the number of the step that
    // raised them.
    EXPECT_EQ(w->stage.events[e].step, 30);
    EXPECT_EQ(w->stage.events[e].a, 3);
    EXPECT_EQ(w->stage.events[e].b, 38);
  }
  EXPECT_EQ(w->fighters[0].combat.weapons[1].ammo, 12 << 16);
  EXPECT_EQ(w->fighters[0].combat.weapons[3].ammo, 12 << 16);
  EXPECT_EQ(w->fighters[0].combat.weapons[0].ammo, 0x10000);
  EXPECT_EQ(w->fighters[1].combat.weapons[1].ammo, 0) << "parked";
}

TEST(WorldStep, ScriptAcknowledgeAndVersusOver) {
  // The flag clears when pending is exactly 1 and the acknowledged number equals the request
  // count. An older number, 2 against 3, or -1 leaves the request waiting, and a pending value of
  // 2 is not touched even when the numbers match.
  struct Case {
    uint8_t pending;
    int32_t count, done;
    uint8_t after;
  } cases[] = {{1, 3, 3, 0}, {1, 3, 2, 1}, {1, 3, -1, 1}, {0, 3, 3, 0}, {2, 3, 3, 2}};
  for (const Case& c : cases) {
    auto w = std::make_unique<World>();
    w->battle_state.script_pending = c.pending;
    w->battle_state.script_request_count = c.count;
    world_script_acknowledge(*w, c.done);
    EXPECT_EQ(w->battle_state.script_pending, c.after) << int(c.pending) << " " << c.done;
  }
  auto w = std::make_unique<World>();
  // Over needs enabled to be exactly 1 and a nonzero state. The last row has a running state, 3,
  // but enabled is 2, so a plain truth test on the flag would get it wrong.
  struct Vs {
    uint8_t enabled;
    int32_t state;
    bool over;
  } vs[] = {{1, 1, true}, {1, 6, true}, {1, 0, false}, {0, 3, false}, {2, 3, false}};
  for (const Vs& v : vs) {
    w->vs.enabled = v.enabled;
    w->vs.state = v.state;
    EXPECT_EQ(world_vs_match_over(*w), v.over) << int(v.enabled) << " " << v.state;
  }
}

TEST(WorldStep, TrackPoints) {
  auto w = std::make_unique<World>();
  Fighter& f = w->fighters[0];
  // The shot's point is its own position, while the fighter's comes from combat.target_point, not
  // from Fighter::pos. Index 1023 is the highest shot accepted and 5 the highest fighter.
  w->combat.shots[1023].pos = FixedVec3{1, 2, 3};
  w->fighters[5].combat.target_point = FixedVec3{4, 5, 6};
  f.combat.track_shot = 1023;
  f.combat.track_fighter = 5;
  fighter_update_track_points(*w, f);
  EXPECT_EQ(f.combat.track_shot_valid, 1);
  EXPECT_EQ(f.combat.track_shot_pos.z, 3);
  EXPECT_EQ(f.combat.track_fighter_valid, 1);
  EXPECT_EQ(f.combat.track_fighter_pos.x, 4);
  // -1 and 1024 are out of range for both lists. 6 is past the last fighter but still a usable
  // shot index, so the shot flag is not checked for it.
  for (int32_t bad : {-1, 1024, 6}) {
    f.combat.track_shot = bad;
    f.combat.track_fighter = bad;
    fighter_update_track_points(*w, f);
    if (bad != 6) {
      EXPECT_EQ(f.combat.track_shot_valid, 0) << bad;
    }
    EXPECT_EQ(f.combat.track_fighter_valid, 0) << bad;
    // A lost target clears just the flag, so a reader must test the valid field before using the
    // position.
    EXPECT_EQ(f.combat.track_fighter_pos.x, 4) << "old positions stay";
  }
}

// Weapon-open events come from the seated fighters' weapon blocks that left
// the closed state for opening or held this step; the middle segment and a
// computer fighter's block raise none.
TEST(WorldStep, WeaponOpenEventsOnlyForSeatedBlocksLeavingClosed) {
  constexpr Fixed k = kFixedOne;
  auto w = std::make_unique<World>();
  auto data = motion_fight::battle_data();
  FighterBuild& b = data->builds[0];
  for (int s : {0, 1}) {
    b.weapon_fitted[s] = 1;
    b.mounts[s].push_back(MountPoint{});
  }
  b.blocks[0].has_frames = 1;  // opening over frames 0..2, then held
  b.blocks[0].frame_start = 2 * k;
  b.blocks[0].frame_end = 4 * k;
  b.blocks[0].clip_last_frame = 6 * k;
  w->battle_data = data;
  for (int i : {0, 1}) {
    motion_fight::setup_fighter(w->fighters[i], i, i == 0 ? 0 : -1);
    // Both fighters ask weapon 0 to open. Fighter 1 has seat -1, a computer fighter, and its block
    // must add nothing to the opened list.
    w->fighters[i].combat.weapons[0].block_state_next = kBlockOpening;
  }
  w->fighters[0].combat.weapons[1].block_state_next = kBlockMiddle;
  w->battle_state.slots[1].ai_hold = 1;
  std::vector<std::pair<int32_t, int32_t>> opened;  // (fighter, slot) a step
  std::vector<int32_t> states;
  for (int n = 0; n < 4; ++n) {
    world_step(*w, StepInput{});
    // Events have to be collected inside the loop, since the next fight step empties the combat
    // queue before anything else could read it.
    for (int e = 0; e < w->combat.event_count; ++e) {
      const CombatEvent& ev = w->combat.events[e];
      if (ev.kind != kEventWeaponOpen) continue;
      opened.emplace_back(ev.slot, ev.value);
      EXPECT_EQ(ev.pos.x, w->fighters[ev.slot].pos.x);
      EXPECT_EQ(ev.effect, -1);
    }
    states.push_back(w->fighters[0].combat.weapons[0].block_state);
  }
  // One event over four steps: the block leaves closed on the first, and the later change from
  // opening to held does not count as opening again.
  EXPECT_EQ(opened, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
  EXPECT_EQ(states, (std::vector<int32_t>{kBlockOpening, kBlockOpening, kBlockHeld, kBlockHeld}));
  EXPECT_EQ(w->fighters[0].combat.weapons[1].block_state, kBlockMiddle);
  EXPECT_EQ(w->fighters[1].combat.weapons[0].block_state, kBlockClosed);
}
