// The in-engine ending and free play.
#include "src/frontend/ending.h"

#include <algorithm>

#include "src/audio/audio.h"
#include "src/battle/battle_seats.h"
#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/input/pad_model.h"
#include "src/render/render.h"
#include "src/settings/pcconfig.h"
#include "src/story/story_rumble.h"
#include "src/story/scene_text.h"
#include "src/story/town_battle.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

// Width and height are fractions of the 640 x 480 picture, and veil is how clear the window is: 1
// shows the picture, 0 is black. Update is the moment of the closing at which the key is reached.
struct Keyframe {
  float width, height, veil;
  int32_t update;
};
// Updates must rise from key to key, since neighbours are blended by their distance. The window
// stands a quarter wide up to update 3, is full at 4, shrinks to a twentieth of the height by 6,
// is full again at 8 and then heads for nothing at 11.
constexpr Keyframe kClosing[7] = {
    {0.25f, 1.0f, 1.0f, 2}, {0.25f, 1.0f, 1.0f, 3}, {1.0f, 1.0f, 1.0f, 4},  {1.0f, 0.05f, 1.0f, 6},
    {1.0f, 0.05f, 1.0f, 7}, {1.0f, 1.0f, 1.0f, 8},  {0.0f, 0.0f, 0.0f, 11},
};

constexpr int32_t kFirstShot = 8, kLastShot = 18;
constexpr uint32_t kVeilLayer = 0x1004;

bool is_shot(int32_t b) { return b >= kFirstShot && b <= kLastShot; }

// The caller must have checked is_shot(b) first, as nothing here guards the index; scenes 8 to 18
// map to shots 0 to 10.
const EndingShot& shot(const BattleData& d, int32_t b) { return d.scene_ending.shots[b - kFirstShot]; }

// Image 3708 (32 x 32) stretched over [x0, x1) x [y0, y1).
void veil_band(Ui& ui, float x0, float y0, float x1, float y1, uint32_t layer, float opacity) {
  if (x1 <= x0 || y1 <= y0) return;
  SpriteDraw d;
  ui_sprite_draw(d, ui, kUiVeilImage);
  d.pos[0] = x0;
  d.pos[1] = y0;
  // The scale is relative to the 32-unit image, so a band 640 units wide is drawn at scale 20.
  d.scale[0] = (x1 - x0) / 32.0f;
  d.scale[1] = (y1 - y0) / 32.0f;
  d.layer = layer;
  d.colour = 0xFF000000u;
  d.opacity = opacity;
  ui_submit_sprite(ui, d);
}

// Reaches 32 units past the 640 x 480 picture on each side.
void full_veil(Ui& ui) { veil_band(ui, -32, -32, 672, 512, kVeilLayer, 1); }

