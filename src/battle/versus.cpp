/*
 * Runs a versus fight on the ordinary battle and world state. The start turns the lobby's joined
 * seats into entries, loads scenery, models and battle data for them, borrows one rumble slot of
 * the world for the line-up, then sets up views, sounds and HUD. Each frame is drawn with one
 * scene view per split view, and the result step gives back the borrowed slot, the sounds and the
 * views. An entry's position j is its roster slot, battle slot and model number; its seat number
 * selects buttons, entry point and camera.
 */
#include "src/battle/versus.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "src/audio/audio.h"
#include "src/battle/battle.h"
#include "src/battle/battle_internal.h"
#include "src/battle/battle_seats.h"
#include "src/battle/scene_frame.h"
#include "src/battle/world_reset.h"
#include "src/input/seat_pads.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/tables/battle_assets.h"
#include "src/tables/roster_tables.h"
#include "src/ui/ui_kit.h"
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
constexpr int32_t kStageLoops[] = {29, 47};  // the water loop, the craft and sky ship

// One joined seat. A build below the roster's count is a roster build, a higher one is a stored
// build in `extra`; the buttons are in the order set_buttons reads.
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
    // Seats that did not join leave no gap: with only seats 1 and 3 joined, they become entries 0
    // and 1.
    if (lobby.joined[s] != 1) continue;
    VersusEntry& e = entries.emplace_back();
    e.seat = s;
    const int32_t pick = lobby.save_pick[s];
    // A pick that is negative, past the list or of a save that is not ok falls back to the seat's
    // roster pick and the default buttons.
    const bool stored =
        pick >= 0 && static_cast<size_t>(pick) < lobby.saves.size() && lobby.saves[static_cast<size_t>(pick)].ok;
    if (stored) {
      const VsSave& save = lobby.saves[static_cast<size_t>(pick)];
      // The number is taken before the build is appended below, so it matches the build's index in
      // `extra`: with 40 roster builds and two stored ones already there, the next gets 42.
      e.build = roster_builds + static_cast<int32_t>(extra.size());
      std::copy(save.buttons, save.buttons + 11, e.buttons);
      RosterEntry entrant;
      entrant.build = save.build;
      world_entrant_from_rumble(extra.emplace_back(), entrant);
    } else {
      e.build = lobby.build_pick[s];
      std::copy(vs_default_buttons, vs_default_buttons + 11, e.buttons);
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

// A blank roster entry is what RumbleContext::init leaves in the first place of a new context.
RosterEntry empty_entrant() {
  auto r = std::make_unique<RumbleContext>();
  RumbleContext::init(*r);
  return r->roster[0];
}

// Puts entry j into the world: roster entry, battle slot, entry point and buttons are written
// before world_place_entrant is called. `seats` collects one bit per seat for the split views.
void place(World& w, const BattleData& data, RumbleContext& r, int j, const VersusEntry& e, uint32_t& seats) {
  RosterEntry& entrant = r.roster[j];
  entrant.player = static_cast<int16_t>(e.seat);
  entrant.pilot.team = static_cast<int16_t>(j);  // every fighter a side of its own
  BattleSlot& slot = w.battle_state.slots[j];
  const std::vector<EntrantBuild>& records = data.entrants();
  const bool known = e.build >= 0 && static_cast<size_t>(e.build) < records.size();
  // An unknown build takes the first record's data, while build_id keeps the number that was asked
  // for. Without records the slot's build stays as it was.
  if (!records.empty()) slot.build = records[known ? static_cast<size_t>(e.build) : 0];
  slot.build_id = e.build;
  w.battle_state.seat_entry_point[e.seat] = j;
  set_buttons(w.player_buttons[e.seat], e.buttons);
  world_place_entrant(w, j);
  w.vs.in_play[j] = 1;
  // Seats 0 and 2 together give 1 + 4 = 5.
  seats |= 1u << e.seat;
  std::printf("vs: slot %d seat %d build %d\n", j, e.seat, e.build);
}

// Selects upload group 0 on every way out once the set-up has begun.
struct UploadGroupScope {
  Renderer& renderer;
  explicit UploadGroupScope(Renderer& r) : renderer(r) { renderer.set_upload_group(1); }
  ~UploadGroupScope() { renderer.set_upload_group(0); }
  UploadGroupScope(const UploadGroupScope&) = delete;
  UploadGroupScope& operator=(const UploadGroupScope&) = delete;
};

// Replaces the battle's scenery with that of the new stage, loaded with the first entry's build.
// `entries` must not be empty; start_versus_fight has checked that.
bool load_machines(BattleRun& battle, Renderer& renderer, PackLibrary& packs, int32_t stage,
                   const std::vector<VersusEntry>& entries, const std::vector<EntrantBuild>& extra,
                   std::string& error) {
  // One request per stored build, in the order of `extra`, which is also the order the builds were
  // numbered in.
  std::vector<FighterBuildRow> requests(extra.size());
  for (size_t k = 0; k < extra.size(); ++k) tables_init_build_request(requests[k], extra[k]);
  // The World's stage may still point at the last fight's props.
  if (battle.scenery) battle.scenery.reset();
  battle.scenery = std::make_unique<Scenery>();
  Scenery& scenery = *battle.scenery;
  if (!scene_load_scenery(scenery, renderer, packs, stage, entries[0].build, error, requests)) return false;
  return true;
}

bool load_other_machines(BattleRun& battle, Renderer& renderer, PackLibrary& packs,
                         const std::vector<VersusEntry>& entries, std::string& error) {
  // Model 0 came with the scenery in load_machines, so only its number is noted here and the loop
  // starts at 1.
  battle.model_builds[0] = entries[0].build;
  for (size_t j = 1; j < entries.size() && j < kFighterCount; ++j) {
    battle.model_builds[j] = entries[j].build;
    if (!scene_replace_fighter_model(*battle.scenery, renderer, packs, static_cast<uint32_t>(j), entries[j].build,
                                     error))
      return false;
  }
  return true;
}

// The entrants' BattleData; the loader's message, or "no entry points".
std::shared_ptr<BattleData> load_battle_data(PackLibrary& packs, int32_t stage, const std::vector<VersusEntry>& entries,
                                             const std::vector<EntrantBuild>& extra, std::string& error) {
  BattleLineup lineup;
  for (const VersusEntry& e : entries) lineup.build_ids.push_back(e.build);
  lineup.player_build = entries[0].build;
  lineup.entrants = extra;
  auto data = std::make_shared<BattleData>();
  // Cleared first, so that an empty text after a failure means the loader gave no message of its
  // own and the entry points are what is lacking.
  error.clear();
  if (!tables_load_battle_assets(*data, packs, stage, lineup, error, extra) || data->entry_points.empty()) {
    if (error.empty()) error = "no entry points";
    return nullptr;
  }
  return data;
}

void place_fighters(BattleRun& battle, World& w, const BattleData& data, const std::vector<VersusEntry>& entries,
                    uint32_t& seats) {
  const int32_t slot = w.battle_state.rumble_slot;
  battle.versus_rumble_slot = slot;
  // The whole context is copied before its roster is overwritten below; versus_result puts this
  // copy back, and does so only while versus_borrowed is set.
  battle.versus_saved_rumble = w.rumble[slot];
  battle.versus_borrowed = 1;
  RumbleContext& r = w.rumble[slot];
  r.entrants = static_cast<int32_t>(entries.size());
  const RosterEntry empty = empty_entrant();
  // Every place is blanked first, so places beyond the entries hold nobody from the borrowed
  // line-up.
  for (RosterEntry& e : r.roster) e = empty;
  for (size_t j = 0; j < entries.size() && j < kFighterCount; ++j)
    place(w, data, r, static_cast<int>(j), entries[j], seats);
}

void init_stage(Scenery& scenery, World& w, int32_t stage) {
  StageSetup setup;
  setup.selector = stage;
  setup.no_supplies = 0;
  setup.no_craft = 0;
  setup.crate_rule = 1;
  setup.doors_need_trigger = 1;
  setup.tournament = 0;
  setup.no_crates = 0;
  // The stage is given a pointer to the scenery's props, so the scenery must outlive the stage's
  // use of them. This is why start_versus_fight clears stage.table before load_machines drops the
  // old scenery.
  world_init_stage(w.stage, &scenery.stage_props, setup, w.random);
  scene_update_stage_objects(scenery, w.stage);
}

void tell_renderer(Renderer& renderer, const SplitViews& views) {
  RenderRect hud[4], scene[4];
  for (int i = 0; i < views.count && i < 4; ++i) {
    const float* h = views.views[i].hud_rect;
    const float* s = views.views[i].scene_rect;
    hud[i] = {h[0], h[1], h[2], h[3]};
    scene[i] = {s[0], s[1], s[2], s[3]};
  }
  // A single view is passed as count 0, the same count versus_result uses to end the split.
  renderer.set_views(hud, scene, views.count >= 2 ? views.count : 0);
}

// Bank 3 stays audible; every 3D sound is heard from straight ahead.
void start_sounds(BattleRun& battle, Audio& audio, int32_t stage, const World& w) {
  const VersusSoundPose& pose = battle_versus_sound_pose();
  battle_load_sounds(battle.stage_sounds, audio, battle.scenery->stage_props, stage, battle.scenery->stage_models,
                     w.stage);
  audio.mute_bank(kBankBattle, true);
  audio.mute_bank(kBankBattleOld, true);
  // A muted bank refuses new cues only: the stage loops the load just
  // started in bank 1 would go on sounding from their own places.
  for (int32_t cue : kStageLoops) audio.stop_cue(kBankBattle, cue);
  // The audio side gets a pointer, which stays valid after this function because the pose has
  // static storage. versus_result unpins it with null.
  audio.pin_sound_position(&pose.point);
  audio.set_listener({0, 0, 0}, pose.forward, pose.up);
}

// A seat's camera of the frame, widened as its camera mode asks.
void seat_camera(CameraView& out, const BattleRun& battle, const BattleView& view, int32_t seat, float alpha,
                 int32_t fov_setting) {
  battle_view_seat_camera(out, view, seat, alpha);
  // Only seats 0 to 3 have a camera entry to index; any other seat gets mode -1.
  const int32_t mode = seat >= 0 && seat <= 3 ? battle.camera.seats[seat].mode : -1;
  camera_update_fov(out, mode, fov_setting);
}

}  // namespace

