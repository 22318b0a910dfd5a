/*
 * Sets up a fight from the current rumble's roster: it resets the battle state, gives each filled
 * place a build, loads and places it, then initialises the stage. Placing an entrant picks a
 * starting point, sets up the fighter and chooses its first scene: a walk-in, a lesson, the
 * ending, or fighting at once. An entry point index of -1 means no walk-in throughout. Random
 * draws are shared through the world, so the order of placements and stage set-up decides what
 * each one draws.
 */
#include "src/world/setup/story_fight.h"

#include <cstdlib>

#include "src/world/ai/ai_driver.h"
#include "src/world/machine/fighter_setup.h"
#include "src/world/motion/camera.h"
#include "src/world/queries.h"
#include "src/world/random_table.h"
#include "src/world/scenes/slot_scenes.h"
#include "src/world/setup/battle_state_step.h"
#include "src/world/setup/fight_lineup.h"
#include "src/world/setup/fight_result.h"
#include "src/world/setup/setup_calls.h"
#include "src/world/setup/viewer_fight.h"
#include "src/world/stage/prop_tests.h"
#include "src/world/stage/stage_part.h"
#include "src/world/step_codes.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kEndingData = 10;
constexpr int32_t kLessonWalkIn = 3;  // the free-play lesson choice that walks in like a fight
constexpr int32_t kEndingPhase = 3;
constexpr Fixed kEntryTimer = 0x21C0000, kWalkInImmune = 0x12C0000, kEntryWait = 0x780000;  // 540, 300, 120 steps

constexpr int32_t kSceneLessonA = 35, kSceneLessonB = 42;

// Gives write access to the roster, which world_choose_entry_point needs to use up a fixed start
// position.
RosterEntry& rumble_entrant(World& w, int a) {
  return w.rumble[story_slot_of_area(w.story.area_selected)].roster[a >= 0 && a < 6 ? a : 0];
}

// Entry point i, or the first for an index outside the list.
void take_entry_point(const std::vector<EntryPoint>& ep, int32_t i, FixedVec3& pos, Angle& heading) {
  if (ep.empty()) return;
  const EntryPoint& p = i >= 0 && static_cast<size_t>(i) < ep.size() ? ep[static_cast<size_t>(i)] : ep[0];
  pos = {p.x, p.y, p.z};
  heading = p.heading;
}

// A random route node to start from, skipping the kinds no fighter spawns on.
void route_start(World& w, FixedVec3& pos) {
  const std::vector<RouteNode>& nodes = w.battle_data->ai.routes;
  // Drawn before the empty test, so a stage without routes still advances the random sequence by
  // one.
  const int32_t v = sim_random_next(w.random);
  const int32_t m = static_cast<int32_t>(nodes.size());
  if (m == 0) return;
  // The table is data: a negative draw's remainder names no node, so the walk
  // starts at node 0.
  int32_t i = v % m;
  if (i < 0) i = 0;
  for (int32_t tries = 0; tries < m; ++tries) {
    const int32_t kind = nodes[static_cast<size_t>(i)].kind;
    if (kind != 0 && kind != 1 && kind != 6 && kind != 7) break;
    i = (i + 1) % m;
  }
  const std::vector<FixedVec3>& points = nodes[static_cast<size_t>(i)].points;
  if (!points.empty()) pos = points[0];
}

void clear_scene(BattleSlot& s) {
  s.scene = kSceneFighting;
  s.scene_phase = 1;
  s.scene_arg = 0;
}

// Seated entrant: its seat's camera, buttons and controls; false when a
// lesson or the ending takes the slot over (no entry walk).
bool place_seated(World& w, Fighter& f, BattleSlot& s, const RosterEntry& e) {
  BattleState& bs = w.battle_state;
  // Masked to 0..3, which keeps the seat within the per-seat arrays.
  const int seat = e.player & 3;
  const PlayerButtons& buttons = w.player_buttons[seat];
  if (!w.vs.enabled) {
    const int32_t v = w.profile.camera_view;
    // A stored view outside 0..5 falls back to view 1.
    fighter_camera_set(f, v >= 0 && v <= 5 ? v : 1);
  }
  fighter_button_map(f.button_map, buttons.buttons);
  f.control_options = static_cast<uint32_t>(save_seat_control_flags(buttons) + (w.player_controls[seat] == 0 ? 4 : 0));
  const bool free_play = bs.front_state == kFrontFreePlay;
  // Needs the beginner setting, and in free play also the lesson that walks in.
  f.camo.camo_auto = buttons.beginner == 0 ? 0 : !free_play || bs.lesson_set == kLessonWalkIn ? 1 : 0;
  f.combat.kill_points = e.value;
  s.entry_wait = 0;
  // Lessons other than the walk-in take the slot at scene_phase 0 and end the placement here; the
  // walk-in lesson goes on like a fight.
  if (free_play) {
    bs.letterbox = 0;
    s.scene_phase = 0;
    switch (bs.lesson_set) {
      case 2:
        s.scene = kSceneLessonB;
        return false;
      case 1:
        s.scene = kSceneLessonA;
        return false;
      case kLessonWalkIn:
        break;
      default:
        s.scene = kSceneLessonFirst;
        return false;
    }
  }
  if (w.battle_phase == kEndingPhase) {
    bs.letterbox = 1;
    s.scene = kSceneEndingFirst;
    s.scene_phase = 0;
    const StoryCarry& carry = w.story.carry;
    // Durability and broken parts come back here; fighter_ending_enter restores ammo and fitted
    // flags from the same carry.
    if (carry.carry_valid == 1) {
      f.combat.durability = carry.carry_durability;
      std::copy(carry.carry_broken, carry.carry_broken + 4, f.combat.part_broken);
    }
    return false;
  }
  return true;
}

}  // namespace

