// The chip carousel's input and pictures and the chip card.
#include "src/garage/chip_carousel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "src/garage/parts_catalog.h"
#include "src/input/pad_model.h"
#include "src/ui/menu_anims.h"
#include "src/ui/numbers.h"
#include "src/ui/ui_kit.h"

namespace {

constexpr uint32_t kCarouselLightWhite = 0xFFF0F0F0u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr UiRect kCarouselStrip{104, 100, 536, 302, -1};
// Between the halves, x 246 to 396 belongs to neither, so a press on the centre card turns
// nothing.
constexpr UiRect kLeftHalf{104, 100, 246, 290, -1};
constexpr UiRect kRightHalf{396, 100, 536, 290, -1};

void carousel_sprite(Ui& ui, int32_t image, float x, float y, uint32_t layer, uint32_t colour = 0xFFFFFFFFu,
            uint32_t flags = 0) {
  ui_draw_sprite(ui, image, x, y, layer, colour, flags, 1);
}

// A carousel_sprite scaled about its centre, optionally clipped.
void scaled(Ui& ui, int32_t image, float x, float y, uint32_t layer, uint32_t colour, float sx, float sy,
            const UiRect* clip) {
  // A negative image means there is nothing to draw, which is how a card without a catalogue row
  // goes without its identity sprite.
  if (image < 0) return;
  SpriteDraw d;
  ui_sprite_draw(d, ui, image);
  d.pos[0] = x;
  d.pos[1] = y;
  d.scale[0] = sx;
  d.scale[1] = sy;
  d.layer = layer;
  d.colour = colour;
  d.flags = kUiCentred;
  if (clip)
    ui_submit_sprite_clipped(ui, d, clip->x0, clip->y0, clip->x1, clip->y1);
  else
    ui_submit_sprite(ui, d);
}

// Hands the value over twice, cut to an integer and as a float: 12.75 arrives as 12 and 12.75.
// Callers that want a rounded whole number must round first, as lock_box does.
void number(Ui& ui, uint32_t font, double v, float x, float y, uint32_t layer, uint32_t colour, int32_t digits,
            int32_t decimals) {
  ui_draw_number(ui, font, static_cast<int64_t>(v), static_cast<float>(v), x, y, layer, colour, digits, decimals, 1, 0);
}

// Null when the id has no row of its own (the catalogue's accessor would
// answer row 0 past the end).
const PartsCatalog::ChipRow* chip_row(const PartsCatalog& cat, int32_t id) {
  return id >= 0 && static_cast<size_t>(id) < cat.chips.size() ? &cat.chips[static_cast<size_t>(id)] : nullptr;
}

// Any kind other than 1 or 2 takes row 0, which keeps the index inside the three-row box tables.
int32_t shape_of(int32_t kind) { return kind == 1 || kind == 2 ? kind : 0; }

// (x0, x1, y0, y1) of lock range boxes A and B by shape.
constexpr float kBoxA[3][4] = {{40, 120, 40, 120}, {60, 180, 20, 60}, {20, 60, 60, 180}};
constexpr float kBoxB[3][4] = {{70, 160, 70, 160}, {135, 210, 45, 70}, {45, 70, 135, 210}};

void lock_box(Ui& ui, const float (&shape)[4], float range, const int32_t (&corners)[4], float number_y,
              int32_t middle) {
  // Places the size between the shape's two ends by range over 999. For the square shape of box A,
  // range 0 gives s 40 and range 999 gives 120, so the corners stand 10 to 30 pixels from the
  // centre at 310, 217. The range is not clamped here.
  const float v = range / 999.0f;
  const float s = shape[0] + (shape[1] - shape[0]) * v;
  const float t = shape[2] + (shape[3] - shape[2]) * v;
  carousel_sprite(ui, corners[0], 310 - s / 4, 217 - t / 4, 260);
  carousel_sprite(ui, corners[1], 310 + s / 4, 217 - t / 4, 260);
  carousel_sprite(ui, corners[2], 310 - s / 4, 217 + t / 4, 260);
  carousel_sprite(ui, corners[3], 310 + s / 4, 217 + t / 4, 260);
  // Shows twice the size, rounded to the nearest whole number: s 120 is shown as 240. Without the
  // added half the cast in number would cut the fraction off.
  number(ui, 8, std::floor(2 * s + 0.5f), 521, number_y, 260, kCarouselLightWhite, 3, 0);
  number(ui, 8, std::floor(2 * t + 0.5f), 569, number_y, 260, kCarouselLightWhite, 3, 0);
  scaled(ui, middle, 310, 217, 260, 0xFFFFFFFFu, s / 16, t / 16, nullptr);
}

}  // namespace

