/*
 * Runs one fight from start to end: battle_run_start picks the versus, replay or story start,
 * battle_run_step advances the World and all that follows it, the draw functions show the state
 * between two steps, and battle_run_end gives everything back. BattleRun owns the scenery,
 * effects, sounds and recorder, while the World lives in State. Within a step the World moves
 * first, and view, camera, HUD, effects and sounds then compare it with a copy taken before.
 * Renderer uploads made for the fight carry group 1, so the end can release them together.
 */
#include "src/battle/battle.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/audio/audio.h"
#include "src/battle/battle_internal.h"
#include "src/battle/battle_seats.h"
#include "src/battle/dev_hooks.h"
#include "src/input/pad_model.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/reports/reports.h"
#include "src/ui/ui.h"
#include "src/ui/ui_kit.h"
#include "src/versus/fightrec.h"
#include "src/versus/world_hash.h"
#include "src/world/setup/story_fight.h"
#include "src/world/world.h"
#include "src/world/world_step.h"

namespace {

constexpr double kStartHangAllowance = 60.0;  // seconds a fight start may take
constexpr int kBattleBanks[3] = {1, 2, 3};
constexpr int32_t kRetiredState = 18;  // a battle slot whose fighter left the fight
// The frame timing's slots: the battle step and the HUD preparation.
constexpr uint8_t kPerfSteps = 0, kPerfHud = 3;
// The packs a fight opens for itself, closed at its end.
constexpr const char* kFightPackPrefixes[] = {"stage", "leg", "arm_", "back_", "body", "paint", "cab_"};

// Logs "load: battle in %.1f ms" when the start returns, whatever the way.
struct LoadTimer {
  uint64_t start = ui_perf_now();
  ~LoadTimer() { ui_perf_log_load("battle", start); }
};

// The developer battle loop's setting, read once per process.
struct BattleLoop {
  // Set only when the text parsed; the fight is then restarted after `steps` steps, until `loops`
  // restarts have been made.
  bool set = false;
  int32_t steps = 0, loops = 0;
};
const BattleLoop& battle_loop_setting() {
  static const BattleLoop loop = [] {
    BattleLoop l;
    const char* text = std::getenv("KESTRELGRIND_DEV_BATTLE_LOOP");
    l.set = text && battle_parse_loop(text, l.steps, l.loops);
    return l;
  }();
  return loop;
}

// rfind from position 0 matches only at the start of the name: "stage3" counts, while "backdrop"
// does not, as that prefix includes the underscore.
bool fight_pack(const std::string& name) {
  for (const char* prefix : kFightPackPrefixes)
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

void drop_fight_packs(PackLibrary& packs) {
  // The names are copied first so that drop is not called while the map is being walked.
  std::vector<std::string> names;
  for (const auto& [name, pack] : packs.packs)
    if (fight_pack(name)) names.push_back(name);
  for (const std::string& name : names) packs.drop(name);
}

// Puts back what a demo borrowed of the story.
void restore_demo_story(BattleRun& battle, World& w, Audio* audio) {
  const int32_t slot = story_slot_of_area(w.story.area_selected);
  w.rumble[slot] = battle.saved_rumble;
  w.story.lineup[slot] = battle.saved_tournament;
  w.battle_state.result = battle.saved_result;
  w.battle_phase = 0;
  if (audio)
    for (int bank : kBattleBanks) audio->mute_bank(bank, false);
  // battle_run_end looks at this flag, so clearing it keeps a later end from writing the saved
  // values over the story again.
  battle.demo = 0;
}

// The restart of the developer battle loop, once the fight has run long enough.
void battle_loop_step(BattleRun& battle, State& state, Ui& ui, Renderer& renderer, PackLibrary& packs, Audio* audio) {
  const BattleLoop& loop = battle_loop_setting();
  if (!loop.set || !battle.front_end || battle.loop_count >= loop.loops) return;
  if (state_world(state).battle_state.steps < loop.steps) return;
  battle_run_end(battle, state, audio);
  std::string error;
  if (!battle_run_start(battle, state, *battle.front_end, ui, renderer, packs, audio, error))
    std::fprintf(stderr, "battle loop: %s\n", error.c_str());
  // A failed restart counts too, which bounds the number of attempts.
  ++battle.loop_count;
}

// The HUD's bark input from seat 0's pad, then its step.
void step_hud(BattleRun& battle, Ui& ui, const World& w, const StepInput& input) {
  // The skip is only ever set here and is cleared by the bark runner once read, while the chord is
  // rewritten on each step and so follows the pad.
  if (input_pad_accept_pressed(input.pads[0])) battle.hud.bark_skip = 1;
  battle.hud.bark_chord = input_pad_trigger_chord_held(input.pads[0]) ? 1 : 0;
  hud_step(battle.hud, ui, w);
}

// Stage sounds are placed relative to one reference point: a fixed pose in versus, else seat 0's
// fighter, or the camera's eye when that seat has no active fighter. The caller must make sure the
// scenery exists.
void step_sounds(BattleRun& battle, const BattleView& view, Audio& audio, const World& previous, const World& w) {
  Vec3 reference = battle_versus_sound_pose().point;
  const int32_t f = battle_fighter_of_seat(w, 0);
  if (!battle.versus) {
    const float* p =
        f >= 0 && view.current.fighters[f].active ? view.current.fighters[f].position : view.current.camera.eye;
    reference = {p[0], p[1], p[2]};
  }
  audio.set_trace_step(w.step);
  Scenery& scenery = *battle.scenery;
  battle_stage_sounds(battle.stage_sounds, audio, scenery.stage_props, w.stage, scenery.stage_models, reference);
  battle_event_sounds(battle.event_sounds, audio, previous, w);
  battle_fighter_sounds(battle.fighter_sounds, audio, previous, w, battle.effects.get());
}

// A new entrant's machine model, tried again on later steps when it fails.
void replace_entrant_model(BattleRun& battle, const World& w, Renderer& renderer, PackLibrary& packs) {
  const int32_t s = w.battle_state.pending_entrant;
  // Only slots 1..5 take new entrants; slot 0 keeps its model.
  if (s < 1 || s > 5) return;
  const int32_t build = w.battle_state.slots[s].build_id;
  // model_builds records which build each slot's model shows, so a model is loaded once. It is
  // updated only on success, which is what makes a failed load come round again.
  if (battle.model_builds[s] == build) return;
  std::string error;
  // Tagged as group 1 so that battle_run_end frees this model with the rest; going back to 0 keeps
  // later uploads out of that release.
  renderer.set_upload_group(1);
  const bool ok = scene_replace_fighter_model(*battle.scenery, renderer, packs, s, build, error);
  renderer.set_upload_group(0);
  if (ok)
    battle.model_builds[s] = build;
  else
    std::fprintf(stderr, "replacement: %s\n", error.c_str());
}

}  // namespace

// Reads "steps:loops", so "600:3" gives 600 and 3. Blanks and a plus sign are skipped by hand
// because from_chars accepts neither. A number too large for int32_t fails, text after the second
// number is ignored, and the outputs are written only when both numbers were read.
bool battle_parse_loop(const char* text, int32_t& steps, int32_t& loops) {
  const char* end = text + std::strlen(text);
  auto read = [&](const char*& p, int32_t& out) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && *p == '+') ++p;
    const auto r = std::from_chars(p, end, out);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
    return true;
  };
  const char* p = text;
  int32_t s = 0, n = 0;
  if (!read(p, s) || p == end || *p != ':') return false;
  ++p;
  if (!read(p, n)) return false;
  steps = s;
  loops = n;
  return true;
}

