#include "src/battle/versus.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "src/battle/battle.h"
#include "src/battle/world_reset.h"
#include "src/packs/pack_library.h"
#include "src/tables/battle_assets.h"
#include "src/tables/roster_tables.h"
#include "src/tables/stage_props_load.h"
#include "src/versus/lobby.h"
#include "src/world/setup/battle_state_step.h"
#include "src/world/setup/fight_lineup.h"
#include "src/world/setup/story_fight.h"
#include "src/world/stage/stage_part.h"
#include "src/world/stage_props.h"
#include "src/world/world.h"

namespace {

constexpr int kSeats = 4;
constexpr int32_t kFrontBattle = 6;
// A lobby machine's button values.
constexpr int32_t kDefaultButtons[11] = {0, 0, 0, 5, 4, 1, 3, 7, 6, 0, 2};

struct VersusEntry {
  int32_t seat = 0;
  int32_t build = 0;
  int32_t buttons[11] = {};
};

// The joined seats in seat order; stored builds go to `extra` and are
// numbered after the roster's builds.
std::vector<VersusEntry> collect_entries(const VsLobby& lobby, int32_t roster_builds,
                                         std::vector<EntrantBuild>& extra) {
  std::vector<VersusEntry> entries;
  for (int s = 0; s < kSeats; ++s) {
    if (lobby.joined[s] != 1) continue;
    VersusEntry& e = entries.emplace_back();
    e.seat = s;
    const int32_t pick = lobby.save_pick[s];
    const bool stored = pick >= 0 && static_cast<size_t>(pick) < lobby.saves.size() &&
                        lobby.saves[static_cast<size_t>(pick)].loaded == 1;
    if (stored) {
      const VsSave& save = lobby.saves[static_cast<size_t>(pick)];
      e.build = roster_builds + static_cast<int32_t>(extra.size());
      std::copy(save.buttons, save.buttons + 11, e.buttons);
      world_entrant_from_rumble(extra.emplace_back(), save.entrant);
    } else {
      e.build = lobby.build_pick[s];
      std::copy(kDefaultButtons, kDefaultButtons + 11, e.buttons);
    }
  }
  return entries;
}

// The eleven values in the record's order: control, view change, beginner,
// then the eight pad buttons.
void set_buttons(PlayerButtons& out, const int32_t (&values)[11]) {
  out.control = values[0];
  out.view_change = values[1];
  out.beginner = values[2];
  std::copy(values + 3, values + 11, out.buttons);
}

RosterEntry empty_entrant() {
  auto r = std::make_unique<RumbleContext>();
  RumbleContext::init(*r);
  return r->roster[0];
}

void place(World& w, const BattleData& data, RumbleContext& r, int j, const VersusEntry& e) {
  RosterEntry& entrant = r.roster[j];
  entrant.player = static_cast<int16_t>(e.seat);
  entrant.pilot.team = static_cast<int16_t>(j);  // every fighter a side of its own
  BattleSlot& slot = w.battle_state.slots[j];
  const std::vector<EntrantBuild>& records = data.entrants();
  const bool known = e.build >= 0 && static_cast<size_t>(e.build) < records.size();
  if (!records.empty()) slot.build = records[known ? static_cast<size_t>(e.build) : 0];
  slot.build_id = e.build;
  w.battle_state.seat_entry_point[e.seat] = j;
  set_buttons(w.player_buttons[e.seat], e.buttons);
  world_place_entrant(w, j);
  w.vs.in_play[j] = 1;
  std::printf("vs: slot %d seat %d build %d\n", j, e.seat, e.build);
}

}  // namespace

bool start_versus_fight(BattleRun& battle, World& w, const VsLobby& lobby, const RosterTables& roster,
                        PackLibrary& packs, std::string& error) {
  std::vector<EntrantBuild> extra;
  const std::vector<VersusEntry> entries = collect_entries(lobby, static_cast<int32_t>(roster.loadouts.size()), extra);
  if (entries.empty()) {
    error = "vs: nobody entered";
    return false;
  }
  const int32_t stage = lobby.area;
  reset_world(w);
  battle.versus = 1;

  BattleLineup lineup;
  for (const VersusEntry& e : entries) lineup.build_ids.push_back(e.build);
  lineup.player_build = entries[0].build;
  lineup.entrants = extra;
  auto data = std::make_shared<BattleData>();
  error.clear();
  if (!tables_load_battle_assets(*data, packs, stage, lineup, error, extra) || data->entry_points.empty()) {
    if (error.empty()) error = "no entry points";
    return false;
  }
  // The World's stage may still point at the last fight's props.
  if (battle.scenery && w.stage.table == &battle.scenery->stage_props) w.stage.table = nullptr;
  battle.scenery = std::make_unique<Scenery>();
  battle.scenery->selector = stage;
  StageProps* props = &battle.scenery->stage_props;
  if (!tables_load_stage_props(*props, packs.core, error)) return false;

  w.battle_data = data;
  w.story.area_selected = stage;
  w.battle_phase = 0;
  w.vs.enabled = 1;
  world_reset_battle_state(w, kFrontBattle);

  const int32_t slot = w.battle_state.rumble_slot;
  battle.versus_rumble_slot = slot;
  battle.versus_saved_rumble = w.rumble[slot];
  RumbleContext& r = w.rumble[slot];
  r.entrants = static_cast<int32_t>(entries.size());
  const RosterEntry empty = empty_entrant();
  for (RosterEntry& e : r.roster) e = empty;
  for (size_t j = 0; j < entries.size() && j < 6; ++j) place(w, *data, r, static_cast<int>(j), entries[j]);

  StageSetup setup;
  setup.selector = stage;
  setup.no_supplies = 0;
  setup.no_craft = 0;
  setup.crate_rule = 1;
  setup.doors_need_trigger = 1;
  setup.tournament = 0;
  setup.no_crates = 0;
  world_init_stage(w.stage, props, setup, w.random);
  return true;
}

void versus_result(BattleRun& battle, World& w) {
  const VersusMatch& vs = w.vs;
  std::printf("vs: result %d, wins %d %d %d %d\n", vs.result, vs.wins[0], vs.wins[1], vs.wins[2], vs.wins[3]);
  const int32_t slot = battle.versus_rumble_slot;
  if (slot >= 0 && slot < 4) w.rumble[slot] = battle.versus_saved_rumble;
  reset_world(w);
  battle.versus = 0;
}

void versus_sound_pose(const BattleRun&, const World&, float out[3]) {
  out[0] = 0.0f;
  out[1] = 0.0f;
  out[2] = 2.0f;
}

bool battle_draw_split(BattleRun& battle, State&, Renderer& renderer, float, const std::string& capture) {
  if (!battle.scenery) return true;
  return scene_draw(*battle.scenery, renderer, CameraView{}, nullptr, 0.0f, 0.0f, capture);
}

void battle_versus_dev_ko(World& w) {
  struct Ko {
    bool set = false;
    int step = 0, slot = 0;
  };
  static const Ko ko = [] {
    Ko k;
    const char* text = std::getenv("KESTRELGRIND_VS_KO");
    k.set = text && std::sscanf(text, "%d:%d", &k.step, &k.slot) == 2;
    return k;
  }();
  if (ko.set && w.step == ko.step && ko.slot >= 0 && ko.slot < kFighterCount) w.fighters[ko.slot].combat.durability = 0;
}
