/*
 * Sets up a run and drives its frame loop: time goes into an accumulator, is spent in fixed steps,
 * and the remainder blends the drawn frame. Each fixed step settles fight requests, builds the
 * seat pads, steps the fight, checks the pause, hands input to the UI and then, when due, updates
 * the front end. These parts talk through request fields in RunContext that one sets and a later
 * one clears, so the order of calls matters. When the loop ends, the front end is shut down before
 * a fight still active is ended.
 */
#include "src/app/run_game.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/fs.h"
#include "platform/time.h"
#include "src/packs/pack_library.h"
#include "src/reports/reports.h"
#include "src/audio/audio.h"
#include "src/battle/trophy_scene.h"
#include "src/garage/garage.h"
#include "src/settings/pc_art.h"
#include "src/settings/settings.h"
#include "src/story/story_rumble.h"
#include "src/story/town_battle.h"
#include "src/story/town_garage.h"
#include "src/world/random_table.h"

// Setup and the frame loop read the time through clock_ns alone, which starts out as the platform
// clock.
RunContext::RunContext(State& s, SDL_Window* w, Renderer& r, PackLibrary& p, Audio* a, lumek::Framework& f,
                       GameInput& i, InstallSettings& st)
    : state(s),
      window(w),
      renderer(r),
      packs(p),
      audio(a),
      framework(f),
      input(i),
      settings(st),
      clock_ns(platform_ticks_ns) {}

// A missing, unreadable or small value means 1. With a high of 8, "3" gives 3 and "20" gives 8.
int32_t clamp_dev_count(const char* value, int32_t high) {
  if (!value) return 1;
  int v = std::atoi(value);
  if (v < 2) return 1;
  return v > high ? high : v;
}

// Keeps the slash so a file name can be appended directly: "out/a.png" gives "out/", and "a.png"
// gives an empty folder.
std::string route_capture_folder(const std::string& capture) {
  size_t slash = capture.rfind('/');
  return slash == std::string::npos ? std::string() : capture.substr(0, slash + 1);
}

namespace {

int start_failure(RunContext& ctx) {
  platform_report("start: " + ctx.error);
  report_queue("startup", "start: " + ctx.error, {}, {});
  return 1;
}

// Gives the keyboard the first join and pads the rest, each with a preset machine, then points the
// run at state 6. It starts from an empty seat table, so earlier seats don't count.
void seat_versus_players(RunContext& ctx) {
  Options& o = ctx.state.options;
  SDL_Event event;
  while (SDL_PollEvent(&event)) input_accumulate_event(ctx.input, ctx.framework, event);
  SeatTable& seats = ctx.state.seats;
  seats.reset();
  seat_refresh(seats, ctx.framework);
  VsLobby& lobby = ctx.front_end.lobby;
  int s = seats.join(kSeatKeyboard);
  if (s >= 0) {
    lobby.joined[s] = 1;
    lobby.preset[s] = 1082;
  }
  static const int32_t builds[4] = {0, 1081, 1083, 1082};
  int players = std::min(o.vs, 4);
  for (int i = 1; i < players; ++i) {
    // Player i takes connected pad i - 1. When there are too few pads it gets a made-up device
    // number instead: with one pad connected, i = 2 becomes device -102. The numbers differ per
    // player, so each can ask for a seat of its own.
    int32_t device = seats.connected_pads.size() >= static_cast<size_t>(i)
                         ? seats.connected_pads[static_cast<size_t>(i - 1)]
                         : -100 - i;
    s = seats.join(seat_device_pad(device));
    if (s >= 0) {
      lobby.joined[s] = 1;
      lobby.preset[s] = builds[i];
    }
  }
  lobby.area = o.stage;
  ctx.front_end.versus = 1;
  o.state = 6;
}

// Writes the first loadout into garage 0 and selects that garage, so the two stay in step.
void store_first_loadout(FrontEnd& fe, Garages& garages) {
  garage_store_build_row(fe.parts, garages, garage_build_row_of(fe.roster_tables.loadout(0)), 0);
  garages.selected = 0;
}

}  // namespace

