// The dealer screen's pictures: the frame of every phase (logo trail,
// scrolling backdrop, offer pictures, menu buttons, price), the machine
// menu and the garage carousel of the purchase.
#include <algorithm>
#include <cmath>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/garage/dealer.h"
#include "src/garage/garage.h"
#include "src/render/render.h"
#include "src/world/world.h"

namespace {

constexpr const char* kDealerDrawFile = "dealer";
constexpr uint32_t kDealerDrawOrange = 0xFFFF9400u;
constexpr uint32_t kDark = 0xFF333333u;

void dealer_draw_sprite(Ui& ui, int32_t image, float x, float y, uint32_t layer, uint32_t colour = 0xFFFFFFFFu,
            uint32_t flags = 0) {
  ui_draw_sprite(ui, image, x, y, layer, colour, flags, 1);
}

// Clamps before the cast, since converting a negative float to unsigned is undefined and a value
// over 255 would overflow the alpha byte; 127 gives 0x7FFFFFFF.
uint32_t alpha_white(float a) { return static_cast<uint32_t>(std::clamp(a, 0.0f, 255.0f)) << 24 | 0xFFFFFFu; }

int32_t table_number(Ui& ui, const char* table, int32_t n) { return shop_dealer_table_int(ui, table, n); }

// Draws the endless backdrop and moves it on by half a pixel, so each call is one scroll step.
// d.strip is the strip at d.strip_scroll; the others are laid out from it by their sprite widths.
void backdrop(Ui& ui, DealerScreen& d) {
  std::vector<double> strips;
  ui_table_values(strips, ui, kDealerDrawFile, "dealer_backdrop_strips", 18);
  auto image = [&](int32_t k) {
    // Each place owns six table values, of which the first four are its strip images. The double
    // modulo keeps negative k in range: at place 2, k = -1 reads entry 12 + 3 = 15.
    return static_cast<int32_t>(strips[static_cast<size_t>(6 * d.place + ((k % 4) + 4) % 4)]);
  };
  auto width = [&](int32_t k) { return static_cast<float>(ui.sprite_width(image(k))); };
  const float e = ui.renderer ? ui.renderer->view_fit(-1).widen : 0.0f;
  const float m = e + std::min(32.0f, e);
  constexpr uint32_t kGrey = 0xFF808080u;
  const int32_t i = d.strip;
  float x = d.strip_scroll;
  for (int32_t k = i; k < i + 3; ++k) {
    dealer_draw_sprite(ui, image(k), x, 0, 1, kGrey);
    x += width(k);
  }
  // A widened view needs more than three strips, so filling goes on to the right edge plus the
  // margin m. The width test ends the loop on an image without width, which would otherwise never
  // advance x.
  for (int32_t k = i + 3; x < 608 + m && width(k) >= 1; ++k) {
    dealer_draw_sprite(ui, image(k), x, 0, 1, kGrey);
    x += width(k);
  }
  if (d.strip_scroll > 32 - m) {
    float left = d.strip_scroll;
    for (int32_t k = i - 1; width(k) >= 1; --k) {
      left -= width(k);
      if (left <= 32 - m) break;
      dealer_draw_sprite(ui, image(k), left, 0, 1, kGrey);
    }
  }
  d.strip_scroll -= 0.5f;
  const float w = width(i);
  // Once strip i has scrolled out by its whole width, the next one takes over at the same spot.
  // With w = 640, a scroll of -640 becomes 0, just where the following strip was already drawn, so
  // nothing jumps.
  if (w > 0 && d.strip_scroll <= -w) {
    d.strip_scroll += w;
    d.strip = (i + 1) % 4;
  }
}

void logo(Ui& ui, DealerScreen& d) {
  const int32_t image = table_number(ui, "dealer_logos", d.place);
  auto copy = [&](float x, float y, float scale, uint32_t colour) {
    if (image < 0) return;
    SpriteDraw s;
    ui_sprite_draw(s, ui, image);
    s.pos[0] = x;
    s.pos[1] = y;
    s.scale[0] = s.scale[1] = scale;
    s.layer = 257;
    s.colour = colour;
    s.flags |= 0x10;
    ui_submit_sprite(ui, s);
  };
  // While either fade runs, a single large copy stands at the trail's t = 1 position. Its alpha is
  // 127 during the screen fade, then climbs from 127 to 255 with menu_fade.
  if (d.screen_fade < 1 || d.menu_fade < 1) {
    const float a = d.screen_fade < 1 ? 127.0f : std::trunc((d.menu_fade + 1) * 127.5f);
    copy(155, 81, 1.875f, alpha_white(a));
    return;
  }
  // Goes from the oldest trail entry to the newest, so the strongest copy is submitted last. Alpha
  // falls by 0.7 per entry: 255, 178, 124 and so on. At t = 0 the logo is at (95, 115) in scale 1,
  // at t = 1 at (155, 81) in scale 1.875.
  for (int32_t n = 14; n >= 0; --n) {
    const float t = d.trail[n];
    const float a = std::trunc(255.0f * std::pow(0.7f, static_cast<float>(n)));
    copy(95 + 60 * t, 115 - 34 * t, 1 + 0.875f * t, alpha_white(a));
  }
}

}  // namespace

