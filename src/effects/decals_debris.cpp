/*
 * Stamps, ages and draws two kinds of short-lived record held in EffectsSystem: ground decals and
 * flying debris. An update first stamps new decals into free slots and then ages them, which sets
 * the frame and fade that the draw reads. Debris keeps its position from before the last move, so
 * the draw can blend between the two. Drawing appends items through fx_emit_model_by_id and
 * changes no record.
 */
#include "src/effects/decals_debris.h"

#include <algorithm>
#include <cmath>

#include "src/battle/draw_lists.h"
#include "src/effects/effects_system.h"
#include "src/effects/fight_vec.h"
#include "src/effects/fx_geometry.h"
#include "src/world/stage/collision_grid.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kDecalSteps = 30;
constexpr float kDebrisFall = 0.010888889f;  // a world step's fall
constexpr Fixed kMarkReach = 13107;          // 0.2 past the machine's radius
constexpr uint32_t kMarkSurface = 0x2000;    // surfaces that take ground marks

// The test switch: a decal every `period` updates, `distance` in front of
// fighter 0.
void dev_decal(EffectsSystem& fx, const World& w) {
  const char* text = fx_env("KESTRELGRIND_DEV_DECAL");
  if (!text) return;
  int32_t period = 30;
  float distance = 8.0f;
  // The scan writes through untyped pointers, so this order has to match "df": int32 first, then
  // float. A field that is absent keeps its default; "60" gives a period of 60 and a distance of
  // 8.
  void* const fields[] = {&period, &distance};
  fx_scan_fields(text, "df", fields);
  const Fighter& f0 = w.fighters[0];
  // Testing the period before the modulo keeps a zero from dividing.
  if (period <= 0 || !f0.active || fx.update_count % static_cast<uint64_t>(period) != 0) return;
  const float a = fx_yaw_to_radians(static_cast<int32_t>(f0.heading));
  Vec3 p;
  fx_fixed_to_float(&p, f0.pos);
  Mat4 m = kFxIdentity;
  m.m[12] = p.x + std::sin(a) * distance;
  m.m[13] = p.y - 0.5f;
  m.m[14] = p.z - std::cos(a) * distance;
  fx_add_decal(fx, m);
}

// A ground mark under a machine that asks for one: on the markable surface
// found below its upper sphere when it is airborne, else below its body
// centre; a machine over no such surface gets an upright mark.
void ground_mark(EffectsSystem& fx, const BattleCollision& grid, const Fighter& f) {
  // Restored records may hold any value: the sums wrap as the World's do.
  const auto wrap = [](int64_t v) { return static_cast<Fixed>(v); };
  const Fixed reach = wrap(int64_t{f.radius} + kMarkReach);
  FixedVec3 at = f.pos;
  at.y = wrap(int64_t{f.pos.y} + f.radius);
  const FixedTriangle* surface = nullptr;
  if (f.on_ground == 0) {
    FixedVec3 upper = f.pos;
    upper.y = wrap(int64_t{f.pos.y} - f.radius + f.head);
    surface = world_grid_surface_at(grid, upper, reach, kMarkSurface);
    // The mark is placed from the probe point, so it moves up only when the upper probe hit;
    // otherwise the lower one is tried next.
    if (surface) at = upper;
  }
  if (!surface) surface = world_grid_surface_at(grid, at, reach, kMarkSurface);
  Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  if (surface) {
    Vec3 c0, c2, n;
    fx_fixed_to_float(&c0, surface->v[0]);
    fx_fixed_to_float(&c2, surface->v[2]);
    fx_fixed_to_float(&n, surface->normal);
    // An edge lies in the triangle's plane, at right angles to the normal, so the cross product
    // completes three perpendicular axes.
    const Vec3 edge = fxv::sub(c2, c0);
    x = fxv::unit(edge);
    y = fxv::unit(n);
    z = fxv::unit(fxv::cross(edge, n));
  }
  Vec3 p;
  fx_fixed_to_float(&p, at);
  fx_add_decal(fx, fx_matrix_columns(x, y, z, fxv::sub(p, fxv::mul(y, 2.0f))));
}

}  // namespace

void fx_add_decal(EffectsSystem& fx, const Mat4& matrix) {
  for (FxDecal& d : fx.decals) {
    if (d.remaining != 0) continue;
    d.matrix = matrix;
    d.remaining = kDecalSteps;
    return;
  }
}

void fx_step_decals(EffectsSystem& fx, const World& w) {
  if (w.battle_data) {
    dev_decal(fx, w);
    for (const Fighter& f : w.fighters)
      if (f.active && f.ground_mark) ground_mark(fx, w.battle_data->collision, f);
  }
  for (FxDecal& d : fx.decals) {
    d.frame = -1;
    if (d.remaining <= 0) continue;
    // The frame is taken before the count drops: 30 left gives frame 0 and fade 29/30, 1 left
    // gives frame 29 and fade 0. The slot is then free, yet frame 29 is drawn until the next
    // update.
    d.frame = kDecalSteps - d.remaining;
    d.remaining -= 1;
    d.fade = static_cast<float>(d.remaining) / static_cast<float>(kDecalSteps);
  }
}

void fx_draw_decals(EffectsSystem& fx, const Mat4& view, std::vector<DrawListEntry>& items) {
  for (const FxDecal& d : fx.decals) {
    if (d.frame < 0) continue;
    const float s = static_cast<float>(d.frame) / 30.0f * 0.05f + 0.1f;
    const Mat4 m = scene_mat4_product(d.matrix, mat4_scaling(s, 0.2f, s));
    const size_t from = items.size();
    fx_emit_model_by_id(fx, 1021 + d.frame, m, 6, 0, 0xFFFFFFFFu, view, items);
    for (size_t e = from; e < items.size(); ++e) {
      // z is negated to match the mirroring that fx_emit_model_by_id gives the model.
      float* x = items[e].extra + 5;
      x[0] = d.matrix.m[12];
      x[1] = d.matrix.m[13];
      x[2] = -d.matrix.m[14];
      x[3] = 0.0f;
      x[4] = d.fade;
    }
  }
}

void fx_step_debris(EffectsSystem& fx) {
  for (FxDebris& p : fx.debris) {
    if (p.life == 0.0f) continue;
    p.previous = {p.matrix.m[12], p.matrix.m[13], p.matrix.m[14]};
    p.matrix.m[12] += 2.0f * p.velocity.x;
    p.matrix.m[13] += 2.0f * p.velocity.y;
    p.matrix.m[14] += 2.0f * p.velocity.z;
    p.velocity.y -= kDebrisFall;
    // The clamp ends at exactly 0, the value that marks a free slot: a life of 3 goes to 1, then
    // 0.
    p.life = std::max(p.life - 2.0f, 0.0f);
  }
}

void fx_draw_debris(EffectsSystem& fx, float c, const Mat4& view, std::vector<DrawListEntry>& items) {
  for (const FxDebris& p : fx.debris) {
    if (p.life == 0.0f) continue;
    Mat4 m = p.matrix;
    // At c = 0.25, a move from 1.0 to 3.0 is drawn at 1.5.
    m.m[12] = p.previous.x + (p.matrix.m[12] - p.previous.x) * c;
    m.m[13] = p.previous.y + (p.matrix.m[13] - p.previous.y) * c;
    m.m[14] = p.previous.z + (p.matrix.m[14] - p.previous.z) * c;
    fx_emit_model_by_id(fx, 923, m, 2, 0, 0xFFFFFFFFu, view, items);
  }
}