// Turns a look movement into whole steps of 1/1048576 with the sign reversed: 0.5 becomes -524288.
// NaN and values beyond the range are dealt with before the cast, because converting them to
// int32_t would be undefined; a look of 2048 gives INT32_MIN.
int32_t battle_look_steps(float look) {
  const double v = -1048576.0 * static_cast<double>(look);
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::round(v));
}

void battle_fly_camera_input(StepInput& input, BattleView& view) {
  // Starts from an empty input, so nothing but the fly camera's own fields is passed on.
  input = StepInput{};
  input.fly_axes[0] = static_cast<int8_t>(view.key_right - view.key_left);
  input.fly_axes[1] = static_cast<int8_t>(view.key_up - view.key_down);
  input.fly_axes[2] = static_cast<int8_t>(view.key_forward - view.key_back);
  input.fly_speed = view.key_fast;
  input.look_yaw = battle_look_steps(view.look_x);
  input.look_pitch = battle_look_steps(view.look_y);
  // The movement is used up here; left in place, it would turn the camera again on the next call.
  view.look_x = view.look_y = 0;
}

bool battle_run_start(BattleRun& battle, State& state, FrontEnd& fe, Ui& ui, Renderer& renderer, PackLibrary& packs,
                      Audio* audio, std::string& error) {
  // Granted before any loading begins, since the start blocks until the fight is ready.
  report_grant_hang_allowance(kStartHangAllowance);
  LoadTimer timer;
  const BattleFrontLinks links = frontend_battle_links(fe);
  bool ok;
  // Versus counts only together with a fight request. Whatever is neither that nor a replay falls
  // through to the story start.
  if (links.fight_request == kFightRequestFight && links.versus) {
    ok = start_versus_fight(battle, state, fe, ui, renderer, packs, audio, error);
  } else if (links.fight_request == kFightRequestReplay) {
    battle.ui = &ui;
    ok = start_replay(battle, state, fe, renderer, packs, audio, error);
  } else {
    ok = start_story_fight(battle, state, fe, ui, renderer, packs, audio, error);
  }
  // A failed start has no end to follow it: whatever the front end uploads
  // next must not be tagged for the next fight's release.
  renderer.set_upload_group(0);
  return ok;
}

