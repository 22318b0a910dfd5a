/*
 * Runs a fight's screen as a phase machine: an update either serves the pause and returns, or
 * hands over to run_phase, which asks for the fight, waits, watches for an outcome and fades out.
 * The routines given the front end each take their own TownBattleLinks; its reference members
 * write through to the front end's record, while plain ones such as fight_running are copies from
 * that moment. A normal end, begin_exit and a confirmed versus quit meet in leave_by_fade, and
 * finish then makes the exit code. Enter has to run first, since it clears the old outcome; leave
 * settles the results.
 */
#include "src/story/town_battle.h"

#include <algorithm>
#include <cstdlib>

#include "src/audio/audio.h"
#include "src/input/pad_model.h"
#include "src/input/seats.h"
#include "src/render/mat4.h"
#include "src/story/music.h"
#include "src/ui/ui_kit.h"
#include "src/world/setup/fight_result.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kRouteCueNear = 3711;      // countdown at most 30.0
constexpr int32_t kRouteCueFar = 3712;       // countdown at most 90.0
constexpr int32_t kPauseCaption = 3714;      // story fights and test drives
constexpr int32_t kPauseMenuCaption = 3761;  // free play and versus
constexpr int32_t kPauseContinue = 3727;
constexpr int32_t kPauseQuit = 3728;
constexpr uint32_t kVeilFlags = 0x10000004;  // the screen fade's veil: whole window, by source
constexpr uint32_t kLetterboxLayer = 0x7FFF;
constexpr uint32_t kPauseLayer = 0x1000;
// 16.16 fixed point, like the slot timers they are compared with: 30 is 0x1E, so 30.0 is 0x1E0000.
constexpr Fixed kCueNear = 0x1E0000;  // 30.0
constexpr Fixed kCueFar = 0x5A0000;   // 90.0
constexpr int32_t kFreePlay = 42, kTestDrive = 47, kBattle = 6;

int32_t half_second(const Ui& ui) { return static_cast<int32_t>(ui.cadence * 0.5); }

void veil(Ui& ui, float x, float y, float sx, float sy, uint32_t layer, uint32_t colour) {
  SpriteDraw d;
  ui_sprite_draw(d, ui, kUiVeilImage);
  d.pos[0] = x;
  d.pos[1] = y;
  d.scale[0] = sx;
  d.scale[1] = sy;
  d.layer = layer;
  d.colour = colour;
  d.flags = kVeilFlags;
  ui_submit_sprite(ui, d);
}

void resume_sound(Ui& ui) {
  if (!ui.audio) return;
  ui.audio->pause_music(1);
  ui.audio->pause_sounds(1);
}

bool menu_screen(const TownBattleLinks& l) { return l.current == kFreePlay || l.versus; }

void draw_route_cue(Ui& ui, const World& w) {
  const int32_t image = town_route_cue_image(w);
  if (image >= 0) ui_draw_sprite(ui, image, 320, 240, kPauseLayer, 0xFFFFFFFFu, kUiCentred, 1.0f);
}

// The veil dims the fight at half black; the caption and the menu lines lie one and two layers
// above it. An open overlay keeps only the dimming.
void draw_pause(const TownBattleLinks& l, Ui& ui) {
  veil(ui, -32, -32, 22, 17, kPauseLayer, 0x80000000u);
  if (l.overlay_open) return;
  if (!menu_screen(l)) {
    ui_draw_sprite(ui, kPauseCaption, 320, 240, kPauseLayer + 1, 0xFFFFFFFFu, kUiCentred, 1.0f);
    return;
  }
  ui_draw_sprite(ui, kPauseMenuCaption, 261, 193, kPauseLayer + 1, 0xFFFFFFFFu, 0, 1.0f);
  const int32_t items[2] = {kPauseContinue, kPauseQuit};
  // These places match the hit boxes that town_vs_pause_update builds at (272, 226) and (272,
  // 248); move both together.
  const float ys[2] = {226, 248};
  for (int32_t i = 0; i < 2; ++i) {
    const bool lit = l.pause_cursor == i;
    ui_draw_sprite(ui, items[i], 272, ys[i], kPauseLayer + 2, lit ? 0xFFFFFFFFu : 0xFF808080u,
                   lit ? uint32_t{kUiPulse} : 0u, 1.0f);
  }
}

