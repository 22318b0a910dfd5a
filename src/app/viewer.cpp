/*
 * Runs the viewer, which shows a fight, a posed scene or a dance, from start-up to clean-up.
 * run_viewer builds one Viewer, start_viewer loads what the options ask for, and viewer_loop then
 * repeats events, fixed steps and one drawn frame. viewer_step advances the world by one tick;
 * drawing receives the unspent part of a step as alpha, to place the picture between two ticks.
 * The stages share State's world, battle view and time accumulator. finish_viewer runs after a
 * failed start as well as after the loop.
 */
#include "src/app/viewer.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/time.h"
#include "src/app/dance.h"
#include "src/app/dev_units.h"
#include "src/app/perf.h"
#include "src/app/pose_compare.h"
#include "src/app/run_game.h"
#include "src/app/state.h"
#include "src/app/viewer_scene.h"
#include "src/app/viewer_trace.h"
#include "src/audio/audio.h"
#include "src/battle/battle_camera.h"
#include "src/battle/battle_seats.h"
#include "src/battle/battle_sounds.h"
#include "src/battle/dev_hooks.h"
#include "src/battle/hud.h"
#include "src/battle/scenery.h"
#include "src/effects/effects_system.h"
#include "src/effects/fx_drawing.h"
#include "src/input/rumble.h"
#include "src/input/seat_pads.h"
#include "src/input/virtual_pads.h"
#include "src/packs/pack_library.h"
#include "src/settings/pc_art.h"
#include "src/settings/settings.h"
#include "src/ui/ui_kit.h"
#include "src/versus/world_hash.h"
#include "src/world/random_table.h"
#include "src/world/setup/viewer_fight.h"
#include "src/world/step_input.h"
#include "src/world/world_step.h"

namespace {

constexpr int kViewerHudScreen = 6;
constexpr int kViewerHudCadence = 30;
constexpr int kViewerStartDone = -1;   // start-up did all the run asks: no loop
constexpr int kViewerIntroSteps = 92;  // a human player's fight opens with the HUD's countdown

// Everything the viewer builds for the run, released in reverse order.
struct Viewer {
  // The references and plain pointers down to settings are borrowed from run_viewer's caller and
  // must outlive the run. audio may be null, so calls on it are guarded.
  State& state;
  SDL_Window* window;
  Renderer& renderer;
  PackLibrary& packs;
  Audio* audio;
  lumek::Framework& framework;
  GameInput& input;
  InstallSettings& settings;

  ViewerScene scene;
  bool scene_given = false;
  PadScript script;
  std::unique_ptr<Scenery> scenery = std::make_unique<Scenery>();
  DanceClip dance;
  StageSoundRecord stage_sounds;
  EventSoundRecord event_sounds;
  FighterSoundSet fighter_sounds;
  EffectsPtr effects;
  Ui ui;
  HudState hud;
  PcArt fps_art;
  RumbleState rumble;
  std::unique_ptr<World> previous = std::make_unique<World>();
  bool hud_on = false;
  Vec3 reference;  // where the stage sounds are heard from
  std::string error;