// Returns 0 when the run can start, 2 when a battle script or route can't be read, and 1 when
// loading fails. The scripts are read first, so a bad one is reported before anything is loaded.
int run_setup(RunContext& ctx) {
  Options& o = ctx.state.options;
  if (!o.battle_script.empty() && !sim_read_input_script(ctx.battle_script, o.battle_script, ctx.error)) {
    platform_report("battle script: " + ctx.error);
    return 2;
  }
  if (!o.route.empty() && !read_script_file(ctx.route.steps, o.route, ctx.error)) {
    platform_report("route: " + ctx.error);
    return 2;
  }
  ctx.route.capture_folder = route_capture_folder(o.capture);
  if (!sim_load_random_table(ctx.packs.core, ctx.error)) return start_failure(ctx);
  // The modulo keeps the start inside the random table. Without a seed, a run with a frame limit
  // starts at 0 so that it repeats, and other runs start from the clock.
  if (o.seed >= 0) {
    ctx.state.world.random = static_cast<int32_t>(o.seed % kRandomTableSize);
  } else {
    ctx.state.world.random = o.frames > 0 ? 0 : static_cast<int32_t>(ctx.clock_ns() % kRandomTableSize);
  }
  ctx.ui.data_folder = o.data_dir;
  if (!ctx.ui.load(ctx.renderer, ctx.packs, ctx.audio, o, ctx.error)) return start_failure(ctx);
  ctx.front_end.world = &ctx.state.world;
  ctx.front_end.seat_table = &ctx.state.seats;
  ctx.front_end.window = ctx.window;
  ctx.front_end.install_settings = &ctx.settings;
  ctx.front_end.trophy_scene = &battle_trophy_scene_calls();
  if (!frontend_load(ctx.front_end, ctx.ui, ctx.state, ctx.state.game_options, ctx.error)) return start_failure(ctx);
  if (o.vs > 0) seat_versus_players(ctx);
  // Read only after the versus seating, which sets the state to 6 itself.
  int start_state = o.state;
  if (start_state >= 0) {
    ctx.front_end.pending = start_state;
    story_begin_new_game(ctx.state.world.story, ctx.front_end.story_tables, 0);
    story_build_lineup(ctx.state.world, ctx.front_end.story_tables, ctx.front_end.roster_tables, 0);
    frontend_apply_dev_story(ctx.front_end);
    story_dev_entry(ctx.state.world, ctx.front_end.roster_tables);
    // Started straight into the fight, no area select entered the player:
    // the chosen garage machine, or the first loadout when none is chosen.
    if (start_state == 6 && o.vs <= 0) {
      World& w = ctx.state.world;
      const int32_t g = w.garages.selected;
      // Garages 0 to 9 are valid; another value, such as -1, takes the first loadout.
      const BuildRecord build =
          g >= 0 && g <= 9 ? town_build_from_garage(w.garages, g) : ctx.front_end.roster_tables.loadout(0);
      story_enter_player_machine(w, ctx.front_end.roster_tables, build);
    }
    // The test drive drives the chosen garage machine, which the hangar
    // always sets; a new game has none, so garage 0 gets the first loadout.
    if (start_state == 47 && !garage_core_ready(ctx.state.world.garages, ctx.state.world.garages.selected))
      store_first_loadout(ctx.front_end, ctx.state.world.garages);
    ctx.ui.fade_state = 2;
  }
  // A frame limit makes the run automated: its time then advances by counts and not by the clock.
  ctx.automated = o.frames > 0;
  ctx.fast_steps = clamp_dev_count(std::getenv("KESTRELGRIND_DEV_FAST"), 8);
  ctx.between_frames = clamp_dev_count(std::getenv("KESTRELGRIND_DEV_BETWEEN"), 16);
  // Taken at the end of setup, so loading time does not enter the first frame's elapsed time.
  ctx.last_time = static_cast<double>(ctx.clock_ns()) / 1e9;
  return 0;
}

