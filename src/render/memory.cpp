// Buffers, images, one-shot commands, the batched upload path and the
// per-frame update stream.
#include <SDL.h>

#include <cstring>

#include "src/app/perf.h"
#include "src/render/render_internal.h"

namespace {
// Rounds up to a multiple of 16, so 17 becomes 32 and 16 stays 16. Buffer-to-image copies need
// offsets aligned to the texel size.
uint64_t align16(uint64_t v) { return (v + 15) & ~uint64_t{15}; }
}  // namespace

// Accepts VK_SUCCESS alone, so positive status codes count as failures too. The step name and code
// go into the SDL error string for the caller to report.
bool render_check(VkResult r, const char* step) {
  if (r == VK_SUCCESS) return true;
  SDL_SetError("Vulkan %s failed (%d)", step, static_cast<int>(r));
  return false;
}

// Returns the lowest index that the mask allows and whose flags include all the required ones.
// With mask 6, type 0 is skipped, and type 2 is chosen if type 1 lacks a required flag. The limit
// of 32 keeps the shift within the width of the mask. With no match the result is 0.
uint32_t render_find_memory_type_in(const uint32_t* type_flags, uint32_t type_count, uint32_t mask, uint32_t required) {
  for (uint32_t i = 0; i < type_count && i < 32; ++i) {
    if ((mask & (1u << i)) && (type_flags[i] & required) == required) return i;
  }
  return 0;
}

uint32_t render_find_memory_type(RenderDevice* d, uint32_t mask, VkMemoryPropertyFlags required) {
  VkPhysicalDeviceMemoryProperties mp;
  vkGetPhysicalDeviceMemoryProperties(d->physical_device, &mp);
  uint32_t flags[VK_MAX_MEMORY_TYPES];
  for (uint32_t i = 0; i < mp.memoryTypeCount; ++i) flags[i] = mp.memoryTypes[i].propertyFlags;
  return render_find_memory_type_in(flags, mp.memoryTypeCount, mask, required);
}

