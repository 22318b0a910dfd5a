// Draw item recording: item bytes into the shared buffers, the scene items
// view by view, and the overlay and late item passes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/render/render_internal.h"

VkViewport render_rect_viewport(bool fit_43, uint32_t w, uint32_t h, const float pic[2], const float rect[4]) {
  float W = static_cast<float>(w), H = static_cast<float>(h);
  float s = std::min(W / 640.0f, H / 480.0f);
  float sx = W / 640.0f, sy = H / 480.0f, ox = 0, oy = 0;
  if (fit_43) {
    sx = sy = s;
    ox = (W - 640 * s) / 2;
    oy = (H - 480 * s) / 2;
  }
  float left = ox + sx * rect[0] + s * pic[0];
  float top = oy + sy * rect[1] + s * pic[1];
  float width = sx * rect[2], height = sy * rect[3];
  return VkViewport{left, top + height, width, -height, 0.0f, 1.0f};
}

VkRect2D render_viewport_scissor(const VkViewport& v) {
  // The viewport's top edge is y + height (height is negative).
  float left = v.x, top = v.y + v.height, width = v.width, height = -v.height;
  VkRect2D r;
  r.offset = {static_cast<int32_t>(std::max(0.0f, std::floor(left))),
              static_cast<int32_t>(std::max(0.0f, std::floor(top)))};
  r.extent = {static_cast<uint32_t>(std::ceil(width)), static_cast<uint32_t>(std::ceil(height))};
  return r;
}

ScissorRect render_safe_scissor(bool fit_43, const FrameParams& p, uint32_t W, uint32_t H) {
  if (!p.clip_to_safe_area) return {0, 0, W, H};
  float w = static_cast<float>(W < 2 ? 1 : W), h = static_cast<float>(H < 2 ? 1 : H);
  float s = std::min(w / 640.0f, h / 480.0f);
  float ox = (w - 640 * s) / 2 + s * p.picture_offset[0];
  float oy = (h - 480 * s) / 2 + s * p.picture_offset[1];
  float m = fit_43 ? 0.0f : std::max(0.0f, (w - 640 * s) / (2 * s));
  float L = 32 - std::min(32.0f, m) - m, R = 608 + std::min(32.0f, m) + m;
  float T = 16 - std::min(16.0f, m), B = 464 + std::min(16.0f, m);
  float Wf = static_cast<float>(W), Hf = static_cast<float>(H);
  float x0 = std::clamp(std::floor(ox + s * L), 0.0f, Wf);
  float y0 = std::clamp(std::floor(oy + s * T), 0.0f, Hf);
  float x1 = std::max(x0, std::min(Wf, std::ceil(ox + s * R)));
  float y1 = std::max(y0, std::min(Hf, std::ceil(oy + s * B)));
  return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<uint32_t>(x1 - x0),
          static_cast<uint32_t>(y1 - y0)};
}

bool render_item_reads_rows(const RenderDevice* d, const DrawItem& it) {
  // Offsets are multiples of the alignment, so whole rows when it is one of 16.
  return d->fast_draws && d->ubo_alignment % 16 == 0 && d->rows_ready && render_program_reads_rows(it.program);
}

uint64_t render_prepare_items(RenderDevice* d, const FrameArena& arena) {
  size_t n = arena.items.size();
  d->item_offsets.assign(n, 0);
  uint64_t m = 0;
  const uint64_t cap = d->draw_uniforms.size - 2048;
  // Wide rows are read two at a time from a block's first row.
  const uint64_t align = d->wide_rows ? std::max<uint64_t>(d->ubo_alignment, 32) : d->ubo_alignment;
  auto* dst = static_cast<uint8_t*>(d->draw_uniforms.mapped);
  for (size_t i = 0; i < n; ++i) {
    const DrawItem& it = arena.items[i];
    d->item_offsets[i] = static_cast<uint32_t>(m);
    if (it.data_size != 0 && m + it.data_size <= cap && uint64_t{it.data_offset} + it.data_size <= arena.data.size()) {
      std::memcpy(dst + m, arena.data.data() + it.data_offset, it.data_size);
      m = (m + it.data_size + align - 1) / align * align;
    }
  }
  // With multi-draws, items reading rows find their block row in a table at
  // the top of the buffer, clear of the blocks and of the screen passes'
  // blocks that follow them.
  d->multi_draws = 0;
  d->rows_ready = !d->multi_draw;
  if (d->multi_draw && n * 16 + 4096 <= cap && m + 4096 <= cap - n * 16) {
    const uint64_t table = (cap - n * 16) / 16 * 16;
    d->rows_table = static_cast<uint32_t>(table / 16);
    for (size_t i = 0; i < n; ++i) {
      const int32_t entry[4] = {static_cast<int32_t>(d->item_offsets[i] / 16), 0, 0, 0};
      std::memcpy(dst + table + 16 * i, entry, sizeof entry);
    }
    d->rows_ready = true;
  }
  size_t inst = std::min<size_t>(d->draw_storage.size, arena.instances.size());
  if (inst) std::memcpy(d->draw_storage.mapped, arena.instances.data(), inst);
  d->item_pipelines.assign(n, VK_NULL_HANDLE);
  d->item_sets.assign(n, VK_NULL_HANDLE);
  for (size_t i = 0; i < n; ++i) {
    const DrawItem& it = arena.items[i];
    if (it.program == DrawProgram::shadow_quad) continue;  // drawn by the post code with its own key
    PipelineKey k{it.program, it.blend, it.depth_test, it.depth_write, it.cull, it.stencil, PipelinePass::scene};
    k.rows = render_item_reads_rows(d, it) ? 1 : 0;
    d->item_pipelines[i] = render_get_pipeline(d, k);
    d->item_sets[i] = render_get_texture_set(d, it.texture_set);
  }
  return m;
}

