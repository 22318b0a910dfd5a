// The replay start: the last recorded story fight from its start snapshot,
// on a new scenery and effects system, with the live World kept to put back.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

#include "src/battle/battle.h"
#include "src/battle/battle_internal.h"
#include "src/render/render.h"
#include "src/tables/battle_assets.h"
#include "src/world/setup/fight_lineup.h"
#include "src/world/world.h"

namespace {

// The scenery for the snapshot's stage and the machine models of its active
// fighters; false with the failing part's message.
bool load_replay_scenery(BattleRun& battle, State& state, FrontEnd& fe, const World& snap, Renderer& renderer,
                         PackLibrary& packs, std::string& error) {
  const int32_t selector = snap.story.area_selected;
  battle.scenery = std::make_unique<Scenery>();
  Scenery& scenery = *battle.scenery;
  const int32_t slot = story_slot_of_area(selector);
  EntrantBuild entrant;
  world_entrant_from_rumble(entrant, snap.rumble[slot].roster[0]);
  std::vector<FighterBuildRow> requests(1);
  tables_init_build_request(requests[0], entrant);
  const int32_t first_build = snap.battle_state.slots[0].build_id;
  if (!scene_load_scenery(scenery, renderer, packs, selector, first_build, error, requests)) return false;
  scenery.day = snap.story.day;
  scenery.safe_area = battle_safe_area(state, fe);
  battle.model_builds[0] = first_build;
  for (int i = 1; i < kFighterCount; ++i) {
    if (snap.fighters[i].active != 1) continue;
    const int32_t build = snap.battle_state.slots[i].build_id;
    if (!scene_replace_fighter_model(scenery, renderer, packs, i, build, error)) return false;
    battle.model_builds[i] = build;
  }
  return true;
}

}  // namespace

bool start_replay(BattleRun& battle, State& state, FrontEnd& fe, Renderer& renderer, PackLibrary& packs, Audio* audio,
                  std::string& error) {
  FightRecorder& rec = battle.recorder;
  if (!battle_recorder_has_fight(rec)) {
    error = "replay: nothing recorded";
    return false;
  }
  // Held for the whole start: the snapshot may be replaced by nothing here,
  // but the reference keeps it (and its BattleData) safe to read.
  const std::shared_ptr<World> snap = rec.start_snapshot;
  const int32_t selector = snap->story.area_selected;
  battle.renderer = &renderer;
  battle.packs = &packs;
  battle.front_end = &fe;
  battle.demo = 0;
  battle.versus = 0;

  World& w = state_world(state);
  renderer.set_upload_group(1);
  if (battle.scenery && w.stage.table == &battle.scenery->stage_props) w.stage.table = nullptr;
  if (!load_replay_scenery(battle, state, fe, *snap, renderer, packs, error)) return false;
  if (!battle_start_effects(battle, packs, renderer, selector, error)) return false;
  renderer.set_upload_group(0);

  battle_replay_enter(rec, w);
  // The snapshot's stage points at the recorded fight's props, long gone.
  Scenery& scenery = *battle.scenery;
  w.stage.table = &scenery.stage_props;
  scene_update_stage_objects(scenery, w.stage);
  battle_load_rails_once(battle, packs);
  battle_first_views(battle, state, battle.replay_camera_request);
  if (audio) {
    battle_load_sounds(battle.stage_sounds, *audio, scenery.stage_props, selector, scenery.stage_models, w.stage);
  }
  std::printf("replay: %zu steps from step %" PRId64 "\n", rec.inputs.size(), w.step);
  battle.active = 1;
  return true;
}