// Also advances the logo trail, the backdrop scroll and the picture fade, so a second call within
// one frame would speed up all three.
void shop_dealer_draw(FrontEnd& fe, Ui& ui, DealerScreen& d, bool lit) {
  const int32_t p = d.place;
  // Shifts the history one place towards the end, dropping the oldest value; the ranges overlap,
  // so the copy has to run backwards. The new head then moves by 0.125, taking eight draws between
  // the large logo and the small one used while an offer is on show.
  std::move_backward(std::begin(d.trail), std::end(d.trail) - 1, std::end(d.trail));
  d.trail[0] = std::clamp(d.trail[0] + (d.shown >= 0 ? -0.125f : 0.125f), 0.0f, 1.0f);
  backdrop(ui, d);
  const LayoutTable* rows = ui_find_table(ui, kDealerDrawFile, "dealer_screen_rows");
  // The place's entry is at 10 + p, so 13 numbers are needed to cover places 0 to 2.
  if (rows && rows->numbers.size() >= 13)
    dealer_draw_sprite(ui, static_cast<int32_t>(rows->numbers[static_cast<size_t>(10 + p)]), 0, 0, 258);
  dealer_draw_sprite(ui, table_number(ui, "dealer_bottom_panels", p), 0, 376, 257);
  logo(ui, d);
  {
    SpriteDraw bar;
    ui_sprite_draw(bar, ui, 1212);
    bar.pos[0] = 0;
    bar.pos[1] = 350;
    bar.scale[0] = 100;
    bar.layer = 257;
    ui_submit_sprite(ui, bar);
  }
  const UiScale pop = ui_pop_in(5, 10, d.profile_step);
  const int32_t panel = table_number(ui, "dealer_profile_panel_block", 13 + p);
  if (pop.x > 0 && pop.y > 0 && panel >= 0) {
    SpriteDraw s;
    ui_sprite_draw(s, ui, panel);
    s.pos[0] = 318;
    s.pos[1] = 212;
    s.scale[0] = pop.x;
    s.scale[1] = pop.y;
    s.layer = 258;
    s.flags |= kUiCentred;
    ui_submit_sprite(ui, s);
  }
  // This frame uses the value from before the step, so a fade reset to 0 really starts at 0; it is
  // complete after about twenty draws.
  const float j = d.picture_fade;
  d.picture_fade = j >= 1 ? 1.0f : j + 0.05f;
  dealer_draw_sprite(ui, 1213, d.screen_fade * 400 - 400, 385, 257);
  if (d.shown >= 0) dealer_draw_sprite(ui, table_number(ui, "dealer_machine_plates", p), 40, 284, 257);
  const bool on_offer = d.cursor >= 1 && d.cursor <= 3;
  if (on_offer && d.offer_picture[d.cursor - 1] != -1) {
    // The old picture fades out only if the previous cursor was also on an offer with a picture;
    // otherwise the new one fades in alone. At j = 0.25 the old one has alpha 191 and the new one
    // 63, on the layer above.
    const bool last_on_offer = d.cursor_last >= 1 && d.cursor_last <= 3 && d.offer_picture[d.cursor_last - 1] != -1;
    if (last_on_offer)
      dealer_draw_sprite(ui, d.offer_picture[d.cursor_last - 1], 122, 275, 257, alpha_white(std::trunc((1 - j) * 255)));
    dealer_draw_sprite(ui, d.offer_picture[d.cursor - 1], 122, 275, 258, alpha_white(std::trunc(std::min(j, 1.0f) * 255)));
  }
  std::vector<double> start, at;
  ui_table_values(start, ui, kDealerDrawFile, "dealer_menu_button_start", 10);
  ui_table_values(at, ui, kDealerDrawFile, "dealer_menu_button_x", 10);
  for (int32_t k = 0; k < 5; ++k) {
    // Both tables hold x, y pairs for the five buttons. The plain button slides right from its
    // start x by 800 times menu_fade and std::min stops it at its final x; the lit one waits until
    // the slide is over.
    const float x = static_cast<float>(at[2 * k]), y = static_cast<float>(at[2 * k + 1]);
    if (d.cursor == k && d.menu_fade >= 1) dealer_draw_sprite(ui, d.button_lit[k], x, y, 259, 0xFFFFFFFFu, lit ? 0x2000u : 0u);
    dealer_draw_sprite(ui, d.button_plain[k], std::min(x, static_cast<float>(start[2 * k]) + d.menu_fade * 800), y, 258);
  }
  if (fe.world) {
    ui_draw_day_counter(ui, *fe.world, 264);
    ui_draw_money_counter(ui, *fe.world, 264);
  }
  if (d.shown >= 0) {
    dealer_draw_sprite(ui, 3723, 416, 330, 257);
    ui.draw_money(shop_dealer_offer_price(fe, d, d.shown), 570, 330, 257, 10, 0xFFF0F0F0u);
  }
}