namespace {

bool mesh_drawable(RenderDevice* d, const DrawItem& it, size_t i) {
  return it.mesh >= 0 && static_cast<size_t>(it.mesh) < d->meshes.size() &&
         d->meshes[static_cast<size_t>(it.mesh)].vertex.buffer && d->item_pipelines[i] && d->item_sets[i] &&
         it.count != 0;
}

void bind_sets(RenderDevice* d, VkCommandBuffer cmd, size_t i, const DrawItem& it) {
  VkDescriptorSet sets[3] = {d->frame_set, d->draw_set, d->item_sets[i]};
  uint32_t off = d->item_offsets[i];
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d->pipeline_layout, 0, 3, sets, 1, &off);
  vkCmdPushConstants(cmd, d->pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16,
                     it.push_constants);
}

// What the last item binding left bound, so that items reading their block
// by instance index rebind only where their texture set or push constants
// differ (the dynamic offset is then of no use to them).
struct BoundItemState {
  VkDescriptorSet set = VK_NULL_HANDLE;  // null: nothing known
  bool pushed = false;
  uint32_t push[4] = {};
};

// Binds item i's sets and push constants; returns the first instance of its
// draw: its block's row for programs that read rows, else 0.
uint32_t bind_item(RenderDevice* d, VkCommandBuffer cmd, size_t i, const DrawItem& it, BoundItemState* st) {
  if (!d->fast_draws) {
    bind_sets(d, cmd, i, it);
    return 0;
  }
  const bool rows = render_item_reads_rows(d, it);
  if (!rows || st->set != d->item_sets[i]) {
    VkDescriptorSet sets[3] = {d->frame_set, d->draw_set, d->item_sets[i]};
    uint32_t off = d->item_offsets[i];
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d->pipeline_layout, 0, 3, sets, 1, &off);
    st->set = rows ? d->item_sets[i] : VK_NULL_HANDLE;
  }
  if (!st->pushed || std::memcmp(st->push, it.push_constants, sizeof st->push) != 0) {
    vkCmdPushConstants(cmd, d->pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16,
                       it.push_constants);
    std::memcpy(st->push, it.push_constants, sizeof st->push);
    st->pushed = true;
  }
  if (!rows) return 0;
  return d->multi_draw ? d->rows_table + static_cast<uint32_t>(i) : d->item_offsets[i] / 16;
}

// The vertex and index buffers the last mesh draw left bound.
struct BoundMesh {
  VkBuffer vertex = VK_NULL_HANDLE;  // null: nothing known
  VkDeviceSize offset = 0;
  VkBuffer index = VK_NULL_HANDLE;
};

// Binds what item i's mesh needs where it differs from what is bound, and
// draws it. A pooled mesh drawn by a program that reads rows keeps the
// pool bound at its start and is drawn at its vertex offset, so a run of
// such items binds its vertices once.
void draw_mesh_item(RenderDevice* d, VkCommandBuffer cmd, size_t i, const DrawItem& it, BoundItemState* st,
                    BoundMesh* bm) {
  const MeshEntry& me = d->meshes[static_cast<size_t>(it.mesh)];
  const bool from_pool = me.pooled && d->fast_draws && render_item_reads_rows(d, it);
  const VkDeviceSize offset = from_pool ? 0 : me.vertex_offset;
  if (bm->vertex != me.vertex.buffer || bm->offset != offset) {
    vkCmdBindVertexBuffers(cmd, 0, 1, &me.vertex.buffer, &offset);
    bm->vertex = me.vertex.buffer;
    bm->offset = offset;
  }
  if (me.index.buffer && bm->index != me.index.buffer) {
    vkCmdBindIndexBuffer(cmd, me.index.buffer, 0, VK_INDEX_TYPE_UINT16);
    bm->index = me.index.buffer;
  }
  const uint32_t first_instance = bind_item(d, cmd, i, it, st);
  const auto base = static_cast<int32_t>(from_pool ? me.vertex_offset / kMeshVertexBytes : 0);
  if (me.index.buffer)
    vkCmdDrawIndexed(cmd, it.count, 1, it.first, base, first_instance);
  else
    vkCmdDraw(cmd, it.count, 1, it.first, first_instance);
}