void garage_chip_carousel_reset(ChipCarousel& c) {
  // The defaults hide the cards, replay the opening and mark no turn as running. A screen that
  // then sets centre must set turn_target as well, because the cards are placed from the target.
  const int32_t scroll = c.scroll;
  c = ChipCarousel{};
  c.scroll = scroll;
}

int32_t garage_chip_lock_icon(int32_t lock_kind) {
  constexpr int32_t kIcons[3] = {3663, 3661, 3665};
  // The remainder of a negative number is negative in C++, so 3 is added before the second one: -1
  // gives -1, then 2, and the third icon.
  return kIcons[((lock_kind % 3) + 3) % 3];
}

int garage_chip_carousel_input(Ui& ui, ChipCarousel& c, int32_t count, bool wrap, const UiRect& leave_rect) {
  // A turn lasts eight updates and takes no input. Only at its end does turn_target catch up with
  // centre; doing it sooner would make the cards jump.
  if (c.turn_frame <= 7) {
    if (++c.turn_frame == 8) c.turn_target = c.centre;
    ui.blink_base = ui.frame_counter;
    return 0;
  }
  // The draw function counts the fades down, so input opens only once drawing has shown the cards.
  // A count of 0 must stop here because the wrap below divides by it.
  if (count <= 0 || c.fades[3] > 0) return 0;
  UiPointer& p = ui.pointer;
  // A resting pointer is ignored, otherwise it would undo a choice made with the pad on every
  // update.
  if (p.moved || p.pressed) {
    // The order of the areas matches on_leave: index 0 is the strip, 1 the leave button.
    const UiRect areas[2] = {kCarouselStrip, leave_rect};
    const int32_t over = p.pick_rect(areas, 2);
    if (over >= 0 && over != c.on_leave) {
      c.on_leave = static_cast<uint8_t>(over);
      ui_play_sound(ui, 0, 3);
      return 2;
    }
  }
  int step = 0;
  bool wheel_moved = false;
  if (!c.on_leave) {
    int centre = c.centre;
    step = input_pad_step_cursor(ui.pad, centre, 0, count, wrap ? 0x17u : 0x13u);
    if (step != 0) {
      c.centre = centre;
      ui_play_sound(ui, 0, 4);
      ui.blink_base = ui.frame_counter;
    } else {
      // The pad goes first, then a click on either half, then the wheel, so one update turns the
      // strip by at most one chip.
      int want = 0;
      bool clicked = false;
      if (p.pressed && p.over_rect(kLeftHalf)) {
        want = -1, clicked = true;
      } else if (p.pressed && p.over_rect(kRightHalf)) {
        want = 1, clicked = true;
      } else if (p.wheel != 0) {
        want = p.wheel < 0 ? 1 : -1;
        wheel_moved = true;
      }
      const int32_t to = c.centre + want;
      if (want != 0 && (wrap || (to >= 0 && to < count))) {
        // Folds a step past either end: with 5 chips, -1 becomes 4 and 5 becomes 0.
        c.centre = ((to % count) + count) % count;
        step = want;
        ui_play_sound(ui, 0, 4);
        // Uses the press up so that code reading the pointer later in the same update does not act
        // on it too.
        if (clicked) p.pressed = 0;
        ui.blink_base = ui.frame_counter;
      }
    }
    if (step != 0) {
      // turn_target still holds the old centre, so the cards start from where they stood. Going to
      // the next chip moves the strip left, hence the opposite sign.
      c.turn_frame = 0;
      c.direction = step > 0 ? -1 : 1;
    }
  }
  // A wheel movement belongs to the strip, even when the end of the list blocked it. If the leave
  // choice does change here, 2 is returned in place of a step.
  if (!wheel_moved) {
    int choice = c.on_leave;
    if (input_pad_step_cursor(ui.pad, choice, 0, 2, 0x12u) != 0) {
      c.on_leave = static_cast<uint8_t>(choice);
      ui_play_sound(ui, 0, 3);
      return 2;
    }
  }
  return step;
}