// The result is at least 1, because zero durability would count as a destroyed machine. Text must
// not be null; a sign may precede the digits, and text without a digit there gives 1.
int32_t world_dev_durability(const char* text) {
  const char* digits = text + (*text == '+' || *text == '-');
  if (*digits < '0' || *digits > '9') return 1;  // not a number
  return std::max(world_viewer_number(text), 1);
}

void world_slot_take_build(World& w, int a) {
  const RosterEntry& e = world_rumble_entrant(w, a);
  BattleSlot& s = w.battle_state.slots[a >= 0 && a < 6 ? a : 0];
  world_entrant_from_rumble(s.build, e);
  // Without an opponent row or roster tables the slot keeps the build id it had.
  if (e.ticket.opponent >= 0 && w.roster_tables)
    s.build_id = tables_opponent_loadout(*w.roster_tables, e.ticket.opponent);
}

// Tries the sources in a fixed order: the seat's own entry point, then for phases other than 0 and
// 2 a free-play point or a route node, then the venue's point, the entrant's fixed start, and last
// a random point. Returns the entry point's index, or -1 when the entrant should start without a
// walk-in.
int32_t world_choose_entry_point(World& w, int a, FixedVec3& pos, Angle& heading) {
  heading = 0;
  pos = {};
  if (!w.battle_data) return -1;
  const BattleState& bs = w.battle_state;
  const std::vector<EntryPoint>& ep = w.battle_data->entry_points;
  const int32_t c = static_cast<int32_t>(ep.size());
  RosterEntry& e = rumble_entrant(w, a);
  if (e.player != -1 && e.player != kEmptyPlace) {
    if (bs.front_state == kFrontFreePlay && bs.lesson_set != kLessonWalkIn) return -1;
    const int32_t i = bs.seat_entry_point[e.player & 3];
    take_entry_point(ep, i, pos, heading);
    return i;
  }
  if (w.battle_phase != 0 && w.battle_phase != 2) {
    if (c > 0 && bs.front_state == kFrontFreePlay) {
      // Spreads entrants over the points in turn: with 4 points, entrant 5 takes point 1.
      const int32_t i = a % c;
      take_entry_point(ep, i, pos, heading);
      return i;
    }
    route_start(w, pos);
    return -1;
  }
  if (world_day_rule_special(w) && bs.venue_entry_point >= 0 && bs.venue_entry_point < c) {
    take_entry_point(ep, bs.venue_entry_point, pos, heading);
    return bs.venue_entry_point;
  }
  if (e.start_set) {
    pos = {e.start_x, e.start_y, e.start_z};
    // The fixed start is good for one placement; a later one draws a point instead. The heading
    // stays 0.
    e.start_set = 0;
    return -1;
  }
  if (c == 0) return -1;  // the load refuses a stage without entry points
  int32_t i = sim_random_next(w.random) % c;
  // Passes over points whose stage object is busy. With 4 points and a draw landing on 3, it tries
  // 3, 0 and 1, and settles for 2 untested.
  for (int32_t tries = 1; tries < c && !world_stage_object_idle(w.stage, i); ++tries) i = (i + 1) % c;
  take_entry_point(ep, i, pos, heading);
  return i;
}