void run_advance_time(RunContext& ctx, double now) {
  double& acc = ctx.state.time_accumulator;
  // With 4 frames between steps the count goes 1, 2, 3, 0. The accumulator is then set to 0.25,
  // 0.5 and 0.75 of a step, which draws without stepping, and after that to fast_steps whole
  // steps.
  if (ctx.automated && ctx.between_frames >= 2) {
    ctx.between_count = (ctx.between_count + 1) % ctx.between_frames;
    // Set, not added: an in-between frame draws part way to the next step.
    if (ctx.between_count != 0)
      acc = ctx.between_count * kFixedStep / ctx.between_frames;
    else
      acc = ctx.fast_steps * kFixedStep;
  } else if (ctx.automated) {
    acc += ctx.fast_steps * kFixedStep;
  } else {
    // Real elapsed time; the fixed steps later take whole steps out of it.
    acc += now - ctx.last_time;
  }
  ctx.last_time = now;
}

namespace {

// Demos and replays do not count as live, so they get no mouse capture and no pause check.
bool live_fight(const RunContext& ctx) {
  return ctx.battle.active && !ctx.battle.demo && !ctx.battle.recorder.replaying;
}

// A scripted press reads as held, newly pressed and repeating; bits above the
// pad's 16 are the caller's.
void press_pad(PadState& pad, uint32_t buttons) {
  // Only the low 16 bits fit the pad; both callers may pass wider masks.
  const uint16_t low = static_cast<uint16_t>(buttons & 0xFFFF);
  pad.buttons |= low;
  pad.pressed |= low;
  pad.repeat |= low;
}

void click_pointer(UiPointer& p, float x, float y) {
  p.x = x;
  p.y = y;
  p.visible = p.moved = p.pressed = 1;
}

void apply_harness_input(RunContext& ctx) {
  const Options& o = ctx.state.options;
  Ui& ui = ctx.ui;
  UiPointer& p = ui.pointer;
  // Entries are matched with the front-end tick, not with drawn frames or fixed steps, and a
  // press, click or hover fires only on an exact match.
  const int32_t u = ctx.front_end.tick;
  for (const PressEntry& e : o.presses) {
    if (e.update != u) continue;
    press_pad(ui.pad, e.buttons);
    // Bits above the pad's 16 move down: 0x10000 sets extra bit 0x1.
    ui.extra_bits |= e.buttons >> 16;
  }
  for (const DragEntry& e : o.drags) {
    // A drag spans 21 updates. It presses at 0, is held from 0 to 19 and releases at 20, and the
    // position moves in a straight line: from x 100 to 200, update 10 is at 150.
    int32_t d = u - e.update;
    if (d < 0 || d > 20) continue;
    float t = static_cast<float>(d) / 20.0f;
    p.x = e.x + (e.x2 - e.x) * t;
    p.y = e.y + (e.y2 - e.y) * t;
    p.visible = p.moved = 1;
    p.pressed = d == 0;
    p.held = d != 20;
    p.released = d == 20;
  }
  for (const PointEntry& e : o.clicks) {
    if (e.update == u) click_pointer(p, e.x, e.y);
  }
  for (const PointEntry& e : o.hovers) {
    if (e.update != u) continue;
    p.x = e.x;
    p.y = e.y;
    p.visible = p.moved = 1;
  }
}

int gamepad_count() {
  int n = 0;
  int joysticks = SDL_NumJoysticks();
  // Joysticks that SDL has no controller mapping for are left out.
  for (int i = 0; i < joysticks; ++i)
    if (SDL_IsGameController(i)) ++n;
  return n;
}

}  // namespace