  Viewer(State& s, SDL_Window* w, Renderer& r, PackLibrary& p, Audio* a, lumek::Framework& f, GameInput& i,
         InstallSettings& st)
      : state(s), window(w), renderer(r), packs(p), audio(a), framework(f), input(i), settings(st) {}
};

// Returns the code it was given, so a failed check can report and leave in one statement.
int fail(const char* prefix, const std::string& message, int code) {
  std::fprintf(stderr, "%s: %s\n", prefix, message.c_str());
  return code;
}

// The first player's view position (the fighter of seat 0), or the
// snapshot's camera when no fighter has seat 0.
void sound_reference(const State& state, Vec3& out) {
  const int f = battle_fighter_of_seat(state.world, 0);
  const float* p = f >= 0 ? state.battle_view.current.fighters[f].position : state.battle_view.current.camera.eye;
  out = {p[0], p[1], p[2]};
}

// Returns 0 to enter the loop, kViewerStartDone when there is nothing left to do, or an exit code.
// The order matters: the pose file can change the options that later steps read, and the dance
// tracks, effects and fight all need the loaded scenery.
int start_viewer(Viewer& v) {
  State& state = v.state;
  Options& o = state.options;
  World& w = state.world;
  if (!o.pose.empty()) {
    if (!read_viewer_script(v.scene, o.pose, v.error)) return fail("pose", v.error, kViewerExitBadFile);
    viewer_scene_apply(v.scene, o);
    v.scene_given = true;
  }
  if (!o.script.empty()) {
    if (!sim_read_input_script(v.script, o.script, v.error)) return fail("script", v.error, kViewerExitBadFile);
    // A script without a frame count gets one from its length. A count above 0 also makes
    // viewer_loop treat the run as automated.
    if (o.frames < 1) o.frames = dev_frames_after(sim_input_script_length(v.script));
  }
  const uint64_t t0 = platform_ticks_ns();
  Scenery& scenery = *v.scenery;
  const std::vector<FighterBuildRow> scratch;
  if (!scene_load_scenery(scenery, v.renderer, v.packs, o.stage, o.build, v.error, scratch))
    return fail("start", v.error, kViewerExitStart);
  std::printf("load: %.1f ms\n", static_cast<double>(platform_ticks_ns() - t0) / 1e6);
  scenery.day = o.day;
  if (!o.dance.empty()) {
    if (!o.camera_given) return fail("dance", "needs --camera", kViewerExitBadFile);
    if (!read_dance_file(v.dance, o.dance, v.error)) return fail("dance", v.error, kViewerExitBadFile);
    v.dance.white = o.dance_white;
    // Needs the model of fighter 0, which scene_load_scenery has put in place above.
    dance_build_tracks(v.dance, scenery.fighter_models[0]);
    // The scene draws fighter 0 at its fighter start: a dance stands at the origin.
    scenery.fighter_start[0] = scenery.fighter_start[1] = scenery.fighter_start[2] = 0;
    std::printf("dance: %d ticks, %zu channels\n", v.dance.ticks, v.dance.channels.size());
    scenery.dance = &v.dance;
    scenery.dance_white = v.dance.white ? 1 : 0;
  }
  scenery.safe_area = o.safe_rect ? 1 : (v.settings.safe_area ? 1 : 0);
  if (!sim_load_random_table(v.packs.core, v.error)) return fail("start", v.error, kViewerExitStart);
  w.random = viewer_random_index(o.seed);
  if (!fx_create(v.effects, v.error) || !fx_load_assets(*v.effects, v.packs, scenery, v.renderer, v.error))
    return fail("effects", v.error, kViewerExitStart);
  fx_start_fight(*v.effects, o.stage, 0);
  float light[3];
  scene_stage_light_direction(scenery, o.stage, light);
  v.effects->light_direction = {-light[0], -light[1], -light[2]};
  // Borrowed: v.effects keeps ownership.
  scenery.effects = v.effects.get();

  const ViewerFightOptions fight = viewer_fight_options(o);
  // A given camera means a view without a battle: no fight is set up, the mouse isn't captured and
  // the HUD stays off.
  if (o.camera_given) {
    w.camera.pos = FixedVec3{dev_fixed(o.camera[0]), dev_fixed(o.camera[1]), dev_fixed(o.camera[2])};
    // The option is in degrees and the helper takes turns: 90 becomes 0.25.
    w.camera.yaw = dev_angle_from_turns(static_cast<double>(o.camera[3] / 360.0f));
    w.camera.pitch = dev_angle_from_turns(static_cast<double>(o.camera[4] / 360.0f));
  } else {
    input_apply_double_tap_step(w, v.framework);
    if (!viewer_battle_start(state, scenery, v.renderer, v.packs, v.error))
      return fail("battle", v.error, kViewerExitStart);
    // Comes after the battle start, which sets up the fighters that are placed here.
    if (v.scene_given) viewer_scene_place_fighters(state, v.scene);
    run_perf_log_load("viewer battle", t0);
    trace_fighter_line(w);
    std::fflush(stdout);
    if (o.pose_compare) {
      pose_compare(scenery.fighter_models[0], w.battle_data.get(), o.build);
      std::fflush(stdout);
      return kViewerStartDone;
    }
    SDL_SetRelativeMouseMode(SDL_TRUE);
  }
  world_viewer_init_stage(w, fight, &scenery.stage_props);
  if (o.dummy >= 0) battle_viewer_trigger_stage_object(w);
  scene_update_stage_objects(scenery, w.stage);
  // No tick has run yet, so the same world serves as both previous and current. sound_reference
  // reads the view's current side and therefore has to follow this.
  state.battle_view.update(w, w);
  sound_reference(state, v.reference);
  if (v.audio)
    battle_load_sounds(v.stage_sounds, *v.audio, scenery.stage_props, o.stage, scenery.stage_models, w.stage);

  v.hud_on = !o.camera_given && !v.scene.eye_given;
  if (v.hud_on) {
    v.ui.data_folder = o.data_dir;
    if (!v.ui.load(v.renderer, v.packs, v.audio, o, v.error) || !hud_init(v.hud, v.ui, w, v.error))
      return fail("hud", v.error, kViewerExitStart);
    v.ui.cadence = kViewerHudCadence;
    v.ui.set_screen(kViewerHudScreen);
    int32_t viewed = state.battle_view.viewed_fighter;
    // Without a fighter to follow, the HUD shows seat 0's fighter, or fighter 0 when nobody holds
    // that seat.
    if (viewed < 0) viewed = std::max(0, battle_fighter_of_seat(w, 0));
    v.hud.viewed_fighter = viewed;
    // The range check guards the array access. A seat of -1 means no player, and such a fighter
    // gets no countdown.
    if (viewed < kFighterCount && w.fighters[viewed].seat != -1) hud_set_intro_timer(v.hud, kViewerIntroSteps);
  }
  return 0;
}

// One 60 Hz tick: gather input, copy the world, step it, then let the view, HUD, effects, rumble,
// sounds and traces react to the result. Whatever compares two worlds must run after world_step
// and before the snapshot's battle_data is dropped.
void viewer_step(Viewer& v) {
  State& state = v.state;
  const Options& o = state.options;
  World& w = state.world;
  const uint64_t start = run_perf_now();
  SeatPadParams params;
  params.cadence = 60;
  params.blocked = false;
  // Bits 0 to 3 are set, one for each of the four seats.
  params.seat_mask = 15;
  params.mouse_captured = SDL_GetRelativeMouseMode() == SDL_TRUE;
  for (SeatAimReference& a : params.aim) a = SeatAimReference{};
  seat_refresh(state.seats, v.framework);
  input_seat_aim_reference(w, params.aim);
  input_build_seat_pads(v.input, v.framework, params);

  StepInput step;
  battle_fly_camera_input(step, state.battle_view);
  for (int i = 0; i < 4; ++i) {
    step.pads[i] = v.input.pads[i];
    step.seat_extras[i] = v.input.aim_steps[i];
  }
  // The script replaces seat 0's live pad, so this must follow the copy loop. Clearing the extras
  // keeps real aim movement out of a scripted run.
  if (!o.script.empty()) {
    step.pads[0] = sim_input_script_pad(v.script);
    step.seat_extras[0] = SeatExtras{};
  }
  if (v.scene_given) viewer_scene_pads(v.scene, step);

  *v.previous = w;
  // The copy has to be taken before the dev damage and the step, so that both show up as
  // differences between previous and w.
  const World& previous = *v.previous;
  battle_apply_dev_hurt(w);
  // Timed apart from the whole tick, whose time is added at the end.
  const uint64_t world_start = run_perf_now();
  world_step(w, step);
  run_perf_add_world_step(run_perf_now() - world_start);
  fightrec_print_hash(w, o.hash);

  state.battle_view.update(previous, w);
  if (v.hud_on) hud_step(v.hud, v.ui, w);
  scene_advance_stage_phases(*v.scenery);
  scene_update_stage_objects(*v.scenery, w.stage);
  fx_step(*v.effects, previous, w);
  input_rumble_from_damage(v.rumble, v.framework, w);
  input_step_rumble(v.rumble, v.framework, true);
  if (v.audio) {
    v.audio->set_trace_step(w.step);
    battle_stage_sounds(v.stage_sounds, *v.audio, v.scenery->stage_props, w.stage, v.scenery->stage_models,
                        v.reference);
    battle_event_sounds(v.event_sounds, *v.audio, previous, w);
    battle_fighter_sounds(v.fighter_sounds, *v.audio, previous, w, v.effects.get());
  }
  trace_step_line(w, o.trace);
  trace_ai_slots(state);
  if (o.trace > 0) battle_trace_step(w, o.trace);
  // Nothing in this tick reads the snapshot any more, so its hold on the battle data is let go;
  // the next tick's copy sets it again.
  v.previous->battle_data.reset();
  run_perf_add_time(0, run_perf_now() - start);
}

// Each pass adds time, handles events, runs the owed steps and draws once. Events come before the
// steps so that fresh input counts in the same frame.
int viewer_loop(Viewer& v) {
  State& state = v.state;
  const Options& o = state.options;
  World& w = state.world;
  const bool automated = o.frames > 0;
  double previous_time = static_cast<double>(platform_ticks_ns()) / 1e9;
  int exit_code = kViewerExitOk;
  while (state.running) {
    const uint64_t frame_start = platform_ticks_ns();
    const double now = static_cast<double>(frame_start) / 1e9;
    // While paused no time is added, so rumble is stopped here instead of being left on.
    // previous_time still moves on each frame, so the time away isn't caught up later.
    if (!viewer_advance_time(state.time_accumulator, now - previous_time, automated, v.settings.focused,
                             v.settings.focus_pause))
      input_stop_rumble(v.rumble, v.framework);
    input_inject_scripted(state.frame_count);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      // Checked before the settings see the event, since an event they handle goes no further.
      if (event.type == SDL_QUIT) state.running = false;
      if (settings_handle_window_event(v.settings, event)) continue;
      input_accumulate_event(v.input, v.framework, event);
      if (event.type == SDL_CONTROLLERDEVICEADDED) seat_refresh(state.seats, v.framework);
      battle_fly_camera_event(state.battle_view, event, v.window);
    }
    viewer_run_steps(state.time_accumulator, [&v] { viewer_step(v); });
    if (v.audio) v.audio->update();
    // frame_count is raised only after drawing: with 3 frames asked for, the last is drawn at
    // count 2. The capture path needs to know this before the draw.
    const bool final_frame = automated && state.frame_count + 1 >= o.frames;
    // With 1/120 s left over, alpha is 0.5. It can reach 1, because viewer_run_steps may leave one
    // whole step owed.
    const float alpha = static_cast<float>(state.time_accumulator / kFixedStep);

    CameraView camera;
    battle_view_camera(camera, state.battle_view, alpha);
    FighterView views[kFighterCount];
    for (int i = 0; i < kFighterCount; ++i) {
      battle_view_fighter(views[i], state.battle_view, i, alpha);
      views[i].hidden = battle_fighter_view_flag(w, i, -1);
    }
    // The setting is a percentage: 50 gives 0.5.
    const float shake = static_cast<float>(v.renderer.video.camera_shake) / 100.0f;
    camera_follow_fighter(camera, w, battle_fighter_of_seat(w, 0), shake);
    if (w.battle_data && !v.scene.eye_given) camera_update_fov(camera, 0, v.renderer.video.fov);
    // Follows the normal camera set-up so that it can override it. A scene's own eye is applied
    // later still and has the last word.
    const bool eye_override = viewer_dev_eye(SDL_getenv("KESTRELGRIND_DEV_EYE"), views[0], camera);
    if (v.scene.eye_given) viewer_scene_camera(v.scene, views, camera);
    // Placed after the overrides, so that sound is heard from the camera that is drawn.
    if (v.audio) battle_set_listener(*v.audio, {camera.eye[0], camera.eye[1], camera.eye[2]}, camera.yaw, camera.pitch);

    if (!v.hud_on || eye_override) {
      // Empty lists replace the last HUD's sprites, which would otherwise remain set.
      v.renderer.set_sprites({}, {});
    } else {
      v.ui.clear_draw_list();
      HudViewDesc desc;
      desc.camera = camera;
      desc.output[0] = v.renderer.target_width;
      desc.output[1] = v.renderer.target_height;
      desc.safe_area = v.scenery->safe_area;
      desc.shake = shake;
      hud_draw(v.hud, v.ui, w, desc, alpha);
      pcconfig_draw_fps(v.ui, v.fps_art, v.settings);
      ui_submit_frame(v.ui);
    }
    const std::string path = capture_path_for_frame(o, state.frame_count, final_frame);
    // Time is counted in steps: step 120 with alpha 0.5 gives 120.5.
    const float time = static_cast<float>(w.step) + alpha;
    if (!scene_draw(*v.scenery, v.renderer, camera, views, time, alpha, path)) {
      if (v.renderer.capture_write_failed) {
        // The frame was drawn but its picture was not written: a harness run
        // must not end as if it had it.
        std::fprintf(stderr, "capture: %s\n", SDL_GetError());
        exit_code = kViewerExitStart;
      } else {
        std::fprintf(stderr, "draw: %s\n", SDL_GetError());
      }
      break;
    }
    ++state.frame_count;
    if (final_frame) state.running = false;
    settings_pace_frame(v.settings, frame_start, automated, false);
    // Takes the time from the frame's start, so the drawing and pacing above count towards the
    // next frame's elapsed time.
    previous_time = now;
  }
  return exit_code;
}

