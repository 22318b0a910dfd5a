// One frame: wait for the previous one, flush uploads, record every pass
// into the frame command buffer, submit, present and optionally capture.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/app/perf.h"
#include "src/render/render_internal.h"
#include "src/ui/ui.h"

namespace {

// Closes segment q after its work, unless its last pass has written it.
void timestamp(RenderDevice* d, VkCommandBuffer cmd, uint32_t q) {
  const uint32_t bit = 1u << q;
  d->pass_timestamps = 0;
  if (!d->timestamps || (d->timestamps_written & bit)) return;
  vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, d->timestamps, q);
  d->timestamps_written |= bit;
}

// Asks the next pass that calls render_pass_timestamps to close segments qs.
void close_in_next_pass(RenderDevice* d, uint32_t qs) {
  if (d->timestamps && d->timestamps_in_pass) d->pass_timestamps = qs;
}

void probe_pixel(const RenderDevice* d, int32_t* px, int32_t* py) {
  float W = static_cast<float>(d->scene_color.width), H = static_cast<float>(d->scene_color.height);
  float s = std::min(W / 640.0f, H / 480.0f);
  float sx = W / 640.0f, sy = H / 480.0f, ox = 0, oy = 0;
  if (d->video.fit_43) {
    sx = sy = s;
    ox = (W - 640 * s) / 2;
    oy = (H - 480 * s) / 2;
  }
  float x = ox + sx * d->probe_x + s * d->picture_offset[0];
  float y = oy + sy * d->probe_y + s * d->picture_offset[1];
  int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  *px = std::clamp(ix, 0, static_cast<int32_t>(d->scene_color.width) - 1);
  *py = std::clamp(iy, 0, static_cast<int32_t>(d->scene_color.height) - 1);
}

// Acquires the next swapchain image into *image, adding the wait to slot 8.
// Out of date marks the swapchain for a rebuild.
VkResult acquire(RenderDevice* d, uint32_t* image, uint64_t* ns) {
  uint64_t t = run_perf_now();
  VkResult r = vkAcquireNextImageKHR(d->device, d->swapchain, UINT64_MAX, d->image_acquired, VK_NULL_HANDLE, image);
  *ns = run_perf_now() - t;
  run_perf_add_time(8, *ns);
  if (r == VK_ERROR_OUT_OF_DATE_KHR) d->swapchain_dirty = true;
  return r;
}

// Where the device copies them, records the copy of the frame's timestamps
// into timestamp_results, waiting for the last; made on first use, and the
// query pool is read instead when it cannot be made.
void copy_timestamps(RenderDevice* d, VkCommandBuffer cmd) {
  d->timestamps_copied = false;
  if (!d->timestamps || !d->copy_timestamps) return;
  if (!d->timestamp_results.buffer &&
      !render_create_mapped_buffer(d, 48, VK_BUFFER_USAGE_TRANSFER_DST_BIT, &d->timestamp_results)) {
    render_destroy_buffer(d, &d->timestamp_results);
  }
  if (!d->timestamp_results.mapped) return;
  vkCmdCopyQueryPoolResults(cmd, d->timestamps, 0, 6, d->timestamp_results.buffer, 0, sizeof(uint64_t),
                            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
  VkMemoryBarrier mb{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  mb.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  mb.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &mb, 0, nullptr, 0,
                       nullptr);
  d->timestamps_copied = true;
}

}  // namespace

float Renderer::probe_depth(float x, float y) {
  if (!device) return 0.0f;
  device->probe_x = x;
  device->probe_y = y;
  return device->probe_result;
}

