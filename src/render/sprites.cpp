// The 640 x 480 virtual screen: view fits, split views, the per-frame quad
// list and the sprite pass that draws it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "src/render/render_internal.h"

namespace {

constexpr RenderRect kSafeArea{32, 16, 576, 448};
constexpr RenderRect kFullScreen{0, 0, 640, 480};
constexpr int kMaxSpriteVertices = 98304;
// Quads per draw of a batch. The software device clips a draw whose vertices
// leave the view through a path whose every flush walks all of the draw's
// vertices, so long batches cost the square of their length; short draws in
// the same order give the same pixels.
constexpr int kSpriteQuadsPerDraw = 16;

SpriteLayer* layer_of(Renderer* r) {
  RenderDevice* d = r->device;
  if (!d) return nullptr;
  if (!d->sprite_layer) d->sprite_layer = new SpriteLayer();
  return d->sprite_layer;
}

}  // namespace

int render_sprite_class(uint32_t c) {
  if (c < 9) return kSpriteClassScene;
  if (c >= 4096 && c <= 32766) return kSpriteClassSafeArea;
  if (c == 32767) return kSpriteClassFullScreen;
  return kSpriteClassScreen;
}

ViewFit render_view_fit(int32_t target_w, int32_t target_h, bool fit_43, int32_t hud_width, const RenderRect* rect) {
  float W = static_cast<float>(std::max(target_w, 1)), H = static_cast<float>(std::max(target_h, 1));
  ViewFit f{};
  f.scale = std::min(W / 640.0f, H / 480.0f);
  f.offset_x = (W - 640.0f * f.scale) / 2.0f;
  f.offset_y = (H - 480.0f * f.scale) / 2.0f;
  if (fit_43) return f;
  RenderRect R = rect ? *rect : kFullScreen;
  float t = R.x + R.w / 2.0f;
  f.widen = std::max(0.0f, (R.w * W / 640.0f - f.scale * R.w) / 2.0f / f.scale);
  f.shift = (W * t / 640.0f - (f.offset_x + f.scale * t)) / f.scale;
  f.hud_shift = f.widen * static_cast<float>(std::clamp(hud_width, 0, 100)) / 100.0f;
  return f;
}

void Renderer::set_sprites(const std::vector<SpriteQuad>& quads, const std::vector<TextureRef>& refs) {
  if (device && device->sprite_layer) device->sprite_layer->sprites.clear();
  add_sprites(quads, refs);
}

void Renderer::add_sprites(const std::vector<SpriteQuad>& quads, const std::vector<TextureRef>& refs) {
  SpriteLayer* l = layer_of(this);
  if (!l) return;
  for (const SpriteQuad& q : quads) {
    SpriteEntry e{q, -1, 1, 1};
    if (q.texture_ref >= 0) {
      if (static_cast<size_t>(q.texture_ref) >= refs.size()) continue;
      const TextureRef& ref = refs[static_cast<size_t>(q.texture_ref)];
      if (ref.texture == -1) continue;
      e.texture = ref.texture;
      e.texture_width = ref.width;
      e.texture_height = ref.height;
    }
    l->sprites.push_back(e);
  }
}

void Renderer::set_views(const RenderRect* hud_rects, const RenderRect* screen_rects, int32_t count) {
  SpriteLayer* l = layer_of(this);
  if (!l) return;
  l->view_count = std::clamp(count, 0, 4);
  for (int32_t i = 0; i < l->view_count; ++i) {
    if (hud_rects) l->hud_rects[i] = hud_rects[i];
    if (screen_rects) l->screen_rects[i] = screen_rects[i];
  }
}

int32_t Renderer::view_count() const {
  if (!device || !device->sprite_layer) return 0;
  return device->sprite_layer->view_count;
}

RenderRect Renderer::view_rect(int32_t i) const {
  if (i >= 0 && i < view_count()) return device->sprite_layer->hud_rects[i];
  return kSafeArea;
}

ViewFit Renderer::view_fit(int32_t i) const {
  const RenderRect* rect = nullptr;
  if (i >= 0 && i < view_count()) rect = &device->sprite_layer->screen_rects[i];
  return render_view_fit(target_width, target_height, video.fit_43, video.hud_width, rect);
}

