/*
 * Draws the battle HUD for one viewed fighter and then the overlays that belong to the whole
 * screen. A view first gets its frame (origin, half size, zoom), then its meters, weapons,
 * warnings, sight and versus mark, each placed by layout rows that depend on the number of views.
 * Weapon panels go either straight to the UI as sprites or into hud.scene as items with world
 * positions. The scene list is emptied by hud_draw and not by hud_draw_view, and the HUD tables
 * must be loaded before anything appears.
 */
#include "src/battle/hud_draw.h"

#include <algorithm>
#include <cmath>

#include "src/battle/battle_camera.h"
#include "src/battle/hud_internal.h"
#include "src/ui/ui_kit.h"
#include "src/world/queries.h"

namespace {

constexpr int32_t kHudCode = 264;  // draw code of the numbers and the day
constexpr uint32_t kNumberColour = 0xFFF0F0F0u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlinkTo = 0xFF8080E1u;
constexpr uint32_t kLow = 0xFFC04040u;
constexpr int32_t kDayImage = 3751;
// Glyph numbers count from character code 48, the digit 0, so glyph 12 stands for font code 60.
constexpr int32_t kGlyphThousands = 60 - 48;  // code 60
constexpr int32_t kRowsPerGroup = 22;

// Rows of the view layout.
enum : int32_t {
  // Index into the 18 rows that hud_layout_for_views returns. The message rows are not in number
  // order: message 2 has row 15 and message 1 row 16.
  kRowCamoFill = 0,
  kRowCamoFrame = 1,
  kRowDurabilityFill = 2,
  kRowDurabilityFrame = 3,
  kRowLockWarning = 4,
  kRowDamageBase = 5,
  kRowDamage = 6,    // and 7, a blink pair
  kRowCritical = 8,  // and 9
  kRowClock = 10,
  kRowDay = 11,
  kRowScore = 12,
  kRowKills = 13,
  kRowMessage0 = 14,
  kRowMessage2 = 15,
  kRowMessage1 = 16,
};

// Rows of a weapon group, relative to the slot's base.
enum : int32_t {
  // Digit d has row 2 + d, so the digits fill rows 2 to 11. The weapon icons of icon_row lie
  // between the percent sign and the bar, in rows 13 to 19.
  kRowDigit0 = 2,
  kRowPercent = 12,
  kRowBar = 20,
  kRowClosed = 21,
};

// Null for a missing font or a code outside its table; the callers then draw nothing and count a
// width of 0.
const NumberFontEntry* font_entry(const LayoutTable* font, int32_t code) {
  if (!font || code < 0 || static_cast<size_t>(code) >= font->number_fonts.size()) return nullptr;
  return &font->number_fonts[static_cast<size_t>(code)];
}

const LayoutTable* number_font(Ui& ui) { return ui_find_table(ui, "font", "number_fonts"); }

int32_t glyph_advance(const LayoutTable* font, int32_t n) {
  const NumberFontEntry* e = font_entry(font, 48 + n);
  return e ? e->advance : 0;
}

void draw_glyph(Ui& ui, const LayoutTable* font, int32_t n, float x, float y, int32_t code, uint32_t colour) {
  const NumberFontEntry* e = font_entry(font, 48 + n);
  if (!e || e->sprite < 0) return;
  hud_draw_image(ui, e->sprite, x, y, 1, 1, 0, code, colour, 0);
}

// Multiplies only the alpha byte and truncates: 0xFF at 0.5 becomes 127. A factor of exactly 1
// leaves the colour untouched, and others are clamped to 0..1.
uint32_t scale_alpha(uint32_t colour, float b) {
  if (b == 1.0f) return colour;
  const float a = static_cast<float>(colour >> 24) * std::clamp(b, 0.0f, 1.0f);
  return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
}

// A wave from 0 up to 1 and back over 60 counts: 15 gives 0.5, 30 gives 1 and 45 gives 0.5 again.
float triangle60(int64_t t) {
  const float p = static_cast<float>(t % 60);
  return p < 30 ? p / 30.0f : 1.0f - (p - 30.0f) / 30.0f;
}

// The divisor is at least 1, so a maximum of 0 cannot divide by zero. The share itself is not
// clamped.
float durability_share(int32_t shown, const Fighter& f) {
  const int32_t m = hud_max_durability(f) < 2 ? 1 : hud_max_durability(f);
  return static_cast<float>(shown) / static_cast<float>(m);
}

// Works out the view's frame in 640 x 480 layout units. The layout is scaled evenly by the smaller
// of the two output ratios and centred, with mx and my as the margins in output pixels. For 1920 x
// 1080, dx is 3, dy is 2.25, s is 2.25 and mx is 240.
void build_frame(HudView& v, const HudState& hud, const World& w, const HudViewDesc& d, int32_t fighter) {
  const float W = static_cast<float>(std::max(1, d.output[0])), H = static_cast<float>(std::max(1, d.output[1]));
  const float dx = W / 640.0f, dy = H / 480.0f, s = std::min(dx, dy);
  const float mx = (W - 640.0f * s) / 2.0f, my = (H - 480.0f * s) / 2.0f;
  const float* r = d.hud_rect;
  // The centre of the HUD rectangle, from output pixels back to layout units. With the full
  // rectangle at 1920 x 1080, cx is (960 - 240) / 2.25 = 320 and cy is 540 / 2.25 = 240.
  float cx = (r[0] * dx + r[2] * dx / 2.0f - mx) / s, cy = (r[1] * dy + r[3] * dy / 2.0f - my) / s;
  // A numbered view is shifted so that its safe rectangle starts at 32, 16, the corner of the
  // full-screen one. hud_draw passes -1 and skips this.
  if (d.view >= 0) {
    cx += 32.0f - d.safe_rect[0] - d.widening;
    cy += 16.0f - d.safe_rect[1];
  }
  const float h = r[3] * dy / s;
  v.half_height = h / 2.0f;
  // The width follows from the height in the safe area's 576 to 448 proportion: a half height of
  // 224 gives a half width of 288.
  v.half_width = 576.0f * v.half_height / 448.0f;
  v.zoom = camera_fov_scale(d.camera.fov_widening);
  float o[2];
  battle_shake_screen_offset(w, fighter, d.shake, o);
  // The shake offset is a share of the half size, so it grows with both the view and the zoom.
  v.origin[0] = cx - v.half_width * v.zoom * o[0];
  v.origin[1] = cy - v.half_height * v.zoom * o[1];
  const bool split = hud.view_count >= 2;
  // Radar sizes are relative to a reference height, 448 for one view and 220 for split ones. One
  // view 448 high gives hp 1, radar_x 0.9 and radar_y 0.933.
  const float rr = split ? 220.0f : 448.0f, hp = h / rr;
  v.radar_x = hud.view_count > 2 ? 0.44375f * hp : 0.9f * hp;
  v.radar_y = rr / 480.0f * hp;
  // Two views replace the width factor set above, making both radar factors equal.
  if (hud.view_count == 2) v.radar_x = v.radar_y;
  v.sprite_scale = split ? 0.5f : 1.0f;
  v.view_code = hud.view_count < 2 ? 1 : hud.view_count == 2 ? 2 : 3;
}

// Draws durability and camouflage as flat sprites, used while the fighter's view0_shown is off.
// The view-switch fade moves all four rows together, by 100 units at a fade of 1.
void draw_flat_meters(HudState& hud, Ui& ui, const World& w, int32_t fi) {
  const Fighter& f = w.fighters[fi];
  const HudSlot& s = hud.slots[fi];
  const HudRow(&L)[18] = hud_layout_for_views(hud);
  const float dy = s.view_switch_fade * 100.0f;
  const bool one = hud.view_count < 2;
  const float q = durability_share(s.durability_shown, f);
  hud_draw_row(ui, L[kRowDurabilityFrame], 1, 1, 0, dy, 0, false);
  // The fill is a sprite stretched sideways: half durability in one view gives a factor of 8. It
  // uses the shown value, which may trail the real one.
  hud_draw_row(ui, L[kRowDurabilityFill], q * (one ? 16.0f : 12.75f), 1, 0, dy, hud_durability_colour(hud, w, fi, q),
               true);
  float k;
  uint32_t cc;
  hud_camo_meter(hud, w, fi, k, cc);
  hud_draw_row(ui, L[kRowCamoFrame], 1, 1, 0, dy, 0, false);
  hud_draw_row(ui, L[kRowCamoFill], k * (one ? 9.0f : 7.25f), 1, 0, dy, cc, true);
}

// Row of the weapon's icon within its group. With -1, draw_weapon stops after the base plate.
int32_t icon_row(int32_t behavior) {
  switch (behavior) {
    case 6:
      return 13;
    case 1:
      return 14;  // 18 with a variant; no weapon carries one
    case 3:
      return 15;
    case 0:
      return 16;
    case 5:
      return 17;
    case 2:
      return 19;
    default:
      return -1;
  }
}

// Works on a copy of the row, because the layout is shared and only the position changes. The
// table holds x, y pairs, so digit place 2 reads entries 4 and 5.
void draw_digit(HudPanelContext& c, const HudRow* group, const int32_t* table, int32_t k, int32_t digit) {
  HudRow r = group[kRowDigit0 + digit];
  const float tx = static_cast<float>(table[2 * k]), ty = static_cast<float>(table[2 * k + 1]);
  if (c.scene) {
    r.world_x = tx;
    r.world_y = ty;
  } else {
    r.x = tx;
    r.y = ty;
  }
  hud_draw_panel_row(c, r, 1, 0, false);
}

// Draws one weapon panel: base plate, icon, then a count or a percentage with its bar. With a
// scene the parts take world positions, otherwise screen ones; the context c carries that choice
// and the plate's position to every later row. The slot must have a weapon, which draw_weapons
// checks.
void draw_weapon(HudState& hud, Ui& ui, const Fighter& f, int32_t fi, int32_t i, SceneHud* scene) {
  const WeaponSlot& w = f.combat.weapons[i];
  const HudSlot& s = hud.slots[fi];
  const bool odd = (i & 1) != 0;
  int32_t group;
  const int32_t* table;
  if (hud.view_count < 2) {
    // Odd slots use the left-hand digit table and even slots the right-hand one. Within the group,
    // slots 0 and 1 take base row 0 and slots 2 and 3 base row 1.
    group = odd ? 0 : 1;
    table = odd ? hud.ammo_digits_1view_left : hud.ammo_digits_1view_right;
  } else if (hud.view_count == 2) {
    group = odd ? 2 : 4;
    table = odd ? hud.ammo_digits_left : hud.ammo_digits_2view_right;
  } else {
    group = odd ? 2 : 3;
    table = odd ? hud.ammo_digits_left : hud.ammo_digits_4view_right;
  }
  const HudRow* rows = hud.weapon_layouts + group * kRowsPerGroup;
  const HudRow& B = rows[i < 2 ? 0 : 1];
  const float A = s.ammo_shown[i], R = hud_fixed(hud_weapon_ammo(w));
  const int32_t cap = hud_weapon_capacity(w);
  const float e = cap == 0 ? 0.0f : A / static_cast<float>(cap);
  // The shown ammunition lies below the real amount while it is still counting up; the panel
  // blinks for that time.
  const uint32_t c0 = A < R ? hud_blink_colour(hud, 10, 0xFF32C88Cu, kBlinkTo) : 0xFF32C88Cu;
  HudPanelContext c;
  c.ui = &ui;
  c.scene = scene;
  if (scene) {
    scene->on = 1;
    hud_panel_frame(c.frame, f, s);
    if (B.sprite != -1) {
      const float b = hud.view_switch_dworld[i] * s.view_switch_fade + B.world_x, y = B.world_y;
      hud_push_sprite_item(c, B, 1, b, y, c0);
      // The base is half the sprite's size to the left of and above its position, at 0.02 world
      // units per sprite unit: a sprite 100 wide moves it by 1.
      c.base[0] = b - static_cast<float>(ui.sprite_width(B.sprite)) * 0.5f * 0.02f;
      c.base[1] = y + static_cast<float>(ui.sprite_height(B.sprite)) * 0.5f * 0.02f;
    }
  } else {
    const float dx = hud.view_switch_dx[i] * s.view_switch_fade;
    hud_draw_row(ui, B, 1, 1, dx, 0, c0, true);
    c.base[0] = B.x + dx;
    c.base[1] = B.y;
  }
  // An unusable weapon gets the closed row in place of icon, digits and bar.
  if (!w.usable) {
    hud_draw_panel_row(c, rows[kRowClosed], 1, 0, false);
    return;
  }
  const int32_t behavior = w.weapon->behavior;
  const int32_t icon = icon_row(behavior);
  if (icon < 0) return;
  hud_draw_panel_row(c, rows[icon], 1, c0, true);
  const bool one = hud.view_count < 2;
  // Behaviours 0 to 3 show a four-digit count, 5 shows a percentage, and 6 has only its icon.
  if (behavior >= 0 && behavior <= 3) {
    if (one) {
      uint32_t bc = e < 0.25f ? kLow : 0xFF32FF8Cu;
      if (A < R) bc = hud_blink_colour(hud, 10, bc, kBlinkTo);
      hud_draw_panel_row(c, rows[kRowBar], e * 9.0f, bc, true);
    }
    const int32_t n = std::max(0, static_cast<int32_t>(A));
    // Only the thousands place is capped, so 12345 is drawn as 9345.
    const int32_t digits[4] = {std::min(n / 1000, 9), (n % 1000) / 100, (n % 100) / 10, n % 10};
    for (int k = 0; k < 4; ++k) draw_digit(c, rows, table, k, digits[k]);
  } else if (behavior == 5) {
    uint32_t g;
    // While the beam charge is below 1 and the ammunition is not at capacity, the bar blinks
    // instead of showing the low colour.
    if (hud_beam_charge(w) < 1 && R != static_cast<float>(cap))
      g = hud_blink_colour(hud, 10, 0xFF32FF8Cu, 0xFFFFC823u);
    else
      g = e < 0.25f ? kLow : 0xFF32FF8Cu;
    // The percentage is truncated, not rounded: a share of 0.756 gives 75 and the digits 0, 7, 5.
    const int32_t p = std::max(0, static_cast<int32_t>(e * 100.0f));
    const int32_t digits[3] = {std::min(p / 100, 9), (p % 100) / 10, p % 10};
    for (int k = 0; k < 3; ++k) draw_digit(c, rows, table, k, digits[k]);
    hud_draw_panel_row(c, rows[kRowPercent], 1, 0, false);
    if (one) hud_draw_panel_row(c, rows[kRowBar], e * 9.0f, g, true);
  }
}

// True when a living fighter other than this one is either locking on to it or already tracking
// it. Dead fighters don't count.
bool locked_on_by_other(const World& w, int32_t fi) {
  for (int32_t k = 0; k < kFighterCount; ++k) {
    if (k == fi || !world_fighter_alive(w, k)) continue;
    if (w.huds[fi].locking_me[k] || w.fighters[k].combat.track_fighter == fi) return true;
  }
  return false;
}

// Each message slides in above 110 steps left, stands still from 110 down to 10, and slides out
// below 10. At 115 it is halfway between y 30 and its place at half opacity; at 5 it is halfway to
// y -150, again at half opacity.
void draw_messages(Ui& ui, const HudSlot& s, const HudRow (&L)[18], float alpha) {
  for (int i = 0; i < kHudMessages; ++i) {
    const HudMessage& m = s.messages[i];
    if (m.message < 0 || m.message > 2) continue;
    // The scroll is interpolated between the last two steps by alpha, and each later message sits
    // 15 units higher.
    float y = s.message_scroll_prev + (s.message_scroll - s.message_scroll_prev) * alpha - 15.0f * i;
    float opacity = 1;
    if (m.steps_left > 110) {
      const float u = (m.steps_left - 110.0f) / 10.0f;
      y += (30.0f - y) * u;
      opacity = 1 - u;
    } else if (m.steps_left < 10) {
      const float u = (10.0f - m.steps_left) / 10.0f;
      y += (-150.0f - y) * u;
      opacity = 1 - u;
    }
    const int32_t row = m.message == 0 ? kRowMessage0 : m.message == 1 ? kRowMessage1 : kRowMessage2;
    hud_draw_row(ui, L[row], 1, opacity, 0, y, 0, false);
  }
}

// The x just past the row's sprite, cut to a whole number; the counters put their digits relative
// to it.
float row_end(Ui& ui, const HudRow& r) { return std::trunc(r.x + static_cast<float>(ui.sprite_width(r.sprite))); }

void draw_counters(HudState& hud, Ui& ui, const World& w, const Fighter& f, const HudSlot& s) {
  const HudRow(&L)[18] = hud_layout_for_views(hud);
  const HudRow& kills = L[kRowKills];
  hud_draw_row(ui, kills, 1, 1, 0, 0, 0, false);
  // Flag 0x10 pads with zeros to the digit limit: 7 kills appear as 0007.
  hud_draw_number(ui, 0x10, f.combat.kills, row_end(ui, kills), kills.y, kHudCode, kNumberColour, 4, 1);
  const HudRow& score = L[kRowScore];
  hud_draw_row(ui, score, 1, 1, 0, 0, 0, false);
  // Flags 4 and 8 together: thousands separators, and the number ends at x. The multiplier 10
  // makes a shown score of 1234 read 12,340.
  hud_draw_number(ui, 12, s.score_shown, row_end(ui, score) + 88, score.y, kHudCode, kNumberColour, 9, 10);
  const HudRow& day = L[kRowDay];
  const float dx = row_end(ui, day), dy = day.y;
  hud_draw_image(ui, kDayImage, dx, std::trunc(dy), 1, 1, 0, kHudCode, kWhite, 0);
  // The stored day counts from 0, so day 0 is drawn as 01. Widening to 64 bits before adding 1
  // avoids an overflow.
  hud_draw_number(ui, 0x18, int64_t{w.story.day} + 1, dx + 57, dy, kHudCode, kWhite, 2, 1);
  const HudRow& clock = L[kRowClock];
  // The clock counts 60 updates to the second, so 216000 is an hour and 3600 a minute: 225780
  // reads 01, 02, 43.
  const int64_t t = hud.update_count_total;
  hud_draw_row(ui, clock, 1, 1, 0, 0, 0, false);
  const float a0 = static_cast<float>(hud_number_advance(ui, 0));
  float x = row_end(ui, clock) - 10;
  const float y = clock.y;
  hud_draw_number(ui, 0x10, t / 216000, x, y, kHudCode, kWhite, 2, 1);
  // hud_draw_number takes x by value, so its two digits are stepped over by hand;
  // hud_draw_number_glyph moves x itself.
  x += 2 * a0;
  hud_draw_number_glyph(ui, 15, x, y, kHudCode, kWhite);
  hud_draw_number(ui, 0x10, (t / 3600) % 60, x, y, kHudCode, kWhite, 2, 1);
  x += 2 * a0;
  hud_draw_number_glyph(ui, 15, x, y, kHudCode, kWhite);
  hud_draw_number(ui, 0x10, (t / 60) % 60, x, y, kHudCode, kWhite, 2, 1);
}

void draw_weapons(HudState& hud, Ui& ui, const World& w, int32_t fi, float alpha) {
  const Fighter& f = w.fighters[fi];
  const HudSlot& s = hud.slots[fi];
  SceneHud* scene = s.view0_shown ? &hud.scene : nullptr;
  for (int32_t i = 0; i < 4; ++i) {
    const WeaponSlot& ws = f.combat.weapons[i];
    // Keeps draw_weapon from reading through a null weapon.
    if (ws.fitted && ws.weapon) draw_weapon(hud, ui, f, fi, i, scene);
  }
  const HudRow(&L)[18] = hud_layout_for_views(hud);
  if (locked_on_by_other(w, fi))
    hud_draw_row(ui, L[kRowLockWarning], 1, 0.5f + 0.5f * triangle60(hud.update_count_total), 0, 0, 0, false);
  // The warnings go by the real durability, not the counted-up value the meter shows.
  const float q = durability_share(f.combat.durability, f);
  // Switches between the two rows of a blink pair every 60 updates.
  const bool b = hud.update_count_total % 120 < 60;
  if (q < 0.25f) {
    hud_draw_row(ui, L[kRowDamageBase], 1, 1, 0, 0, 0, false);
    hud_draw_row(ui, L[b ? kRowCritical : kRowCritical + 1], 1, 1, 0, 0, 0, false);
  } else if (q < 0.5f) {
    hud_draw_row(ui, L[kRowDamageBase], 1, 1, 0, 0, 0, false);
    hud_draw_row(ui, L[b ? kRowDamage : kRowDamage + 1], 1, 1, 0, 0, 0, false);
  }
  // Messages and counters are drawn only with a single view; split views end here.
  if (hud.view_count >= 2) return;
  draw_messages(ui, s, L, alpha);
  draw_counters(hud, ui, w, f, s);
}

// Row 0 when this fighter's own flag is set, row 1 when only another's is, row 2 when none is.
void draw_versus_mark(HudState& hud, Ui& ui, int32_t fi) {
  const HudRow* table = hud.view_count == 2 ? hud.vs_marks_2view : hud.vs_marks_1view;
  int32_t row = 2;
  if (hud.vs_slot_flags[fi])
    row = 0;
  else if (std::any_of(std::begin(hud.vs_slot_flags), std::end(hud.vs_slot_flags), [](uint8_t v) { return v != 0; }))
    row = 1;
  // The fade is squared, so the mark grows slowly at first: a fade of 15 gives a scale of 0.25,
  // and 30 gives full size.
  const float v = hud.slots[fi].vs_panel_fade / 30.0f;
  hud_draw_row_scaled(ui, table[row], v * v);
}

void one_view_frame(HudView& v, const HudState& hud, float alpha) {
  v = HudView{};
  v.alpha = alpha;
  v.view_code = hud.view_count < 2 ? 1 : hud.view_count == 2 ? 2 : 3;
}

}  // namespace