// Flips the pause and puts both cursors back: the menu on its first line, the quit question closed
// and on "declines". Audio mode 0 holds the sound and 1 lets it run, so the mode is taken after
// the flip.
void toggle_pause(TownBattleLinks& l, Ui& ui) {
  BattleScreen& s = l.screen;
  s.quit_confirm_open = 0;
  s.quit_cursor = 1;
  l.fight_paused = l.fight_paused ? 0 : 1;
  l.pause_cursor = 0;
  ui_play_sound(ui, 0, 13);
  if (ui.audio) {
    const int32_t mode = l.fight_paused ? 0 : 1;
    ui.audio->pause_music(mode);
    ui.audio->pause_sounds(mode);
  }
  ui.blink_base = ui.frame_counter;
}

// The timer only gives the fade its length here; phase 3 waits for the fade state, not for the
// timer.
void leave_by_fade(TownBattleLinks& l, Ui& ui, int32_t outcome) {
  l.screen.outcome = outcome;
  l.screen.timer = half_second(ui);
  ui.fade_out(static_cast<float>(l.screen.timer), 0);
  l.phase = 3;
}

// Outcome of a running fight, 0 while it goes on.
int32_t find_outcome(const TownBattleLinks& l) {
  const World& w = *l.world;
  // The versus result is used as the outcome unchanged, so its numbers have to agree with
  // BattleOutcome; 0 keeps the fight going.
  if (l.versus) return w.vs.result;
  if (w.battle_state.mode == 1 || w.battle_state.mode == 2) return kBattleOver;
  if (w.battle_state.continue_fight) return kBattleEnding;
  return l.screen.outcome;
}

void finish(TownBattleLinks& l, Ui& ui) {
  ui_stop_music(ui);
  const int32_t o = l.screen.outcome;
  // "Again" keeps the versus set-up as it is, and the area and build results add a return request
  // for the lobby. Other outcomes end versus and set the seats up afresh. A confirmed quit,
  // outcome 5, thus clears versus and gives exit code 4.
  if (l.versus) {
    if (o == kBattleVsArea)
      l.vs_return = 2;
    else if (o == kBattleVsBuild)
      l.vs_return = 1;
    else if (o != kBattleVsAgain) {
      l.versus = 0;
      if (l.seats) l.seats->init();
    }
  }
  l.exit_code = o - 1;
  l.phase = 4;
}

void run_phase(FrontEnd& fe, TownBattleLinks& l, Ui& ui) {
  BattleScreen& s = l.screen;
  const bool live = l.fight_running != 0;
  const int32_t wait = 5 * ui.cadence;
  switch (l.phase) {
    case 0:
      l.fight_request = 1;
      s.timer = wait;
      l.phase = 1;
      break;
    case 1:
      if (!live) break;
      // The timer equals the full wait only on the first live update, so the fade-in starts once.
      // The test reads the timer before lowering it: a wait of 300 passes on the 301st live
      // update.
      if (s.timer == wait) ui.fade_in(30);
      if (s.timer-- < 1) {
        l.phase = 2;
        if (l.current == kFreePlay) ui.play_music(5, false);
      }
      break;
    case 2: {
      if (l.current != kTestDrive) l.calls.update_fight_music(fe, ui);
      if (!l.world) break;
      const int32_t outcome = find_outcome(l);
      if (outcome == 0) break;
      leave_by_fade(l, ui, outcome);
      break;
    }
    case 3:
      if (l.current != kTestDrive) l.calls.update_fight_music(fe, ui);
      if (ui.fade_state == 2) finish(l, ui);
      break;
    default:
      break;
  }
}

int32_t dev_pause_update() {
  // The environment is read once, at the first call. An unset variable gives -1, and text that is
  // no number gives 0.
  static const int32_t value = [] {
    const char* v = std::getenv("KESTRELGRIND_DEV_PAUSE");
    return v ? std::atoi(v) : -1;
  }();
  return value;
}

}  // namespace

