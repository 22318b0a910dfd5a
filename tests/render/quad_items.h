// Screen-space quads drawn as mesh items: positions in clip coordinates
// through the lit block with identity matrices, for the tests that put a
// texture or a colour on a known part of the target.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "src/render/mat4.h"
#include "src/render/render.h"

namespace render_test {

struct QuadVertex {
  float pos[3];
  float normal[3];
  uint8_t colour[4];
  float uv[2];
};
static_assert(sizeof(QuadVertex) == 36, "vertex layout 0");

// A quad over NDC (x0, y0)-(x1, y1), y up, uv (0, 0) at its top left.
inline void quad_mesh(float x0, float y0, float x1, float y1, uint32_t rgb, std::vector<uint8_t>* vb,
                      std::vector<uint8_t>* ib) {
  uint8_t c[4] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
  QuadVertex v[4] = {{{x0, y1, 0.5f}, {0, 0, 1}, {c[0], c[1], c[2], c[3]}, {0, 0}},
                     {{x1, y1, 0.5f}, {0, 0, 1}, {c[0], c[1], c[2], c[3]}, {1, 0}},
                     {{x1, y0, 0.5f}, {0, 0, 1}, {c[0], c[1], c[2], c[3]}, {1, 1}},
                     {{x0, y0, 0.5f}, {0, 0, 1}, {c[0], c[1], c[2], c[3]}, {0, 1}}};
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  vb->assign(reinterpret_cast<uint8_t*>(v), reinterpret_cast<uint8_t*>(v) + sizeof v);
  ib->assign(reinterpret_cast<const uint8_t*>(idx), reinterpret_cast<const uint8_t*>(idx) + sizeof idx);
}

// The lit block with identity matrices: positions are clip coordinates.
inline uint32_t push_identity_block(FrameArena* a) {
  float block[72] = {};
  Mat4 id;
  mat4_identity(&id);
  for (int k = 0; k < 3; ++k) std::memcpy(block + 16 * k, id.m, 64);
  for (int i = 64; i < 68; ++i) block[i] = 1.0f;  // part colour
  return a->push(block, sizeof block);
}

inline DrawItem mesh_item(int32_t mesh, uint32_t data_offset) {
  DrawItem it;
  it.program = DrawProgram::mesh;
  it.mesh = mesh;
  it.first = 0;
  it.count = 6;
  it.push_constants[2] = 0xFFFFFFFFu;
  it.data_offset = data_offset;
  it.data_size = 288;
  return it;
}

inline int32_t upload_quad(Renderer& r, float x0, float y0, float x1, float y1, uint32_t rgb) {
  std::vector<uint8_t> vb, ib;
  quad_mesh(x0, y0, x1, y1, rgb, &vb, &ib);
  return r.upload_mesh(vb, ib);
}

// A white quad over the whole target sampling `tex` (nearest, clamped), as
// the frame's next item.
inline void push_textured_full_quad(Renderer& r, FrameArena* a, int32_t tex, BlendMode blend = BlendMode::opaque) {
  DrawItem it = mesh_item(upload_quad(r, -1, -1, 1, 1, 0xFFFFFF), push_identity_block(a));
  it.push_constants[1] = 1;  // stage 0 textured
  it.blend = blend;
  it.texture_set.slots[0] = {tex, TextureAddress::clamp, TextureAddress::clamp, TextureFilter::nearest};
  a->items.push_back(it);
}

}  // namespace render_test
