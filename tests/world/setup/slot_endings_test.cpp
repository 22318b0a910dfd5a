// The slot endings run as the slot-scene dispatcher runs them (enter in
// phase 0, run in phase 1, finish after), on the fixture builder's fight: a
// seated fighter 0 and a computer fighter 1.
#include "src/world/setup/slot_endings.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/tables/roster_tables.h"
#include "src/tables/story_tables.h"
#include "src/world/setup/fight_defeat.h"
#include "src/world/stage/supply.h"
#include "src/world/stage_props.h"
#include "src/world/world.h"
#include "tests/fixtures/fight_record_fixture.h"

namespace slot_endings_test {

constexpr Fixed kOne = 0x10000;

enum class Kind { kDefeat, kEnding, kDowned };

// One step of the slot's scene; returns the phase it ran.
int32_t scene_step(World& w, Fighter& f, Kind kind) {
  const int32_t phase = w.battle_state.slots[f.slot].scene_phase;
  switch (kind) {
    case Kind::kDefeat:
      phase == 0   ? void(fighter_defeat_enter(w, f))
      : phase == 1 ? fighter_defeat_run(w, f)
                   : fighter_defeat_finish(w, f);
      break;
    case Kind::kEnding:
      phase == 0 ? fighter_ending_enter(w, f) : phase == 1 ? fighter_ending_run(w, f) : fighter_ending_next(w, f);
      break;
    case Kind::kDowned:
      phase == 0 ? fighter_downed_enter(w, f) : phase == 1 ? fighter_downed_run(w, f) : fighter_downed_finish(w, f);
      break;
  }
  return phase;
}

// Steps until the slot leaves `phase`; the number of steps taken.
int steps_in_phase(World& w, Fighter& f, Kind kind, int32_t phase, int limit = 5000) {
  int n = 0;
  while (w.battle_state.slots[f.slot].scene_phase == phase && n < limit) {
    scene_step(w, f, kind);
    ++n;
  }
  return n;
}

struct Fight {
  std::unique_ptr<World> w = fixtures::fight_start_world(fixtures::FightFixtureOptions{});
  RosterTables roster;
  Fighter& player() { return w->fighters[0]; }
  Fighter& computer() { return w->fighters[1]; }
  BattleSlot& slot(int k) { return w->battle_state.slots[k]; }