namespace {

// Ends the fight the front end asked to end, then starts the one it asked for;
// false when the fight the run was started for cannot start (the run stops).
bool settle_fight_requests(RunContext& c) {
  FightRequest& request = c.front_end.fight;
  // The end is handled before the start, so when both are asked for in one step the new fight
  // replaces the old one.
  if (request.end_fight && c.battle.active) {
    input_stop_rumble(c.battle.rumble, c.framework);
    battle_run_end(c.battle, c.state, c.audio);
    request.fight_running = 0;
    SDL_SetRelativeMouseMode(SDL_FALSE);
  }
  // Cleared even when no fight was active, so a stale request can't end a later fight.
  request.end_fight = 0;
  if (request.fight_request != 0 && !c.battle.active) {
    // Kept aside because the request is cleared before the kind is needed again below.
    int kind = request.fight_request;
    bool ok = battle_run_start(c.battle, c.state, c.front_end, c.ui, c.renderer, c.packs, c.audio, c.error);
    request.fight_request = 0;
    if (ok) {
      request.fight_running = c.battle.demo ? 0 : 1;
    } else {
      platform_report("battle: " + c.error);
      report_queue("startup", "battle: " + c.error, {}, {});
      // Kind 1 stops the whole run when it can't start. The other kinds are cleaned up and the run
      // goes on, with kind 3 also marked as an ended replay.
      if (kind == 1) {
        c.state.running = false;
        return false;
      }
      battle_run_end(c.battle, c.state, c.audio);
      request.replay_ended = kind == 3;
      request.fight_running = 0;
    }
    SDL_SetRelativeMouseMode(ok && kind == 1 ? SDL_TRUE : SDL_FALSE);
    // Each start request rewinds the battle script, so every fight plays it from the first line.
    c.battle_script.line = 0;
    c.battle_script.line_step = 0;
    c.battle_script.prev_buttons = 0;
  }
  return true;
}

// Aiming stays off from a key capture until Escape is let go.
void update_aim_latch(RunContext& c) {
  // Without the latch, an Escape still held after the key capture would count as a start press in
  // a live fight.
  if (c.front_end.key_capture) {
    c.aim_latch = true;
  } else if (c.aim_latch) {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    c.aim_latch = keys && keys[SDL_SCANCODE_ESCAPE];
  }
}

// A live, unpaused fight holds the mouse in relative mode and aims with it.
void capture_mouse_for_fight(RunContext& c, SeatPadParams& params) {
  if (!live_fight(c)) {
    // Only the flag is dropped here; relative mode itself is switched when a fight ends or starts.
    // The next live fight then sees a change and captures the mouse anew.
    c.mouse_captured = false;
    return;
  }
  bool wanted = !c.front_end.fight.fight_paused;
  if (c.mouse_captured != wanted) {
    c.mouse_captured = wanted;
    SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE);
    // Motion gathered before the switch is thrown away, so moving the mouse in the pause menu does
    // not swing the aim when the fight resumes.
    c.input.mouse_dx = c.input.mouse_dy = 0;
    for (int i = 0; i < 4; ++i) c.input.yaw_pending[i] = c.input.pitch_pending[i] = 0;
  }
  params.escape_is_start = !c.aim_latch;
  // SDL is asked for the actual mode because a request for relative mode can fail.
  params.mouse_captured = SDL_GetRelativeMouseMode() == SDL_TRUE;
  input_seat_aim_reference(c.state.world, params.aim);
}

// Refreshes the seats and builds this step's four seat pads.
void read_seat_input(RunContext& c, bool fading) {
  SeatPadParams params;
  params.cadence = c.ui.cadence;
  params.blocked = fading;
  // The seats come first, then the latch, which the mouse capture reads, and the pads last, once
  // the parameters are complete.
  seat_refresh(c.state.seats, c.framework);
  update_aim_latch(c);
  capture_mouse_for_fight(c, params);
  input_build_seat_pads(c.input, c.framework, params);
}

// One step of the running, unpaused fight: its input, the world step, rumble.
void step_fight(RunContext& c) {
  FightRequest& request = c.front_end.fight;
  // While paused, the route's fight bits are not cleared and wait for the next step that runs.
  if (!c.battle.active || request.fight_paused) return;
  StepInput step;
  battle_fly_camera_input(step, c.state.battle_view);
  for (int i = 0; i < 4; ++i) {
    step.pads[i] = c.input.pads[i];
    step.seat_extras[i] = c.input.aim_steps[i];
  }
  step.script_done = c.front_end.scene_word;
  // One-shot bits are sent with this step only, standing bits with each step until the route drops
  // them.
  step.test_commands = c.route.fight_bits | c.route.standing_bits;
  c.route.fight_bits = 0;
  // A battle script replaces seat 0's pad and aim completely, so live input does not mix into it.
  if (!c.battle_script.lines.empty()) {
    step.pads[0] = sim_input_script_pad(c.battle_script);
    step.seat_extras[0] = SeatExtras{};
  }
  c.battle.replay_camera_request = request.replay_camera_choice;
  // -1 stands for no choice outside a replay.
  c.battle.camera.replay_choice = c.battle.recorder.replaying ? request.replay_camera_choice : -1;
  battle_run_step(c.battle, c.state, c.ui, c.renderer, c.packs, c.audio, step);
  input_rumble_from_damage(c.battle.rumble, c.framework, c.state.world);
  input_step_rumble(c.battle.rumble, c.framework, c.state.game_options.vibration == 0);
  if (c.battle.recorder.replay_done) request.replay_ended = 1;
  if (!c.battle.demo) town_battle_world_sounds(c.front_end, c.ui);
}