void world_place_entrant(World& w, int a) {
  if (a < 0 || a > 5 || !w.battle_data) return;
  BattleState& bs = w.battle_state;
  BattleSlot& s = bs.slots[a];
  Fighter& f = w.fighters[a];
  const RosterEntry& e = world_rumble_entrant(w, a);
  // Copied out first because the slot is reset as a whole; the build and its id are the only
  // things that must outlive the reset.
  const EntrantBuild build = s.build;
  const int32_t build_id = s.build_id;
  s = BattleSlot{};
  s.build = build;
  s.build_id = build_id;

  FighterPlacement place;
  // Must come before fighter_setup, which receives the chosen position and heading.
  const int32_t idx = world_choose_entry_point(w, a, place.pos, place.heading);
  const bool seated = e.player >= 0;
  if (seated) ++bs.human_count;
  fighter_setup(f, *w.battle_data, a, seated ? e.player & 3 : -1, s.build, s.build_id, place);
  f.input_locks_on = bs.front_state == kFrontFreePlay ? 1 : 0;
  if (!seated) {
    f.combat.kill_points = e.value;
    sim_ai_reset(w, a, e.level, e.ai_profile);
    s.entry_wait = 0;
  } else if (!place_seated(w, f, s, e)) {
    return;
  }
  // No entry point to walk in from, so the fighter starts in the fighting scene without the entry
  // immunity.
  if (idx < 0) {
    clear_scene(s);
    return;
  }
  s.scene = kSceneEntryFirst;
  s.scene_phase = 0;
  s.timer = kEntryTimer;
  f.combat.immune = kWalkInImmune;
  s.target = f.pos;
  s.target_facing = f.heading;
  s.scene_arg = idx;
  s.entry_wait = kEntryWait;
  // The rest is for free play alone: a seated player gets all controls unlocked, a computer
  // fighter is held still.
  if (bs.front_state != kFrontFreePlay) return;
  if (seated) {
    std::fill(f.input_lock, f.input_lock + 4, 0);
    f.flags_mask = 0xFFFFFFFFu;
    return;
  }
  s.ai_hold = 1;
  f.move_y = f.turn = f.look_y = f.strafe = 0;
  f.flags = 0;
  // Masks out bits 6 to 13.
  f.flags_mask = 0xFFFFC03Fu;  // the stick and button commands held
  f.combat.immune = 0;
  if (bs.lesson_set == 2) clear_scene(s);
}

bool world_setup_story_fight(World& w, const FightSetupRequest& r, const RosterTables& roster,
                             const StageProps* stage_tables, const BuildLoader& load_build, std::string& error) {
  const int32_t selector = w.story.area_selected;
  const int slot = story_slot_of_area(selector);
  const RumbleContext& R = w.rumble[slot];
  w.battle_phase = r.test ? 1 : r.phase;
  w.combat = CombatPart{};
  for (Fighter& f : w.fighters) f = Fighter{};
  // Saved before the battle state is reset, so that a test fight can put it back.
  const BattleResult kept = w.battle_state.result;
  world_reset_battle_state(w, r.front_state);
  if (r.test) {
    w.battle_state.result = kept;  // a test fight leaves the story's last result
  } else {
    const int32_t t = w.story.lineup[slot];
    // Read now because the fight may change whether the tournament counts as won.
    w.battle_state.result.tournament_won_before = t >= 0 && story_tournament_won(w.story, static_cast<uint32_t>(t));
  }
  if (R.entrants > 0) {
    // Place 0 goes in without the load_build call that the other places get.
    if (R.roster[0].player != kEmptyPlace) {
      world_slot_take_build(w, 0);
      w.battle_state.slots[0].build_id = world_entrant_build_id(w, R.roster[0], r, roster);
      world_place_entrant(w, 0);
    }
    for (int k = 1; k < R.entrants && k <= 5; ++k) {
      if (R.roster[k].player == kEmptyPlace) continue;
      world_slot_take_build(w, k);
      const int32_t id = world_entrant_build_id(w, R.roster[k], r, roster);
      // Replaces the id set by world_slot_take_build. The order matters: the id goes to the
      // loader, and the loader must have finished before the fighter is set up from the battle
      // data.
      w.battle_state.slots[k].build_id = id;
      // A failed load stops here with the earlier entrants placed and the stage not initialised,
      // so the caller must not run this world.
      if (load_build && !load_build(k, id, error)) return false;
      world_place_entrant(w, k);
    }
  }
  // Comes after the placements, which would otherwise overwrite the durability.
  if (const char* text = std::getenv("KESTRELGRIND_DEV_DURABILITY"))
    w.fighters[0].combat.durability = world_dev_durability(text);

  StageSetup s;
  s.selector = selector;
  s.no_supplies = !r.test && r.front_state == kFrontFreePlay;
  s.no_craft = !r.test && (r.front_state == kFrontFreePlay || r.front_state == kFrontTestDrive);
  s.crate_rule = 0;
  s.doors_need_trigger = world_day_rule_special(w);
  // Without stage tables the default tournament of StageSetup stays.
  s.tournament = stage_tables ? tables_day_tournament(*stage_tables, selector, w.story.day) : s.tournament;
  s.no_crates = !r.test && r.front_state == kEndingData;
  // Takes the shared random state after the entrants have drawn from it; moving it earlier would
  // change both the stage's draws and the starting points.
  world_init_stage(w.stage, stage_tables, s, w.random);
  return true;
}

// Saves the view that place_seated reads at the next set-up. It applies to a story fight where
// seat 0 holds place 0, so another player's or a versus view does not overwrite the profile.
void world_keep_player_view_setting(World& w) {
  if (!w.battle_data || w.battle_phase != 0 || w.vs.enabled) return;
  if (world_rumble_entrant(w, 0).player != 0 || !w.fighters[0].active) return;
  w.profile.camera_view = w.fighters[0].camera.camera_type;
}
