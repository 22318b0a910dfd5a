// The lobby's area select (phases 7 and 10, and the screen that phases 8,
// 14 and -1 keep drawing): area pairs with two variants each, a random item
// and back; the chosen area is pair x 2 + variant.
#include <algorithm>
#include <cmath>

#include "src/frontend/frontend.h"
#include "src/story/town_area_draw.h"
#include "src/ui/talk_runner.h"
#include "src/ui/ui_kit.h"
#include "src/versus/lobby_internal.h"
#include "src/world/pad_ops.h"

namespace {

// Moves one cursor, shared by all seats, through the steps of area_step: 0 picks an item, 1 and 3
// fade the variant panel in and out, 2 picks the variant, and 4 or 5 mark a finished choice, which
// vs_area_update turns into the stage and the fight phase. Drawing is part of the control flow:
// draw_picture ends a picture exchange and moves area_shown up to the cursor, and step 0 acts on
// an accept only after that. vs_area_open has to set up the cursor and the slide before the first
// update.
constexpr int32_t kItems = 6;
constexpr int32_t kRandomItem = 4;
constexpr int32_t kBackItem = 5;
constexpr float kMenuY = 371;
constexpr uint32_t kLobbyAreaStepFlags = kStepHorizontal | kStepRepeat | kStepWrapFresh | kStepLeftStick;  // 23
constexpr uint32_t kDimColour = 0xFF606060u;

// Counts columns, not items: 6 at offset 0, 3 at offset 3. Column m holds item offset + m; the
// slide, the rects and the targets go by column, while area_cursor and the image tables go by
// item.
int32_t menu_count(const VsLobby& l) { return kItems - vs_area_offset(l); }

int32_t item_image(Ui& ui, int32_t n) { return vs_int(ui, 0x1FFC8C + 4u * static_cast<uint32_t>(n)); }

int32_t preview(Ui& ui, int32_t n, int32_t v) {
  return vs_int(ui, 0x1FFCA8 + 16u * static_cast<uint32_t>(n) + 4u * static_cast<uint32_t>(v));
}

int32_t target_x(Ui& ui, const VsLobby& l, int32_t m) {
  const uint32_t base = vs_area_offset(l) == 0 ? 0x19EAE0u : 0x19EB04u;
  return vs_int(ui, base + 4u * static_cast<uint32_t>(m));
}

// The flickering preview and the final random pick draw from the same state, so the time spent on
// the random item changes what the pick yields.
int32_t menu_rand(VsLobby& l) { return talk_random_next(l.random_state); }

// The rects follow the slide's current x, so the pointer hits an item where it is while the menu
// still moves. Only the first menu_count entries are written, and a column without an image keeps
// an empty rect.
void item_rects(Ui& ui, const VsLobby& l, UiRect out[kItems]) {
  const int32_t offset = vs_area_offset(l);
  for (int32_t m = 0; m < menu_count(l); ++m) {
    out[m] = UiRect{};
    const int32_t image = item_image(ui, offset + m);
    if (image >= 0) ui_sprite_rect(out[m], ui, image, static_cast<float>(l.slide.x[m]), kMenuY, false);
  }
}

// Step 0 of one seat; true when the seat loop ends.
bool choose_item(FrontEnd& fe, Ui& ui, int32_t i, const PadState& pad, const UiRect* rects) {
  VsLobby& l = fe.lobby;
  const int32_t offset = vs_area_offset(l);
  const int32_t old = l.area_cursor;
  input_pad_step_cursor(pad, l.area_cursor, offset, menu_count(l), kLobbyAreaStepFlags);
  const int32_t picked = vs_seat_pick(fe, ui, i, rects, menu_count(l));
  if (picked >= 0) l.area_cursor = offset + picked;
  if (l.area_cursor != old) ui_play_sound(ui, 0, kVsSoundMove);
  const bool accept = vs_seat_accept(fe, ui, i, pad, &rects[l.area_cursor - offset]);
  // An accept acts only on an item whose picture has fully arrived. One pressed during an exchange
  // does nothing here, yet the function still returns true and ends the seat loop for this update.
  if (accept && l.area_cursor == l.area_shown && l.fade_start < 0) {
    ui_play_sound(ui, 0, kVsSoundAccept);
    if (l.area_cursor == kRandomItem) {
      l.area_step = 5;
      // Offset 0 draws from all eight areas. Offset 3 leaves only pair 3, so the draw gives 6 or
      // 7.
      l.area_choice = offset == 0 ? menu_rand(l) % 8 : menu_rand(l) % 2 + 6;
    } else if (l.area_cursor == kBackItem) {
      ui.fade_out(vs_half_second(ui), 0);
      vs_set_phase(l, kVsPhaseBackToPick);
    } else {
      l.area_step = 1;
      l.area_ticks = 0;
      l.variant = 0;
      l.variant_other = 1;
    }
    return true;
  }
  const bool cancel = !accept && vs_seat_cancel(fe, ui, i, pad);
  if (cancel) {
    ui_play_sound(ui, 0, kVsSoundMove);
    // A cancel does not leave the screen; it puts the cursor on the back item, which then needs an
    // accept.
    l.area_cursor = kBackItem;
  }
  // Also restarts an exchange that is still running; area_shown keeps the earlier item until one
  // completes.
  if (l.area_cursor != old) l.fade_start = static_cast<int32_t>(ui.frame_counter);
  return accept || cancel;
}

// Step 2 of one seat; true when the seat loop ends.
bool choose_variant(FrontEnd& fe, Ui& ui, int32_t i, const PadState& pad, const UiRect* rects) {
  VsLobby& l = fe.lobby;
  const int32_t old = l.variant;
  input_pad_step_cursor(pad, l.variant, 0, 2, kLobbyAreaStepFlags);
  const int32_t picked = vs_seat_pick(fe, ui, i, rects, 2);
  if (picked >= 0) l.variant = picked;
  if (l.variant != old) {
    ui_play_sound(ui, 0, kVsSoundMove);
    // draw_picture fades from this variant, so it must be the one just left.
    l.variant_other = l.variant == 0 ? 1 : 0;
    l.fade_start = static_cast<int32_t>(ui.frame_counter);
  }
  if (vs_seat_accept(fe, ui, i, pad, &rects[l.variant])) {
    ui_play_sound(ui, 0, kVsSoundAccept);
    l.area_step = 4;
    // Pair 2 with variant 1 gives area 5.
    l.area_choice = l.area_cursor * 2 + l.variant;
    return true;
  }
  if (vs_seat_cancel(fe, ui, i, pad)) {
    ui_play_sound(ui, 0, kVsSoundBack);
    l.area_step = 3;
    l.area_ticks = 0;
    // Variant 0 is already on screen and needs no exchange; variant 1 has to fade back to it while
    // the panel closes.
    if (l.variant == 1) {
      l.variant = 0;
      l.variant_other = 1;
      l.fade_start = static_cast<int32_t>(ui.frame_counter);
    }
    return true;
  }
  return false;
}

void renew_random_shown(Ui& ui, VsLobby& l) {
  if (ui.frame_counter % 4 != 0) return;
  if (vs_area_offset(l) != 0) {
    l.random_shown = l.random_shown == 6 ? 7 : 6;
    return;
  }
  const int32_t previous = l.random_shown;
  // Draws again until the area differs, so the preview visibly changes at each renewal.
  do {
    l.random_shown = menu_rand(l) % 8;
  } while (l.random_shown == previous);
}

void draw_plates(Ui& ui, int32_t n, float opacity, uint32_t first_code) {
  const uint32_t at = 0x1FFCB0u + 16u * static_cast<uint32_t>(n);
  ui_draw_sprite(ui, vs_int(ui, at), 41, 250, first_code, kVsWhite, 0, opacity);
  ui_draw_sprite(ui, vs_int(ui, at + 4), 316, 111, 258, kVsWhite, 0, opacity);
}

void draw_picture(Ui& ui, VsLobby& l) {
  int32_t picture = preview(ui, l.area_cursor, l.variant);
  if (l.area_cursor == kRandomItem) {
    renew_random_shown(ui, l);
    picture = town_area_tab_value(ui, l.random_shown);
  }
  const int32_t old = preview(ui, l.area_shown, l.variant_other);
  if (l.fade_start < 0) {
    ui_draw_sprite(ui, picture, 71, 115, 3, kVsWhite, 0, 1);
    draw_plates(ui, l.area_cursor, 1, 261);
    return;
  }
  // Kept because area_shown may be overwritten below, while the outgoing plates still have to be
  // those of the old item.
  const int32_t shown = l.area_shown;
  // Runs from 0 to 1 over 21 frames: 7 frames in, the new plates have opacity 1/3 and the old ones
  // 2/3.
  const float e =
      std::clamp(static_cast<float>(static_cast<int64_t>(ui.frame_counter) - l.fade_start) / 21, 0.0f, 1.0f);
  // true while the exchange still runs
  if (!town_draw_area_picture(ui, picture, old, l.fade_start, 71, 115, 3, 0)) {
    l.fade_start = -1;
    l.area_shown = l.area_cursor;
  }
  draw_plates(ui, l.area_cursor, e, 261);
  draw_plates(ui, shown, 1 - e, 262);
}

void draw_menu(Ui& ui, VsLobby& l) {
  const int32_t offset = vs_area_offset(l);
  const int32_t count = menu_count(l);
  int32_t targets[kItems] = {};
  int32_t images[kItems] = {};
  for (int32_t m = 0; m < count; ++m) {
    targets[m] = target_x(ui, l, m);
    images[m] = item_image(ui, offset + m);
  }
  ui.draw_slide_in(l.slide, count, 24, 258, kMenuY, targets, images);
  const int32_t marker = vs_int(ui, 0x1FFC74 + 4u * static_cast<uint32_t>(l.area_cursor));
  // The marker image is looked up by item, but its place on the slide by column, hence the
  // subtraction.
  const int32_t column = std::clamp(l.area_cursor - offset, 0, kItems - 1);
  ui_draw_sprite(ui, marker, static_cast<float>(l.slide.x[column]), kMenuY, 259, kVsWhite, kUiSoftPulse, 1);
  SpriteSlot bar = vs_row_slot(ui, 120);
  bar.x = static_cast<float>(l.slide.x[count - 1] - 356);
  vs_draw_row(ui, bar, 1, 1, 4, 0, false);
}

void draw_variant_panel(Ui& ui, const VsLobby& l) {
  if (l.area_step < 1 || l.area_step > 4) return;
  const float ticks = static_cast<float>(l.area_ticks) / 12;
  // At 6 ticks the panel is half visible, in either direction. Step 2 and step 4 show it in full.
  const float d = l.area_step == 1 ? ticks : l.area_step == 3 ? 1 - ticks : 1;
  const uint32_t pulse = vs_pulse_colour(ui.frame_counter);
  vs_draw_row(ui, vs_row_slot(ui, 113), 1, 1, 0, kVsWhite, true, d);
  vs_draw_row(ui, vs_row_slot(ui, 114), 1, 1, 0, l.variant == 0 ? pulse : kDimColour, true, d);
  vs_draw_row(ui, vs_row_slot(ui, 116), 1, 1, 0, l.variant == 1 ? pulse : kDimColour, true, d);
}

}  // namespace