void town_battle_enter(FrontEnd& fe, Ui&) {
  // Assigning to l.screen clears the front end's own record, because the member is a reference.
  // Only state 6 resets the fight selector; free play and the test drive keep theirs.
  TownBattleLinks l = frontend_town_battle_links(fe);
  l.screen = BattleScreen{};
  if (l.current == kBattle) l.fight_selector = 0;
  l.end_fight = 0;
  l.fight_paused = 0;
}

void town_battle_update(FrontEnd& fe, Ui& ui) {
  TownBattleLinks l = frontend_town_battle_links(fe);
  // The pause check takes its own links, but fight_paused is a reference in both, so a pause
  // opened here is already seen below in this update.
  if (l.tick == dev_pause_update() && !l.fight_paused) town_battle_pause_check(fe, ui, true);
  if (l.fight_running && l.world) {
    if (!l.versus && !l.overlay_open) town_draw_letterbox(ui, l.world->battle_state);
    draw_route_cue(ui, *l.world);
    // A snapshot: if the versus menu lifts the pause further down, this update still returns early
    // and the phases go on with the next one.
    const bool paused = l.fight_paused != 0;
    if (paused && !l.calls.report_screen_capturing(fe)) {
      draw_pause(l, ui);
      l.calls.pause_entries_update(fe, ui, menu_screen(l));
    }
    if (paused) {
      if (l.versus && l.screen.quit_confirm_open)
        ui.draw_message_box_choice(l.screen.quit_box, l.screen.quit_cursor == 1);
      if (l.missing_seats != 0 && !l.overlay_open) l.calls.pad_lost_dialog(fe, ui, true);
      if (l.versus && l.phase <= 2) town_vs_pause_update(fe, ui);
      return;
    }
  }
  run_phase(fe, l, ui);
}

void town_battle_begin_exit(FrontEnd& fe, Ui& ui) {
  TownBattleLinks l = frontend_town_battle_links(fe);
  // The pause has to go first: a paused update returns before run_phase, so the fade would run out
  // without finish being reached.
  if (l.fight_paused) {
    l.fight_paused = 0;
    resume_sound(ui);
  }
  leave_by_fade(l, ui, kBattleOver);
}

void town_battle_leave(FrontEnd& fe, Ui& ui) {
  TownBattleLinks l = frontend_town_battle_links(fe);
  if (World* w = l.world) {
    BattleState& b = w->battle_state;
    // Results are settled only for a fight still marked live, and the loop goes on only while the
    // mark reads 1 after a result. Clearing it afterwards keeps a second leave from settling the
    // same fight again.
    if (b.live != 0) {
      for (const Fighter& f : w->fighters) {
        if (!f.active || f.seat == -1) continue;
        // The unsigned cast turns a slot of -1 into a huge number, so the range test also keeps
        // negative slots from indexing the array.
        if (static_cast<uint32_t>(f.slot) < 6 && b.slots[f.slot].parked) continue;
        world_fight_result(*w, f);
        if (b.live != 1) break;
      }
    }
    b.live = 0;
  }
  l.end_fight = 1;
  l.fight_paused = 0;
  l.calls.commit_playlist(fe);
  ui_stop_music(ui);
  if (ui.audio) ui.audio->pause_sounds(1);
}

