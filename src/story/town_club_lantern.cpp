/*
 * Shows a menu as a turning wheel and hands the chosen item back as the exit code. Phase 0 sets
 * everything up, then come a timed fade-in, the active phase, a timed fade-out and a resting phase
 * that only draws. Two numbers drive the wheel: item is the cursor's target and shown_item the
 * place the wheel last stood at, and while they differ a turn runs from one to the other. Input
 * moves item, turn_wheel advances the turn and draw_wheel makes the angle from both.
 */
#include "src/story/town_club_lantern.h"

#include <numbers>
#include <string>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/input/pad_model.h"
#include "src/story/music.h"
#include "src/story/town_hub_internal.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

const std::string kLanternFile = "club_lantern";
constexpr float kEighth = std::numbers::pi_v<float> / 4;
constexpr float kWheelX = 262, kWheelY = 139;
constexpr float kWheelPivotX = 159.5f, kWheelPivotY = 80.5f;
constexpr int32_t kTurnSteps = 8;
constexpr int32_t kLanternPhaseFadeIn = 1, kLanternPhaseActive = 2, kLanternPhaseFadeOut = 3, kLanternPhaseDone = 4;

// Number n of a six-number table; -1 when the table is missing.
int32_t item_image(Ui& ui, const char* table, int32_t n) { return ui_table_int(ui, kLanternFile, table, n, -1); }

void set_line(Ui& ui, ClubLanternScreen& r, int32_t n) {
  std::string text;
  if (ui_find_table(ui, kLanternFile, "club_lantern_item_lines"))
    ui_table_string(text, ui, kLanternFile, "club_lantern_item_lines", n);
  std::vector<double> at;
  ui_table_values(at, ui, kLanternFile, "club_lantern_label_pos", 2);
  const int32_t x = static_cast<int32_t>(at[0]), y = static_cast<int32_t>(at[1]);
  ui_ticker_set(ui, r.labels[n], x, y, text, x, y, x + 180, y + 18);
}

void draw_wheel(Ui& ui, const ClubLanternScreen& r) {
  if (!ui_find_table(ui, kLanternFile, "club_lantern_item_sprites")) return;
  const float turn = town_club_turn(r.shown_item, r.item) * static_cast<float>(r.turn_step) / kTurnSteps;
  // Eight sprites an eighth of a turn apart fill the circle, starting one place before the shown
  // item. The double modulo wraps both ends: -1 becomes kClubItems - 1.
  for (int32_t i = r.shown_item - 1; i <= r.shown_item + 6; ++i) {
    SpriteDraw d;
    ui_sprite_draw(d, ui, item_image(ui, "club_lantern_item_sprites", (i % kClubItems + kClubItems) % kClubItems));
    d.pos[0] = kWheelX;
    d.pos[1] = kWheelY;
    d.pivot[0] = kWheelPivotX;
    d.pivot[1] = kWheelPivotY;
    // At step 4 the wheel is halfway; at step 8 the turn cancels the target's own offset, so the
    // target stands at angle 0.
    d.angle = static_cast<float>(i - r.shown_item) * kEighth + turn;
    d.layer = 3;
    ui_submit_sprite(ui, d);
  }
  if (!r.turning) {
    const int32_t lit = item_image(ui, "club_lantern_item_lit_sprites", r.item);
    if (lit >= 0) ui_draw_sprite(ui, lit, kWheelX, kWheelY, 4, 0xFFFFFFFFu, 0, 1);
  }
}

void draw(FrontEnd& fe, Ui& ui, ClubLanternScreen& r) {
  ui.draw_selected_garage_plate(*fe.world, r.plate_start, 399, 258, false);
  ui.draw_ticker(r.labels[r.item], 0xFFF2E8E8u, 263);
  draw_wheel(ui, r);
  town_hub::draw_counters(ui, *fe.world, 264);
  const LayoutTable* t = ui_find_table(ui, kLanternFile, "club_lantern_sprites");
  if (!t || t->sprite_slots.empty()) return;
  // Works on a copy of slot 0, so the table keeps its own sprite while the header follows the
  // cursor; the other slots are drawn from index 1 on.
  SpriteSlot header = t->sprite_slots[0];
  header.sprite = item_image(ui, "club_lantern_headers", r.item);
  if (header.sprite >= 0) ui.draw_sprite_entry(header);
  screens::draw_slot_run(ui, *t, 1);
}

void set_up(FrontEnd& fe, Ui& ui, ClubLanternScreen& r) {
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1643, -1);
  ui_timeline_open(ui, r.meter, "level_meter_b");
  // Both start equal, so the wheel stands still at first instead of turning to the item.
  r.item = r.shown_item = town_club_first_item(r.previous_state);
  for (int32_t n = 0; n < kClubItems; ++n) set_line(ui, r, n);
  music_menu_shuffle(fe.jukebox);
  music_menu_step(fe.jukebox, ui, 1.0f, fe.tick);
  r.timer = town_hub::half_second(ui);
  r.plate_start = -1;
  ui.fade_in(static_cast<float>(r.timer));
  if (r.previous_state == 41) ui_play_sound(ui, 0, 25);
  fe.screen.phase = kLanternPhaseFadeIn;
}