// The end of every run, a failed start-up's included: rumble and sounds off.
void finish_viewer(Viewer& v) {
  input_stop_rumble(v.rumble, v.framework);
  // Start-up can fail before any sounds are loaded, so these calls may get records that are still
  // in their initial state.
  if (v.audio) {
    battle_stop_stage_sounds(v.stage_sounds, *v.audio);
    battle_stop_event_sounds(v.event_sounds, *v.audio);
    battle_stop_fighter_sounds(v.fighter_sounds, *v.audio);
  }
}

}  // namespace

// Used for both the battle set-up and the stage set-up, so the two work from the same choices.
ViewerFightOptions viewer_fight_options(const Options& o) {
  ViewerFightOptions f;
  f.stage = o.stage;
  f.build = o.build;
  f.demo = o.demo;
  f.ai_level = o.ai_level;
  f.opponents = o.opponents;
  f.ai_reach = o.ai_reach;
  f.intro = o.intro;
  f.dummy = o.dummy;
  f.day = o.day;
  return f;
}

// An automated run adds exactly one step a frame whatever the clock says, and is tested first so
// that losing focus can't pause it. Returns false only when paused, with the accumulator
// unchanged.
bool viewer_advance_time(double& accumulator, double elapsed, bool automated, bool focused, bool focus_pause) {
  if (automated) {
    accumulator += kFixedStep;
  } else if (!focused && focus_pause) {
    return false;
  } else {
    accumulator += elapsed;
  }
  return true;
}