void battle_run_step(BattleRun& battle, State& state, Ui& ui, Renderer& renderer, PackLibrary& packs, Audio* audio,
                     const StepInput& live_input) {
  PerfScope perf(kPerfSteps, ui_perf_now());
  const BattleStateLinks s = state_battle_links(state);
  World& w = s.world;
  if (battle.versus) battle_versus_dev_ko(w);
  battle_apply_dev_hurt(w);
  FightRecorder& rec = battle.recorder;
  StepInput replayed;
  // Points at either the live or the replayed input, so the rest of the step need not know which
  // one it uses.
  const StepInput* input = &live_input;
  if (rec.replaying) {
    if (!battle_next_replay_input(rec, replayed)) {
      // With no recorded input left the World is not stepped at all; replay_done tells the caller
      // that the replay has run out.
      rec.replay_done = 1;
      return;
    }
    input = &replayed;
  }
  // The World before the step, for the interpolation and the effects and
  // sounds that compare the two; it shares the BattleData, and going out of
  // scope only drops that reference.
  const World before = w;
  const World* previous = &before;
  if (!rec.replaying) fightrec_note_step(*input);
  const uint64_t world_start = ui_perf_now();
  world_step(w, *input);
  ui_perf_add_world_step(ui_perf_now() - world_start);
  fightrec_print_hash(w, s.hash_every);
  // Both branches need the World after the step: a replay compares it with the recording, a live
  // fight stores it along with the input that led there.
  if (rec.replaying)
    check_replay_step(rec, w);
  else
    record_step(rec, *input, w);
  // Comes before the camera and the sounds, because both read the view it updates.
  s.view.update(*previous, w);
  update_battle_camera(battle.camera, battle.rails, s.view, w);
  // Demos and replays have no HUD step, matching battle_run_draw_hud, which draws none for them.
  if (!rec.replaying && !battle.demo) step_hud(battle, ui, w, *input);
  if (battle.scenery) {
    scene_advance_stage_phases(*battle.scenery);
    scene_update_stage_objects(*battle.scenery, w.stage);
  }
  if (battle.effects) {
    // Set before fx_step so that the effects of this step already use the current choice.
    battle.effects->viewed_fighter = battle.camera.replay_choice;
    fx_step(*battle.effects, *previous, w);
  }
  if (audio && battle.scenery) step_sounds(battle, s.view, *audio, *previous, w);
  if (battle.scenery) replace_entrant_model(battle, w, renderer, packs);
  // Last, because a restart ends the fight and replaces the scenery and effects used above.
  battle_loop_step(battle, state, ui, renderer, packs, audio);
}

void battle_run_end(BattleRun& battle, State& state, Audio* audio) {
  World& w = state_world(state);
  // Sounds are stopped while the scenery and the World's fighters still exist.
  if (audio) {
    battle_stop_stage_sounds(battle.stage_sounds, *audio);
    battle_stop_event_sounds(battle.event_sounds, *audio);
    battle_stop_fighter_sounds(battle.fighter_sounds, *audio);
  }
  // Runs before the fighters are reset at the end, so the outcome can still be read from the
  // World.
  if (battle.versus) versus_result(battle, state, audio);
  // A replay ran in the World's place, so the live one is put back; a live fight that was no demo
  // keeps the player's view setting instead. The steps below then act on whichever World is left.
  if (battle.recorder.replaying)
    battle_restore_live_world(battle.recorder, w);
  else if (!battle.demo)
    world_keep_player_view_setting(w);
  battle.recorder.armed = 0;
  battle.rumble = RumbleState{};
  // Nothing may point at the props once the scenery is gone.
  if (battle.scenery && w.stage.table == &battle.scenery->stage_props) w.stage.table = nullptr;
  battle.scenery.reset();
  battle.effects.reset();
  battle.active = 0;
  if (battle.renderer) {
    battle.renderer->set_upload_group(0);
    // Frees what was uploaded under group 1; uploads made under group 0 stay.
    battle.renderer->release_group(1);
  }
  if (battle.packs) drop_fight_packs(*battle.packs);
  // -1 stands for no model, so the next fight does not take a slot's old build for loaded.
  for (int32_t& b : battle.model_builds) b = -1;
  if (battle.demo) restore_demo_story(battle, w, audio);
  // Drops only this World's reference; the copy held by battle_run_step during a loop restart
  // keeps the data until that step returns.
  w.battle_data.reset();
  for (Fighter& f : w.fighters) f = Fighter{};
}