// With the listener at the origin, the point lies two units along the forward direction, which is
// what puts the sounds straight ahead.
const VersusSoundPose& battle_versus_sound_pose() {
  static constexpr VersusSoundPose kPose{{0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
  return kPose;
}

// An empty lobby fails before anything is changed. A later failure returns with battle.versus set
// and, once the fighters are placed, with the rumble slot still borrowed; versus_result clears
// both.
bool start_versus_fight(BattleRun& battle, State& state, FrontEnd& fe, Ui& ui, Renderer& renderer, PackLibrary& packs,
                        Audio* audio, std::string& error) {
  const BattleFrontLinks links = frontend_battle_links(fe);
  World& w = state_world(state);
  std::vector<EntrantBuild> extra;
  // The roster's loadout count is where the numbers of stored builds begin.
  const std::vector<VersusEntry> entries =
      collect_entries(links.lobby, static_cast<int32_t>(links.roster_tables.loadouts.size()), extra);
  if (entries.empty()) {
    error = "vs: nobody entered";
    return false;
  }
  const int32_t stage = links.lobby.area;
  reset_world(w);
  battle.versus = 1;
  battle.renderer = &renderer;
  battle.packs = &packs;
  battle.front_end = &fe;
  battle.ui = &ui;
  w.stage.table = nullptr;  // the old scenery's props go with it
  {
    // What this block uploads goes into group 1. The scope ends before hud_init, which therefore
    // runs with group 0 selected, as does the caller after an early return.
    UploadGroupScope uploads(renderer);
    if (!load_machines(battle, renderer, packs, stage, entries, extra, error)) return false;
    Scenery& scenery = *battle.scenery;
    scenery.day = w.story.day;
    scenery.safe_area = battle_safe_area(state, fe);
    if (!load_other_machines(battle, renderer, packs, entries, error)) return false;
    std::shared_ptr<BattleData> data = load_battle_data(packs, stage, entries, extra, error);
    if (!data) return false;
    if (!battle_start_effects(battle, packs, renderer, stage, error)) return false;

    // The world shares ownership of the data, so it lives on after the local pointer is gone.
    w.battle_data = data;
    w.story.area_selected = stage;
    w.battle_phase = 0;
    w.vs.enabled = 1;
    // The reset comes before place_fighters, which reads rumble_slot from the battle state and
    // writes the slots and seat entry points into it.
    world_reset_battle_state(w, kFrontBattle);
    if (links.has_settings && links.framework) input_apply_double_tap_step(w, *links.framework);
    uint32_t seats = 0;
    place_fighters(battle, w, *data, entries, seats);
    init_stage(scenery, w, stage);
    battle_load_rails_once(battle, packs);
    battle_first_views(battle, state, -1);
    // Needs the seat bits that place_fighters has just filled in.
    battle.split_views = battle_build_split_views(seats, scenery.safe_area != 0);
    tell_renderer(renderer, battle.split_views);
    if (audio) start_sounds(battle, *audio, stage, w);
  }
  battle.hud = HudState{};
  if (!hud_init(battle.hud, ui, w, error)) return false;
  battle.hud.view_count = battle.split_views.layout;
  // The HUD starts on the fighter of the first view's seat; when that seat has no fighter the
  // lookup is negative and fighter 0 is taken.
  const int32_t viewed = battle_fighter_of_seat(w, battle.split_views.views[0].seat);
  battle.hud.viewed_fighter = viewed < 0 ? 0 : viewed;
  // Set last, so a start that fails on the way does not activate the battle.
  battle.active = 1;
  return true;
}

// Ends the fight and also cleans up after a failed start, so each step allows for something that
// was not set up: no audio, no renderer, no borrowed slot.
void versus_result(BattleRun& battle, State& state, Audio* audio) {
  World& w = state_world(state);
  if (audio) {
    audio->mute_bank(kBankBattle, false);
    audio->mute_bank(kBankBattleOld, false);
    audio->pin_sound_position(nullptr);
    audio->stop_all_cues();
  }
  if (battle.renderer) battle.renderer->set_views(nullptr, nullptr, 0);
  // A reference into the world, so the result is printed before reset_world runs.
  const VersusMatch& vs = w.vs;
  std::printf("vs: result %d, wins %d %d %d %d\n", vs.result, vs.wins[0], vs.wins[1], vs.wins[2], vs.wins[3]);
  // A start that failed before the borrow has nothing to give back.
  const int32_t slot = battle.versus_rumble_slot;
  if (battle.versus_borrowed && slot >= 0 && slot < 4) w.rumble[slot] = battle.versus_saved_rumble;
  // Cleared so that a second call cannot write the old copy over a newer line-up.
  battle.versus_borrowed = 0;
  reset_world(w);
  battle.versus = 0;
}

// Draws the frame between two steps at `alpha`. The fighters' views are made once and shared by
// all split views; only camera, rectangles and seat differ. Without scenery there is nothing to
// draw, which counts as success.
bool battle_draw_split(BattleRun& battle, State& state, Renderer& renderer, float alpha, const std::string& capture) {
  if (!battle.scenery) return true;
  const BattleStateLinks s = state_battle_links(state);
  FighterView fighters[kFighterCount];
  for (int i = 0; i < kFighterCount; ++i) battle_view_fighter(fighters[i], s.view, i, alpha);
  const SplitViews& split = battle.split_views;
  SceneView views[4];
  // At least one view is drawn even when no split was built, and at most four, the size of
  // `views`.
  const int count = split.count < 1 ? 1 : (split.count > 4 ? 4 : split.count);
  for (int i = 0; i < count; ++i) {
    const SplitView& v = split.views[i];
    seat_camera(views[i].camera, battle, s.view, v.seat, alpha, renderer.video.fov);
    std::copy(v.scene_rect, v.scene_rect + 4, views[i].rect);
    std::copy(v.hud_rect, v.hud_rect + 4, views[i].safe_rect);
    views[i].seat = v.seat;
  }
  Scenery& scenery = *battle.scenery;
  // Set anew each frame, so an arena not used this time leaves no items from an earlier frame in
  // the scene.
  scenery.extra_items = battle.ui && battle.ui->arena_used ? &battle.ui->arena : nullptr;
  scenery.first_person = &battle.hud.scene;
  // Fight time in steps: step 120 at alpha 0.5 gives 120.5.
  const float time = static_cast<float>(s.world.step) + alpha;
  return draw_scene(scenery, renderer, views, count, fighters, time, alpha, capture);
}

void battle_versus_dev_ko(World& w) {
  struct Ko {
    bool set = false;
    int step = 0, slot = 0;
  };
  // Read from the environment once, at the first call; later changes to the variable have no
  // effect.
  static const Ko ko = [] {
    Ko k;
    const char* text = std::getenv("KESTRELGRIND_VS_KO");
    // Both numbers are needed: "600:1" takes fighter 1's durability to 0 at step 600, while "600"
    // alone leaves the switch off.
    k.set = text && std::sscanf(text, "%d:%d", &k.step, &k.slot) == 2;
    return k;
  }();
  if (ko.set && w.step == ko.step && ko.slot >= 0 && ko.slot < kFighterCount) w.fighters[ko.slot].combat.durability = 0;
}
