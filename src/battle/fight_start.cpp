// The story and demo start: everything between the front end's fight
// request and the first step of an ordinary fight.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/time.h"
#include "src/audio/audio.h"
#include "src/battle/battle.h"
#include "src/battle/battle_internal.h"
#include "src/battle/battle_seats.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/story/talk_barks.h"
#include "src/tables/battle_assets.h"
#include "src/versus/fightrec.h"
#include "src/world/battle_load.h"
#include "src/world/setup/fight_lineup.h"
#include "src/world/setup/story_fight.h"
#include "src/world/world.h"

namespace {

constexpr int kBattleBanks[3] = {1, 2, 3};  // "battle", "battle_old", "battle_player"
constexpr double kMiB = 1024.0 * 1024.0;
// Turns the page count from statm into bytes for the report.
constexpr int64_t kPageBytes = 4096;

void print_memory_report(const Renderer& renderer, const PackLibrary& packs) {
  const RenderMemoryStats m = render_memory_stats(renderer);
  const int64_t resident = battle_resident_pages("/proc/self/statm");
  std::printf(
      "battle memory: %d meshes %.1f MB, %d textures %.1f MB, %d handles, %zu packs open, resident %.1f MB, heap in "
      "use "
      "%.1f MB\n",
      m.live_meshes, static_cast<double>(m.mesh_bytes) / kMiB, m.live_textures,
      static_cast<double>(m.texture_bytes) / kMiB, m.handles, packs.packs.size(),
      static_cast<double>(resident * kPageBytes) / kMiB, 0.0);
}

// The demo's borrowings, put back by battle_run_end.
void save_demo_story(BattleRun& battle, const World& w, int32_t slot) {
  // The rumble and lineup entries are those of the selected area's slot, so the same slot is
  // needed to put them back.
  battle.saved_rumble = w.rumble[slot];
  battle.saved_tournament = w.story.lineup[slot];
  battle.saved_result = w.battle_state.result;
}

FightSetupRequest lineup_request(const BattleFrontLinks& links) {
  FightSetupRequest r;
  r.front_state = links.current;
  r.phase = links.variant;
  r.test = links.fight_request == kFightRequestDemo ? 1 : 0;
  r.test_tournament = links.demo_tournament;
  r.rental_build = links.fight_build;
  return r;
}

// Builds the slot's machine model while the World places its entrants.
BuildLoader build_load_callback(BattleRun& battle, Scenery& scenery, Renderer& renderer, PackLibrary& packs) {
  // The callback holds references to its four arguments, so it may only be called while they live;
  // start_story_fight uses it within its own call.
  return [&battle, &scenery, &renderer, &packs](int slot, int32_t build, std::string& error) {
    if (!scene_replace_fighter_model(scenery, renderer, packs, slot, build, error)) return false;
    // The build is noted only after its model was replaced, so a failed load leaves the old
    // number. A slot outside the fighter range is not noted at all.
    if (slot >= 0 && slot < kFighterCount) battle.model_builds[slot] = build;
    return true;
  };
}

// The ranker-defeat bark lengths and every bark id, into the fight's data.
void complete_bark_data(BattleRun& battle, Ui& ui, BattleData& data) {
  for (int k = 0; k < 3; ++k) {
    const uint32_t id = battle.hud.barks.ranker_defeat_scripts[k];
    data.bark_lengths[k] = hud_measure_bark(ui, id);
  }
  data.bark_ids = talk_bark_script_ids(ui);
}

}  // namespace

// A safe_rect in the battle state wins; without one the front end's setting decides, and without
// settings the answer is 0.
uint8_t battle_safe_area(State& state, FrontEnd& fe) {
  if (state_battle_links(state).safe_rect) return 1;
  const BattleFrontLinks links = frontend_battle_links(fe);
  return links.has_settings ? links.safe_area : 0;
}

// A failed load is printed and the fight goes on. Only rails_loaded stops a later call from trying
// again.
void battle_load_rails_once(BattleRun& battle, PackLibrary& packs) {
  if (battle.rails.rails_loaded) return;
  std::string error;
  if (!load_camera_rails(battle.rails, packs.core, error)) std::fprintf(stderr, "scene cameras: %s\n", error.c_str());
}

// Needs battle.scenery in place: the effects' assets and the light direction are both taken from
// it.
bool battle_start_effects(BattleRun& battle, PackLibrary& packs, Renderer& renderer, int32_t selector,
                          std::string& error) {
  if (!fx_create(battle.effects, error)) return false;
  EffectsSystem& fx = *battle.effects;
  if (!fx_load_assets(fx, packs, *battle.scenery, renderer, error)) return false;
  fx_start_fight(fx, selector, 0);
  float light[3];
  scene_stage_light_direction(*battle.scenery, selector, light);
  // The effects hold the stage's light vector reversed, each component negated.
  fx.light_direction = {-light[0], -light[1], -light[2]};
  // The scenery gets a plain pointer, so the effects system must outlive the scenery's use of it.
  battle.scenery->effects = &fx;
  return true;
}

// Sets up the camera and the first view before any step has run. The selector and replay choice go
// in after the reset, and the view is updated before the camera, which reads it.
void battle_first_views(BattleRun& battle, State& state, int32_t replay_choice) {
  const BattleStateLinks s = state_battle_links(state);
  battle_camera_reset(battle.camera);
  battle.camera.stage_selector = battle.scenery->selector;
  battle.camera.replay_choice = replay_choice;
  s.view = BattleView{};
  // No step has run yet, so the one World serves as both arguments.
  s.view.update(s.world, s.world);
  update_battle_camera(battle.camera, battle.rails, s.view, s.world);
}