float garage_chip_card_x(const ChipCarousel& c, const ChipCarouselLook& look, int32_t l, int32_t r) {
  float x = static_cast<float>((l - r) * look.spacing + 321);
  // With spacing 150 the next card rests at 471; at frame 4 of a turn to it the offset is -75,
  // which gives 396. After eight frames the offset would be one full spacing, just what moving the
  // reference by one card gives, so the change of target is not visible.
  if (c.turn_frame < 8) x += static_cast<float>(c.turn_frame * c.direction) * static_cast<float>(look.spacing) * 0.125f;
  return x;
}

void garage_chip_carousel_draw(Ui& ui, const PartsCatalog& cat, const ChipCarouselLook& look, ChipCarousel& c,
                               const std::vector<ChipCarouselEntry>& entries, bool active, bool blink_mark) {
  const int32_t count = static_cast<int32_t>(entries.size());
  const bool dim = c.on_leave || !active;
  if (active) {
    carousel_sprite(ui, look.leave, static_cast<float>(look.leave_x), static_cast<float>(look.leave_y), 3);
    if (c.on_leave)
      carousel_sprite(ui, look.leave_lit, static_cast<float>(look.leave_x), static_cast<float>(look.leave_y), 4, 0xFFFFFFFFu,
             kUiSoftPulse);
  }
  // The leave button is already drawn, so an empty carousel can still be left. The code below
  // needs at least one entry.
  if (count == 0) return;
  if (c.intro_frame < 16) ++c.intro_frame;
  const UiScale pop = ui_pop_in(8, 16, c.intro_frame);
  scaled(ui, look.opening, 326, 218, 2, dim ? 0xFF646464u : 0xFFFFFFFFu, pop.x, pop.y, nullptr);
  // Until the opening has reached frame 16 neither the cards are drawn nor the fades advanced.
  if (c.intro_frame < 16) return;
  carousel_sprite(ui, look.shadow, static_cast<float>(look.shadow_x), static_cast<float>(look.shadow_y), 3, kBlack);
  carousel_sprite(ui, look.header_a, 205, 128, 3);
  carousel_sprite(ui, look.header_b, 412, 128, 3);
  if (look.scroll_line >= 0) {
    SpriteDraw d;
    ui_sprite_draw(d, ui, look.scroll_line);
    d.pos[0] = 106;
    d.pos[1] = static_cast<float>(169 + c.scroll);
    d.layer = 3;
    d.flags = 0;
    ui_submit_sprite_clipped(ui, d, 106, 169, 536, 276);
  }
  // At 107 the line stands at y 276, the lower edge of its clip, and at -48 it starts above the
  // upper edge, so the jump back happens out of view.
  if (++c.scroll > 107) c.scroll = -48;
  const bool settled = c.turn_frame >= 8;
  const bool wrap = look.wrap != 0;
  if (settled && !c.on_leave) {
    carousel_sprite(ui, look.centre_mark, 321, 211, 258, 0xFFFFFFFFu, blink_mark ? uint32_t{kUiSoftPulse} : 0u);
    if (wrap || c.centre > 0) carousel_sprite(ui, look.left_arrow, 194, 117, 6);
    if (wrap || c.centre < count - 1) carousel_sprite(ui, look.right_arrow, 400, 117, 6);
  }
  // Positions count from the centre before the running turn, not from c.centre, which has already
  // moved.
  const int32_t r = c.turn_target;
  const UiRect clip{104, 110, 536, 302, -1};
  auto card = [&](int32_t l, int32_t index) {
    const ChipCarouselEntry& e = entries[static_cast<size_t>(index)];
    const int32_t n = std::abs(l - r);
    const float x = garage_chip_card_x(c, look, l, r);
    float scale = l == r ? 1.0f : 0.65f, dy = l == r ? 0.0f : 12.0f;
    if (!settled) {
      const float f = static_cast<float>(c.turn_frame);
      // This is the card coming to the centre: over eight frames it grows from 0.65 to 1 and rises
      // by 12, while the old centre card does the reverse.
      if (l == r - c.direction) {
        scale = 0.65f + 0.04375f * f, dy = 12 - 1.5f * f;
      } else if (l == r) {
        scale = 1 - 0.04375f * f, dy = 1.5f * f;
      } else {
        scale = 0.65f, dy = 12;
      }
    }
    const float fade = n <= 3 ? static_cast<float>(c.fades[n]) : 0.0f;
    // A fade of 10 gives alpha 0, 4 gives 153 and 0 gives 255. Cards further than three places
    // away are fully transparent.
    const int32_t alpha = n <= 3 ? std::max(0, static_cast<int32_t>(255 - 25.5f * fade)) : 0;
    // Neighbours darken by 60 for each place: 255, 195, 135, 75. Dimming halves that, so the
    // centre card falls to 127.
    int32_t g = 255 - 60 * n;
    if (dim) g /= 2;
    g = std::max(g, 0);
    const uint32_t colour = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(g) << 16 |
                            static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(g);
    scaled(ui, look.card, x, 211 + dy, 257, colour, scale, scale, &clip);
    const PartsCatalog::ChipRow* row = chip_row(cat, e.chip);
    const int32_t identity = row ? cat.identity_sprite(row->family) : -1;
    scaled(ui, identity, x, 223 + dy, 258, colour, scale, scale, &clip);
  };
  if (wrap) {
    // Positions run past the ends and only the index is folded: with 5 chips, position -3 shows
    // chip 2. With fewer than seven chips the same chip appears more than once.
    for (int32_t off = -3; off <= 3; ++off) card(r + off, (((r + off) % count) + count) % count);
  } else {
    for (int32_t i = r - 3; i <= r + 2; ++i)
      if (i >= 0 && i < count) card(i, i);
  }
  if (settled) {
    // Folded even without wrap, so a target beyond the end still reads an existing entry: 5 of 5
    // reads entry 0.
    const ChipCarouselEntry& e = entries[static_cast<size_t>(((r % count) + count) % count)];
    GlyphText name;
    ui_glyphs_from_array(name, e.name.data(), static_cast<int32_t>(e.name.size()));
    ui.draw_glyphs(name, 192, 322, 0, 18, 18, kCarouselLightWhite, 9, 0);
    ui.draw_money(e.price, 299, 351, 257, 9, kCarouselLightWhite);
    if (!c.on_leave) {
      carousel_sprite(ui, 2710, 292, 153, 259);
      number(ui, 8, e.tune, 333, 171, 259, kBlack, 3, 0);
      carousel_sprite(ui, 2736, 267, 264, 259);
      const PartsCatalog::ChipRow* row = chip_row(cat, e.chip);
      // The weight is held in hundredths: 1234 is shown as 12.34. A chip without a row shows 0.
      number(ui, 40, row ? row->weight.at(e.tune) * 0.01 : 0.0, 364, 263, 259, kBlack, 2, 2);
      carousel_sprite(ui, 2733, 367, 262, 259);
    }
  }
  if (c.on_leave) {
    carousel_sprite(ui, 3748, 461, 285, 257);
    carousel_sprite(ui, 3748, 471, 285, 257);
  } else {
    number(ui, 8, c.centre + 1, 483, 285, 257, kCarouselLightWhite, 2, 0);
  }
  carousel_sprite(ui, 3750, 483, 285, 257);
  number(ui, 8, count, 527, 285, 257, kCarouselLightWhite, 2, 0);
  // Lowers only the first counter that is not yet 0, so the centre card appears first and the
  // others follow by distance, ten draws each. From a reset the first step falls in the 16th draw
  // and the last in the 55th.
  for (int32_t& f : c.fades)
    if (f > 0) {
      --f;
      break;
    }
}