// Blinks while the shown durability is still climbing to the real one; a share below a quarter
// changes the base colour.
uint32_t hud_durability_colour(const HudState& hud, const World& w, int32_t fighter, float q) {
  const uint32_t c = q < 0.25f ? kLow : 0xFFFFC823u;
  return hud.slots[fighter].durability_shown < w.fighters[fighter].combat.durability
             ? hud_blink_colour(hud, 10, c, kBlinkTo)
             : c;
}

// The fill share by camouflage state: 9 and 10 show the recharge, 0 is full, 11 empty, and the
// others show what is left. A recharge time of 200 with 50 still to go gives 0.75. Zero times and
// capacities are caught before the division.
void hud_camo_meter(const HudState& hud, const World& w, int32_t fighter, float& k, uint32_t& colour) {
  const FighterCamo& m = w.fighters[fighter].camo;
  const int32_t st = world_fighter_camo_state(w, fighter);
  const bool recharging = st == 9 || st == 10;
  if (recharging)
    k = m.camo_recharge_time == 0
            ? 1.0f
            : static_cast<float>(m.camo_recharge_time - m.camo_recharge) / static_cast<float>(m.camo_recharge_time);
  else if (st == 0)
    k = 1;
  else if (st == 11)
    k = 0;
  else
    k = m.camo_capacity == 0 ? 0.0f : static_cast<float>(m.camo_left) / static_cast<float>(m.camo_capacity);
  colour = recharging ? hud_blink_colour(hud, 10, 0xFF64FF6Eu, 0xFF3F77C1u) : (k < 0.25f ? 0xFFC040C0u : 0xFF3F77C1u);
}