void town_battle_pause_check(FrontEnd& fe, Ui& ui, bool request) {
  TownBattleLinks l = frontend_town_battle_links(fe);
  if (l.calls.report_screen_state(fe) != 0 || l.overlay_open) return;
  bool allowed = false;
  uint32_t missing = 0;
  if (l.fight_running && l.world) {
    if (ui.fade_state == 0 && l.pause_allowed) allowed = (l.versus && l.world->vs.state > 0) ? false : l.phase < 3;
    if (l.pad_pause != 0) {
      if (l.versus) {
        // Versus sets one bit for each joined seat without a pad: seats 0 and 2 missing give 5.
        // Other fights know only bit 0.
        for (int n = 0; n < 4; ++n)
          if (l.vs_joined[n] && !(l.seats && l.seats->seat_connected(n))) missing |= 1u << n;
      } else {
        missing = l.calls.pad_lost(fe) ? 1u : 0u;
      }
    }
  }
  l.missing_seats = missing;
  const uint32_t before = l.screen.seen_missing;
  l.screen.seen_missing = missing;
  bool clear;
  // Only seats missing since the last check count as news: with 1 seen before and 5 now, bit 2 is
  // new. News opens a closed pause but leaves an open one alone unless a toggle was asked for.
  // Without news, a call without a request ends here.
  if ((missing & ~before) != 0 && allowed) {
    if (request && l.fight_paused) {
      clear = true;
    } else {
      request = request || !l.fight_paused;
      clear = false;
    }
  } else {
    if (!request) return;
    clear = l.fight_paused != 0;
  }
  // Runs before the toggle, while fight_paused still tells that this press closes the pause.
  if (clear && missing != 0 && !l.versus) {
    l.calls.clear_pad_lost(fe);
    l.missing_seats = 0;
    l.screen.seen_missing = 0;
  }
  if (request && allowed) toggle_pause(l, ui);
}

PadState town_merge_vs_seat_pads(FrontEnd& fe, Ui& ui) {
  TownBattleLinks l = frontend_town_battle_links(fe);
  // Starts from a copy of the menu pad and adds only the four button masks; its other fields stay,
  // except that one joined seat is enough to mark it connected.
  PadState merged = ui.pad;
  if (!l.versus) return merged;
  bool any = false;
  for (int n = 0; n < 4; ++n) {
    if (!l.vs_joined[n]) continue;
    const PadState& p = ui.pads[n];
    merged.buttons |= p.buttons;
    merged.pressed |= p.pressed;
    merged.released |= p.released;
    merged.repeat |= p.repeat;
    any = true;
  }
  if (any) merged.connected = 1;
  return merged;
}

void town_vs_pause_update(FrontEnd& fe, Ui& ui) {
  TownBattleLinks l = frontend_town_battle_links(fe);
  BattleScreen& s = l.screen;
  // The menu helpers read ui.pad, so the merged pad stands in for it during this routine. Each
  // path has to reach the restore at the end; an early return would leave the seats' buttons in
  // the menu pad.
  const PadState kept = ui.pad;
  ui.pad = town_merge_vs_seat_pads(fe, ui);
  if (!s.quit_confirm_open) {
    constexpr int kMaxEntries = 8;
    UiRect rects[2 + kMaxEntries] = {};
    ui_sprite_rect(rects[0], ui, kPauseContinue, 272, 226, false);
    ui_sprite_rect(rects[1], ui, kPauseQuit, 272, 248, false);
    // The cap fits the array: two fixed lines plus eight entries. Entry i sits at cursor i + 2,
    // which is why 2 is taken off again when one is activated.
    const int entries = std::min(l.calls.pause_entry_count(), kMaxEntries);
    for (int i = 0; i < entries; ++i) rects[2 + i] = l.calls.pause_entry_box(i, true);
    int& cursor = l.pause_cursor;
    l.calls.menu_step_cursor(ui, cursor, 0, entries + 2, 0x16, 0, 3, rects);
    if (cursor < 2 && l.calls.menu_accept(ui, &rects[cursor])) {
      ui_play_sound(ui, 0, 5);
      if (cursor == 0) {
        l.fight_paused = 0;
        ui_play_sound(ui, 0, 13);
        resume_sound(ui);
      } else {
        s.quit_confirm_open = 1;
        s.quit_cursor = 1;
        ui_message_box_from_table(s.quit_box, ui, "pause", "vs_quit_box", 0);
        ui_message_box_reset(s.quit_box);
      }
    } else if (cursor >= 2 && l.calls.pause_entry_hit(ui, rects[cursor])) {
      l.calls.activate_pause_entry(fe, ui, cursor - 2);
    }
  } else {
    UiRect rects[2];
    ui_message_box_choice_rects(ui, s.quit_box, rects);
    l.calls.menu_step_cursor(ui, s.quit_cursor, 0, 2, 0x17, 0, 4, rects);
    if (l.calls.menu_accept(ui, &rects[s.quit_cursor == 0 ? 0 : 1])) {
      ui_play_sound(ui, 0, 5);
      s.quit_confirm_open = 0;
      // Confirming lifts the pause before the fade so that run_phase can move again; declining
      // goes back to the menu at "continue".
      if (s.quit_cursor == 0) {
        l.fight_paused = 0;
        ui_play_sound(ui, 0, 13);
        resume_sound(ui);
        leave_by_fade(l, ui, kBattleVsQuit);
      } else {
        l.pause_cursor = 0;
      }
      s.quit_cursor = 1;
    }
  }
  ui.pad = kept;
}

