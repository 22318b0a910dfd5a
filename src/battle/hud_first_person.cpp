// The first-person HUD: while a player's HUD is in its first view, its
// meters become effect models and its weapon panel textured quads that hang
// in front of the eye and swing with the fighter's turning.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/battle/hud_draw.h"
#include "src/battle/hud_internal.h"
#include "src/render/mat4.h"
#include "src/ui/ui_kit.h"
#include "src/world/queries.h"

namespace {

constexpr float kCell = 1.0f / 512.0f;  // a meter table cell in texture units
constexpr float kPanelUnit = 0.02f;     // panel units of one layout unit
constexpr uint32_t kMeterColour = 0xFF64FF6Eu;
// Passed for models that show no share; the fill meters pass their share instead.
constexpr float kNoFill = -1.0f;

// First-person models.
enum : int32_t {
  kModelCamoTint = 1245,
  kModelDurability = 1248,
  kModelJumpCell = 1249,
  kModelJumpBar = 1250,
  kModelCamo = 1255,
  kModelWalk = 1261,
  kModelSpeedCell = 1263,
  kModelSpeedBar = 1264,
  kModelTop = 1265,
};

// a then b: a applies first.
Mat4 then(const Mat4& a, const Mat4& b) {
  Mat4 out;
  mat4_mul(&out, a, b);
  return out;
}

// The offset is stored per model, not per pushed item, so two items of one model share a cell. The
// index is model minus kHudFirstPersonModel and is not checked, so the model must lie inside the
// cell_offsets table. Cell 64 becomes 0.125 in texture units.
void set_cell(SceneHud& scene, int32_t model, const int32_t cell[2]) {
  float* out = scene.cell_offsets[model - kHudFirstPersonModel];
  out[0] = static_cast<float>(cell[0]) * kCell;
  out[1] = static_cast<float>(cell[1]) * kCell;
}

void push_model(SceneHud& scene, int32_t model, const Mat4& m, uint32_t colour, float fill) {
  HudModelItem item;
  item.model = model;
  item.matrix = m;
  item.colour = colour;
  item.fill = fill;
  scene.model_items.push_back(item);
}

// The camouflage tint's strength, 0 for none.
float camo_tint(const Fighter& f) {
  // The result can exceed 1: at timer 45, states 1 and 2 give 0.25, states 5 and 6 give 0.75, but
  // states 7 and 8 give 2.25. The caller therefore clamps it.
  const int32_t c = f.camo.camo_state;
  const float t = hud_fixed(f.camo.camo_timer);
  if (c == 1 || c == 2) return 1 - t / 60.0f;
  if (c == 3 || c == 4) return 1;
  if (c == 5 || c == 6) return t / 60.0f;
  if (c == 7 || c == 8) return t / 20.0f;
  return 0;
}

}  // namespace

float hud_turn_angle(const Fighter& f) {
  // The sum is made in unsigned arithmetic so that angles wrap at a full turn; signed overflow
  // would be undefined.
  const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(hud_aim(f)) + static_cast<uint32_t>(f.heading) -
                                           static_cast<uint32_t>(hud_reference_heading(f)));
  // 2^30 heading units are a quarter turn, so a sum of 2^29 gives minus pi/4.
  return -static_cast<float>(sum) * (std::numbers::pi_v<float> / 2.0f) / 1073741824.0f;
}

void hud_panel_frame(float out[16], const Fighter& f, const HudSlot& s) {
  // The rotation applies before the move to depth 8, so the panel turns about its own origin and
  // not round the eye. The height matches the lower meter frame g3 below when view_switch_fade is
  // 0.
  const Mat4 m = then(mat4_rotation_y(hud_turn_angle(f)), mat4_translation(0, 0.2f * s.heading_rate - 0.1f, 8));
  std::copy_n(m.m, 16, out);
}