// Reads the first two numbers of a statm file, total size and resident size, both in pages: "5000
// 1200 300" gives 1200. A file that can't be opened or parsed gives 0.
int64_t battle_resident_pages(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  const int got = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return got == 2 ? resident : 0;
}

// Starts a story or demo fight in a fixed order: lineup, scenery, battle data, World setup,
// effects, HUD, camera, sound and last the recorder. Each stage uses what the earlier ones left in
// the battle or the World. A stage that fails returns false at once, with battle.active untouched
// and the work done so far left in place.
bool start_story_fight(BattleRun& battle, State& state, FrontEnd& fe, Ui& ui, Renderer& renderer, PackLibrary& packs,
                       Audio* audio, std::string& error) {
  const BattleStateLinks s = state_battle_links(state);
  World& w = s.world;
  const BattleFrontLinks links = frontend_battle_links(fe);
  // The fight rules read the front end's tables through the World.
  w.story_tables = &links.story_tables;
  // Both pointers lead into tables reached through the front end's links and are kept in the
  // World, so the tables must stay alive as long as the fight's rules read them.
  w.roster_tables = &links.roster_tables;

  const int32_t selector = w.story.area_selected;
  const int32_t slot = story_slot_of_area(selector);
  battle.demo = links.fight_request == kFightRequestDemo ? 1 : 0;
  // Saved before the lineup and the setup work on the World, so that the values are those from
  // before the demo.
  if (battle.demo) save_demo_story(battle, w, slot);

  const FightSetupRequest request = lineup_request(links);
  BattleLineup lineup;
  world_build_lineup(lineup, w, request, links.roster_tables, links.story_tables);
  const uint64_t load_start = platform_ticks_ns();
  battle.renderer = &renderer;
  battle.packs = &packs;
  battle.front_end = &fe;
  battle.ui = &ui;
  print_memory_report(renderer, packs);

  // The scenery, the fighter builds and the effects are all loaded under upload group 1; group 0
  // comes back once the effects are up.
  renderer.set_upload_group(1);
  // The World's stage may still point at the last fight's props.
  if (battle.scenery && w.stage.table == &battle.scenery->stage_props) w.stage.table = nullptr;
  // The assignment destroys the last fight's Scenery with its stage_props, which is why the
  // World's pointer to them had to be cleared first.
  battle.scenery = std::make_unique<Scenery>();
  Scenery& scenery = *battle.scenery;
  // One build row goes along with the scenery load: the first entrant's parts, or empty parts when
  // the lineup has no entrants.
  std::vector<FighterBuildRow> requests(1);
  tables_init_build_request(requests[0], lineup.entrants.empty() ? BuildParts{} : lineup.entrants[0]);
  if (!scene_load_scenery(scenery, renderer, packs, selector, lineup.player_build, error, requests)) return false;
  scenery.day = w.story.day;
  scenery.safe_area = battle_safe_area(state, fe);

  std::shared_ptr<BattleData> data;
  if (!world_load_battle_data(data, w, lineup, packs, error)) return false;
  // The time covers the lineup's end to here, scenery and battle data included; nanoseconds
  // divided by 1e6 give milliseconds.
  std::printf("battle: selector %d tournament %d, %d entrants, %zu builds loaded in %.1f ms\n", selector,
              w.story.lineup[slot], w.rumble[slot].entrants, lineup.build_ids.size(),
              static_cast<double>(platform_ticks_ns() - load_start) / 1e6);
  // Slot 0 is noted here because scene_load_scenery was given the player's build directly; builds
  // loaded through the callback note themselves.
  battle.model_builds[0] = lineup.player_build;
  if (links.has_settings && links.framework) input_apply_double_tap_step(w, *links.framework);
  if (!world_setup_story_fight(w, request, links.roster_tables, &scenery.stage_props,
                               build_load_callback(battle, scenery, renderer, packs), error))
    return false;
  // Comes after the World setup, because it reads the stage state in w.stage.
  scene_update_stage_objects(scenery, w.stage);
  if (!battle_start_effects(battle, packs, renderer, selector, error)) return false;
  renderer.set_upload_group(0);

  battle.hud = HudState{};
  // A demo skips hud_init and runs on the freshly reset HudState.
  if (!battle.demo && !hud_init(battle.hud, ui, w, error)) return false;
  // A negative result means that no fighter was found for seat 0; the HUD then looks at fighter 0.
  const int viewed = battle_fighter_of_seat(w, 0);
  battle.hud.viewed_fighter = viewed < 0 ? 0 : viewed;
  // Has to follow the HUD's reset and init, since the ranker-defeat script ids are read from
  // battle.hud.barks.
  complete_bark_data(battle, ui, *data);
  battle_load_rails_once(battle, packs);
  battle_first_views(battle, state, -1);

  // A demo mutes the three battle banks and skips the stage sounds; without an audio object
  // neither happens.
  if (audio && battle.demo) {
    for (int bank : kBattleBanks) audio->mute_bank(bank, true);
  } else if (audio) {
    battle_load_sounds(battle.stage_sounds, *audio, scenery.stage_props, selector, scenery.stage_models, w.stage);
  }

  // The last recording is disarmed and stopped for a demo too, though only a real fight starts a
  // new one. That comes after all the setup, because the snapshot has to be the exact World the
  // first step runs on.
  battle.recorder.armed = 0;
  fightrec_stop();
  if (!battle.demo) {
    battle_record_start(battle.recorder, w);
    fightrec_begin(battle.recorder, lineup);
  }
  battle.active = 1;
  return true;
}