// Runs at most kMaxStepsPerFrame steps, then cuts the remainder to one. After a 0.2 s stall twelve
// steps are owed: eight run, and the four left become one. The game loses time instead of falling
// further behind with each slow frame.
int viewer_run_steps(double& accumulator, const std::function<void()>& step) {
  int n = 0;
  for (; accumulator >= kFixedStep && n < kMaxStepsPerFrame; ++n) {
    step();
    accumulator -= kFixedStep;
  }
  if (accumulator > kFixedStep) accumulator = kFixedStep;
  return n;
}

// Places the camera relative to the fighter from four numbers: sideways, up, forward, and how far
// ahead to look. For "1,3,-5,4" with the fighter at the origin and yaw 0, the eye is (1, 3, -5)
// and the target (0, 2, 4). Numbers that don't parse stay 0. Without text it returns false; with
// an inactive fighter it returns true but leaves the camera alone, which still hides the HUD.
bool viewer_dev_eye(const char* text, const FighterView& f, CameraView& camera) {
  if (!text) return false;
  if (!f.active) return true;
  float a = 0, b = 0, c = 0, d = 0;
  std::sscanf(text, "%f,%f,%f,%f", &a, &b, &c, &d);
  const float x = f.position[0], y = f.position[1], z = f.position[2];
  const float s = std::sin(f.yaw), k = std::cos(f.yaw);
  camera.eye[0] = x + k * a + s * c;
  camera.eye[1] = y + b;
  camera.eye[2] = z - s * a + k * c;
  camera.target[0] = x + s * d;
  camera.target[1] = y + 2;
  camera.target[2] = z + k * d;
  camera.look_at = 1;
  const float dx = camera.target[0] - camera.eye[0], dy = camera.target[1] - camera.eye[1],
              dz = camera.target[2] - camera.eye[2];
  // Yaw 0 looks along +z and grows towards +x, matching the fighter's yaw above; pitch is positive
  // when looking up.
  camera.yaw = std::atan2(dx, dz);
  camera.pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
  return true;
}

