/*
 * Drives the replay screen as a phase machine that town_replay_update advances: wait, request the
 * fight, show it while the view can change, fade out, done. frontend_town_replay_links hands over
 * references into the front end, so writes through the local links persist, while fight_running is
 * a copy taken when the links are built. town_replay_enter has to run first, because it resets the
 * delay, the finished flag and the view.
 */
#include "src/story/town_replay.h"

#include <string>
#include <vector>

#include "src/ui/layouts.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/pad_ops.h"

namespace {

constexpr int32_t kViews = 6;
constexpr unsigned kLeftRightWrap = 5;  // left and right on the pressed word, wrapping
constexpr int32_t kReplayKind = 3;

// The rectangle of the view's mark, empty when the row is missing.
UiRect view_rect(Ui& ui, int32_t view) {
  UiRect r;
  if (const SpriteSlot* s = ui_table_sprite(ui, "replay", "replay_sprites_2", view))
    ui_sprite_rect(r, ui, s->sprite, s->x, s->y, (s->flags & kUiCentred) != 0);
  return r;
}

void step_view(TownReplayLinks& l, Ui& ui) {
  int view = l.view;
  input_pad_step_cursor(ui.pad, view, 0, kViews, kLeftRightWrap);
  // Measured after the pad step, so a press is tested against the mark of the view just chosen.
  const UiRect mark = view_rect(ui, view);
  UiPointer& p = ui.pointer;
  if (p.wheel != 0) {
    // Adding 5 modulo 6 is one step back: view 0 becomes 5. The press is cleared so that code
    // after step_view in this update does not see it.
    view = p.wheel > 0 ? (view + 5) % kViews : (view + 1) % kViews;
    p.pressed = 0;
  } else if (p.pressed && p.over_rect(mark)) {
    view = (view + 1) % kViews;
    p.pressed = 0;
  }
  l.view = view;
}

}  // namespace

void town_replay_enter(FrontEnd& fe, Ui&) {
  TownReplayLinks l = frontend_town_replay_links(fe);
  l.screen = ReplayScreen{};
  l.replay_finished = 0;
  l.view = 5;
}

void town_replay_draw(Ui& ui, int32_t view) {
  std::vector<SpriteSlot> panel;
  ui_table_slots(panel, ui, "replay", "replay_sprites");
  for (const SpriteSlot& s : panel) ui.draw_sprite_entry(s);
  if (const SpriteSlot* mark = ui_table_sprite(ui, "replay", "replay_sprites_2", view)) ui.draw_sprite_entry(*mark);
}

void town_replay_update(FrontEnd& fe, Ui& ui) {
  TownReplayLinks l = frontend_town_replay_links(fe);
  switch (l.phase) {
    case 0:
      if (l.screen.delay-- >= 1) break;
      ui.use_texture_set(1680, -1);
      ui.use_texture_set(1663, -1);
      l.fight_request = kReplayKind;
      ui.fade_in(static_cast<float>(ui.cadence));
      l.phase = 1;
      break;
    case 1: {
      // A finished flag without a running fight passes too; otherwise a replay that could not
      // start would hold the screen here.
      if (!l.fight_running && !l.replay_finished) break;
      town_replay_draw(ui, l.view);
      l.update_fight_music(fe, ui);
      step_view(l, ui);
      bool leave = false;
      if (ui.fade_state == 0 && l.menu_accept(ui, nullptr)) {
        ui_play_sound(ui, 0, 5);
        leave = true;
      } else {
        leave = l.replay_finished == 1;
      }
      if (leave) {
        ui.fade_out(static_cast<float>(ui.cadence * 0.5), 0);
        l.phase = 2;
      }
      break;
    }
    case 2:
      if (l.fight_running) town_replay_draw(ui, l.view);
      if (ui.fade_state == 2) {
        ui_stop_music(ui);
        l.exit_code = 0;
        l.phase = 3;
      }
      break;
    default:
      break;
  }
}

void town_replay_leave(FrontEnd& fe, Ui& ui) {
  ui_stop_music(ui);
  frontend_town_replay_links(fe).end_fight = 1;
}