// The view that draws item i, or -1 without views.
int view_of(const FrameParams& p, size_t i) {
  if (p.view_count < 1) return -1;
  const int vc = std::min(p.view_count, 4);
  const auto ui = static_cast<uint32_t>(i);
  for (int k = 0; k < vc; ++k) {
    if (p.views[k].first_item <= ui && ui - p.views[k].first_item < p.views[k].item_count) return k;
  }
  return 0;
}

// Whether item it of a run is drawn from the pools: an item reading rows,
// on a pooled mesh, within that mesh's indices.
bool runs_from_pools(const RenderDevice* d, const DrawItem& it, size_t i) {
  if (!d->multi_draw || !render_item_reads_rows(d, it) || it.late || it.overlay || it.snapshot_before == 1)
    return false;
  const MeshEntry& me = d->meshes[static_cast<size_t>(it.mesh)];
  return me.pooled && d->item_pipelines[i] && uint64_t{it.first} + it.count <= me.index_bytes / 2;
}

constexpr size_t kMaxRun = 1024;  // the least maxMultiDrawCount a device may have

// Draws items i.. that share pipeline, texture set, push constants and view
// as one multi-draw from the pools; returns how many it drew (0: item i is
// no run of two or more).
size_t draw_run(RenderDevice* d, VkCommandBuffer cmd, const FrameParams& p, const FrameArena& arena, size_t i, int view,
                BoundItemState* st, BoundMesh* bm) {
  const DrawItem& head = arena.items[i];
  if (!runs_from_pools(d, head, i)) return 0;
  size_t j = i + 1;
  for (; j < arena.items.size() && j - i < kMaxRun; ++j) {
    const DrawItem& it = arena.items[j];
    if (it.program == DrawProgram::particles || it.program == DrawProgram::shadow_quad) break;
    if (!mesh_drawable(d, it, j) || !runs_from_pools(d, it, j)) break;
    if (d->item_pipelines[j] != d->item_pipelines[i] || d->item_sets[j] != d->item_sets[i]) break;
    if (std::memcmp(it.push_constants, head.push_constants, sizeof head.push_constants) != 0) break;
    if (view_of(p, j) != view) break;
  }
  if (j - i < 2) return 0;
  d->run_infos.clear();
  for (size_t k = i; k < j; ++k) {
    const DrawItem& it = arena.items[k];
    const MeshEntry& me = d->meshes[static_cast<size_t>(it.mesh)];
    d->run_infos.push_back({static_cast<uint32_t>(me.index_offset / 2) + it.first, it.count,
                            static_cast<int32_t>(me.vertex_offset / kMeshVertexBytes)});
  }
  const VkDeviceSize zero = 0;
  if (bm->vertex != d->mesh_pool.buffer.buffer || bm->offset != 0) {
    vkCmdBindVertexBuffers(cmd, 0, 1, &d->mesh_pool.buffer.buffer, &zero);
    bm->vertex = d->mesh_pool.buffer.buffer;
    bm->offset = 0;
  }
  if (bm->index != d->index_pool.buffer.buffer) {
    vkCmdBindIndexBuffer(cmd, d->index_pool.buffer.buffer, 0, VK_INDEX_TYPE_UINT16);
    bm->index = d->index_pool.buffer.buffer;
  }
  const uint32_t first_instance = bind_item(d, cmd, i, head, st);
  vkCmdDrawMultiIndexedEXT(cmd, static_cast<uint32_t>(d->run_infos.size()), d->run_infos.data(), 1, first_instance,
                           sizeof(VkMultiDrawIndexedInfoEXT), nullptr);
  ++d->multi_draws;
  return j - i;
}

void bind_instance_vertices(RenderDevice* d, VkCommandBuffer cmd) {
  VkDeviceSize zero = 0;
  vkCmdBindVertexBuffers(cmd, 1, 1, &d->instance_vertices.buffer, &zero);
}

VkRect2D to_rect(const ScissorRect& s) { return VkRect2D{{s.x, s.y}, {s.width, s.height}}; }

}  // namespace