void hud_clear_scene(HudState& hud) {
  hud.scene.on = 0;
  hud.scene.sprite_items.clear();
  hud.scene.model_items.clear();
}

// Draws the single full-screen view: view number -1, a fixed safe rectangle, and either that or
// the whole 640 x 480 as the HUD rectangle. The scene is cleared first because the view adds items
// to it.
void hud_draw(HudState& hud, Ui& ui, const World& world, const HudViewDesc& view, float alpha) {
  hud_clear_scene(hud);
  HudViewDesc d = view;
  d.view = -1;
  const float safe[4] = {32, 16, 576, 448}, full[4] = {0, 0, 640, 480};
  std::copy_n(safe, 4, d.safe_rect);
  std::copy_n(d.safe_area ? safe : full, 4, d.hud_rect);
  hud_draw_view(hud, ui, world, d, alpha, hud.viewed_fighter);
  hud_draw_overlays(hud, ui, world, alpha);
}

void hud_draw_overlays(HudState& hud, Ui& ui, const World& world, float alpha) {
  if (!hud.tables_loaded || !world.battle_data) return;
  HudView v;
  one_view_frame(v, hud, alpha);
  hud_draw_screen_overlays(hud, ui, world, v);
  hud_draw_bark(hud, ui);
}

void hud_draw_view(HudState& hud, Ui& ui, const World& world, const HudViewDesc& view, float alpha, int32_t fighter) {
  if (!hud.tables_loaded || !hud_valid_slot(fighter) || !world.battle_data) return;
  HudView v;
  build_frame(v, hud, world, view, fighter);
  v.alpha = alpha;
  // viewed_fighter and the UI's view index are borrowed for this view and put back at the end. An
  // early return added in between would leave them set for later drawing.
  const int32_t remembered = hud.viewed_fighter;
  hud.viewed_fighter = fighter;
  ui.view_index = view.view;
  const Fighter& f = world.fighters[fighter];
  const HudSlot& s = hud.slots[fighter];
  if (f.active && f.seat >= 0) {
    if (s.shown) {
      // With view0_shown on, the meters come from hud_draw_view0_meters, and only when there is a
      // single view.
      if (!s.view0_shown)
        draw_flat_meters(hud, ui, world, fighter);
      else if (hud.view_count <= 1)
        hud_draw_view0_meters(hud, world);
      draw_weapons(hud, ui, world, fighter, alpha);
      const int32_t mode = hud_view_mode(f);
      if (mode == 0 || mode == 1) hud_draw_sight(hud, ui, world, v);
      if (hud.vs_active == 1 && hud.vs_phase > 0) draw_versus_mark(hud, ui, fighter);
    } else if (hud.vs_active == 1 && hud.vs_slot_flags[fighter] == 0) {
      draw_versus_mark(hud, ui, fighter);
    }
  }
  ui.view_index = -1;
  hud.viewed_fighter = remembered;
}