// Rebuilds the model list from the viewed fighter's slot, cells first and items after.
// viewed_fighter indexes both the fighters and the slots unchecked, so it must be valid on entry.
// Only model_items is cleared here; sprite_items is left as it is.
void hud_draw_view0_meters(HudState& hud, const World& world) {
  SceneHud& scene = hud.scene;
  scene.on = 1;
  scene.model_items.clear();
  const int32_t fi = hud.viewed_fighter;
  const Fighter& f = world.fighters[fi];
  const HudSlot& s = hud.slots[fi];
  // Fifteen walk cells are held for four phases each: phase 59 uses cell 14.
  set_cell(scene, kModelWalk, hud.meter_walk_cells[std::clamp(s.walk_phase, 0, 59) / 4]);
  // The clamp matters at a full meter, where 12 * 1.0 would index one past the last cell, 11. A
  // jump meter of 0.5 picks jump cell 6 and bar cell 3.
  const int32_t j = std::clamp(static_cast<int32_t>(12 * s.jump_meter), 0, 11);
  const int32_t ja = std::clamp(static_cast<int32_t>(7 * s.jump_meter), 0, 6);
  const int32_t sa = std::clamp(static_cast<int32_t>(7 * s.speed_meter), 0, 6);
  set_cell(scene, kModelJumpCell, hud.meter_jump_cells[j]);
  set_cell(scene, kModelJumpBar, hud.meter_bar_cells[ja]);
  set_cell(scene, kModelSpeedCell, hud.meter_speed_cells[sa]);
  set_cell(scene, kModelSpeedBar, hud.meter_bar_cells[sa]);
  const float u = camo_tint(f);
  if (u != 0) {
    // Without the clamp a strength above 1 would lose its high bits in the shift and give a wrong
    // alpha. A strength of 0.25 gives alpha 63.
    const uint32_t a = static_cast<uint32_t>(255.0f * std::clamp(u, 0.0f, 1.0f));
    push_model(scene, kModelCamoTint, then(mat4_scaling(1.5f, 1, 1), mat4_translation(0, 0, 1)), a << 24 | 0x1E0F64u,
               kNoFill);
  }
  const float theta = hud_turn_angle(f), v = s.view_switch_fade, h = s.heading_rate;
  const Mat4 ry = mat4_rotation_y(theta);
  // view_switch_fade parts the frames vertically: with heading_rate 0, a fade of 1 puts g1 at 2.9
  // and the other two at -3.1. heading_rate moves g3 the opposite way to g1 and g2.
  const Mat4 g1 = then(ry, mat4_translation(0, 3 * v - 0.5f * h - 0.1f, 8));
  const Mat4 g2 = then(ry, mat4_translation(0, -3 * v - 0.5f * h - 0.1f, 8));
  const Mat4 g3 = then(ry, mat4_translation(0, -3 * v + 0.2f * h - 0.1f, 8));
  // A maximum below 2 divides by 1, which keeps a zero maximum from dividing by zero.
  const float q = static_cast<float>(s.durability_shown) /
                  static_cast<float>(hud_max_durability(f) >= 2 ? hud_max_durability(f) : 1);
  const uint32_t dc = hud_durability_colour(hud, world, fi, q);
  float k;
  uint32_t cc;
  hud_camo_meter(hud, world, fi, k, cc);
  struct Item {
    int32_t model;
    const Mat4* frame;
    uint32_t colour;
    float fill;
  };
  // The frames are held by pointer, which is enough because push_model copies the matrix before
  // these locals go away.
  const Item items[] = {
      {kModelTop, &g1, kMeterColour, kNoFill},
      {1246, &g2, kMeterColour, kNoFill},
      {1257, &g2, kMeterColour, kNoFill},
      {kModelWalk, &g2, kMeterColour, kNoFill},
      {kModelJumpCell, &g2, kMeterColour, kNoFill},
      {1247, &g3, kMeterColour, kNoFill},
      {kModelSpeedBar, &g3, kMeterColour, kNoFill},
      {kModelJumpBar, &g3, kMeterColour, kNoFill},
      {1251, &g3, kMeterColour, s.jump_meter},
      {1258, &g3, kMeterColour, s.jump_meter},
      {kModelDurability, &g3, dc, q},
      {1253, &g3, kMeterColour, s.speed_meter},
      {1260, &g3, kMeterColour, s.speed_meter},
      {kModelSpeedBar, &g3, kMeterColour, kNoFill},
      {kModelSpeedCell, &g3, kMeterColour, kNoFill},
      {1256, &g3, kMeterColour, kNoFill},
      {kModelCamo, &g3, cc, k},
  };
  for (const Item& it : items) push_model(scene, it.model, *it.frame, it.colour, it.fill);
}

// Needs a scene part, as c.scene is used unchecked. The size takes the absolute scale_x, so a
// mirrored row does not flip its quad through it.
void hud_push_sprite_item(HudPanelContext& c, const HudRow& row, float a, float b, float y, uint32_t colour) {
  const float w = static_cast<float>(c.ui->sprite_width(row.sprite));
  const float ht = static_cast<float>(c.ui->sprite_height(row.sprite));
  Mat4 frame;
  std::copy_n(c.frame, 16, frame.m);
  Mat4 m =
      then(mat4_scaling(std::fabs(row.scale_x) * w * kPanelUnit * a, ht * kPanelUnit, 1), mat4_translation(b, y, 3));
  // The order matters: the quad is placed at depth 3 first, so the tilt and the row's yaw swing it
  // round the panel's origin; then it is lowered, and the panel frame is applied last.
  m = then(then(then(then(m, mat4_rotation_x(-0.4f)), mat4_rotation_y(row.world_yaw)), mat4_translation(0, -1.3f, 0)),
           frame);
  HudSpriteItem item;
  item.matrix = m;
  item.texture = c.ui->image_texture(row.sprite);
  item.colour = colour;
  c.scene->sprite_items.push_back(item);
}

void hud_draw_panel_row(HudPanelContext& c, const HudRow& row, float a, uint32_t colour, bool use_colour) {
  if (!c.scene) {
    hud_draw_row(*c.ui, row, a, 1.0f, c.base[0], c.base[1], colour, use_colour);
    return;
  }
  if (row.sprite == -1 || a == 0) return;
  const uint32_t col = use_colour ? colour : row.color;
  const float w = static_cast<float>(c.ui->sprite_width(row.sprite));
  const float ht = static_cast<float>(c.ui->sprite_height(row.sprite));
  // The quad is placed by its centre, so half the drawn width is added and the left edge stays put
  // as a shrinks the row. With width 100, a 0.5, scale_x 1 and world_x 10, the centre is 0.7 and
  // the drawn width 1.0, leaving the left edge at 0.2, the same as for a = 1. The y term is
  // subtracted because layout y grows downwards.
  hud_push_sprite_item(c, row, a, (w * a * 0.5f * row.scale_x + row.world_x) * kPanelUnit + c.base[0],
                       c.base[1] - (ht * 0.5f + row.world_y) * kPanelUnit, col);
}