void shop_dealer_draw_machine_menu(Ui& ui, DealerScreen& d) {
  dealer_draw_sprite(ui, 1194, 187, 220, 258);
  SpriteSlot slot;
  ui_table_slot(slot, ui, kDealerDrawFile, "dealer_machine_menu_sprites", d.machine_cursor);
  if (slot.sprite >= 0) ui.draw_sprite_entry(slot);
}

void shop_dealer_draw_garages(FrontEnd& fe, Ui& ui, DealerScreen& d, bool lit) {
  dealer_draw_sprite(ui, 1206, 191, 186, 260);
  dealer_draw_sprite(ui, 1207, 201, 224, 261);
  dealer_draw_sprite(ui, 1207, 422, 224, 261, 0xFFFFFFFFu, 0x400);
  const int32_t c = d.garage_before;
  int32_t b = d.garage_cursor;
  // Unwraps the step across the ends, so that 9 to 0 counts as 9 to 10 and 0 to 9 as 0 to -1. The
  // carousel then moves one cell instead of nine, and c < b gives the right direction for the
  // arrow.
  if (c == 9 && b == 0) b = 10;
  if (c == 0 && b == 9) b = -1;
  if (d.slide < 8) {
    if (c < b)
      dealer_draw_sprite(ui, 1207, 422, 224, 261, kDealerDrawOrange, 0x400);
    else
      dealer_draw_sprite(ui, 1207, 201, 224, 261, kDealerDrawOrange);
  }
  for (int32_t i = -2; i <= 2; ++i) {
    const int32_t g = ((c + i) % 10 + 10) % 10;
    const int32_t label = table_number(ui, "dealer_garage_labels", g);
    // A locked garage reports only its locked bit, so it is shown dark just like an occupied one.
    const bool empty = fe.world && (garage_status(fe.parts, fe.world->garages, g) & kGarageEmpty) != 0;
    if (d.slide == 8 && g == d.garage_cursor)
      dealer_draw_sprite(ui, label, 283, 218, 259, empty ? kDealerDrawOrange : kDark, lit ? 0x2000u : 0u);
    if (label < 0) continue;
    SpriteDraw s;
    ui_sprite_draw(s, ui, label);
    // Cells are 56 apart and slide runs to 8 in steps worth 7 pixels. Going from garage 3 to 4,
    // slide 0 has 3 at x 283, slide 4 shifts all cells by -28, and slide 8 shifts them by -56,
    // which puts 4 at 283.
    s.pos[0] = static_cast<float>(56 * i + d.slide * (c - b) * 7 + 283);
    s.pos[1] = 218;
    s.layer = 258;
    s.colour = empty ? 0xFFFFFFFFu : kDark;
    ui_submit_sprite_clipped(ui, s, 219, 218, 420, 258);
  }
}