  // The player destroyed by the computer's mount `mount`.
  void destroy_player(int32_t mount) {
    roster.bodies.resize(1);
    w->roster_tables = &roster;
    player().combat.durability = 0;
    player().combat.score = 10;
    player().clip_length = 40 * kOne;
    player().combat.last_hit_weapon[1] = 1 * 5 + mount;
    computer().pos = {3 * kOne, 0, 4 * kOne};
    computer().heading = 0x20000000;
    world_start_defeat_scene(*w, player(), 1, true);
  }
};

TEST(DefeatScene, DestroyerReplaysItsShotThenTheFightIsLost) {
  Fight f;
  f.destroy_player(0);
  World& w = *f.w;
  Fighter& a = f.computer();
  a.combat.weapons[0].resource = 7;
  EXPECT_EQ(steps_in_phase(w, f.player(), Kind::kDefeat, 0), 331);  // 330 steps of waiting
  EXPECT_EQ(w.battle_state.result.prize, 10);                       // the result is taken
  EXPECT_EQ(f.slot(0).timer, 510 * kOne);
  EXPECT_EQ(w.battle_state.letterbox, 2);
  EXPECT_EQ(f.slot(1).ai_hold, 1);
  EXPECT_EQ(a.combat.weapons[0].ammo, 7 * kOne);
  EXPECT_EQ(a.combat.triggers[0].trigger_code, 3u);
  EXPECT_EQ(a.pos.z, 4 * kOne);
  EXPECT_EQ(a.heading, 0x20000000u);
  EXPECT_EQ(a.clip, 28);

  a.pos = {};  // the replay puts the destroyer back each time it starts, not each step
  for (int i = 0; i < 179; ++i) scene_step(w, f.player(), Kind::kDefeat);
  EXPECT_EQ(a.combat.triggers[0].trigger_code, 2u);  // aiming at the wreck
  EXPECT_EQ(a.aim_point.x, f.player().pos.x);
  EXPECT_EQ(f.player().phase, 0);
  EXPECT_EQ(f.slot(1).ai_hold, 0);  // released after the aiming steps
  EXPECT_EQ(f.slot(0).scene_arg, 0);
  EXPECT_EQ(steps_in_phase(w, f.player(), Kind::kDefeat, 1), 332);
  EXPECT_EQ(f.player().phase, 40 * kOne);  // the wreck's clip played to its end
  EXPECT_EQ(f.slot(0).timer, 60 * kOne);
  EXPECT_EQ(w.battle_state.mode, 0);
  scene_step(w, f.player(), Kind::kDefeat);
  EXPECT_EQ(w.battle_state.mode, 2);
}

TEST(DefeatScene, NoReplayForTheBuiltInWeaponOrOutsideStoryAndReplays) {
  struct Case {
    int32_t mount, phase, front_state;
    bool replay;
  } cases[] = {{0, 0, 6, true}, {3, 2, 6, true}, {4, 0, 6, false}, {0, 1, 6, false}, {0, 3, 42, false}};
  for (const Case& c : cases) {
    Fight f;
    f.destroy_player(c.mount);
    f.w->battle_phase = c.phase;
    f.w->battle_state.front_state = c.front_state;
    EXPECT_EQ(steps_in_phase(*f.w, f.player(), Kind::kDefeat, 0), 331);
    EXPECT_EQ(f.slot(0).scene_phase, c.replay ? 1 : 2) << c.mount << " " << c.phase;
    if (c.replay) continue;
    EXPECT_EQ(f.slot(0).timer, 60 * kOne);
    EXPECT_EQ(f.slot(0).scene_arg, 0);
    scene_step(*f.w, f.player(), Kind::kDefeat);
    // Free play and test drive end in battle phase 6, every other fight lost.
    EXPECT_EQ(f.w->battle_state.mode, c.front_state == 42 ? 0 : 2);
    EXPECT_EQ(f.w->battle_phase, c.front_state == 42 ? 6 : c.phase);
  }
  Fight f;  // a destroyer not on record
  f.destroy_player(0);
  world_start_defeat_scene(*f.w, f.player(), 1, false);
  EXPECT_EQ(steps_in_phase(*f.w, f.player(), Kind::kDefeat, 0), 331);
  EXPECT_EQ(f.slot(0).scene_phase, 2);
}

// Special venues: a tournament of rule 22 at area 3 (scene 21, the second
// bark length as its wait), one of rule 23, and an ordinary boss from queue 1.
struct DownedFight : Fight {
  StoryTables tables;
  explicit DownedFight(int32_t rule) {
    tables.tournaments.resize(56);
    tables.tournaments[5].rule = rule;
    w->story_tables = &tables;
    w->story.lineup[1] = 5;
    w->story.area_selected = 3;  // line-up slot 1, scene 20 + 1
    w->battle_state.rumble_slot = 1;
    RumbleContext& R = w->rumble[1];
    R.roster[0].player = 0;
    R.roster[1].player = -1;
    R.roster[1].ticket.role = 2;
    R.roster[1].queue = 1;
    for (int k = 2; k < 4; ++k) {
      w->fighters[k].active = 1;
      w->fighters[k].slot = k;
      w->fighters[k].seat = -1;
      R.roster[k].player = -1;
    }
    R.roster[3].player = -2;   // an empty place is not parked
    slot(2).parked = 1;        // nor is a fighter parked already
    w->stage.craft.state = 3;  // hovering
    computer().clip_length = 20 * kOne;
    slot(1).scene = 19;
    slot(1).scene_phase = 0;
  }
};

TEST(DownedScene, VenueOfRule22WaitsForTheBarkThenEnds) {
  DownedFight f(22);
  World& w = *f.w;
  w.battle_data = std::make_shared<BattleData>(*w.battle_data);
  const_cast<BattleData&>(*w.battle_data).bark_lengths[1] = 200;
  scene_step(w, f.computer(), Kind::kDowned);
  f.computer().clip_length = 20 * kOne;  // the fall clip's length, which this data lacks
  EXPECT_EQ(f.slot(1).scene, 21);
  EXPECT_EQ(f.slot(1).scene_wait, 200 * kOne);
  EXPECT_EQ(w.battle_state.event_count, 1);
  EXPECT_EQ(w.battle_state.events[0].kind, 3);
  EXPECT_EQ(w.battle_state.events[0].value, 1);
  EXPECT_EQ(w.battle_state.letterbox, 2);
  EXPECT_EQ(w.stage.craft.state, kCraftHeld);
  EXPECT_EQ(f.slot(0).parked, 1);
  EXPECT_EQ(f.slot(2).parked, 1);
  EXPECT_EQ(f.slot(3).parked, 0);
  EXPECT_EQ(f.slot(1).release[0] + f.slot(1).release[2] + f.slot(1).release[3], 1);
  EXPECT_EQ(steps_in_phase(w, f.computer(), Kind::kDowned, 1), 200);  // the wait outlasts the 180 steps
  EXPECT_EQ(f.computer().phase, 20 * kOne);
  scene_step(w, f.computer(), Kind::kDowned);
  EXPECT_EQ(w.battle_state.mode, 1);
  EXPECT_EQ(f.computer().state, 10);
}

TEST(DownedScene, FinalVenueCarriesThePlayerOn) {
  DownedFight f(23);
  World& w = *f.w;
  f.player().combat.weapons[2].ammo = 9 * kOne;
  f.player().combat.weapons[2].fitted = 1;
  f.player().combat.part_broken[3] = 1;
  f.player().combat.durability = 321;
  scene_step(w, f.computer(), Kind::kDowned);
  EXPECT_EQ(f.slot(1).scene, 23);
  EXPECT_EQ(w.battle_state.events[0].value, -1);
  EXPECT_EQ(steps_in_phase(w, f.computer(), Kind::kDowned, 1), 239);
  scene_step(w, f.computer(), Kind::kDowned);
  EXPECT_EQ(w.battle_state.continue_fight, 1);
  EXPECT_EQ(w.battle_phase, 6);
  EXPECT_EQ(w.battle_state.mode, 0);
  const StoryCarry& c = w.story.carry;
  EXPECT_EQ(c.carry_valid, 1);
  EXPECT_EQ(c.carry_durability, 321);
  EXPECT_EQ(c.carry_ammo[2], 9u * kOne);
  EXPECT_EQ(c.carry_fitted[2], 1);
  EXPECT_EQ(c.carry_broken[3], 1);
}

TEST(DownedScene, OrdinaryBossReturnsEveryoneToTheFight) {
  DownedFight f(5);
  World& w = *f.w;
  scene_step(w, f.computer(), Kind::kDowned);
  EXPECT_EQ(f.slot(1).scene, 19);
  EXPECT_EQ(steps_in_phase(w, f.computer(), Kind::kDowned, 1), 179);
  scene_step(w, f.computer(), Kind::kDowned);
  EXPECT_EQ(f.slot(1).scene, 0);
  EXPECT_EQ(f.slot(1).scene_phase, 1);
  EXPECT_EQ(f.slot(0).parked, 0);
  EXPECT_EQ(f.slot(2).parked, 1);  // parked before the scene, so left parked
  EXPECT_EQ(w.stage.craft.state, 3);
  EXPECT_EQ(w.stage.event_count, 1);
  EXPECT_EQ(w.stage.events[0].kind, kStageCraftIngress);
  EXPECT_EQ(w.battle_state.letterbox, 3);
  EXPECT_EQ(w.battle_state.mode, 0);

  // Not a special venue: straight back to the fight.
  DownedFight g(5);
  g.w->rumble[1].roster[1].queue = 2;
  scene_step(*g.w, g.computer(), Kind::kDowned);
  EXPECT_EQ(g.slot(1).scene, 0);
  EXPECT_EQ(g.slot(0).parked, 0);
}

TEST(SupplyCraft, HoldReleaseAndEndingRoutes) {
  StagePart stage;
  EXPECT_TRUE(world_craft_hold(stage));
  EXPECT_FALSE(world_craft_hold(stage));
  EXPECT_TRUE(world_craft_release(stage));
  EXPECT_EQ(stage.craft.state, 0);
  EXPECT_EQ(stage.event_count, 0);  // no craft, no cue
  stage.craft.state = 1;
  world_craft_hold(stage);
  world_craft_release(stage);
  EXPECT_EQ(stage.events[0].kind, kStageCraftArrive);
  EXPECT_FALSE(world_craft_release(stage));

  StageProps props;
  props.routes.resize(3);
  props.routes[2] = {RouteSegment{{{kOne, 2 * kOne, 3 * kOne}, {}, {}, {}}}};
  props.route_choices[24] = {2, 5, 1, 2, 3, 40 * kOne};
  props.ending_speeds[0] = -3;
  stage.table = &props;
  stage.crates[1].state = kCrateLanded;
  for (int32_t r : {0, 7, -1}) {  // outside 0..6 counts as 0
    stage.craft.rotor = 77;
    world_craft_start_route(stage, r);
    const SupplyCraft& c = stage.craft;
    EXPECT_EQ(c.state, kCraftArriving) << r;
    EXPECT_EQ(c.route, 2);
    EXPECT_EQ(c.segments, 5);
    EXPECT_EQ(c.release_end, 3);
    EXPECT_EQ(c.height, 40 * kOne);
    EXPECT_EQ(c.speed, -1);  // halved toward zero
    EXPECT_EQ(c.rotor, 0);
    EXPECT_EQ(c.crates_aboard, 3);
    EXPECT_EQ(c.centre.y, 2 * kOne);
    EXPECT_EQ(c.pose.rot.m[1][1], kOne);
  }
  EXPECT_EQ(stage.crates[1].state, kCrateLanded);
  world_craft_stop(stage);
  EXPECT_EQ(stage.craft.state, 0);
}

// Scene 8 with a 100-step path along x and a heading of a half turn back.
struct EndingFight : Fight {
  std::shared_ptr<BattleData> data = std::make_shared<BattleData>(*w->battle_data);
  EndingFight() {
    BattleSceneCamera& cam = data->scene_cameras.entries[8];
    cam.present = 1;
    cam.translate_x = {int32_t(0x4000), {100}, {0, 100 * kOne}, 1};
    cam.translate_y = cam.translate_z = {0, {}, {0}, 1};
    cam.rotate_y = {0, {}, {0}, 1};
    cam.has_rotate = 1;
    data->scene_cameras.durations[8] = 100;
    data->scene_cameras.durations[9] = 30;
    data->scene_cameras.durations[18] = 40;
    data->scene_ending.loaded = 1;
    EndingShot& e = data->scene_ending.shots[0];
    e.length = 20 * kOne;
    e.fade_in = 3 * kOne;
    e.script = 1;
    e.script_at = 10 * kOne + 0x4000;
    w->battle_data = data;
    w->battle_phase = 3;
    slot(0).scene = 8;
    slot(0).scene_phase = 0;
  }
};

TEST(EndingScene, RunsAtHalfSpeedAlongThePathAndRequestsItsScript) {
  EndingFight f;
  World& w = *f.w;
  f.computer().move_y = kOne;
  w.battle_state.script_request_count = 4;
  EXPECT_EQ(steps_in_phase(w, f.player(), Kind::kEnding, 0), 40);  // 20.0 at 0.5 a step
  EXPECT_EQ(f.slot(1).ai_hold, 1);
  EXPECT_EQ(f.computer().move_y, 0);
  EXPECT_EQ(f.player().camera.camera_type, 0);
  EXPECT_EQ(f.slot(0).entry_wait, 3 * kOne);
  EXPECT_EQ(f.slot(0).timer, 100 * kOne);
  EXPECT_EQ(f.player().heading, 0x80000000u);
  EXPECT_EQ(w.battle_state.letterbox, 1);
  int cues = 0;  // the queue is never cleared here: the cue came once, at entry_wait 15.0
  for (int i = 0; i < w.battle_state.event_count; ++i) cues += w.battle_state.events[i].flag == 47;
  EXPECT_EQ(cues, 1);
  EXPECT_EQ(f.player().pos.x, 99 * kOne);  // the timer was 0: the path's last point

  int script_step = -1;
  int n = 0;
  while (f.slot(0).scene_phase == 1 && n < 1000) {
    w.battle_state.event_count = 0;
    scene_step(w, f.player(), Kind::kEnding);
    ++n;
    if (w.battle_state.script_pending && script_step < 0) script_step = n;
  }
  EXPECT_EQ(n, 196);           // 100 steps of duration down to 2.0, half a step at a time
  EXPECT_EQ(script_step, 20);  // u = 10.0: [u, u + 0.5) holds script-at 10.25
  EXPECT_EQ(w.battle_state.script_request, 2371260);
  EXPECT_EQ(w.battle_state.script_request_count, 5);
  EXPECT_EQ(f.player().pos.x, 98 * kOne);
  EXPECT_EQ(f.slot(0).timer, 2 * kOne);
  scene_step(w, f.player(), Kind::kEnding);
  EXPECT_EQ(f.slot(0).scene, 9);
  EXPECT_EQ(f.slot(0).scene_phase, 0);
  EXPECT_EQ(f.slot(0).timer, 30 * kOne);

  f.slot(0).scene = 18;
  f.slot(0).scene_phase = 2;
  scene_step(w, f.player(), Kind::kEnding);
  EXPECT_EQ(w.battle_phase, 6);
  EXPECT_EQ(f.slot(0).scene, 18);
}

TEST(EndingScene, LastSceneBeepsAtItsCountsThenEveryFourthStep) {
  EndingFight f;
  World& w = *f.w;
  f.data->scene_ending.beeps[0] = 3;
  f.data->scene_ending.beeps[1] = 5;
  f.data->scene_ending.beep_count = 2;
  f.slot(0).scene = 18;
  f.slot(0).scene_phase = 1;
  f.slot(0).scene_arg = 0;
  f.slot(0).timer = 40 * kOne;
  std::vector<int64_t> beeps;
  for (int i = 0; i < 24; ++i) {
    w.step = i;
    w.battle_state.event_count = 0;
    scene_step(w, f.player(), Kind::kEnding);
    for (int e = 0; e < w.battle_state.event_count; ++e)
      if (w.battle_state.events[e].flag == 45) beeps.push_back(i);
  }
  // u reaches 3.0 after six half steps and 5.0 after ten; then steps = 2 mod 4.
  EXPECT_EQ(beeps, (std::vector<int64_t>{5, 9, 10, 14, 18, 22}));
}

TEST(EndingScene, FollowPathMovesAndMeasures) {
  EndingFight f;
  Fighter& p = f.player();
  BattleSlot& s = f.slot(0);
  s.timer = 60 * kOne;  // u = 40.0
  p.pos = {37 * kOne, 4 * kOne, 0};
  int32_t d = -1, turn = -1;
  fighter_follow_scene_path(*f.data, p, s, d, turn);
  EXPECT_EQ(d, 5 * kOne);   // from (37, 4, 0) to (40, 0, 0)
  EXPECT_EQ(turn, 205887);  // half a turn in 16.16 radians
  EXPECT_EQ(p.prev_pos.x, 37 * kOne);
  EXPECT_EQ(p.pos.x, 40 * kOne);
  s.timer = -5 * kOne;  // u at most duration - 1.0
  fighter_follow_scene_path(*f.data, p, s, d, turn);
  EXPECT_EQ(p.pos.x, 99 * kOne);
  EXPECT_EQ(turn, 0);
  // A jump across the whole 32-bit range: the squares pass 2^63 and the
  // distance saturates.
  f.data->scene_cameras.entries[8].translate_y = {0, {}, {INT32_MAX}, 1};
  p.pos.y = INT32_MIN;
  fighter_follow_scene_path(*f.data, p, s, d, turn);
  EXPECT_EQ(d, INT32_MAX);
  EXPECT_EQ(p.pos.y, INT32_MAX);
  s.scene = 9;  // no path
  fighter_follow_scene_path(*f.data, p, s, d, turn);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(p.pos.x, 99 * kOne);
}

}  // namespace slot_endings_test