void town_battle_world_sounds(FrontEnd& fe, Ui& ui) {
  TownBattleLinks l = frontend_town_battle_links(fe);
  if (!l.world) return;
  const World& w = *l.world;
  const BattleState& b = w.battle_state;
  // The count is held to 0..16 before it is used to index the events.
  const int32_t count = std::clamp(b.event_count, 0, 16);
  for (int32_t i = 0; i < count; ++i) {
    const BattleEvent& e = b.events[i];
    switch (e.kind) {
      case 0:
        // This one cue is played at a place in the world: the target of seat 0's fighter, or of
        // slot 0 if that seat has none. The position goes from 16.16 to float, so 0x18000 becomes
        // 1.5.
        if (ui.audio && w.battle_phase == 3 && e.value == 3 && e.flag == 39) {
          int32_t f = l.calls.fighter_of_seat(w, 0);
          if (f < 0) f = 0;
          const FixedVec3& p = b.slots[f].target;
          const Vec3 at{static_cast<float>(p.x) / 65536.0f, static_cast<float>(p.y) / 65536.0f,
                        static_cast<float>(p.z) / 65536.0f};
          ui.audio->play_cue(3, 39, 2, &at);
        } else {
          ui_play_sound(ui, e.value, e.flag);
        }
        break;
      case 1:
        ui.play_music(e.value, e.flag != 0);
        break;
      case 2:
        music_play_own_theme(ui, e.value);
        break;
      default:
        break;
    }
  }
}

void town_draw_letterbox(Ui& ui, const BattleState& battle_state) {
  if (battle_state.letterbox == 0) return;
  const float slide = static_cast<float>(battle_state.letterbox_pos) * (1.0f / 65536.0f);
  // t runs from 32 at slide 0 down to 0 at slide 30. At slide 15 it is 16, which puts the bars at
  // y -32 and 432.
  const float t = (-slide + 30.0f) / 30.0f * 32.0f;
  // The bars are meant in screen units (-32, -32 - t) and (-32, t + 400), 48
  // units each at slide 0 and 80 at 30.0. The stretch pass reads its 640 x 480
  // space from (-32, -16), so they are moved by that origin: placed as they
  // stand they would cover 32 units at the top and 64 at the bottom.
  veil(ui, 0, -16 - t, 22, 3.5f, kLetterboxLayer, 0xFF000000u);
  veil(ui, 0, t + 416, 22, 3.5f, kLetterboxLayer, 0xFF000000u);
}

int32_t town_route_cue_image(const World& w) {
  for (int32_t f = 0; f < 6; ++f) {
    const Fighter& fighter = w.fighters[f];
    const BattleSlot& slot = w.battle_state.slots[f];
    if (!fighter.active || fighter.seat == -1) continue;
    if (slot.scene < 1 || slot.scene > 4 || slot.scene_phase != 1) continue;
    // The near test comes first because a countdown under 30.0 also passes the far one. 45.0 gives
    // the far cue; above 90.0 the search goes on to the next fighter.
    if (slot.timer <= kCueNear) return kRouteCueNear;
    if (slot.timer <= kCueFar) return kRouteCueFar;
  }
  return -1;
}