// Finds shot changes by comparing the fighter's scene with the previous_ fields of the screen
// record, so it has to run on each update while the shots play.
void ending_shots(FrontEnd& fe, Ui& ui) {
  World& w = *fe.world;
  EndingScreen& s = fe.screen.record<EndingScreen>();
  const BattleData& data = *w.battle_data;
  town_draw_letterbox(ui, w.battle_state);
  int32_t f = battle_fighter_of_seat(w, 0);
  if (f < 0) f = 0;
  const BattleSlot& slot = w.battle_state.slots[f];
  const int32_t b = slot.scene;
  // The timer is 16.16 fixed point, so 65536 is one unit. The fade-out test below relies on it
  // counting down within a shot.
  const float e = static_cast<float>(slot.timer) / 65536.0f;
  const int32_t g = slot.scene_phase;
  if (!is_shot(b)) return;
  const EndingShot& now = shot(data, b);
  const int32_t d = s.previous_shot;
  // The shot that just ended decides the hold, not the new one. A capture of 30 * 65536 gives 60
  // frames; less than one whole unit gives none.
  if (is_shot(d) && d != b && shot(data, d).capture > 0) {
    s.hold_start = ui.frame_counter;
    s.hold_length = static_cast<int32_t>(shot(data, d).capture / 65536) * 2;
  }
  int32_t grab = -1;
  if (ui.renderer) {
    grab = ui.renderer->grab_texture();
    // Grabbing is on just for the last 4 units of a shot with a capture, so the texture has that
    // shot's end in it when the hold begins.
    ui.renderer->set_scene_grab(now.capture > 0 && g > 0 && e <= 4);
  }
  const int32_t held = static_cast<int32_t>(ui.frame_counter - s.hold_start);
  if (s.hold_length > 0 && held < s.hold_length) {
    if (grab >= 0) {
      ui.second_picture = TextureRef{grab, 640, 480};
      SpriteDraw p;
      p.sprite = kUiMovieSprite;
      p.src[2] = p.src_size[0] = 640;
      p.src[3] = p.src_size[1] = 480;
      p.pos[0] = 31;
      p.pos[1] = 15;
      p.layer = 0x7FFF;
      p.flags = 0x10000014u;
      // Falls in a straight line over the new shot: with a length of 60 it is 59/60 at first and 0
      // on frame 59.
      p.opacity = static_cast<float>(s.hold_length - held - 1) / static_cast<float>(s.hold_length);
      ui_submit_sprite(ui, p);
    }
  } else if (s.hold_length > 0) {
    // Zeroing the length makes this clean-up run once and detaches the grabbed picture from the
    // Ui.
    s.hold_length = 0;
    ui.second_picture = TextureRef{-1, 1, 1};
  }
  // Fades in when the phase turns to 1 or the shot changes. The fade-out needs the same shot and
  // phase as last time, because previous_time from another shot would give a false crossing. With
  // fade_out_at at 30 units, going from 30.5 to 29.5 starts a fade over the remaining 29.5.
  if (g == 1 && (s.previous_flag != 1 || b != d) && now.fade_in > 0) {
    ui.fade_in(static_cast<float>(now.fade_in) / 65536.0f);
  } else if (g == 1 && s.previous_flag == 1 && b == d) {
    const float at = static_cast<float>(now.fade_out_at) / 65536.0f;
    if (at != 0 && e <= at && s.previous_time > at) ui.fade_out(e, 0);
  }
  // Stored last, after each comparison with the old values is done.
  s.previous_shot = b;
  s.previous_flag = g;
  s.previous_time = e;
  // Halving the step gives two steps off and two on: 0 and 1 hide the marks, 2 and 3 show them.
  if (b == kLastShot && e <= 60 && g == 1 && ((w.step / 2) & 1) != 0) {
    ui_draw_sprite(ui, 3063, 320, 240, 4098, 0xFFFFFFFFu, kUiCentred, 1);
    ui_draw_sprite(ui, 3074, 320, 240, 4099, 0xFFFFFFFFu, kUiCentred, 1);
  }
}

void closing(FrontEnd& fe, Ui& ui) {
  EndingScreen& s = fe.screen.record<EndingScreen>();
  // Elapsed frames are turned into updates, so at 2 frames per update a difference of 8 is closing
  // update 4.
  const int32_t a = static_cast<int32_t>(ui.frame_counter - s.closing_start) / ui_frames_per_update(ui.cadence);
  ClosingFrame c;
  if (!ending_closing_frame(a, c)) {
    full_veil(ui);
    // The countdown is in updates, so twice the cadence lasts about two seconds whatever the
    // cadence is.
    s.timer = ui.cadence * 2;
    fe.screen.phase = 3;
    return;
  }
  const float x = 320 - c.width / 2, y = 240 - c.height / 2;
  // Left and right bands take the full height, while top and bottom bands fill only the width
  // between them, so the four frame the window without overlapping.
  veil_band(ui, -32, -32, x, 512, kVeilLayer, 1);
  veil_band(ui, x + c.width, -32, 672, 512, kVeilLayer, 1);
  veil_band(ui, x, -32, x + c.width, y, kVeilLayer, 1);
  veil_band(ui, x, y + c.height, x + c.width, 512, kVeilLayer, 1);
  if (c.width > 0 && c.height > 0 && c.veil > 0) veil_band(ui, x, y, x + c.width, y + c.height, 4100, c.veil);
}

}  // namespace