float Renderer::view_aspect(const RenderRect& rect) const {
  if (target_height <= 0 || rect.h <= 0) return 1.0f;
  float sx = static_cast<float>(target_width) / 640.0f, sy = static_cast<float>(target_height) / 480.0f;
  if (video.fit_43) sx = sy = std::min(sx, sy);
  return (rect.w * sx) / (rect.h * sy);
}

namespace {

// The frame rectangle of a quad and whether it chose a view's HUD rectangle.
RenderRect quad_frame(const SpriteLayer& l, int cls, const SpriteQuad& q, int32_t* view) {
  *view = -1;
  if (cls == kSpriteClassSafeArea) return kSafeArea;
  if (cls == kSpriteClassFullScreen) return kFullScreen;
  if (!(q.flags & kSpriteStretch) && q.view >= 0 && q.view < l.view_count) {
    *view = q.view;
    return l.hud_rects[q.view];
  }
  return kSafeArea;
}

float widen_for(const SpriteLayer& l, bool fit_43, int32_t tw, int32_t th, int32_t hud_width, int32_t view) {
  if (fit_43) return 0.0f;
  const RenderRect* rect = (view >= 0 && view < l.view_count) ? &l.screen_rects[view] : nullptr;
  return render_view_fit(tw, th, false, hud_width, rect).widen;
}

}  // namespace

int render_sprite_vertices(const SpriteEntry& e, const SpriteLayer& layer, bool fit_43, int32_t tw, int32_t th,
                           int32_t hud_width, SpriteVertex out[6], int32_t* batch_view, bool* one_colour) {
  const SpriteQuad& q = e.quad;
  uint32_t A = q.colour >> 24;
  uint8_t alpha = static_cast<uint8_t>(static_cast<int64_t>(static_cast<float>(A) * q.opacity));
  if (alpha == 0) return 0;
  float px = q.position[0], py = q.position[1];
  if (!(q.flags & kSpriteFreePosition)) {
    px = std::floor(px);
    py = std::floor(py);
  }
  int cls = render_sprite_class(q.layer);
  RenderRect C = quad_frame(layer, cls, q, batch_view);
  float m = widen_for(layer, fit_43, tw, th, hud_width, *batch_view);
  float wl = std::min(32.0f, m) + m, wt = std::min(16.0f, m);
  float bx, by, Sx, Sy;
  if (q.flags & kSpriteStretch) {
    bx = px - 32 + C.x;
    by = py - 16 + C.y;
    Sx = 640;
    Sy = 480;
  } else {
    bx = px - 32 + wl;
    by = py - 16 + wt;
    Sx = C.w + 2 * wl;
    Sy = C.h + 2 * wt;
  }
  float w = q.size[0], h = q.size[1];
  float cx[4] = {bx, bx + w, bx + w, bx};  // TL, TR, BR, BL
  float cy[4] = {by, by, by + h, by + h};
  float qx = bx + q.pivot[0], qy = by + q.pivot[1];
  float ca = std::cos(q.angle), sa = std::sin(q.angle);
  float nx[4], ny[4];
  float hx = Sx / 2 - 0.5f, hy = Sy / 2 - 0.5f;
  for (int i = 0; i < 4; ++i) {
    float dx = cx[i] - qx, dy = cy[i] - qy;
    float rx = qx + (ca * dx - sa * dy), ry = qy + (sa * dx + ca * dy);
    nx[i] = (rx - hx) / hx + 1.0f / Sx;
    ny[i] = (ry - hy) / hy + 1.0f / Sy;
  }
  float dvx = q.uv_size[0], dvy = q.uv_size[1];
  if (q.flags & kSpriteRealSize) {
    dvx = static_cast<float>(e.texture_width);
    dvy = static_cast<float>(e.texture_height);
  }
  float au = q.uv0[0] / dvx, av = q.uv0[1] / dvy, bu = q.uv1[0] / dvx, bv = q.uv1[1] / dvy;
  if (q.flags & kSpriteMirrorU) std::swap(au, bu);
  if (q.flags & kSpriteMirrorV) std::swap(av, bv);
  float us[4] = {au, bu, bu, au}, vs[4] = {av, av, bv, bv};
  float r = static_cast<float>((q.colour >> 16) & 0xFF) / 255.0f;
  float g = static_cast<float>((q.colour >> 8) & 0xFF) / 255.0f;
  float b = static_cast<float>(q.colour & 0xFF) / 255.0f;
  float a = static_cast<float>(alpha) / 255.0f;
  float alphas[4] = {a * q.alpha_left, a * q.alpha_right, a * q.alpha_right, a * q.alpha_left};
  if (one_colour) {
    // r, g and b are finite by construction; the two alphas must match bit
    // for bit (a -0 beside a +0 is not one colour).
    *one_colour = std::bit_cast<uint32_t>(alphas[0]) == std::bit_cast<uint32_t>(alphas[1]) && std::isfinite(alphas[0]);
  }
  float sw = (q.flags & kSpriteNoTexture) ? 0.0f : 1.0f;
  float divw = std::max(1.0f, dvx), divh = std::max(1.0f, dvy);
  float value = q.shader_value > 0 ? q.shader_value / divw : 0.0f;
  float pair0 = q.shader_pair[1] / divw, pair1 = q.shader_pair[0] / divh;
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int k = 0; k < 6; ++k) {
    int i = order[k];
    out[k] = SpriteVertex{{nx[i], ny[i]}, {us[i], vs[i]}, {r, g, b, alphas[i]}, sw, value, {pair0, pair1}};
  }
  return 6;
}