// The out buffer must come in empty, as its handles are overwritten. On failure the handles made
// so far stay in it, and the caller releases them with render_destroy_buffer, as
// render_stage_upload does.
bool render_create_buffer(RenderDevice* d, uint64_t size, VkBufferUsageFlags usage, VkMemoryPropertyFlags props,
                          GpuBuffer* out) {
  VkBufferCreateInfo bi{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  bi.size = size;
  bi.usage = usage;
  bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (!render_check(vkCreateBuffer(d->device, &bi, nullptr, &out->buffer), "create buffer")) return false;
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(d->device, out->buffer, &req);
  VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  // The driver may need more than the requested size, so req.size is allocated while out->size
  // keeps the size asked for.
  ai.allocationSize = req.size;
  ai.memoryTypeIndex = render_find_memory_type(d, req.memoryTypeBits, props);
  if (!render_check(vkAllocateMemory(d->device, &ai, nullptr, &out->memory), "allocate buffer memory")) return false;
  if (!render_check(vkBindBufferMemory(d->device, out->buffer, out->memory, 0), "allocate buffer memory")) {
    return false;
  }
  out->size = size;
  return true;
}

// Host-coherent memory lets the memcpy calls in this file reach the GPU without explicit flushes.
// The mapping stays in place until render_destroy_buffer.
bool render_create_mapped_buffer(RenderDevice* d, uint64_t size, VkBufferUsageFlags usage, GpuBuffer* out) {
  if (!render_create_buffer(d, size, usage, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                            out)) {
    return false;
  }
  return render_check(vkMapMemory(d->device, out->memory, 0, VK_WHOLE_SIZE, 0, &out->mapped), "map buffer");
}

// Tests each handle, so a partly created buffer can be passed, and the reset keeps a second call
// from freeing twice. The GPU must have finished with the buffer.
void render_destroy_buffer(RenderDevice* d, GpuBuffer* b) {
  if (b->mapped) vkUnmapMemory(d->device, b->memory);
  if (b->buffer) vkDestroyBuffer(d->device, b->buffer, nullptr);
  if (b->memory) vkFreeMemory(d->device, b->memory, nullptr);
  *b = GpuBuffer{};
}

// Makes a single-layer, single-sample image in device-local memory with a view over its whole mip
// chain. As with buffers, a failure leaves the earlier handles in out for render_destroy_image to
// release.
bool render_create_image(RenderDevice* d, uint32_t w, uint32_t h, uint32_t mips, VkFormat format,
                         VkImageUsageFlags usage, VkImageAspectFlags aspect, GpuImage* out) {
  VkImageCreateInfo ii{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  ii.imageType = VK_IMAGE_TYPE_2D;
  ii.format = format;
  ii.extent = {w, h, 1};
  ii.mipLevels = mips;
  ii.arrayLayers = 1;
  ii.samples = VK_SAMPLE_COUNT_1_BIT;
  ii.tiling = VK_IMAGE_TILING_OPTIMAL;
  ii.usage = usage;
  ii.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // The contents are undefined at first, so the image needs a layout transition before it is used.
  ii.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (!render_check(vkCreateImage(d->device, &ii, nullptr, &out->image), "create image")) return false;
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(d->device, out->image, &req);
  VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  ai.allocationSize = req.size;
  ai.memoryTypeIndex = render_find_memory_type(d, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  if (!render_check(vkAllocateMemory(d->device, &ai, nullptr, &out->memory), "allocate image memory")) return false;
  if (!render_check(vkBindImageMemory(d->device, out->image, out->memory, 0), "allocate image memory")) return false;
  VkImageViewCreateInfo vi{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  vi.image = out->image;
  vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vi.format = format;
  vi.subresourceRange = {aspect, 0, mips, 0, 1};
  if (!render_check(vkCreateImageView(d->device, &vi, nullptr, &out->view), "create image view")) return false;
  out->format = static_cast<uint32_t>(format);
  out->width = w;
  out->height = h;
  out->mip_levels = mips;
  return true;
}

// Views go before the image they refer to, and the memory goes last.
void render_destroy_image(RenderDevice* d, GpuImage* img) {
  if (img->sample_view) vkDestroyImageView(d->device, img->sample_view, nullptr);
  if (img->view) vkDestroyImageView(d->device, img->view, nullptr);
  if (img->image) vkDestroyImage(d->device, img->image, nullptr);
  if (img->memory) vkFreeMemory(d->device, img->memory, nullptr);
  *img = GpuImage{};
}

// Each set bit q of pass_timestamps requests a write to query q: a mask of 5 writes queries 0 and
// 2. The requests are then cleared so the next pass does not write them again, while
// timestamps_written accumulates what was recorded.
void render_pass_timestamps(RenderDevice* d, VkCommandBuffer cmd) {
  for (uint32_t q = 0; q < 6; ++q) {
    if (!(d->pass_timestamps & (1u << q))) continue;
    vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, d->timestamps, q);
    d->timestamps_written |= 1u << q;
  }
  d->pass_timestamps = 0;
}

// Waits for all earlier commands and blocks all later ones, so one helper serves any pair of
// layouts at the cost of some parallelism. The from layout must be the image's current one, or
// UNDEFINED if its contents may be discarded.
void render_image_barrier(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                          VkImageLayout to, uint32_t levels) {
  VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
  b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  b.oldLayout = from;
  b.newLayout = to;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  b.subresourceRange = {aspect, 0, levels, 0, 1};
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                       nullptr, 1, &b);
}

VkCommandBuffer render_begin_one_shot(RenderDevice* d) {
  VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  ai.commandPool = d->command_pool;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = 1;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  if (!render_check(vkAllocateCommandBuffers(d->device, &ai, &cmd), "command buffer")) return VK_NULL_HANDLE;
  VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(cmd, &bi);
  return cmd;
}

// Blocks until the queue is idle, so on a successful return the resources the commands used can be
// freed or overwritten. Accepts the null handle that render_begin_one_shot returns on failure.
bool render_end_one_shot(RenderDevice* d, VkCommandBuffer cmd) {
  if (!cmd) return false;
  vkEndCommandBuffer(cmd);
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.commandBufferCount = 1;
  si.pCommandBuffers = &cmd;
  bool ok = render_check(vkQueueSubmit(d->queue, 1, &si, VK_NULL_HANDLE), "submit");
  // After a failed submit the wait bypasses render_check, which keeps the submit error from being
  // replaced.
  if (ok)
    ok = render_check(vkQueueWaitIdle(d->queue), "wait");
  else
    vkQueueWaitIdle(d->queue);
  vkFreeCommandBuffers(d->device, d->command_pool, 1, &cmd);
  return ok;
}

// Opens the shared batch on first use; render_flush_uploads closes it. Do not keep the handle
// across a staging call, which may flush and free it.
VkCommandBuffer render_upload_cmd(RenderDevice* d) {
  if (!d->upload_cmd) d->upload_cmd = render_begin_one_shot(d);
  return d->upload_cmd;
}

// Copies the bytes into mapped memory and returns where they lie. The caller then gets
// render_upload_cmd and records the copy before staging anything else, since the next call may
// flush and then reuse or free this memory.
bool render_stage_upload(RenderDevice* d, const void* src, uint64_t len, VkBuffer* out_buffer, uint64_t* out_offset) {
  // Dedicated buffers past the threshold are freed here, after the copies
  // recorded from them have been submitted and waited for.
  if (d->retired_bytes > kRetiredFlushBytes && !render_flush_uploads(d)) return false;
  if (len <= kStagingRingSize) {
    if (!d->staging_ring.buffer) {
      if (!render_create_mapped_buffer(d, kStagingRingSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, &d->staging_ring)) {
        render_destroy_buffer(d, &d->staging_ring);
        return false;
      }
    }
    // With 100 bytes used, the next data starts at 112.
    uint64_t offset = align16(d->staging_used);
    if (offset + len > kStagingRingSize) {
      // The flush waits for the copies already recorded from the ring, so writing from the start
      // again cannot overwrite data still being read.
      if (!render_flush_uploads(d)) return false;
      offset = 0;
    }
    std::memcpy(static_cast<uint8_t*>(d->staging_ring.mapped) + offset, src, len);
    d->staging_used = offset + len;
    run_perf_count_upload(len);
    *out_buffer = d->staging_ring.buffer;
    *out_offset = offset;
    return true;
  }
  // Data larger than the whole ring gets a buffer of its own, which retired_staging owns until a
  // flush destroys it.
  GpuBuffer b;
  if (!render_create_mapped_buffer(d, len, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, &b)) {
    render_destroy_buffer(d, &b);
    return false;
  }
  std::memcpy(b.mapped, src, len);
  *out_buffer = b.buffer;
  *out_offset = 0;
  run_perf_count_upload(b.size);
  d->retired_bytes += b.size;
  d->retired_staging.push_back(b);
  // The copy from this buffer is recorded by the caller after we return, so
  // the 64 MiB flush waits for the next staging call or frame.
  return true;
}

// Takes ownership of a staging buffer the caller filled. Its copy must already be recorded,
// because this call may flush and destroy the buffer at once. Clearing *b keeps the caller from
// freeing it again.
void render_retire_staging(RenderDevice* d, GpuBuffer* b) {
  run_perf_count_upload(b->size);
  d->retired_bytes += b->size;
  d->retired_staging.push_back(*b);
  *b = GpuBuffer{};
  if (d->retired_bytes > kRetiredFlushBytes) render_flush_uploads(d);
}

// Submits the batch, waits, and then releases the staging memory it read from. Without an open
// batch it returns true and leaves the retired buffers and the ring position as they are.
bool render_flush_uploads(RenderDevice* d) {
  if (!d->upload_cmd) return true;
  uint64_t t0 = run_perf_now();
  bool ok = render_end_one_shot(d, d->upload_cmd);
  // Cleared even when the submit failed, so the next upload opens a new batch instead of using a
  // freed command buffer.
  d->upload_cmd = VK_NULL_HANDLE;
  for (auto& b : d->retired_staging) render_destroy_buffer(d, &b);
  d->retired_staging.clear();
  d->retired_bytes = 0;
  d->staging_used = 0;
  run_perf_add_time(7, run_perf_now() - t0);
  return ok;
}

// The stream is used as two halves of kUpdateHalf bytes: one takes new data while copies from the
// other may still be running.
bool render_create_update_stream(RenderDevice* d) {
  return render_create_mapped_buffer(d, kUpdateStreamSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, &d->update_stream);
}

void render_destroy_update_stream(RenderDevice* d) {
  render_destroy_buffer(d, &d->update_stream);
  // Queued entries hold offsets into the destroyed buffer, so they must go with it.
  d->pending_updates.clear();
}

namespace {
// Reserves space in the current half, copies the bytes there and queues the copy command's
// parameters. Returns false, with nothing queued, if the stream is not mapped or the half has no
// room, so the caller has to handle a refusal.
bool queue_update(RenderDevice* d, const PendingUpdate& proto, const void* bytes, uint64_t len) {
  if (!d->update_stream.mapped) return false;
  uint64_t offset = align16(d->update_used);
  if (offset + len > kUpdateHalf) return false;
  d->update_used = offset + len;
  // With 20 bytes used in half 1, offset is 32 and abs is kUpdateHalf + 32.
  uint64_t abs = static_cast<uint64_t>(d->update_half) * kUpdateHalf + offset;
  std::memcpy(static_cast<uint8_t*>(d->update_stream.mapped) + abs, bytes, len);
  PendingUpdate u = proto;
  u.src_offset = abs;
  u.size = len;
  d->pending_updates.push_back(u);
  return true;
}
}  // namespace

// The bytes are copied before this returns, so the source may be reused at once; dst is not
// written until the recorded commands run.
bool render_queue_buffer_update(RenderDevice* d, VkBuffer dst, const void* bytes, uint64_t len, uint64_t dst_offset) {
  PendingUpdate u;
  u.dst_buffer = dst;
  u.dst_offset = dst_offset;
  return queue_update(d, u, bytes, len);
}

// Replaces mip 0 with tightly packed pixels of 4 bytes, so a 256 x 256 image takes 262144 bytes.
// The image must be in the shader-read layout when the copy runs, as render_record_pending_updates
// transitions it from there.
bool render_queue_image_update(RenderDevice* d, const GpuImage& dst, const void* pixels) {
  PendingUpdate u;
  u.dst_image = dst.image;
  u.width = dst.width;
  u.height = dst.height;
  return queue_update(d, u, pixels, uint64_t{dst.width} * dst.height * 4);
}

// Call this before destroying a destination, or a queued copy would name a dead handle. Buffers
// match on handle and exact offset, images on the handle alone, and a null handle matches nothing.
// The others keep their order, and the space used by dropped entries is not reclaimed until the
// halves swap.
void render_drop_pending_updates(RenderDevice* d, VkBuffer buffer, VkImage image, uint64_t dst_offset) {
  std::vector<PendingUpdate> keep;
  keep.reserve(d->pending_updates.size());
  for (const auto& u : d->pending_updates) {
    if (buffer && u.dst_buffer == buffer && u.dst_offset == dst_offset) continue;
    if (image && u.dst_image == image) continue;
    keep.push_back(u);
  }
  d->pending_updates.swap(keep);
}

// Must be recorded outside a render pass, where Vulkan permits copies, and before the draws that
// read the new data.
void render_record_pending_updates(RenderDevice* d, VkCommandBuffer cmd) {
  if (!d->pending_updates.empty()) {
    // Makes the copies wait until earlier draws have fetched their vertices. No source access is
    // named because those were reads, with no writes to make available.
    VkMemoryBarrier mb{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    mb.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &mb, 0, nullptr,
                         0, nullptr);
    for (const auto& u : d->pending_updates) {
      if (u.dst_buffer) {
        VkBufferCopy c{u.src_offset, u.dst_offset, u.size};
        vkCmdCopyBuffer(cmd, d->update_stream.buffer, u.dst_buffer, 1, &c);
      } else if (u.dst_image) {
        render_image_barrier(cmd, u.dst_image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1);
        // The zeroed row length and image height tell Vulkan that the pixels are tightly packed.
        VkBufferImageCopy c{};
        c.bufferOffset = u.src_offset;
        c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        c.imageExtent = {u.width, u.height, 1};
        vkCmdCopyBufferToImage(cmd, d->update_stream.buffer, u.dst_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
        render_image_barrier(cmd, u.dst_image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
      }
    }
    // Makes the copied bytes visible to vertex fetches; the images have already been covered by
    // their own barriers.
    VkMemoryBarrier mb2{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    mb2.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    mb2.dstAccessMask = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 0, 1, &mb2, 0,
                         nullptr, 0, nullptr);
    d->pending_updates.clear();
  }
  // Swaps halves even when nothing was queued. Writing returns to a half after the next call, so
  // the copies recorded from it here must have finished on the GPU by then.
  d->update_half = 1 - d->update_half;
  d->update_used = 0;
}
