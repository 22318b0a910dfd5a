#include "src/battle/battle.h"

#include <memory>

#include "src/battle/versus.h"
#include "src/packs/pack_library.h"
#include "src/story/talk_barks.h"
#include "src/tables/stage_props_load.h"
#include "src/world/battle_load.h"
#include "src/world/setup/fight_lineup.h"
#include "src/world/setup/story_fight.h"
#include "src/world/stage_props.h"
#include "src/world/world.h"
#include "src/world/world_step.h"

namespace {

constexpr int32_t kRequestRestart = 0, kRequestFight = 1;

// The story path: line-up, BattleData, stage props, the World's set-up (no
// machine models to load yet) and the bark ids the lessons request.
bool start_story_fight(BattleRun& battle, State& state, FrontEnd& fe, const Ui& ui, PackLibrary& packs,
                       std::string& error) {
  World& w = state_world(state);
  const BattleFrontLinks links = frontend_battle_links(fe);
  // The front end's tables: the fight rules read them through the World.
  w.story_tables = &links.story_tables;
  w.roster_tables = &links.roster_tables;
  FightSetupRequest request;
  request.front_state = links.current;
  request.rental_build = links.fight_build;
  BattleLineup lineup;
  world_build_lineup(lineup, w, request, links.roster_tables, links.story_tables);

  // The World's stage may still point at the last fight's record.
  if (battle.stage_props && w.stage.table == battle.stage_props.get()) w.stage.table = nullptr;
  auto props = std::make_shared<StageProps>();
  battle.stage_props = props;
  if (!tables_load_stage_props(*props, packs.core, error)) return false;
  std::shared_ptr<BattleData> data;
  if (!world_load_battle_data(data, w, lineup, packs, error)) return false;
  if (!world_setup_story_fight(w, request, links.roster_tables, props.get(), BuildLoader{}, error)) return false;
  data->bark_ids = talk_bark_script_ids(ui);
  battle.test_fight = 0;
  battle.active = 1;
  return true;
}

}  // namespace

bool battle_run_start(BattleRun& battle, State& state, FrontEnd& fe, Ui& ui, Renderer&, PackLibrary& packs, Audio*,
                      std::string& error) {
  const BattleFrontLinks links = frontend_battle_links(fe);
  const int32_t kind = links.fight_request;
  if ((kind == kRequestFight && !links.versus) || kind == kRequestRestart)
    return start_story_fight(battle, state, fe, ui, packs, error);
  if (kind == kRequestFight) {
    if (!start_versus_fight(battle, state_world(state), links.lobby, links.roster_tables, packs, error)) return false;
    battle.active = 1;
    return true;
  }
  error = "fights are not available yet";
  return false;
}

// The stage record stays held until the next start replaces it: the World's
// stage part still points into it.
void battle_run_end(BattleRun& battle, State& state, Audio*) {
  World& w = state_world(state);
  if (battle.versus) versus_result(battle, w);
  if (!battle.replaying) world_keep_player_view_setting(w);
  battle.rumble = RumbleState{};
  battle.active = 0;
  w.battle_data.reset();
  for (Fighter& f : w.fighters) f = Fighter{};
}

void battle_run_step(BattleRun& battle, State& state, Ui&, Renderer&, PackLibrary&, Audio*, const StepInput& input) {
  if (battle.versus) battle_versus_dev_ko(state_world(state));
  // The previous step, shared BattleData and all, for the presentation that
  // interpolates from it (not built yet).
  [[maybe_unused]] const World previous = state_world(state);
  world_step(state_world(state), input);
}

bool battle_run_draw(BattleRun&, State&, Renderer&, Audio*, float, const std::string&) { return true; }
void battle_run_draw_hud(BattleRun&, State&, Ui&, Renderer&, float) {}
void battle_fly_camera_input(StepInput& input, const BattleView&) { input = StepInput{}; }
void town_battle_pause_check(FrontEnd&, Ui&, bool) {}
void town_battle_world_sounds(FrontEnd&, Ui&) {}