void render_destroy_sprite_layer(RenderDevice* d) {
  SpriteLayer* l = d->sprite_layer;
  if (!l) return;
  SpritePipeline& p = l->pipeline;
  if (p.scene_pipeline) vkDestroyPipeline(d->device, p.scene_pipeline, nullptr);
  if (p.screen_pipeline) vkDestroyPipeline(d->device, p.screen_pipeline, nullptr);
  if (p.scene_plain) vkDestroyPipeline(d->device, p.scene_plain, nullptr);
  if (p.screen_plain) vkDestroyPipeline(d->device, p.screen_plain, nullptr);
  if (p.scene_flat) vkDestroyPipeline(d->device, p.scene_flat, nullptr);
  if (p.screen_flat) vkDestroyPipeline(d->device, p.screen_flat, nullptr);
  if (p.pass) vkDestroyRenderPass(d->device, p.pass, nullptr);
  if (p.layout) vkDestroyPipelineLayout(d->device, p.layout, nullptr);
  render_destroy_buffer(d, &p.vertices);
  delete l;
  d->sprite_layer = nullptr;
}

void render_sort_sprites(const std::vector<SpriteEntry>& sprites, bool keyed, std::vector<size_t>* idx) {
  idx->resize(sprites.size());
  if (!keyed || sprites.size() > 0xFFFFFFFFu) {
    std::iota(idx->begin(), idx->end(), 0);
    std::stable_sort(idx->begin(), idx->end(), [&sprites](size_t a, size_t b) {
      const SpriteQuad& qa = sprites[a].quad;
      const SpriteQuad& qb = sprites[b].quad;
      int ca = render_sprite_class(qa.layer), cb = render_sprite_class(qb.layer);
      if (ca != cb) return ca < cb;
      if (qa.layer != qb.layer) return qa.layer < qb.layer;
      return qa.order < qb.order;
    });
    return;
  }
  // The class follows from the layer, so (class, layer) is one word; the
  // order (sign bit flipped to compare unsigned) and the index below it keep
  // a stable sort's order for equal keys.
  struct Key {
    uint64_t hi, lo;
  };
  std::vector<Key> keys(sprites.size());
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SpriteQuad& q = sprites[i].quad;
    keys[i].hi = uint64_t{static_cast<uint32_t>(render_sprite_class(q.layer))} << 32 | q.layer;
    keys[i].lo = uint64_t{static_cast<uint32_t>(q.order) ^ 0x80000000u} << 32 | i;
  }
  std::sort(keys.begin(), keys.end(),
            [](const Key& a, const Key& b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; });
  for (size_t i = 0; i < keys.size(); ++i) (*idx)[i] = static_cast<size_t>(keys[i].lo & 0xFFFFFFFFu);
}