void hud_set_intro_timer(HudState& hud, int32_t steps) { hud.intro_countdown = steps; }
void hud_set_fade(HudState& hud, int32_t fade_state) { hud.fade_state = fade_state; }
void hud_show_notice(HudState& hud, int32_t fighter) {
  hud.notice = fighter;
  hud.notice_steps_left = 180;
}

// The factor a stretches the sprite sideways only and b scales its alpha; a of 0, as for an empty
// meter, draws nothing. The row's own colour is used unless use_colour is set.
void hud_draw_row(Ui& ui, const HudRow& row, float a, float b, float dx, float dy, uint32_t colour, bool use_colour) {
  if (row.sprite == -1 || a == 0) return;
  const uint32_t c = scale_alpha(use_colour ? colour : row.color, b);
  SpriteDraw d;
  ui_sprite_draw(d, ui, row.sprite);
  d.pos[0] = row.x + dx;
  d.pos[1] = row.y + dy;
  d.scale[0] = a * row.scale_x;
  d.scale[1] = row.scale_y;
  d.layer = static_cast<uint32_t>(row.blend);
  d.colour = c;
  d.opacity = 1.0f;
  d.flags = kUiCentreBySource;
  ui_submit_sprite(ui, d);
}

void hud_draw_image(Ui& ui, int32_t image, float x, float y, float sx, float sy, float rotation, int32_t code,
                    uint32_t colour, uint32_t flags) {
  SpriteDraw d;
  ui_sprite_draw(d, ui, image);
  d.pos[0] = x;
  d.pos[1] = y;
  d.scale[0] = sx;
  d.scale[1] = sy;
  d.angle = rotation;
  d.layer = static_cast<uint32_t>(code);
  d.colour = colour;
  d.opacity = 1.0f;
  d.flags = flags | kUiCentreBySource;
  ui_submit_sprite(ui, d);
}