bool ending_closing_frame(int32_t a, ClosingFrame& out) {
  // The last key, at 11, is approached but not reached: update 10 still leaves a window of about
  // 213 x 160, and the caller covers the picture after that.
  if (a < 0 || a > 10) return false;
  int32_t i = 6;
  if (a < 2)
    i = 0;
  else if (a <= 7)
    i = a == 2 ? 1 : a == 3 ? 2 : a <= 5 ? 3 : a == 6 ? 4 : 5;
  // k is the key being approached and p the one before it. For a = 5 these are the keys at 6 and
  // 4, so t is 0.5 and the height is (0.025 + 0.5) * 480 = 252.
  const Keyframe& k = kClosing[i];
  const Keyframe& p = kClosing[i > 0 ? i - 1 : 0];
  float t = 0;
  // For a below 2 both are key 0; the test keeps t at 0 and avoids dividing by zero.
  if (p.update < k.update)
    t = std::clamp(static_cast<float>(a - p.update) / static_cast<float>(k.update - p.update), 0.0f, 1.0f);
  out.width = (t * k.width + (1 - t) * p.width) * 640;
  out.height = (t * k.height + (1 - t) * p.height) * 480;
  out.veil = 1 - (t * k.veil + (1 - t) * p.veil);
  return true;
}

// The reset puts previous_shot back to -1, so the first shot counts as a new one.
void ending_data_enter(FrontEnd& fe, Ui&) { fe.screen.record<EndingScreen>() = EndingScreen{}; }

// Phase 0 requests the fight, 1 plays it, 2 runs the closing, 3 holds black, 4 sets the exit code
// and 5 stays black until the state is left.
void ending_data_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  EndingScreen& e = s.record<EndingScreen>();
  switch (s.phase) {
    case 0: {
      if (fe.world) {
        World& w = *fe.world;
        w.story.area_selected = 4;
        const int32_t n = story_slot_of_area(4);
        // The first roster entry is set aside across story_rumble_enter and put back, so nothing
        // that call writes there survives; only its player is then changed.
        const RosterEntry keep = w.rumble[n].roster[0];
        story_rumble_enter(w, fe.story_tables, fe.roster_tables, static_cast<uint32_t>(n), 0);
        w.rumble[n].roster[0] = keep;
        w.rumble[n].roster[0].player = 0;
      }
      for (int32_t set : {1649, 1650, 1680, 1679}) ui.use_texture_set(set, -1);
      fe.fight_selector = 3;
      fe.fight.fight_paused = 0;
      fe.fight.fight_request = 1;
      ui.fade_out(2, 0);
      s.phase = 1;
      break;
    }
    case 1:
      if (!fe.fight.fight_running || !fe.world) break;
      talk_scene_text_step(fe, ui);
      if (fe.world->battle_data) ending_shots(fe, ui);
      if (fe.world->battle_phase == 6) {
        if (ui.renderer) ui.renderer->set_scene_grab(false);
        fe.fight.fight_paused = 1;
        // The closing is timed from this frame. Clearing fade_state below also drops a fade the
        // last shot left running.
        e.closing_start = ui.frame_counter;
        ui.play_music(178, false);
        ui.fade_state = 0;
        s.phase = 2;
      }
      break;
    case 2:
      closing(fe, ui);
      break;
    case 3:
      full_veil(ui);
      if (e.timer-- <= 0) {
        ui.fade_out(0, 0);
        s.phase = 4;
      }
      break;
    case 4:
      full_veil(ui);
      ui_stop_music(ui);
      fe.exit_code = 0;
      s.phase = 5;
      break;
    default:
      full_veil(ui);
      break;
  }
}

// Undoes what the update set: the closing left the fight paused, so the flag is cleared along with
// the selector and the area.
void ending_data_leave(FrontEnd& fe, Ui& ui) {
  fe.fight.end_fight = 1;
  fe.fight.fight_paused = 0;
  fe.fight_selector = 0;
  if (fe.world) fe.world->story.area_selected = 0;
  ui_stop_music(ui);
}

