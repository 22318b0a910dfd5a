// What the HUD draws over the whole screen rather than one view: the opening
// countdown, the letterbox bars of the HUD fade, the notice, and in versus
// fights the empty quarters and the versus menu with its quit box.
#include <algorithm>
#include <cmath>

#include "src/battle/hud_draw.h"
#include "src/battle/hud_internal.h"
#include "src/ui/ui_kit.h"
#include "src/world/queries.h"

namespace {

constexpr int32_t kImageCountdownLast = 3711;  // the last 30 steps
constexpr int32_t kImageCountdownFirst = 3712;
constexpr int32_t kImageBar = kUiVeilImage;  // 3708
constexpr int32_t kImageNotice = 3724;
constexpr int32_t kCountdownCode = 4096;
constexpr int32_t kBarCode = 0x7FFF;
constexpr size_t kVersusRows = 6;  // menu title, four entries, the empty quarter
constexpr int32_t kRowEmptyQuarter = 5;

void draw_countdown(const HudState& hud, Ui& ui) {
  const int32_t c = hud.intro_countdown;
  // Steps 90 to 31 show the first image and 30 to 1 the last; outside that range nothing is drawn.
  if (c < 1 || c > 90) return;
  SpriteDraw d;
  ui_sprite_draw(d, ui, c <= 30 ? kImageCountdownLast : kImageCountdownFirst);
  d.pos[0] = 320;
  d.pos[1] = 240;
  d.flags |= kUiCentred;
  d.layer = kCountdownCode;
  ui_submit_sprite(ui, d);
}

void draw_letterbox(const HudState& hud, Ui& ui, const World& w, float alpha) {
  if (hud.vs_active != 0 || w.battle_phase == 2) return;
  // Blends the last two fade values by alpha so the bars move smoothly between steps.
  const float e = hud.fade_prev + (hud.fade - hud.fade_prev) * alpha;
  if (!(e > 0) && hud.fade_state == 0) return;
  // f runs from 1 at fade 0 to 0 at fade 30, sliding the top bar from y -96 to -32 and the bottom
  // one from 496 to 400. At fade 15 they stand at -64 and 448.
  const float f = (30.0f - e) / 30.0f;
  hud_draw_image(ui, kImageBar, -32, -32 - 64 * f, 22.0f, 3.5f, 0, kBarCode, 0xFF000000u, kUiWholeWindow);
  hud_draw_image(ui, kImageBar, -32, 400 + 96 * f, 22.0f, 3.5f, 0, kBarCode, 0xFF000000u, kUiWholeWindow);
}

void draw_empty_quarters(const HudState& hud, Ui& ui, const World& w) {
  uint32_t mask = 0;
  for (int32_t i = 0; i < kFighterCount; ++i) {
    const int32_t seat = world_rumble_entrant_view(w, i).player;
    // The range test keeps the shift defined, since shifting a 32-bit value by 32 or more, or by a
    // negative count, is not.
    if (w.fighters[i].active && seat >= 0 && seat < 32) mask |= 1u << seat;
  }
  for (int q = 0; q < 4; ++q) {
    if (mask & (1u << q)) continue;
    // Works on a copy, so the one stored row serves each free quarter with its own position.
    SpriteSlot row = hud.battle_sprites[kRowEmptyQuarter];
    row.x = hud.vs_empty_view[q][0];
    row.y = hud.vs_empty_view[q][1];
    ui.draw_sprite_entry(row);
  }
}

uint32_t pulse_colour(const HudState& hud) {
  const float q = static_cast<float>(hud.update_count_total % 60);
  // g falls from 1 to 0.5 and back over 60 steps. Step 0 gives white, 0xFFFFFFFF, and step 30
  // gives 0xFFFED77F.
  const float g = std::fabs(q / 60.0f - 0.5f) + 0.5f;
  const uint32_t r = 254 + static_cast<uint32_t>(g), gr = 176 + static_cast<uint32_t>(79 * g),
                 b = static_cast<uint32_t>(255 * g);
  return 0xFF000000u | std::min(r, 255u) << 16 | std::min(gr, 255u) << 8 | std::min(b, 255u);
}

// Draws the quit box, if it is up, and then the title and entries; the box does not replace the
// rows. The box is copied, so drawing works on a local one.
void draw_versus_menu(HudState& hud, Ui& ui) {
  if (hud.vs_phase == 2 && hud.pause_shown == 1 && hud.pause_box_ready == 1) {
    MessageBox box = hud.pause_box;
    ui.draw_message_box_choice(box, hud.pause_choice != 0);
  }
  const uint32_t pulse = pulse_colour(hud);
  for (int32_t k = 0; k < 5; ++k) {
    // Each row opens over 6 clock units, starting 6 after the row before. At clock 15 rows 0 and 1
    // are full, row 2 is half open and the rest are skipped. Phase 3 inverts this, so the title
    // closes first.
    float o = std::clamp((hud.vs_clock - 6.0f * k) / 6.0f, 0.0f, 1.0f);
    if (hud.vs_phase == 3) o = 1 - o;
    if (!(o > 0)) continue;
    const SpriteSlot& row = hud.battle_sprites[static_cast<size_t>(k)];
    SpriteDraw d;
    ui_sprite_draw(d, ui, row.sprite);
    const float h = static_cast<float>(ui.sprite_height(row.sprite));
    d.pos[0] = row.x;
    // Half of the missing height is added to y as the row is squashed: a row 32 high at o = 0.5
    // moves by 8.
    d.pos[1] = row.y + (1 - o) * h / 2;
    d.scale[1] = o;
    d.layer = static_cast<uint32_t>(row.blend);
    d.opacity = row.z;
    d.flags = kUiCentreBySource | row.flags;
    // Row 0 is the title and keeps its own colour, so choice vs_count 0 is row 1. Only phase 2
    // pulses the chosen entry; the others are grey.
    d.colour = k == 0 ? row.color : (hud.vs_phase == 2 && k == hud.vs_count + 1 ? pulse : 0xFF808080u);
    ui_submit_sprite(ui, d);
  }
}

}  // namespace

void hud_draw_screen_overlays(HudState& hud, Ui& ui, const World& world, const HudView& view) {
  draw_countdown(hud, ui);
  draw_letterbox(hud, ui, world, view.alpha);
  // The slot is checked before it indexes the fighters, so an unset notice draws nothing.
  if (hud.notice_steps_left > 0 && hud_valid_slot(hud.notice) && world.fighters[hud.notice].active == 1) {
    hud_draw_contact_tag(hud, ui, world, hud.notice, 300, 280);
    hud_draw_image(ui, kImageNotice, 207, 92, 1, 1, 0, 257, 0xFFFFFFFFu, 0);
  }
  // The size test guards the fixed row indices used below, up to 5 for the empty quarter, so it
  // must stay ahead of both calls.
  if (hud.vs_active != 1 || hud.battle_sprites.size() < kVersusRows) return;
  if (hud.view_count >= 3) draw_empty_quarters(hud, ui, world);
  if (hud.vs_phase == 2 || hud.vs_phase == 3) draw_versus_menu(hud, ui);
}