// Shifts the sprite by half of what it loses in size, so it shrinks towards its middle: a width of
// 100 at 0.5 moves it 25 to the right.
void hud_draw_row_scaled(Ui& ui, const HudRow& row, float s) {
  if (row.sprite == -1) return;
  const float w = static_cast<float>(ui.sprite_width(row.sprite)), h = static_cast<float>(ui.sprite_height(row.sprite));
  hud_draw_image(ui, row.sprite, row.x + (1 - s) * w / 2, row.y + (1 - s) * h / 2, s * row.scale_x, s * row.scale_y, 0,
                 row.blend, row.color, 0);
}

// Fades from c0 to c1 and back over one period, each colour channel on its own, and the result is
// fully opaque. With period 10 the share of c1 is 0 at count 0, 0.4 at 2, 1 at 5 and 0.4 at 8.
uint32_t hud_blink_colour(const HudState& hud, int32_t period, uint32_t c0, uint32_t c1) {
  if (period <= 0) return c0 | 0xFF000000u;
  // The second modulo keeps n in 0..period-1 even for a negative count.
  const int32_t n = ((hud.update_count % period) + period) % period;
  const float half = static_cast<float>(period / 2);
  const float t = half <= 0 ? 0.0f : (n < period / 2 ? n / half : (period - n) / half);
  uint32_t out = 0xFF000000u;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const float a = static_cast<float>((c0 >> shift) & 0xFF), b = static_cast<float>((c1 >> shift) & 0xFF);
    const float v = std::clamp(a + (b - a) * t, 0.0f, 255.0f);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

// Draws a number from its last digit leftwards. Flag 4 adds separators, 8 makes the number end at
// x instead of starting there, and 0x10 pads with zeros. Places beyond the digit limit are dropped
// from the front: 12345 with 4 digits gives 2345. A negative value shows its magnitude without a
// sign.
void hud_draw_number(Ui& ui, uint32_t flags, int64_t value, float x, float y, int32_t code, uint32_t colour,
                     int32_t digits, int32_t multiplier) {
  const LayoutTable* font = number_font(ui);
  if (!font || digits <= 0) return;
  // Negating as unsigned also works for the smallest int64, which has no positive counterpart.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  uint64_t v = magnitude * static_cast<uint64_t>(std::max(multiplier, 0));
  // The glyphs right to left: digits, with the thousands separator before
  // every third digit after the first three.
  int32_t glyphs[64];
  int32_t n = 0, drawn = 0;
  const bool separators = (flags & 4) != 0 && font->number_fonts.size() > 60;
  // The loop body runs before its test, so a value of 0 still yields one digit.
  do {
    if (separators && drawn > 0 && drawn % 3 == 0 && n < 64) glyphs[n++] = kGlyphThousands;
    if (n < 64) glyphs[n++] = static_cast<int32_t>(v % 10);
    v /= 10;
    ++drawn;
  } while (drawn < digits && (v != 0 || (flags & 0x10) != 0));
  float total = 0;
  for (int32_t i = 0; i < n; ++i) total += static_cast<float>(glyph_advance(font, glyphs[i]));
  // The glyphs are laid out leftwards from the right end, which is x itself or x plus the total
  // width.
  float px = (flags & 8) != 0 ? x : x + total;
  for (int32_t i = 0; i < n; ++i) {
    px -= static_cast<float>(glyph_advance(font, glyphs[i]));
    draw_glyph(ui, font, glyphs[i], px, y, code, colour);
  }
}

// Moves the caller's x past the glyph and returns the same width. A glyph the font lacks moves it
// by 0.
int32_t hud_draw_number_glyph(Ui& ui, int32_t n, float& x, float y, int32_t code, uint32_t colour) {
  const LayoutTable* font = number_font(ui);
  draw_glyph(ui, font, n, x, y, code, colour);
  const int32_t a = glyph_advance(font, n);
  x += static_cast<float>(a);
  return a;
}

int32_t hud_number_advance(Ui& ui, int32_t n) { return glyph_advance(number_font(ui), n); }