void render_prepare_sprites(RenderDevice* d) {
  SpriteLayer* l = d->sprite_layer;
  if (!l || l->failed) return;
  const VideoSettings& v = d->video;
  int32_t tw = static_cast<int32_t>(d->scene_color.width), th = static_cast<int32_t>(d->scene_color.height);
  if (!l->pipeline.scene_pipeline) {
    if (!build_sprite_pipeline(d, &l->pipeline)) {
      l->failed = 1;
      return;
    }
  }
  l->batches.clear();
  d->flat_sprite_batches = 0;
  render_sort_sprites(l->sprites, d->fast_draws, &l->order);
  auto* verts = static_cast<SpriteVertex*>(l->pipeline.vertices.mapped);
  int written = 0;
  for (size_t i : l->order) {
    if (written + 6 > kMaxSpriteVertices) break;
    const SpriteEntry& e = l->sprites[i];
    int32_t bview = -1;
    bool one = false;
    if (render_sprite_vertices(e, *l, v.fit_43, tw, th, v.hud_width, verts + written, &bview, &one) == 0) continue;
    const SpriteQuad& q = e.quad;
    SpriteBatch key{render_sprite_class(q.layer),
                    bview,
                    uint8_t((q.flags & kSpriteStretch) ? 1 : 0),
                    uint8_t(q.placement == 0 ? 1 : q.placement),
                    e.texture,
                    uint8_t((q.flags & kSpriteFreePosition) ? 1 : 0),
                    written,
                    6,
                    uint8_t(one ? 1 : 0)};
    if (!l->batches.empty()) {
      SpriteBatch& last = l->batches.back();
      if (last.cls == key.cls && last.view == key.view && last.stretch == key.stretch &&
          last.placement == key.placement && last.texture == key.texture && last.free_position == key.free_position) {
        last.count += 6;
        last.one_colour &= uint8_t(one ? 1 : 0);
        written += 6;
        continue;
      }
    }
    l->batches.push_back(key);
    written += 6;
  }
}