// The remainder keeps the index inside the table; seeds below 1 all start at entry 0.
int viewer_random_index(int seed) { return seed < 1 ? 0 : seed % kRandomTableSize; }

bool viewer_battle_start(State& state, Scenery& scenery, Renderer& renderer, PackLibrary& packs, std::string& error) {
  const Options& o = state.options;
  // The fight set-up calls back through this to load models. It captures the arguments by
  // reference, so it must not be kept beyond this function.
  const BuildLoader load = [&](int slot, int32_t build, std::string& why) {
    return scene_replace_fighter_model(scenery, renderer, packs, static_cast<uint32_t>(slot), build, why);
  };
  if (!world_setup_viewer_fight(state.world, viewer_fight_options(o), packs, load, error)) return false;
  // The dummy takes the slot after the opponents: with two of them, slot 3. The limit keeps the
  // slot at 5 or below; with five or more opponents no dummy is placed here. Its model is loaded
  // before it is placed.
  if (o.dummy >= 0 && o.opponents.size() < 5) {
    const int slot = static_cast<int>(o.opponents.size()) + 1;
    if (!scene_replace_fighter_model(scenery, renderer, packs, static_cast<uint32_t>(slot), o.dummy, error))
      return false;
    battle_place_dummy(state.world, DummyRequest{o.dummy, o.dummy_distance, o.dummy_away ? uint8_t{1} : uint8_t{0}},
                       slot);
  }
  state.battle_view.viewed_fighter = o.follow;
  return true;
}

int run_viewer(State& state, SDL_Window* window, Renderer& renderer, PackLibrary& packs, Audio* audio,
               lumek::Framework& framework, GameInput& input, InstallSettings& settings) {
  auto v = std::make_unique<Viewer>(state, window, renderer, packs, audio, framework, input, settings);
  const int start = start_viewer(*v);
  // kViewerStartDone is an internal marker and must not leave as an exit code, so it becomes
  // kViewerExitOk. Any other non-zero value is a failure and skips the loop.
  const int code = start == kViewerStartDone ? kViewerExitOk : start != 0 ? start : viewer_loop(*v);
  finish_viewer(*v);
  return code;
}