// The pause press: a start press, the route's, or losing the focus in a live fight.
void check_pause(RunContext& c) {
  FightRequest& request = c.front_end.fight;
  bool press;
  // Lost focus counts as a press only while the fight is not yet paused, so it is not repeated on
  // each step. Automated runs ignore focus.
  if (!c.automated && !c.settings.focused && c.settings.focus_pause && !request.fight_paused) {
    press = true;
  } else {
    press = false;
    for (const PadState& pad : c.input.pads) press = press || input_pad_start_pressed(pad);
    press = press || c.route.pause_press;
  }
  // Cleared whether or not a fight was there to pause, so an old press can't pause a later one.
  c.route.pause_press = false;
  if (c.battle.active) {
    if (live_fight(c)) town_battle_pause_check(c.front_end, c.ui, press);
    // Tested after the pause check, which may just have paused the fight, so rumble stops in the
    // same step.
    if (c.battle.active && request.fight_paused) input_stop_rumble(c.battle.rumble, c.framework);
  }
}

// Hands the seat pads and the shown-text switches to the UI and the fight.
void hand_input_to_ui(RunContext& c) {
  c.ui.pad = c.input.pads[0];
  for (int i = 0; i < 4; ++i) c.ui.pads[i] = c.input.pads[i];
  c.ui.extra_bits = static_cast<uint32_t>(c.input.stand_turn[0]);
  c.front_end.conversations_skipped = input_conversations_skipped(c.framework);
  // Applies from the next step's bark step.
  c.battle.hud.bark_blocked = input_battle_chatter_skipped(c.framework) ? 1 : 0;
  // Presses from a skipped front-end update are merged in after the copy above, which would
  // otherwise overwrite them.
  c.ui.pad.pressed |= c.carried_presses;
  // Never below 1, even with no controller connected.
  c.ui.pad_count = std::max(1, gamepad_count());
}

// Below 60 updates a second every other step skips the front end; the
// parity is read before it moves, and presses carry to the next update.
bool front_end_update_due(RunContext& c) {
  if (c.ui.cadence > 59) return true;
  // Parity 0 updates, 1 skips and keeps its presses, and 2 updates with them.
  int before = c.step_parity++;
  if (before % 2 == 0) return true;
  c.carried_presses = c.ui.pad.pressed;
  return false;
}

// One front-end update: the pointer, the harness and route input, the tick.
void update_front_end(RunContext& c, bool fading) {
  Ui& ui = c.ui;
  // The carried presses are already in the UI pad by now; left set, they would be pressed again on
  // the next step.
  c.carried_presses = 0;
  ui.pointer.end_frame();
  if (!fading) {
    apply_harness_input(c);
  } else {
    ui.pointer.pressed = ui.pointer.right_click = 0;
    ui.pointer.wheel = 0;
  }
  // Called during fades too, so the route keeps counting updates, though it runs no step then. Its
  // buttons are added after the seat pads were copied, so they reach the UI and not the fight.
  if (!c.route.steps.empty()) {
    run_route_step(c.route, c.front_end.current, fading, c.state);
    press_pad(ui.pad, c.route.buttons);
    if (c.route.click) click_pointer(ui.pointer, c.route.click_x, c.route.click_y);
  }
  ui.clear_draw_list();
  frontend_tick(c.front_end, ui);
  if (c.state.world.story.infinite_money && !live_fight(c)) c.state.world.story.money = 99999999;
  // Tells the drawing that the sprite list is new and has to be kept again.
  c.front_end_updated = true;
  // Join presses wait here across skipped updates and are dropped only after an update could read
  // them.
  c.state.seats.join_presses.clear();
}

}  // namespace

