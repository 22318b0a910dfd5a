#include "src/effects/trails.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/battle/draw_lists.h"
#include "src/effects/effects_system.h"
#include "src/render/render.h"

namespace {

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

FxTrail* slot(EffectsSystem& fx, int32_t trail) {
  return trail >= 0 && trail < kFxTrails ? &fx.trails[trail] : nullptr;
}

// Direction of the ribbon at point k: towards the next older point, or from
// the newer one where those two are nearly the same.
Vec3 direction(const Vec3* p, int32_t k) {
  const int32_t older = std::min(k + 1, kFxTrailPoints - 1);
  const Vec3 d = sub(p[k], p[older]);
  if (k > 0 && length(d) < 0.1f) return sub(p[k - 1], p[k]);
  return d;
}

Vec3 side(const Vec3* p, int32_t k, const Vec3& eye) {
  Vec3 c, n;
  mat4_vec3_cross(&c, sub(p[k], eye), direction(p, k));
  mat4_vec3_normalize(&n, c);
  return n;
}

void put(ModelVertex& v, const Vec3& p, const Vec3& s, float w, uint8_t alpha) {
  v.position[0] = p.x + s.x * w;
  v.position[1] = p.y + s.y * w;
  v.position[2] = -(p.z + s.z * w);
  v.colour[0] = v.colour[1] = v.colour[2] = 0xFF;
  v.colour[3] = alpha;
}

}  // namespace

int32_t fx_trail_start(EffectsSystem& fx, const Vec3& position, int32_t length, int32_t owner) {
  for (int32_t i = 0; i < kFxTrails; ++i) {
    FxTrail& t = fx.trails[i];
    if (t.live) continue;
    std::fill(std::begin(t.points), std::end(t.points), position);
    t.previous_head = position;
    t.live = 1;
    t.count = 0;
    t.ending = 0;
    t.fade = 0;
    t.length = length;
    t.owner = owner;
    return i;
  }
  return -1;
}

void fx_trail_push(EffectsSystem& fx, int32_t trail, const Vec3& position) {
  FxTrail* t = slot(fx, trail);
  if (!t) return;
  t->previous_head = t->points[0];
  for (int k = kFxTrailPoints - 1; k >= 1; --k) t->points[k] = t->points[k - 1];
  if (t->length <= 32)
    for (int k = 0; k <= 32 - std::max(t->length, 0); ++k) t->points[k] = position;
  t->count = std::min(t->count + 1, kFxTrailPoints);
  t->kind = 0;
  t->texture = -1;
  t->head_width = 0.1f;
  t->tail_width = 1.5f;
  t->head_alpha = 255.0f;
  t->tail_alpha = 0.0f;
}

void fx_trail_end(EffectsSystem& fx, int32_t trail) {
  if (FxTrail* t = slot(fx, trail)) t->ending = 1;
}

void fx_step_trails(EffectsSystem& fx) {
  for (FxTrail& t : fx.trails) {
    if (t.live != 1 || t.ending != 1) continue;
    const int32_t before = t.fade++;
    if (before >= 30) {
      t.live = 0;
      t.owner = -1;
    }
  }
}

void fx_trail_build(const FxTrail& t, float factor, const Vec3& eye, std::vector<ModelVertex>& v) {
  if (v.size() < 4) return;
  const int32_t q = static_cast<int32_t>(v.size() / 4);
  const int32_t segments = std::min(std::max(q, 1), 32);
  Vec3 p[kFxTrailPoints];
  std::copy(std::begin(t.points), std::end(t.points), p);
  const Vec3 h = {t.previous_head.x + factor * (t.points[0].x - t.previous_head.x),
                  t.previous_head.y + factor * (t.points[0].y - t.previous_head.y),
                  t.previous_head.z + factor * (t.points[0].z - t.previous_head.z)};
  if (t.length <= 32)
    for (int32_t k = 0; k <= std::clamp(32 - t.length, 0, 32); ++k) p[k] = h;
  const float n = t.count <= 0 ? 1.0f : static_cast<float>(t.count);
  const float tail = t.tail_width * static_cast<float>(t.count) / 33.0f;
  const float f = static_cast<float>(30 - t.fade) / 30.0f;
  const float da = (t.head_alpha - t.tail_alpha) / n;
  const float dw = (t.head_width - tail) / n;
  auto alpha = [&](int32_t k) { return t.head_alpha - da * static_cast<float>(k); };
  auto width = [&](int32_t k) { return t.head_width - dw * static_cast<float>(k); };
  auto alpha_byte = [&](float a) { return static_cast<uint8_t>(static_cast<int32_t>(f * a)); };
  const Vec3 none = {0, 0, 0};
  // A segment's far side is the next segment's near side: worked out once.
  Vec3 next_side = none;
  int32_t next_at = -1;
  for (int32_t j = 0; j < segments; ++j) {
    ModelVertex* quad = &v[static_cast<size_t>(4 * j)];
    if (j < 32 - t.length) {
      for (int c = 0; c < 4; ++c) {
        put(quad[c], p[0], none, 0.0f, 0);
        std::fill(std::begin(quad[c].colour), std::end(quad[c].colour), uint8_t{0});
      }
      continue;
    }
    const Vec3 s0 = next_at == j ? next_side : side(p, j, eye);
    const Vec3 s1 = j == q - 1 ? s0 : side(p, j + 1, eye);
    next_side = s1;
    next_at = j == q - 1 ? -1 : j + 1;
    float w0 = 0, w1 = 0, a0 = 0, a1 = 0;
    if (j < t.count - 1) {
      w0 = width(j), w1 = width(j + 1), a0 = alpha(j), a1 = alpha(j + 1);
    } else if (j == t.count - 1) {
      w0 = width(j), a0 = alpha(j);
    }
    put(quad[0], p[j], s0, w0, alpha_byte(a0));
    put(quad[1], p[j], s0, -w0, alpha_byte(a0));
    put(quad[2], p[j + 1], s1, w1, alpha_byte(a1));
    put(quad[3], p[j + 1], s1, -w1, alpha_byte(a1));
  }
}

void fx_draw_trails(EffectsSystem& fx, Renderer& renderer, float factor, const Mat4& view, const Vec3& eye,
                    int32_t view_index, std::vector<DrawListEntry>& items) {
  EffectsAssets& a = fx.assets;
  if (a.trail_vertices.empty()) return;
  const auto& meshes =
      a.trail_meshes[static_cast<size_t>(view_index >= 0 && view_index < kFxTrailViews ? view_index : 0)];
  thread_local std::vector<ModelVertex> vertices;
  thread_local std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < kFxTrails; ++i) {
    const FxTrail& t = fx.trails[i];
    const int32_t mesh = meshes[static_cast<size_t>(i)];
    if (t.live != 1 || mesh < 0) continue;
    vertices.assign(a.trail_vertices.begin(), a.trail_vertices.end());
    fx_trail_build(t, factor, eye, vertices);
    bytes.resize(vertices.size() * sizeof(ModelVertex));
    std::memcpy(bytes.data(), vertices.data(), bytes.size());
    renderer.update_mesh(mesh, bytes);
    const int32_t kind = t.kind >= 0 && t.kind <= 2 ? t.kind : 0;
    const int32_t texture = kind == 0 ? 365 : kind == 1 ? t.texture : -1;
    const size_t from = items.size();
    scene_emit_model_items(a.trail_models[kind], mesh, texture, kFxIdentity, 9, kind == 2 ? 0x8020u : 0x200000u, view,
                           items);
    for (size_t e = from; e < items.size(); ++e) items[e].colour = kind == 2 ? t.colour : 0xFFFFFFFFu;
  }
}