// Three or more joined seats drop the first three pairs from the menu, leaving pair 3, random and
// back.
int32_t vs_area_offset(const VsLobby& lobby) {
  int32_t n = 0;
  for (uint8_t j : lobby.joined) n += j ? 1 : 0;
  return n >= 3 ? 3 : 0;
}

// f swings from 1 at frame 0 to 0.5 at frame 30 and back. At 1 the sum adds 0x014FFF to the amber
// and gives pure white; at 0.5 it adds 0x277F. No channel can carry into the next.
uint32_t vs_pulse_colour(uint32_t frame) {
  const float f = std::fabs(static_cast<float>(frame % 60) / 60 - 0.5f) + 0.5f;
  const uint32_t add =
      (static_cast<uint32_t>(f) << 16) | (static_cast<uint32_t>(79 * f) << 8) | static_cast<uint32_t>(255 * f);
  return kVsAmber + add;
}

void vs_area_open(FrontEnd& fe, Ui& ui) {
  VsLobby& l = fe.lobby;
  const int32_t offset = vs_area_offset(l);
  // Equal values mean no exchange is pending, so the first item can be accepted at once.
  l.area_cursor = l.area_shown = offset;
  l.area_step = 0;
  l.variant = l.variant_other = 0;
  l.fade_start = -1;
  int32_t starts[kItems] = {};
  // The table is indexed by item and the slide by column: at offset 3, entry 3 becomes column 0.
  for (int32_t n = offset; n < kItems; ++n) starts[n - offset] = vs_int(ui, 0x19EAC8 + 4u * static_cast<uint32_t>(n));
  ui_slide_init(l.slide, kItems - offset, starts);
  l.slide.start_frame = static_cast<int32_t>(ui.frame_counter);
  ui.fade_in(vs_half_second(ui));
  vs_set_phase(l, kVsPhaseArea);
  vs_area_update(fe, ui);
}