bool Renderer::draw_frame(const FrameParams& params, const FrameArena& arena, const std::string& capture_path) {
  RenderDevice* d = device;
  capture_write_failed = false;
  if (!d || !d->device) {
    SDL_SetError("the renderer is not started");
    return false;
  }
  uint64_t t_start = run_perf_now();
  FrameParams p = params;
  if (!d->video.soft_focus) {
    p.depth_of_field = 0;
    p.heat_haze = 0;
  }
  p.picture_offset[0] = d->picture_offset[0] = static_cast<float>(picture_offset[0]);
  p.picture_offset[1] = d->picture_offset[1] = static_cast<float>(picture_offset[1]);
  uint64_t t0 = run_perf_now();
  if (!render_check(vkWaitForFences(d->device, 1, &d->frame_fence, VK_TRUE, UINT64_MAX), "wait frame")) return false;
  uint64_t fence_ns = run_perf_now() - t0;
  run_perf_add_time(6, fence_ns);
  if (d->timestamps && d->timestamps_pending) {
    d->timestamps_pending = false;
    uint64_t t[6];
    const bool copied = d->timestamps_copied && d->timestamp_results.mapped;
    if (copied) std::memcpy(t, d->timestamp_results.mapped, sizeof t);
    if (copied || vkGetQueryPoolResults(d->device, d->timestamps, 0, 6, sizeof t, t, sizeof(uint64_t),
                                        VK_QUERY_RESULT_64_BIT) == VK_SUCCESS) {
      float ms[5];
      for (int k = 0; k < 5; ++k) {
        ms[k] = static_cast<float>(static_cast<double>((t[k + 1] - t[k]) & d->timestamp_mask) *
                                   static_cast<double>(d->timestamp_period) * 1e-6);
      }
      run_perf_add_gpu_times(ms[0], ms[1], ms[2], ms[3], ms[4]);
    }
  }
  uint64_t t_ex = run_perf_now();
  if (!render_flush_uploads(d)) return false;
  if (!rebuild_swapchain(d, this)) return false;
  uint64_t excluded = run_perf_now() - t_ex;
  render_destroy_retired(d);
  if (d->probe_pending && d->depth_probe_buffer.mapped) {
    uint32_t v;
    std::memcpy(&v, d->depth_probe_buffer.mapped, 4);
    if (d->depth_format == VK_FORMAT_D24_UNORM_S8_UINT) {
      d->probe_result = static_cast<float>((v & 0xFFFFFF) / 16777215.0);
    } else {
      std::memcpy(&d->probe_result, &v, 4);
    }
    d->probe_pending = false;
  }
  float fc[16] = {p.fog_colour[0],
                  p.fog_colour[1],
                  p.fog_colour[2],
                  p.fog_colour[3],
                  p.fog_start,
                  p.fog_end,
                  p.fog_density,
                  p.fog_mode,
                  640.0f,
                  480.0f,
                  1.0f / 640,
                  1.0f / 480,
                  0.5f,
                  0,
                  0,
                  0};
  std::memcpy(d->frame_uniforms.mapped, fc, sizeof fc);
  uint64_t uniform_end = render_prepare_items(d, arena);
  render_prepare_sprites(d);
  uint32_t image = 0;
  uint64_t acquire_ns = 0;
  const bool early = d->submit_before_acquire;
  if (!early) {
    VkResult ar = acquire(d, &image, &acquire_ns);
    if (ar == VK_ERROR_OUT_OF_DATE_KHR) return true;
    if (ar != VK_SUCCESS && ar != VK_SUBOPTIMAL_KHR) return render_check(ar, "acquire");
  }
  VkCommandBuffer cmd = d->frame_cmd;
  vkResetFences(d->device, 1, &d->frame_fence);
  vkResetCommandBuffer(cmd, 0);
  VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  vkBeginCommandBuffer(cmd, &bi);
  d->pass_timestamps = d->timestamps_written = 0;
  if (d->timestamps) {
    vkCmdResetQueryPool(cmd, d->timestamps, 0, 6);
    vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, d->timestamps, 0);
  }
  render_record_pending_updates(d, cmd);
  render_update_lookup_images(d, cmd, p);
  // The last frame's grab is made now if this scene reads it, or if this
  // frame makes none while its scene pass overwrites the picture it needs.
  bool grab_in_scene = false;
  const bool grab_read = render_frame_reads_grab(d, arena, &grab_in_scene);
  if (grab_in_scene || arena.items.empty()) render_flush_views_grab(d, cmd);
  d->grab_pending = false;
  // The last frame left its picture in the scene; copy it before this scene
  // pass overwrites it when something here reads post_color.
  if (d->post_behind && render_frame_reads_post(d, arena)) render_copy_scene_to_post(d, cmd);
  d->post_behind = false;
  bool has_items = !arena.items.empty();
  bool post = has_items && render_post_needed(d);
  bool any_overlay = false, any_late = false;
  for (const DrawItem& it : arena.items) {
    if (it.overlay == 1) any_overlay = true;
    if (it.late == 1) any_late = true;
  }
  // Identity levels leave every pixel as it is: present the picture itself.
  const bool skip_curve = d->fold_passes && render_levels_identity(p);
  // When nothing draws onto post_color or reads it after the composite (no
  // overlay or late items, 2D sprites, scene grab or colour curve), a
  // composite that is a plain copy of the scene is left out and the scene
  // presented. Where 2D sprites follow, the copy stays: drawing them onto the
  // scene measured slower on the software device than the copy and drawing
  // them onto post_color.
  const bool nothing_follows =
      skip_curve && !any_overlay && !any_late && !render_screen_sprites_drawn(d) && !render_scene_grab_active(d);
  // Scene pass.
  VkClearValue clears[2];
  std::memcpy(clears[0].color.float32, p.clear_colour, sizeof p.clear_colour);
  clears[1].depthStencil = {1.0f, 0};
  VkRenderPassBeginInfo rp{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  rp.renderPass = d->scene_pass;
  rp.framebuffer = d->fb_scene;
  rp.renderArea = {{0, 0}, {d->scene_color.width, d->scene_color.height}};
  rp.clearValueCount = 2;
  rp.pClearValues = clears;
  vkCmdBeginRenderPass(cmd, &rp, VK_SUBPASS_CONTENTS_INLINE);
  render_sprite_pass(d, cmd, SpritePass::scene);
  render_draw_scene_items(d, cmd, p, arena);
  // Depth probe copy (a NaN is no request). It belongs to the scene
  // segment, which then closes after it. A frame without items whose scene
  // is the picture records nothing more before the blit: the composite, 2D
  // and colour-curve segments close here too.
  const bool probe_copy = d->probe_x >= 0 && has_items;
  if (!probe_copy) {
    const uint32_t empty_after = (1u << 2) | (1u << 3) | (1u << 4);
    close_in_next_pass(d, (1u << 1) | (!has_items && nothing_follows ? empty_after : 0u));
    render_pass_timestamps(d, cmd);
  }
  vkCmdEndRenderPass(cmd);
  if (probe_copy) {
    if (!d->depth_probe_buffer.buffer &&
        !render_create_mapped_buffer(d, 16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, &d->depth_probe_buffer)) {
      render_destroy_buffer(d, &d->depth_probe_buffer);
    }
    if (d->depth_probe_buffer.mapped) {
      int32_t px, py;
      probe_pixel(d, &px, &py);
      const VkImageAspectFlags DS = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
      render_image_barrier(cmd, d->scene_depth.image, DS, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 1);
      VkBufferImageCopy c{};
      c.imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
      c.imageOffset = {px, py, 0};
      c.imageExtent = {1, 1, 1};
      vkCmdCopyImageToBuffer(cmd, d->scene_depth.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             d->depth_probe_buffer.buffer, 1, &c);
      render_image_barrier(cmd, d->scene_depth.image, DS, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, 1);
      d->probe_pending = true;
      d->probe_x = -1;
    }
  }
  timestamp(d, cmd, 1);
  bool scene_is_picture = nothing_follows;
  if (has_items)
    render_composite(d, cmd, p, &uniform_end, post, grab_read, &scene_is_picture);
  else if (!scene_is_picture)
    render_copy_scene_to_post(d, cmd);
  if (any_overlay) render_draw_item_pass(d, cmd, p, arena, false, post);
  timestamp(d, cmd, 2);
  if (post) render_post_pass(d, cmd, &uniform_end);
  // With no scene grab and no colour curve the next segment is empty and
  // closes with this one.
  const uint32_t closes = (1u << 3) | (skip_curve && !render_scene_grab_active(d) ? 1u << 4 : 0u);
  if (any_late) {
    render_sprite_pass(d, cmd, SpritePass::before_late);
    render_draw_item_pass(d, cmd, p, arena, true, false);
    close_in_next_pass(d, closes);
    render_sprite_pass(d, cmd, SpritePass::after_late);
  } else {
    close_in_next_pass(d, closes);
    render_sprite_pass(d, cmd, SpritePass::screen);
  }
  timestamp(d, cmd, 3);
  render_copy_scene_grab(d, cmd);
  if (!skip_curve) render_gamma_pass(d, cmd, &uniform_end);
  timestamp(d, cmd, 4);
  GpuImage& src = scene_is_picture ? d->scene_color : skip_curve ? d->post_color : d->final_color;
  d->presented = &src;
  d->post_behind = scene_is_picture;
  if (early) {
    vkEndCommandBuffer(cmd);
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cmd;
    if (!render_check(vkQueueSubmit(d->queue, 1, &si, VK_NULL_HANDLE), "submit frame")) {
      d->lookup_held = false;  // the lookup uploads never ran
      return false;
    }
    VkResult ar = acquire(d, &image, &acquire_ns);
    if (ar != VK_SUCCESS && ar != VK_SUBOPTIMAL_KHR) {
      // The passes ran without being shown; the next frame's fence wait
      // covers them.
      if (!render_check(vkQueueSubmit(d->queue, 0, nullptr, d->frame_fence), "submit frame")) return false;
      return ar == VK_ERROR_OUT_OF_DATE_KHR || render_check(ar, "acquire");
    }
    cmd = d->blit_cmd;
    vkResetCommandBuffer(cmd, 0);
    vkBeginCommandBuffer(cmd, &bi);
  }
  // Blit into the swapchain image.
  const VkImageAspectFlags C = VK_IMAGE_ASPECT_COLOR_BIT;
  VkImage sc_image = d->swapchain_images[image];
  render_image_barrier(cmd, src.image, C, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 1);
  render_image_barrier(cmd, sc_image, C, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1);
  VkImageBlit blit{};
  blit.srcSubresource = {C, 0, 0, 1};
  blit.srcOffsets[1] = {static_cast<int32_t>(src.width), static_cast<int32_t>(src.height), 1};
  blit.dstSubresource = {C, 0, 0, 1};
  blit.dstOffsets[1] = {static_cast<int32_t>(d->swapchain_width), static_cast<int32_t>(d->swapchain_height), 1};
  bool same = src.width == d->swapchain_width && src.height == d->swapchain_height;
  vkCmdBlitImage(cmd, src.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, sc_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 1, &blit, same ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
  render_image_barrier(cmd, sc_image, C, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 1);
  // The picture stays readable by the next frame's items; captures copy it
  // from the shader-read layout.
  render_image_barrier(cmd, src.image, C, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
  timestamp(d, cmd, 5);
  copy_timestamps(d, cmd);
  vkEndCommandBuffer(cmd);
  uint64_t t_rec_end = run_perf_now();
  uint64_t rec = t_rec_end - t_start;
  uint64_t less = fence_ns + acquire_ns + excluded;
  run_perf_add_time(9, rec > less ? rec - less : 0);
  VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.waitSemaphoreCount = 1;
  si.pWaitSemaphores = &d->image_acquired;
  si.pWaitDstStageMask = &wait_stage;
  si.commandBufferCount = 1;
  si.pCommandBuffers = &cmd;
  si.signalSemaphoreCount = 1;
  si.pSignalSemaphores = &d->render_done[image];
  if (!render_check(vkQueueSubmit(d->queue, 1, &si, d->frame_fence), "submit frame")) {
    if (!early) d->lookup_held = false;  // the lookup uploads never ran
    return false;
  }
  d->timestamps_pending = d->timestamps != VK_NULL_HANDLE;
  VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
  pi.waitSemaphoreCount = 1;
  pi.pWaitSemaphores = &d->render_done[image];
  pi.swapchainCount = 1;
  pi.pSwapchains = &d->swapchain;
  pi.pImageIndices = &image;
  VkResult pr = vkQueuePresentKHR(d->queue, &pi);
  if (pr == VK_SUBOPTIMAL_KHR || pr == VK_ERROR_OUT_OF_DATE_KHR) d->swapchain_dirty = true;
  if (pr == VK_ERROR_DEVICE_LOST) return render_check(pr, "present");
  run_perf_add_time(10, run_perf_now() - t_rec_end);
  if (capture_path.empty()) return true;
  PerfScope scope(11, run_perf_now());
  if (!render_check(vkWaitForFences(d->device, 1, &d->frame_fence, VK_TRUE, UINT64_MAX), "wait frame")) return false;
  if (!capture_frame_png(d, capture_path.c_str(), &capture_write_failed)) return false;
  std::printf("captured %s\n", capture_path.c_str());
  std::fflush(stdout);
  scope.finish();
  return true;
}