// Spends the accumulator in whole steps, at most kMaxStepsPerFrame a call, and returns how many
// were finished. A step whose fight could not start is not counted.
int RunContext::tick_fixed_steps() {
  front_end_updated = false;
  double& acc = state.time_accumulator;
  if (acc < kFixedStep) return 0;
  int steps = 0;
  for (;;) {
    if (!settle_fight_requests(*this)) return steps;
    // Read once a step, so the pads and the front-end update work from the same answer.
    const bool fading = frontend_screen_fading(front_end, ui);
    read_seat_input(*this, fading);
    step_fight(*this);
    check_pause(*this);
    hand_input_to_ui(*this);
    acc += -kFixedStep;
    ++steps;
    if (front_end_update_due(*this)) update_front_end(*this, fading);
    if (acc < kFixedStep || steps >= kMaxStepsPerFrame) return steps;
  }
}

// Time beyond one step is dropped after the steps: a backlog of three steps leaves one. A long
// stall is therefore not chased over many frames, and the blend factor stays at 1 or below.
int run_frame_steps(RunContext& ctx) {
  int steps = ctx.tick_fixed_steps();
  ctx.state.time_accumulator = std::min(kFixedStep, ctx.state.time_accumulator);
  return steps;
}

namespace {

// An empty path means no picture; final_frame ends the run once the frame is drawn.
struct FrameCapture {
  std::string path;
  bool final_frame = false;
  bool report_picture = false;  // the bug form's picture, which may fail without ending the run
};

FrameCapture choose_capture(RunContext& ctx) {
  FrameCapture c;
  const Options& o = ctx.state.options;
  if (ctx.automated) {
    // With 10 frames asked for, counts 0 to 8 are ordinary frames and count 9 is the final one. A
    // route's quit makes the current frame final early.
    if (ctx.state.frame_count + 1 < o.frames && !ctx.route.quit) {
      c.path = capture_path_for_frame(o, ctx.state.frame_count, false);
    } else {
      c.path = o.capture;
      c.final_frame = true;
    }
  } else if (ctx.route.quit) {
    c.path = o.capture;
    c.final_frame = true;
  }
  // The route's picture takes the place of the path chosen above but leaves final_frame as it was.
  // It is cleared here, so it is taken once.
  if (!ctx.route.shot_path.empty()) {
    c.path = ctx.route.shot_path;
    ctx.route.shot_path.clear();
  }
  // The report is asked only when nothing else wants this frame's picture.
  if (c.path.empty()) {
    c.path = report_screen_shot_request(ctx.front_end);
    c.report_picture = !c.path.empty();
  }
  return c;
}

void submit_sprites(RunContext& ctx, int steps, float alpha) {
  Ui& ui = ctx.ui;
  // The front end does not update on every frame, so its sprites are kept apart from what the
  // fight draws over them.
  if (ctx.front_end_updated) ctx.kept_sprites = ui.sprites;
  if (ctx.battle.active) {
    // Starting again from the kept list stops the HUD sprites of successive frames from piling up.
    ui.sprites = ctx.kept_sprites;
    for (int i = 0; i < 4; ++i) {
      // Aim input not yet used by a step is passed on for the fight's drawing.
      ctx.fight_aim[i][0] = ctx.input.yaw_pending[i];
      ctx.fight_aim[i][1] = ctx.input.pitch_pending[i];
    }
    battle_run_draw_hud(ctx.battle, ctx.state, ui, ctx.renderer, alpha);
  }
  if (ctx.battle.active || steps > 0) {
    // The number of sprites before the overlays. With 40 kept and 25 added by the HUD, the list is
    // cut back to 40 once the frame is submitted.
    size_t n = ctx.battle.active ? ctx.kept_sprites.size() : ui.sprites.size();
    pcconfig_draw_fps(ui, ctx.front_end.pc_art, ctx.settings);
    ui_submit_frame(ui);
    if (ui.sprites.size() > n) ui.sprites.resize(n);
  }
}

}  // namespace