void battle_run_draw_hud(BattleRun& battle, State& state, Ui& ui, Renderer& renderer, float alpha) {
  PerfScope perf(kPerfHud, ui_perf_now());
  if (battle.demo || battle.recorder.replaying) return;
  if (battle.versus) {
    hud_draw_split(battle, state, ui, renderer, alpha);
    return;
  }
  const BattleStateLinks s = state_battle_links(state);
  HudViewDesc desc;
  battle_view_camera(desc.camera, s.view, alpha);
  desc.output[0] = renderer.target_width;
  desc.output[1] = renderer.target_height;
  desc.safe_area = battle.scenery ? battle.scenery->safe_area : 0;
  // The setting is a percentage: 50 becomes 0.5.
  desc.shake = static_cast<float>(renderer.video.camera_shake) / 100.0f;
  camera_update_fov(desc.camera, battle.camera.mode, renderer.video.fov);
  hud_draw(battle.hud, ui, s.world, desc, alpha);
}

bool battle_run_draw(BattleRun& battle, State& state, Renderer& renderer, Audio* audio, float alpha,
                     const std::string& capture_path) {
  if (battle.versus) return battle_draw_split(battle, state, renderer, alpha, capture_path);
  const BattleStateLinks s = state_battle_links(state);
  const World& w = s.world;
  const bool replaying = battle.recorder.replaying;
  CameraView view;
  // The camera is built in stages on the same view: interpolated between the two steps, then given
  // its field of view, then moved by the follow and roll calls, so their order matters.
  battle_view_camera(view, s.view, alpha);
  camera_update_fov(view, battle.camera.mode, renderer.video.fov);
  const int32_t f = battle_fighter_of_seat(w, 0);
  const float shake = static_cast<float>(renderer.video.camera_shake) / 100.0f;
  if (battle.camera.mode == kCameraModeFighter && !battle.demo && !replaying)
    camera_follow_fighter(view, w, f, shake);
  else if (replaying && battle.camera.mode == kCameraModeReplay)
    camera_replay_follow(view, w, f, shake);
  // The roll applies to the replay mode and the modes above it, while the follow just before is
  // for the replay mode alone.
  if (replaying && battle.camera.mode >= kCameraModeReplay) camera_replay_roll(view, w, f, shake);
  FighterView fighters[kFighterCount];
  // -1 means no chosen fighter, which is the case outside replays and in the lower camera modes.
  const int32_t choice = replaying && battle.camera.mode >= kCameraModeReplay ? battle.camera.replay_choice : -1;
  for (int i = 0; i < kFighterCount; ++i) {
    battle_view_fighter(fighters[i], s.view, i, alpha);
    const BattleSlot& slot = w.battle_state.slots[i];
    // Parked and retired fighters may still be active in the World, so they are taken out of the
    // picture here, after the view has filled the entry.
    if (slot.parked || slot.scene == kRetiredState) fighters[i].active = 0;
    fighters[i].hidden = battle_fighter_view_flag(w, i, choice);
  }
  // Set before the scenery test, so the listener follows the camera even when there is nothing to
  // draw.
  if (audio) battle_set_listener(*audio, {view.eye[0], view.eye[1], view.eye[2]}, view.yaw, view.pitch);
  // Having no scenery counts as success, not as a failed draw.
  if (!battle.scenery) return true;
  Scenery& scenery = *battle.scenery;
  scenery.extra_items = battle.ui && battle.ui->arena_used ? &battle.ui->arena : nullptr;
  scenery.first_person = battle.demo || replaying ? nullptr : &battle.hud.scene;
  // Time in steps with the fraction added, so step 120 at alpha 0.5 gives 120.5 and motion stays
  // smooth between steps.
  const float time = static_cast<float>(w.step) + alpha;
  return scene_draw(scenery, renderer, view, fighters, time, alpha, capture_path);
}