void render_sprite_pass(RenderDevice* d, VkCommandBuffer cmd, SpritePass mode) {
  SpriteLayer* l = d->sprite_layer;
  if (!l || l->failed) return;
  const VideoSettings& v = d->video;
  Renderer* r = d->owner;
  auto selected = [mode](const SpriteBatch& b) {
    switch (mode) {
      case SpritePass::scene:
        return b.cls == kSpriteClassScene;
      case SpritePass::screen:
        return b.cls != kSpriteClassScene;
      case SpritePass::before_late:
        return b.cls == kSpriteClassScreen;
      default:
        return b.cls > 13;  // the safe-area and full-screen classes
    }
  };
  bool any = std::any_of(l->batches.begin(), l->batches.end(), selected);
  if (!any || !l->pipeline.scene_pipeline) return;
  const GpuImage& target = mode == SpritePass::scene ? d->scene_color : d->post_color;
  if (mode != SpritePass::scene) {
    VkRenderPassBeginInfo bi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    bi.renderPass = l->pipeline.pass;
    bi.framebuffer = d->fb_post;
    bi.renderArea = {{0, 0}, {target.width, target.height}};
    vkCmdBeginRenderPass(cmd, &bi, VK_SUBPASS_CONTENTS_INLINE);
  }
  const bool in_scene = mode == SpritePass::scene;
  VkPipeline textured = in_scene ? l->pipeline.scene_pipeline : l->pipeline.screen_pipeline;
  VkPipeline plain = in_scene ? l->pipeline.scene_plain : l->pipeline.screen_plain;
  VkPipeline flat = in_scene ? l->pipeline.scene_flat : l->pipeline.screen_flat;
  VkPipeline bound = VK_NULL_HANDLE;
  VkDeviceSize zero = 0;
  vkCmdBindVertexBuffers(cmd, 0, 1, &l->pipeline.vertices.buffer, &zero);
  const SpriteBatch* prev = nullptr;
  float W = static_cast<float>(std::max<uint32_t>(target.width, 1));
  float H = static_cast<float>(std::max<uint32_t>(target.height, 1));
  for (const SpriteBatch& b : l->batches) {
    if (!selected(b)) continue;
    if (!prev || prev->cls != b.cls || prev->view != b.view || prev->stretch != b.stretch ||
        prev->placement != b.placement) {
      float s = std::min(W / 640.0f, H / 480.0f);
      float ox = (W - 640 * s) / 2, oy = (H - 480 * s) / 2;
      RenderRect C = b.cls == kSpriteClassSafeArea ? kSafeArea
                     : b.cls == kSpriteClassFullScreen
                         ? kFullScreen
                         : (b.view >= 0 && b.view < l->view_count ? l->hud_rects[b.view] : kSafeArea);
      float m = 0, shift = 0, hud_shift = 0;
      if (!v.fit_43) {
        const RenderRect* sr = (b.view >= 0 && b.view < l->view_count) ? &l->screen_rects[b.view] : nullptr;
        ViewFit f = render_view_fit(static_cast<int32_t>(W), static_cast<int32_t>(H), false, v.hud_width, sr);
        m = f.widen;
        shift = f.shift;
        hud_shift = f.hud_shift;
      }
      float wl = std::min(32.0f, m) + m, wt = std::min(16.0f, m);
      float orx = ox + s * shift, ory = oy;
      VkViewport vp{orx + s * (C.x - wl), ory + s * (C.y - wt), s * (C.w + 2 * wl), s * (C.h + 2 * wt), 0, 1};
      float left, top, right, bottom;
      if (b.placement == 4) {
        left = vp.x;
        top = vp.y;
        right = vp.x + vp.width;
        bottom = vp.y + vp.height;
      } else {
        float cxp = C.x;
        if (b.placement == 2) cxp -= hud_shift;
        if (b.placement == 3) cxp += hud_shift;
        left = orx + s * (cxp + d->picture_offset[0]);
        top = ory + s * (C.y + d->picture_offset[1]);
        right = left + s * C.w;
        bottom = top + s * C.h;
      }
      if (b.stretch) {
        vp = {0, 0, W, H, 0, 1};
        left = 0;
        top = 0;
        right = W;
        bottom = H;
      }
      float Wi = static_cast<float>(target.width), Hi = static_cast<float>(target.height);
      float x0 = std::clamp(std::floor(left), 0.0f, Wi), y0 = std::clamp(std::floor(top), 0.0f, Hi);
      float x1 = std::max(x0, std::min(Wi, std::ceil(right))), y1 = std::max(y0, std::min(Hi, std::ceil(bottom)));
      VkRect2D sc{{static_cast<int32_t>(x0), static_cast<int32_t>(y0)},
                  {static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)}};
      vkCmdSetViewport(cmd, 0, 1, &vp);
      vkCmdSetScissor(cmd, 0, 1, &sc);
    }
    prev = &b;
    TextureSetKey key;
    // Free-positioned sprites are filtered; the rest sample texel for texel.
    key.slots[0] = {b.texture < 0 ? kTextureWhite : b.texture, TextureAddress::clamp, TextureAddress::clamp,
                    b.free_position ? TextureFilter::linear_mipmapped : TextureFilter::nearest};
    for (int k = 1; k < 4; ++k)
      key.slots[k] = {kTextureWhite, TextureAddress::repeat, TextureAddress::repeat, TextureFilter::linear_mipmapped};
    VkDescriptorSet set = render_get_texture_set(d, key);
    if (!set) continue;
    // The white texture reads exactly 1.0, blurred or not: the plain shader
    // gives the same bytes without sampling.
    VkPipeline pipeline = b.texture < 0 && d->fast_draws ? plain : textured;
    // A colour with zero slopes interpolates to itself bit for bit: flat
    // spares the device the plane set-up and the per-pixel evaluation.
    if (pipeline == plain && b.one_colour && d->flat_sprites) {
      pipeline = flat;
      ++d->flat_sprite_batches;
    }
    if (pipeline != bound) {
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
      bound = pipeline;
    }
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, l->pipeline.layout, 0, 1, &set, 0, nullptr);
    const int step = d->fast_draws ? 6 * kSpriteQuadsPerDraw : b.count;
    if (d->fast_draws && d->multi_draw && b.count > step) {
      // The same pieces in one multi-draw: one command for the device to
      // process instead of one a piece, each piece still walked on its own.
      d->piece_infos.clear();
      for (int f = 0; f < b.count; f += step) {
        d->piece_infos.push_back(
            {static_cast<uint32_t>(b.first + f), static_cast<uint32_t>(std::min(step, b.count - f))});
      }
      vkCmdDrawMultiEXT(cmd, static_cast<uint32_t>(d->piece_infos.size()), d->piece_infos.data(), 1, 0,
                        sizeof(VkMultiDrawInfoEXT));
      ++d->multi_draws;
      continue;
    }
    for (int f = 0; f < b.count; f += step) {
      vkCmdDraw(cmd, static_cast<uint32_t>(std::min(step, b.count - f)), 1, static_cast<uint32_t>(b.first + f), 0);
    }
  }
  if (mode != SpritePass::scene) {
    render_pass_timestamps(d, cmd);
    vkCmdEndRenderPass(cmd);
  }
  (void)r;
}