int run_game(State& state, SDL_Window* window, Renderer& renderer, PackLibrary& packs, Audio* audio,
             lumek::Framework& framework, GameInput& input, InstallSettings& settings) {
  RunContext ctx(state, window, renderer, packs, audio, framework, input, settings);
  int setup = run_setup(ctx);
  if (setup != 0) return setup;
  int exit_code = 0;
  while (state.running) {
    uint64_t start = ctx.clock_ns();
    double now = static_cast<double>(start) / 1e9;
    report_frame_heartbeat();
    run_advance_time(ctx, now);
    // Each frame count is injected once, ahead of the event poll.
    if (state.frame_count != ctx.injected_frame) {
      ctx.injected_frame = state.frame_count;
      input_inject_scripted(state.frame_count);
    }
    SDL_Event event;
    // Window settings see each event first, then the front end. An event that either of them
    // claims does not reach the input, the pointer or the seats.
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) state.running = false;
      if (settings_handle_window_event(settings, event)) continue;
      if (frontend_handle_event(ctx.front_end, ctx.ui, event)) continue;
      input_accumulate_event(input, framework, event);
      if (event.type == SDL_CONTROLLERDEVICEADDED) seat_refresh(state.seats, framework);
      ui_pointer_event(ctx.ui.pointer, event, window);
      JoinPress join;
      if (seat_join_press_from_event(event, join)) state.seats.join_presses.push_back(join);
    }
    int steps = run_frame_steps(ctx);
    // A quit, or a fight that stopped the run, ends here before another frame is drawn.
    if (!state.running) break;
    // The blend factor is the unspent part of a step: a quarter step left gives 0.25. A paused
    // fight is drawn at 1.
    float alpha = ctx.front_end.fight.fight_paused ? 1.0f : static_cast<float>(state.time_accumulator / kFixedStep);
    submit_sprites(ctx, steps, alpha);
    SDL_ShowCursor(ctx.ui.pointer.visible ? SDL_ENABLE : SDL_DISABLE);
    if (audio) audio->update();
    // Chosen after the steps, so a shot the route asked for in this frame is taken from this
    // frame.
    FrameCapture capture = choose_capture(ctx);
    bool ok;
    if (ctx.battle.active) {
      ok = battle_run_draw(ctx.battle, state, renderer, audio, alpha, capture.path);
    } else {
      FrameParams params;
      params.clip_to_safe_area = 1;
      ok = renderer.draw_frame(params, ctx.ui.arena, capture.path);
    }
    // A failed write of the report's picture is passed to the front end and the run goes on; other
    // failed writes end it below.
    if (!ok && renderer.capture_write_failed && capture.report_picture) {
      std::fprintf(stderr, "capture: %s; the report goes without its picture\n", SDL_GetError());
      report_screen_shot_failed(ctx.front_end);
      ok = true;
    }
    if (!ok && renderer.capture_write_failed) {
      // The frame was drawn; the path or the disk failed, and a run asked for
      // a picture must not end as if it had it.
      std::fprintf(stderr, "capture: %s\n", SDL_GetError());
      exit_code = 1;
      break;
    }
    if (!ok) {
      // Copied at once, because a later SDL call may replace the error text.
      std::string why = SDL_GetError();
      std::fprintf(stderr, "draw: %s\n", why.c_str());
      report_queue("renderer", "draw: " + why, {}, {});
      break;
    }
    ++state.frame_count;
    if (capture.final_frame) state.running = false;
    // The last argument is true when no fight is moving, in the menus or while paused.
    settings_pace_frame(settings, start, ctx.automated, !ctx.battle.active || ctx.front_end.fight.fight_paused);
  }
  frontend_shutdown(ctx.front_end, ctx.ui);
  // Leaving the loop in the middle of a fight still has to stop the rumble and end the fight.
  if (ctx.battle.active) {
    input_stop_rumble(ctx.battle.rumble, framework);
    battle_run_end(ctx.battle, state, audio);
  }
  return exit_code;
}