void render_draw_scene_items(RenderDevice* d, VkCommandBuffer cmd, const FrameParams& p, const FrameArena& arena) {
  const bool fit = d->video.fit_43;
  const uint32_t W = d->scene_color.width, H = d->scene_color.height;
  VkViewport main_vp = render_rect_viewport(fit, W, H, p.picture_offset, p.view_rect);
  VkRect2D main_sc = to_rect(render_safe_scissor(fit, p, W, H));
  vkCmdSetViewport(cmd, 0, 1, &main_vp);
  vkCmdSetScissor(cmd, 0, 1, &main_sc);
  bind_instance_vertices(d, cmd);
  VkPipeline bound = VK_NULL_HANDLE;
  BoundMesh bound_mesh;
  int current_view = -1;
  BoundItemState st;
  for (size_t i = 0; i < arena.items.size(); ++i) {
    const DrawItem& it = arena.items[i];
    if (it.late || it.overlay) continue;
    if (it.snapshot_before == 1) {
      render_snapshot_scene(d, cmd);
      vkCmdSetViewport(cmd, 0, 1, &main_vp);
      VkRect2D sc = p.view_count < 1 ? main_sc : render_viewport_scissor(main_vp);
      vkCmdSetScissor(cmd, 0, 1, &sc);
      bind_instance_vertices(d, cmd);
      bound = VK_NULL_HANDLE;
      bound_mesh = BoundMesh{};
      current_view = -1;
      st = BoundItemState{};
    }
    if (p.view_count >= 1) {
      const int j = view_of(p, i);
      if (j != current_view) {
        VkViewport vp = render_rect_viewport(fit, W, H, p.picture_offset, p.views[j].rect);
        VkRect2D sc = render_viewport_scissor(vp);
        vkCmdSetViewport(cmd, 0, 1, &vp);
        vkCmdSetScissor(cmd, 0, 1, &sc);
        current_view = j;
      }
    }
    if (it.program == DrawProgram::particles) {
      if (d->item_pipelines[i] && d->item_sets[i] && it.count != 0 &&
          (uint64_t{it.first} + it.count) * 48 <= d->draw_storage.size) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d->item_pipelines[i]);
        bind_item(d, cmd, i, it, &st);
        vkCmdDraw(cmd, 6, it.count, 0, it.first);
        bound = d->item_pipelines[i];
      }
    } else if (it.program == DrawProgram::shadow_quad) {
      render_draw_shadow_quad(d, cmd, it);
      vkCmdSetViewport(cmd, 0, 1, &main_vp);
      bound = VK_NULL_HANDLE;
      bound_mesh = BoundMesh{};
      current_view = -1;
      st = BoundItemState{};
    } else if (mesh_drawable(d, it, i)) {
      if (bound != d->item_pipelines[i]) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d->item_pipelines[i]);
        bound = d->item_pipelines[i];
      }
      if (const size_t drawn = draw_run(d, cmd, p, arena, i, view_of(p, i), &st, &bound_mesh)) {
        i += drawn - 1;
        continue;
      }
      draw_mesh_item(d, cmd, i, it, &st, &bound_mesh);
    }
  }
}

void render_draw_item_pass(RenderDevice* d, VkCommandBuffer cmd, const FrameParams& p, const FrameArena& arena,
                           bool late, bool into_post2) {
  VkMemoryBarrier mb{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  mb.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  mb.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                       VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 1, &mb, 0, nullptr, 0, nullptr);
  VkClearValue clears[2];
  clears[0].color = {{0, 0, 0, 0}};
  clears[1].depthStencil = {1.0f, 0};
  VkRenderPassBeginInfo bi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  bi.renderPass = d->late_pass;
  bi.framebuffer = into_post2 ? d->fb_post2_late : d->fb_post_late;
  bi.renderArea = {{0, 0}, {d->post_color.width, d->post_color.height}};
  bi.clearValueCount = 2;
  bi.pClearValues = clears;
  vkCmdBeginRenderPass(cmd, &bi, VK_SUBPASS_CONTENTS_INLINE);
  const bool fit = d->video.fit_43;
  VkViewport vp = render_rect_viewport(fit, d->scene_color.width, d->scene_color.height, p.picture_offset, p.view_rect);
  VkRect2D sc = to_rect(render_safe_scissor(fit, p, d->post_color.width, d->post_color.height));
  vkCmdSetViewport(cmd, 0, 1, &vp);
  vkCmdSetScissor(cmd, 0, 1, &sc);
  bind_instance_vertices(d, cmd);
  BoundItemState st;
  BoundMesh bound_mesh;
  for (size_t i = 0; i < arena.items.size(); ++i) {
    const DrawItem& it = arena.items[i];
    bool want = late ? it.late == 1 : it.overlay != 0;
    if (!want || !mesh_drawable(d, it, i)) continue;
    // Late pipelines must match the late pass, which is compatible with the
    // scene pass (same attachment formats), so the scene-pass key serves.
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d->item_pipelines[i]);
    draw_mesh_item(d, cmd, i, it, &st, &bound_mesh);
  }
  vkCmdEndRenderPass(cmd);
}