void vs_area_update(FrontEnd& fe, Ui& ui) {
  VsLobby& l = fe.lobby;
  UiRect items[kItems];
  item_rects(ui, l, items);
  const UiRect variants[2] = {vs_slot_rect(ui, 114), vs_slot_rect(ui, 116)};
  for (int32_t i = 0; i < kVsSeats; ++i) {
    const PadState* pad = vs_seat_pad(fe, ui, i);
    if (!pad) continue;
    bool ends = false;
    switch (l.area_step) {
      case 0:
        ends = choose_item(fe, ui, i, *pad, items);
        break;
      case 1:
      case 3: {
        const int32_t before = l.area_ticks;
        // The count runs inside the seat loop, so each active pad adds a tick: the 12 ticks take
        // twelve updates with one pad and six with two.
        l.area_ticks += 1;
        if (before > 10) {
          if (l.area_step == 1) {
            l.area_step = 2;
          } else {
            l.area_step = 0;
            l.variant = l.variant_other = 0;
          }
        }
        break;
      }
      case 2:
        ends = choose_variant(fe, ui, i, *pad, variants);
        break;
      default:
        break;
    }
    if (ends) break;
  }
  vs_draw_area_screen(fe, ui);
  // Checked after the drawing, so the update that makes the choice still shows the screen before
  // the fade starts.
  if (l.phase == kVsPhaseArea && (l.area_step == 4 || l.area_step == 5)) {
    l.area = l.area_choice;
    ui.fade_out(vs_half_second(ui), 0);
    vs_set_phase(l, kVsPhaseFight);
  }
}

// Changes state as well as drawing: it can end the exchange and renew the random preview, so a
// second call in one frame may draw another random area.
void vs_draw_area_screen(FrontEnd& fe, Ui& ui) {
  VsLobby& l = fe.lobby;
  vs_draw_sprite_list(ui, "vs_area_select_sprites");
  ui.draw_ticker(l.help[2], kVsTextColour, 263);
  ui_draw_sprite(ui, 852, 21, 97, 260, kVsWhite, 0, 1);
  draw_picture(ui, l);
  draw_menu(ui, l);
  draw_variant_panel(ui, l);
  ui.blink_base = ui.frame_counter;
}