FreePlaySetup free_play_setup(int32_t kind) {
  FreePlaySetup f;
  // Kinds 0 and 3 use tournament 0, the others 55; kind 2 alone adds a second entrant.
  f.tournament = (kind == 0 || kind == 3) ? 0 : 55;
  f.second_entrant = kind == 2;
  return f;
}

void free_play_enter(FrontEnd& fe, Ui& ui) {
  const int32_t k = fe.free_play_kind;
  fe.free_play = free_play_setup(k);
  const FreePlaySetup& f = fe.free_play;
  if (fe.world) {
    World& w = *fe.world;
    w.story.area_selected = 6;
    w.battle_state.lesson_set = k;
    const int32_t n = story_slot_of_area(6);
    story_rumble_enter(w, fe.story_tables, fe.roster_tables, static_cast<uint32_t>(n), f.tournament);
    RosterEntry& first = w.rumble[n].roster[0];
    // Cleared as a whole after story_rumble_enter, so no field from the entry it may have set up
    // remains.
    first = RosterEntry{};
    first.build = fe.roster_tables.loadout(f.build);
    first.pilot = fe.roster_tables.pilot(0);
    first.level = 0;
    first.ai_profile = 0;
    first.player = 0;
    if (f.second_entrant) {
      RosterEntry& second = w.rumble[n].roster[1];
      second = RosterEntry{};
      // Both entrants share build and pilot; the pilot word, AI profile and player number set them
      // apart.
      second.build = first.build;
      second.pilot = first.pilot;
      second.pilot.unused_06 = static_cast<int16_t>(f.second_pilot_word);
      second.level = 0;
      second.ai_profile = 4;
      second.player = -1;
    }
    // A free-play fight: versus off, free play on.
    w.vs.enabled = 0;
    w.battle_state.front_state = 42;
  }
  fe.fight_build = f.build;
  fe.fight_selector = f.fight_selector;
  town_battle_enter(fe, ui);
}

void free_play_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  FightRequest& fight = fe.fight;
  // While paused before phase 3, this menu replaces the battle update entirely, hence the early
  // return.
  if (fight.fight_paused && s.phase < 3) {
    const int32_t pc = pcconfig_pause_entry_count();
    UiRect rects[2 + 8] = {};
    ui_sprite_rect(rects[0], ui, 3727, 272, 226, false);
    ui_sprite_rect(rects[1], ui, 3728, 272, 248, false);
    // Capped at 8 PC entries to fit the ten rectangles; PC entry i - 2 sits in row i.
    const int32_t n = 2 + std::min(pc, 8);
    for (int32_t i = 2; i < n; ++i) rects[i] = pcconfig_pause_entry_box(i - 2, true);
    int32_t& cursor = s.record<FreePlayScreen>().pause_cursor;
    frontend_menu_step_cursor(ui, cursor, 0, n, 22, 0, 3, rects);
    if (cursor < 2 && frontend_menu_accept(ui, &rects[cursor])) {
      ui_play_sound(ui, 0, 5);
      ui_play_sound(ui, 0, 13);
      if (cursor == 1) {
        // Phase 6 is also what the running branch below takes as the end of the fight.
        if (fe.world) fe.world->battle_phase = 6;
        town_battle_begin_exit(fe, ui);
      } else {
        fight.fight_paused = 0;
        if (ui.audio) {
          ui.audio->pause_music(1);
          ui.audio->pause_sounds(1);
        }
      }
    } else if (cursor >= 2 && pcconfig_pause_entry_hit(ui, rects[cursor])) {
      pcconfig_activate_pause_entry(fe, ui, cursor - 2);
    }
    pcconfig_pause_entries_update(fe, ui, true);
    return;
  }
  if (s.phase == 2 && fight.fight_running && !fight.fight_paused) {
    if (fe.world && fe.world->battle_phase == 6) {
      town_battle_begin_exit(fe, ui);
    } else {
      talk_scene_text_step(fe, ui);
      town_battle_update(fe, ui);
    }
    return;
  }
  // Reached in the other phases, including a pause from phase 3 on, so the battle screen can
  // finish entering or leaving.
  if (fight.fight_running) talk_scene_text_step(fe, ui);
  town_battle_update(fe, ui);
}