void garage_chip_card_draw(Ui& ui, const PartsCatalog& cat, const int32_t (&steps)[3], int32_t chip, int32_t level_b,
                           int32_t level_c, int32_t level_d, int32_t price, int32_t money, bool accept_icon) {
  const PartsCatalog::ChipRow* row = chip_row(cat, chip);
  if (!row) return;
  // At slide step 10 the offset is -179, which takes the card's middle from 321 to 142.
  const float sx = -17.9f * static_cast<float>(steps[0]);
  const float u = static_cast<float>(steps[1]) / 10.0f;
  const float m = 321 + sx;
  const UiScale env = ui_scale_envelope(3, 6, steps[2], 1.0f, 0.05f);
  carousel_sprite(ui, 2721, m, 211, 258);
  carousel_sprite(ui, cat.identity_sprite(row->family), m, 223, 259);
  carousel_sprite(ui, 2710, 292 + sx, 153, 259);
  number(ui, 8, level_b, 333 + sx, 171, 259, kBlack, 3, 0);
  carousel_sprite(ui, 2736, 270 + sx, 264, 259);
  number(ui, 40, row->weight.at(level_b) * 0.01, 364 + sx, 263, 259, kBlack, 2, 2);
  carousel_sprite(ui, 2733, 367 + sx, 262, 259);
  // The panel grows out of the card while moving to x 405: with m at 142 and half open it stands
  // at 273.5 at half size. Once open it drops from layer 260 to 258, to the other side of the
  // sprites on 259.
  scaled(ui, 2729, m + u * (405 - m), 223, steps[1] < 10 ? 260 : 258, 0xFFFFFFFFu, u, u, nullptr);
  scaled(ui, 2730, 311, 218, 259, 0xFFFFFFFFu, env.x, env.y, nullptr);
  scaled(ui, 2731, 492, 224, 259, 0xFFFFFFFFu, env.x, env.y, nullptr);
  scaled(ui, 2713, 403, 329, 259, 0xFFFFFFFFu, env.x, env.y, nullptr);
  // The lock icons wait for the last envelope frame, when the panels around them have stopped
  // changing size.
  if (steps[2] == 6) {
    carousel_sprite(ui, 2737, 392, 144, 260);
    carousel_sprite(ui, garage_chip_lock_icon(row->lock_kind_a), 406, 173, 260);
    carousel_sprite(ui, garage_chip_lock_icon(row->lock_kind_b), 406, 208, 260);
  }
  lock_box(ui, kBoxA[shape_of(row->lock_kind_a)], row->lock_range_a.at(level_d), {3653, 3655, 3652, 3654}, 175, 3680);
  lock_box(ui, kBoxB[shape_of(row->lock_kind_b)], row->lock_range_b.at(level_d), {3671, 3673, 3670, 3672}, 210, 3681);
  number(ui, 40, row->crit_chance.at(level_d), 555, 242, 260, kCarouselLightWhite, 3, 1);
  number(ui, 40, row->shield_chance.at(level_d), 555, 264, 260, kCarouselLightWhite, 3, 1);
  // The width is a divisor, so a sprite without one is skipped. The scale makes the bar two pixels
  // long per level, whatever the sprite's own width: level 50 gives 100 pixels.
  if (const int32_t w = ui.sprite_width(2711); w > 0) {
    SpriteDraw bar;
    ui_sprite_draw(bar, ui, 2711);
    bar.pos[0] = 235;
    bar.pos[1] = 347;
    bar.scale[0] = 2.0f * static_cast<float>(level_d) / static_cast<float>(w);
    bar.layer = 260;
    bar.flags = 0;
    ui_submit_sprite(ui, bar);
  }
  number(ui, 24, level_c, 311, 315, 260, kCarouselLightWhite, 2, 0);
  number(ui, 24, level_d, 364, 315, 260, kCarouselLightWhite, 2, 0);
  // Unsigned, as the card always compared: only the colour follows it.
  const bool short_of = static_cast<uint32_t>(money) < static_cast<uint32_t>(price);
  ui.draw_money(price, 553, 315, 260, 9, short_of ? 0xFFFF0000u : kCarouselLightWhite);
  if (accept_icon) ui_draw_framed_icon(ui, 490, 341, 260, 3133, 26);
}