// The cursor moves only while the wheel stands; a started turn runs its
// nine updates (turn_step 0..8) and then the wheel shows the item.
void turn_wheel(Ui& ui, ClubLanternScreen& r, int32_t reference) {
  // The pointer's ring step gets its chance only when the menu cursor call returned 0, so one
  // update doesn't take both.
  if (!r.turning && frontend_menu_step_cursor(ui, r.item, 0, kClubItems, 0x17, -1, -1, nullptr) == 0)
    ui.ring_step(r.item, kClubItems, reference);
  if (r.item != r.shown_item && !r.turning) {
    ui_play_sound(ui, 0, 23);
    r.turning = 1;
    r.turn_step = 0;
    set_line(ui, r, r.item);
  } else if (r.turning && r.turn_step++ >= kTurnSteps) {
    r.turn_step = 0;
    r.turning = 0;
    r.shown_item = r.item;
  }
}

void interactive(FrontEnd& fe, Ui& ui, ClubLanternScreen& r) {
  const int32_t reference = item_image(ui, "club_lantern_item_sprites", 0);
  turn_wheel(ui, r, reference);
  draw(fe, ui, r);
  music_menu_step(fe.jukebox, ui, 1.0f, fe.tick);
  // Accept also works during a turn, since item already holds the target. It is tested before
  // cancel and wins if both come in one update.
  if (input_pad_accept_pressed(ui.pad) || (ui.pointer.pressed && ui.ring_pick(reference) == 0)) {
    ui_play_sound(ui, 0, r.item == kClubBackToMap ? 26 : 5);
    r.timer = town_hub::half_second(ui);
    ui.fade_out(static_cast<float>(r.timer), 0);
    fe.screen.phase = kLanternPhaseFadeOut;
  } else if (frontend_menu_cancel(ui)) {
    // Cancel only brings the cursor to the way out; accept then leaves.
    if (r.item != kClubBackToMap) {
      ui_play_sound(ui, 0, 23);
      // Moves the wheel's resting place to the current target, so the turn to the way out starts
      // from there; with the step set to 0 below, a turn under way begins again from that place.
      r.shown_item = r.item;
    } else {
      r.shown_item = kClubBackToMap;
    }
    r.turn_step = 0;
    r.item = kClubBackToMap;
  }
}

}  // namespace

int32_t town_club_first_item(int32_t previous_state) {
  switch (previous_state) {
    case 19:
      return 1;
    case 22:
      return 4;
    case 29:
      return 2;
    case 32:
      return 3;
    default:
      return 0;
  }
}

// Angle that brings item to the place of shown: from 1 to 3 it is minus two eighths, -90 degrees.
// Between item 0 and the way back the wheel takes one step across the seam instead of going round
// the long way.
float town_club_turn(int32_t shown, int32_t item) {
  if (shown == 0 && item == kClubBackToMap) return kEighth;
  if (shown == kClubBackToMap && item == 0) return -kEighth;
  return static_cast<float>(shown - item) * kEighth;
}

// Kept for set_up, which picks the first item and an entry sound by it in the first update that
// has a world.
void town_club_lantern_enter(FrontEnd& fe, Ui&) { fe.screen.record<ClubLanternScreen>().previous_state = fe.previous; }

void town_club_lantern_update(FrontEnd& fe, Ui& ui) {
  if (!fe.world) return;
  ClubLanternScreen& r = fe.screen.record<ClubLanternScreen>();
  ui_timeline_draw(ui, r.meter);
  ui_music_ticker_draw(ui, r.music);
  switch (fe.screen.phase) {
    case 0:
      set_up(fe, ui, r);
      break;
    case kLanternPhaseFadeIn:
      draw(fe, ui, r);
      music_menu_step(fe.jukebox, ui, 1.0f, fe.tick);
      // The timer is read before it is lowered, so a value of 30 ends the phase on its 31st
      // update. Only then do the plate's start frame and the music ticker get set.
      if (r.timer-- > 0) break;
      r.plate_start = static_cast<int32_t>(ui.frame_counter);
      ui_music_ticker_start(ui, r.music, 0, 339, 23);
      fe.screen.phase = kLanternPhaseActive;
      break;
    case kLanternPhaseActive:
      interactive(fe, ui, r);
      break;
    case kLanternPhaseFadeOut:
      draw(fe, ui, r);
      if (r.timer-- > 0) break;
      r.music.active = 0;
      // The wheel no longer takes input in this phase, so item is still the one that was accepted.
      fe.exit_code = r.item;
      fe.screen.phase = kLanternPhaseDone;
      break;
    default:
      draw(fe, ui, r);
      break;
  }
}

void town_club_lantern_leave(FrontEnd&, Ui& ui) { town_hub::leave_screen(ui); }
