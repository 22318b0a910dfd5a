// Meshes and textures behind integer ids, upload groups, deferred release,
// and the sampler and texture-set caches.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "src/app/perf.h"
#include "src/cook/cook_texture.h"
#include "src/render/render_internal.h"

namespace {

// Returns the id under which obj now lives. The most recently freed id is reused first: after ids
// 3 and then 7 are freed, the next object gets 7. The table keeps its length when ids are freed,
// so ids already handed out stay valid as indices.
template <typename T>
int32_t store_object(std::vector<T>& table, std::vector<int32_t>& free_ids, std::vector<int32_t>& groups, const T& obj,
                     int32_t tag) {
  int32_t id;
  if (!free_ids.empty()) {
    id = free_ids.back();
    free_ids.pop_back();
    table[static_cast<size_t>(id)] = obj;
  } else {
    table.push_back(obj);
    id = static_cast<int32_t>(table.size() - 1);
  }
  // The group table may lag behind the object table. New entries start at 0, which release_group
  // treats as "no group".
  if (groups.size() < table.size()) groups.resize(table.size(), 0);
  groups[static_cast<size_t>(id)] = tag;
  return id;
}

// Stages bytes and records their copy to dst at dst_offset.
bool copy_to_buffer(RenderDevice* d, const std::vector<uint8_t>& bytes, VkBuffer dst, uint64_t dst_offset = 0) {
  VkBuffer src;
  uint64_t off;
  if (!render_stage_upload(d, bytes.data(), bytes.size(), &src, &off)) return false;
  VkCommandBuffer cmd = render_upload_cmd(d);
  if (!cmd) return false;
  // off is where the staged bytes landed in the staging buffer, and dst_offset is non-zero when
  // the target is a range inside a pool.
  VkBufferCopy c{off, dst_offset, bytes.size()};
  vkCmdCopyBuffer(cmd, src, dst, 1, &c);
  return true;
}

// Gives the bytes a device-local buffer of their own. copy_to_buffer fails only before it records
// the copy, so the new buffer can be destroyed at once on failure.
bool upload_buffer(RenderDevice* d, const std::vector<uint8_t>& bytes, VkBufferUsageFlags usage, GpuBuffer* out) {
  if (!render_create_buffer(d, bytes.size(), usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, out) ||
      !copy_to_buffer(d, bytes, out->buffer)) {
    render_destroy_buffer(d, out);
    return false;
  }
  return true;
}

// Takes a range of a pool of `unit`-byte ranges for `bytes` bytes, making
// the pool on first use.
bool take_range(RenderDevice* d, MeshPool* pool, uint64_t pool_bytes, uint32_t unit, VkBufferUsageFlags usage,
                uint64_t bytes, uint64_t* offset) {
  if (!pool->buffer.buffer) {
    if (!render_create_buffer(d, pool_bytes, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                              VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &pool->buffer)) {
      render_destroy_buffer(d, &pool->buffer);
      return false;
    }
    // The pool counts in whole units, so a tail shorter than one unit is left out of the free
    // ranges.
    pool->ranges.reset(static_cast<uint32_t>(pool_bytes / unit));
  }
  uint32_t start;
  // Sizes round up to whole units: with 2-byte units, 5 bytes take (5 + 1) / 2 = 3 units. Zero
  // bytes come out as zero units, which take refuses.
  if (!pool->ranges.take(static_cast<uint32_t>((bytes + unit - 1) / unit), &start)) return false;
  *offset = uint64_t{start} * unit;
  return true;
}

// Inverse of take_range. It repeats the same rounding, so size must be the byte count that was
// asked for and offset the one handed out; otherwise neighbouring ranges would be freed or units
// lost.
void give_back(MeshPool* pool, uint32_t unit, uint64_t offset, uint64_t size) {
  pool->ranges.give(static_cast<uint32_t>(offset / unit), static_cast<uint32_t>((size + unit - 1) / unit));
}

// A mesh's vertices and a copy of its indices in the pools, or neither (both
// ranges are taken before anything is copied into them).
bool upload_to_pools(RenderDevice* d, const std::vector<uint8_t>& vertices, const std::vector<uint8_t>& indices,
                     MeshEntry* e) {
  uint64_t voff, ioff;
  if (!take_range(d, &d->mesh_pool, kMeshPoolBytes, kMeshVertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                  vertices.size(), &voff)) {
    return false;
  }
  // The unit here is one 16-bit index, so ioff is always a whole number of indices.
  if (!take_range(d, &d->index_pool, kIndexPoolBytes, 2, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, indices.size(), &ioff)) {
    give_back(&d->mesh_pool, kMeshVertexBytes, voff, vertices.size());
    return false;
  }
  if (!copy_to_buffer(d, vertices, d->mesh_pool.buffer.buffer, voff) ||
      !copy_to_buffer(d, indices, d->index_pool.buffer.buffer, ioff)) {
    render_flush_uploads(d);  // the vertex copy may have been recorded
    // Giving the ranges back before the flush would let another mesh take them while an old copy
    // into them was still waiting to run.
    give_back(&d->mesh_pool, kMeshVertexBytes, voff, vertices.size());
    give_back(&d->index_pool, 2, ioff, indices.size());
    return false;
  }
  // The handle is borrowed from the pool, not owned by the mesh. The pooled flag tells
  // render_free_mesh_storage to return the ranges instead of destroying the buffer.
  e->vertex.buffer = d->mesh_pool.buffer.buffer;
  // The exact byte size is kept, not the rounded one: give_back rounds it again, and update_mesh
  // uses it as the upper limit for new data.
  e->vertex.size = vertices.size();
  e->vertex_offset = voff;
  e->index_offset = ioff;
  e->index_bytes = indices.size();
  e->pooled = true;
  return true;
}

// Bytes per 4x4 block, indexed by the same texture code as kBlockFormats. The two tables must stay
// in step, and codes above 2 have to be rejected before indexing.
const int32_t kBlockBytes[3] = {8, 16, 16};
const VkFormat kBlockFormats[3] = {VK_FORMAT_BC1_RGB_UNORM_BLOCK, VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC7_UNORM_BLOCK};

// Copies mip levels from one staged block into an image, leaving it readable.
bool copy_levels(RenderDevice* d, const GpuImage& img, VkBuffer src, uint64_t base,
                 const std::vector<uint64_t>& offsets, int32_t width, int32_t height,
                 VkImageLayout old_layout = VK_IMAGE_LAYOUT_UNDEFINED) {
  VkCommandBuffer cmd = render_upload_cmd(d);
  if (!cmd) return false;
  uint32_t levels = static_cast<uint32_t>(offsets.size());
  // An old layout of UNDEFINED lets the previous contents be dropped, which suits a new image.
  // Updates of an image already in use pass its real layout instead.
  render_image_barrier(cmd, img.image, VK_IMAGE_ASPECT_COLOR_BIT, old_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                       levels);
  std::vector<VkBufferImageCopy> regions(levels);
  for (uint32_t i = 0; i < levels; ++i) {
    VkBufferImageCopy& r = regions[i];
    // Zeroed row length and image height tell Vulkan that the rows in the staging buffer are
    // tightly packed.
    r = {};
    r.bufferOffset = base + offsets[i];
    r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, 1};
    // Sizes halve per level but stop at 1: an 8x2 image has level 2 at 2x1, since 2 >> 2 would be
    // 0.
    r.imageExtent = {static_cast<uint32_t>(std::max(1, width >> i)), static_cast<uint32_t>(std::max(1, height >> i)),
                     1};
  }
  vkCmdCopyBufferToImage(cmd, src, img.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, levels, regions.data());
  // Makes the copied levels visible to shaders and leaves them in the layout that
  // render_get_texture_set and later updates expect.
  render_image_barrier(cmd, img.image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, levels);
  return true;
}

}  // namespace

// The free map goes from the start of a free range to its length, both in units. A fresh pool is
// one range from 0; with zero units the map stays empty and take fails.
void RangePool::reset(uint32_t units) {
  free.clear();
  if (units) free[0] = units;
}

// First fit by lowest start. With free ranges {0: 4, 10: 8}, taking 5 skips the first, returns
// start 10 and leaves {0: 4, 15: 3}.
bool RangePool::take(uint32_t n, uint32_t* start) {
  if (n == 0) return false;
  for (auto it = free.begin(); it != free.end(); ++it) {
    if (it->second < n) continue;
    *start = it->first;
    // The remainder is worked out before the erase, which invalidates the iterator.
    const uint32_t rest = it->second - n;
    free.erase(it);
    if (rest) free[*start + n] = rest;
    return true;
  }
  return false;
}

// Returns a range and joins it to free neighbours, so that touching ranges don't stay split. With
// {0: 4, 10: 8}, giving 6 units at 4 first joins the left range (0, 10), then the right one,
// ending as {0: 18}. The range must be one that was taken and not yet returned, or free ranges
// would overlap.
void RangePool::give(uint32_t start, uint32_t n) {
  if (n == 0) return;
  auto next = free.lower_bound(start);
  if (next != free.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      start = prev->first;
      n += prev->second;
      // Erasing prev leaves next valid, so the check on the right-hand side can still use it.
      free.erase(prev);
    }
  }
  if (next != free.end() && start + n == next->first) {
    n += next->second;
    free.erase(next);
  }
  free[start] = n;
}

// Decides whether a mesh may share the pools: at least one index, both sizes within their limits,
// and each 16-bit index pointing at a complete vertex of this mesh. In a shared buffer, an index
// past the end would read another mesh's vertices.
bool render_mesh_poolable(const std::vector<uint8_t>& vertices, const std::vector<uint8_t>& indices) {
  if (indices.size() < 2 || vertices.size() > kMeshPoolLargest || indices.size() > kIndexPoolLargest) return false;
  const size_t whole = vertices.size() / kMeshVertexBytes;
  for (size_t i = 0; i + 1 < indices.size(); i += 2) {
    // Indices are read low byte first: bytes 0x34, 0x12 give 0x1234. The shift binds tighter than
    // the OR.
    if ((indices[i] | size_t{indices[i + 1]} << 8) >= whole) return false;
  }
  return true;
}

// The tag sticks and is stamped on meshes and textures stored afterwards, until it is set again.
// upload_rgba_texture ignores it.
void Renderer::set_upload_group(int32_t tag) {
  if (device) device->upload_group = tag;
}

// Releases the meshes and textures stamped with tag. Tag 0 marks ungrouped objects and is refused,
// otherwise it would release everything that has no group.
void Renderer::release_group(int32_t tag) {
  RenderDevice* d = device;
  if (!d || tag == 0) return;
  for (size_t i = 0; i < d->mesh_groups.size(); ++i) {
    if (d->mesh_groups[i] == tag) {
      render_release_mesh(d, static_cast<int32_t>(i));
      // Clearing the tag stops a later call with the same tag from visiting the freed slot;
      // store_object writes a new tag when the id is reused.
      d->mesh_groups[i] = 0;
    }
  }
  for (size_t i = 0; i < d->texture_groups.size(); ++i) {
    if (d->texture_groups[i] == tag) {
      render_release_texture(d, static_cast<int32_t>(i));
      d->texture_groups[i] = 0;
    }
  }
}

// Tries the shared pools first and falls back to a separate vertex buffer when the mesh doesn't
// qualify or the pools have no room. Indices get a buffer of their own in both cases, so a pooled
// mesh has them twice. Returns -1 on failure.
int32_t Renderer::upload_mesh(const std::vector<uint8_t>& vertices, const std::vector<uint8_t>& indices) {
  RenderDevice* d = device;
  if (!d || !d->device || vertices.empty()) return -1;
  MeshEntry e;
  const bool pooled =
      d->pool_meshes && render_mesh_poolable(vertices, indices) && upload_to_pools(d, vertices, indices, &e);
  if (!pooled && !upload_buffer(d, vertices, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, &e.vertex)) return -1;
  if (!indices.empty() && !upload_buffer(d, indices, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, &e.index)) {
    // The recorded copy may still target it; free it after the batch ran.
    render_flush_uploads(d);
    render_free_mesh_storage(d, &e);
    return -1;
  }
  return store_object(d->meshes, d->free_mesh_ids, d->mesh_groups, e, d->upload_group);
}

// Overwrites vertices from the start of the mesh. The data may be shorter than the original,
// leaving the rest as it was, but not longer, since in a pool it would run into the next mesh.
bool Renderer::update_mesh(int32_t id, const std::vector<uint8_t>& vertices) {
  RenderDevice* d = device;
  if (!d || id < 0 || static_cast<size_t>(id) >= d->meshes.size() || vertices.empty()) return false;
  const MeshEntry& m = d->meshes[static_cast<size_t>(id)];
  if (vertices.size() > m.vertex.size) return false;
  // The queued update is preferred; if it is refused, the bytes go through a staged copy. Both add
  // vertex_offset, because a pooled mesh does not start at 0 in its buffer.
  return render_queue_buffer_update(d, m.vertex.buffer, vertices.data(), vertices.size(), m.vertex_offset) ||
         copy_to_buffer(d, vertices, m.vertex.buffer, m.vertex_offset);
}

// Total bytes of a block-compressed mip chain, with partial blocks rounded up. Code 0 at 10x6 with
// 2 levels: 3x2 blocks make 48 bytes, then 5x3 needs 2x1 blocks for 16, so 64 in all. Returns 0
// for an unknown code or no levels.
uint64_t render_bc_size(uint8_t code, int32_t w, int32_t h, int32_t levels) {
  if (code > 2 || levels <= 0) return 0;
  uint64_t total = 0;
  for (int32_t i = 0; i < levels; ++i) {
    int64_t wi = std::max(1, w >> i), hi = std::max(1, h >> i);
    total += static_cast<uint64_t>((wi + 3) / 4) * static_cast<uint64_t>((hi + 3) / 4) *
             static_cast<uint64_t>(kBlockBytes[code]);
  }
  return total;
}

int32_t Renderer::upload_bc_texture(uint8_t code, int32_t width, int32_t height, int32_t levels, const uint8_t* data,
                                    uint64_t length) {
  RenderDevice* d = device;
  if (!d || !d->device || levels <= 0 || code > 2 || width <= 0 || height <= 0 || !data) return -1;
  uint64_t need = render_bc_size(code, width, height, levels);
  // Surplus data is accepted; only the bytes the levels need are staged.
  if (length < need) return -1;
  GpuImage img;
  if (!render_create_image(d, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                           static_cast<uint32_t>(levels), kBlockFormats[code],
                           VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                           &img)) {
    render_destroy_image(d, &img);
    return -1;
  }
  VkBuffer src;
  uint64_t off;
  if (!render_stage_upload(d, data, need, &src, &off)) {
    render_destroy_image(d, &img);
    return -1;
  }
  std::vector<uint64_t> offsets;
  uint64_t at = 0;
  // Levels lie back to back in the source, largest first, so each offset is the sum of the sizes
  // before it.
  for (int32_t i = 0; i < levels; ++i) {
    offsets.push_back(at);
    at += render_bc_size(code, std::max(1, width >> i), std::max(1, height >> i), 1);
  }
  if (!copy_levels(d, img, src, off, offsets, width, height)) {
    // copy_levels fails only before it records anything, so no pending command refers to the image
    // when it is destroyed.
    render_destroy_image(d, &img);
    return -1;
  }
  return store_object(d->textures, d->free_texture_ids, d->texture_groups, img, d->upload_group);
}

// Replaces level 0 of a 4-byte-per-pixel image with tightly packed pixels. old_layout must be the
// layout the image is in now, or UNDEFINED if its contents may be lost.
bool render_write_rgba_texture(RenderDevice* d, const GpuImage& img, VkImageLayout old_layout, const uint8_t* pixels,
                               size_t length) {
  // Widened before multiplying: 40000x40000 pixels need 6.4 billion bytes, which would wrap in 32
  // bits.
  uint64_t need = uint64_t{img.width} * img.height * 4;
  if (!pixels || length < need) return false;
  VkBuffer src;
  uint64_t off;
  return render_stage_upload(d, pixels, need, &src, &off) &&
         copy_levels(d, img, src, off, {0}, static_cast<int32_t>(img.width), static_cast<int32_t>(img.height),
                     old_layout);
}

int32_t Renderer::upload_rgba_texture(int32_t width, int32_t height, const uint8_t* pixels) {
  RenderDevice* d = device;
  if (!d || !d->device || width <= 0 || height <= 0 || !pixels) return -1;
  GpuImage img;
  if (!render_create_image(d, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, VK_FORMAT_R8G8B8A8_UNORM,
                           VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                           &img) ||
      !render_write_rgba_texture(d, img, VK_IMAGE_LAYOUT_UNDEFINED, pixels, size_t(width) * size_t(height) * 4)) {
    render_destroy_image(d, &img);
    return -1;
  }
  // Always appended and never grouped: the caller keeps it for the run.
  d->textures.push_back(img);
  d->texture_groups.resize(d->textures.size(), 0);
  return static_cast<int32_t>(d->textures.size() - 1);
}

// Id 0 can't be released, because render_get_texture_set falls back to it for slots without a
// usable image.
void Renderer::release_texture(int32_t id) {
  RenderDevice* d = device;
  if (!d || id <= 0 || static_cast<size_t>(id) >= d->textures.size()) return;
  render_release_texture(d, id);
  if (static_cast<size_t>(id) < d->texture_groups.size()) d->texture_groups[static_cast<size_t>(id)] = 0;
}

bool Renderer::update_rgba_texture(int32_t id, const uint8_t* pixels, size_t length) {
  RenderDevice* d = device;
  if (!d || id < 0 || static_cast<size_t>(id) >= d->textures.size()) return false;
  const GpuImage& img = d->textures[static_cast<size_t>(id)];
  // A released slot has no image: a copy to it would target a null image.
  if (!img.image || !pixels) return false;
  // Only a full image is offered to the queue. Short data drops through to
  // render_write_rgba_texture, which rejects it.
  if (length >= uint64_t{img.width} * img.height * 4 && render_queue_image_update(d, img, pixels)) return true;
  return render_write_rgba_texture(d, img, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, pixels, length);
}

// Returns all levels packed in one block and fills offsets with where each begins, replacing what
// was there. pixels must hold w * h * 4 bytes. The loop ends once both sides are below 2.
std::vector<uint8_t> render_mip_chain(int32_t w, int32_t h, const uint8_t* pixels, std::vector<uint64_t>* offsets) {
  CookPicture level{w, h, std::vector<uint8_t>(pixels, pixels + size_t(w) * size_t(h) * 4)};
  std::vector<uint8_t> out = level.rgba;
  offsets->assign(1, 0);
  while (level.width >= 2 || level.height >= 2) {
    CookPicture next;
    cook_next_mip(level, next);
    // The offset is taken before appending: a 4x2 picture fills 32 bytes, so level 1 starts at 32.
    offsets->push_back(out.size());
    out.insert(out.end(), next.rgba.begin(), next.rgba.end());
    level = std::move(next);
  }
  return out;
}

int32_t render_upload_mipmapped_rgba(RenderDevice* d, int32_t w, int32_t h, const uint8_t* pixels) {
  if (w <= 0 || h <= 0 || !pixels) return -1;
  std::vector<uint64_t> offsets;
  std::vector<uint8_t> chain = render_mip_chain(w, h, pixels, &offsets);
  GpuImage img;
  // The number of offsets is the number of mip levels. copy_levels works out level sizes by
  // halving, so the chain must have been built with the same sizes.
  if (!render_create_image(d, static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(offsets.size()),
                           VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                           VK_IMAGE_ASPECT_COLOR_BIT, &img)) {
    render_destroy_image(d, &img);
    return -1;
  }
  VkBuffer src;
  uint64_t off;
  if (!render_stage_upload(d, chain.data(), chain.size(), &src, &off) ||
      !copy_levels(d, img, src, off, offsets, w, h)) {
    render_destroy_image(d, &img);
    return -1;
  }
  return store_object(d->textures, d->free_texture_ids, d->texture_groups, img, d->upload_group);
}

// Registers an image that already exists, under an explicit tag instead of the current upload
// group.
int32_t render_add_texture(RenderDevice* d, const GpuImage& img, int32_t tag) {
  return store_object(d->textures, d->free_texture_ids, d->texture_groups, img, tag);
}

// Frees the id at once but only retires the storage, which render_destroy_retired frees later, so
// frames that still draw the mesh keep their data.
void render_release_mesh(RenderDevice* d, int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= d->meshes.size()) return;
  MeshEntry& e = d->meshes[static_cast<size_t>(id)];
  // An empty slot means it was already released. Going on would put the id on the free list twice
  // and hand it to two meshes.
  if (!e.vertex.buffer) return;
  // Pooled meshes share one buffer, so the offset is needed to pick out this mesh's updates. This
  // has to happen before the entry is cleared below.
  render_drop_pending_updates(d, e.vertex.buffer, VK_NULL_HANDLE, e.vertex_offset);
  d->retired_meshes.push_back(e);
  e = MeshEntry{};
  d->free_mesh_ids.push_back(id);
}

// Same scheme as render_release_mesh: drop queued updates, retire the image, empty the slot, then
// free the id. Id 0 and empty slots are left alone.
void render_release_texture(RenderDevice* d, int32_t id) {
  if (id <= 0 || static_cast<size_t>(id) >= d->textures.size()) return;
  GpuImage& img = d->textures[static_cast<size_t>(id)];
  if (!img.image) return;
  render_drop_pending_updates(d, VK_NULL_HANDLE, img.image);
  d->retired_textures.push_back(img);
  img = GpuImage{};
  d->free_texture_ids.push_back(id);
}

// Frees storage immediately, so the GPU must have finished with the mesh, including copies into
// it.
void render_free_mesh_storage(RenderDevice* d, MeshEntry* m) {
  if (m->pooled) {
    // The ranges are free again only now, after the frames that drew them ran.
    give_back(&d->mesh_pool, kMeshVertexBytes, m->vertex_offset, m->vertex.size);
    give_back(&d->index_pool, 2, m->index_offset, m->index_bytes);
    // Forgets the borrowed pool handle without destroying it, as other meshes still live in that
    // buffer.
    m->vertex = GpuBuffer{};
  } else {
    render_destroy_buffer(d, &m->vertex);
  }
  render_destroy_buffer(d, &m->index);
  *m = MeshEntry{};
}

// Must run only when no frame in flight uses the retired objects.
void render_destroy_retired(RenderDevice* d) {
  for (auto& m : d->retired_meshes) render_free_mesh_storage(d, &m);
  d->retired_meshes.clear();
  bool any_texture = !d->retired_textures.empty();
  for (auto& t : d->retired_textures) render_destroy_image(d, &t);
  d->retired_textures.clear();
  // Cached texture sets may still hold views of the images just destroyed, so they are rebuilt.
  // Meshes are not part of those sets and need no such step.
  if (any_texture) render_rebuild_descriptor_sets(d);
}

namespace {
// One key per (u, v, filter) combination, as the sampler and texture-set caches use it.
int sampler_code(TextureAddress au, TextureAddress av, TextureFilter filter) {
  // Mixed-radix code: it stays unique as long as filter is below 2 and av below 3. For values au
  // 1, av 2, filter 1 it gives 1 + 4 + 6 = 11.
  return static_cast<int>(filter) + 2 * static_cast<int>(av) + 6 * static_cast<int>(au);
}
}  // namespace

// Creates samplers on demand and keeps them by code. Anisotropy is not part of the code, so a
// cached sampler keeps the setting it was made with.
VkSampler render_get_sampler(RenderDevice* d, TextureAddress au, TextureAddress av, TextureFilter filter) {
  int code = sampler_code(au, av, filter);
  auto it = d->samplers.find(code);
  if (it != d->samplers.end()) return it->second;
  auto mode = [](TextureAddress a) {
    return a == TextureAddress::repeat            ? VK_SAMPLER_ADDRESS_MODE_REPEAT
           : a == TextureAddress::mirrored_repeat ? VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT
                                                  : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  };
  VkSamplerCreateInfo ci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  bool lin = filter == TextureFilter::linear_mipmapped;
  ci.magFilter = ci.minFilter = lin ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  ci.mipmapMode = lin ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  ci.addressModeU = mode(au);
  ci.addressModeV = mode(av);
  ci.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  // A limit of 0 pins nearest sampling to the full-size level, while 1000 lies beyond the length
  // of a real mip chain and so leaves it unrestricted.
  ci.maxLod = lin ? 1000.0f : 0.0f;
  if (lin && d->video.anisotropy > 1 && d->max_anisotropy > 1) {
    ci.anisotropyEnable = VK_TRUE;
    ci.maxAnisotropy = std::min(d->max_anisotropy, static_cast<float>(d->video.anisotropy));
  }
  VkSampler s = VK_NULL_HANDLE;
  if (!render_check(vkCreateSampler(d->device, &ci, nullptr, &s), "sampler")) s = VK_NULL_HANDLE;
  // A failed creation is stored as a null handle too, so the same combination isn't attempted on
  // later calls.
  d->samplers[code] = s;
  return s;
}

namespace {

// The image a slot samples: (view, layout), with depth forced to nearest.
const GpuImage* internal_image(RenderDevice* d, int32_t id) {
  // Negative texture ids name the renderer's own images. The result may point to an image that
  // hasn't been created, so the caller checks its handle.
  switch (id) {
    case kTextureSceneColour:
      return &d->scene_color;
    case kTextureSceneSnapshot:
      return &d->scene_snapshot;
    case kTextureGrab:
      return &d->grab_image;
    case kTextureHalfColour:
      return &d->half_color;
    case kTextureQuarterColour:
      return &d->quarter_color;
    case kTextureSceneDepth:
      return &d->scene_depth;
    case kTextureWaveMap:
      return &d->wave_map;
    case kTextureColourCurve:
      return &d->color_curve;
    case kTexturePostColour:
      return &d->post_color;
    case kTexturePostColour2:
      return &d->post_color2;
    default:
      return nullptr;
  }
}

}  // namespace

// Finds or builds the descriptor set for four texture slots. The cache key holds two numbers per
// slot, texture id and sampler code, so slot 1 fills k[2] and k[3].
VkDescriptorSet render_get_texture_set(RenderDevice* d, const TextureSetKey& key) {
  std::array<int32_t, 8> k;
  for (int i = 0; i < 4; ++i) {
    const TextureSlot& s = key.slots[i];
    k[2 * i] = s.texture;
    k[2 * i + 1] = sampler_code(s.address_u, s.address_v, s.filter);
  }
  auto it = d->texture_sets.find(k);
  if (it != d->texture_sets.end()) return it->second;
  VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = d->descriptor_pool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &d->texture_set_layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  // Unlike a failed sampler, a failed allocation isn't cached, so the next call tries again.
  if (!render_check(vkAllocateDescriptorSets(d->device, &ai, &set), "texture set")) return VK_NULL_HANDLE;
  // The writes point into this array, so it must stay alive until vkUpdateDescriptorSets has run.
  VkDescriptorImageInfo infos[4];
  VkWriteDescriptorSet w[4] = {};
  for (int i = 0; i < 4; ++i) {
    const TextureSlot& s = key.slots[i];
    TextureFilter filter = s.filter;
    VkImageView view = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    if (s.texture < 0) {
      const GpuImage* img = internal_image(d, s.texture);
      if (img && img->image) {
        // Depth needs its own view and a read-only depth layout. The cache key was built from the
        // requested filter, so this override doesn't affect the lookup.
        if (s.texture == kTextureSceneDepth) {
          view = img->sample_view;
          layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
          filter = TextureFilter::nearest;
        } else {
          view = img->view;
        }
      }
    } else if (static_cast<size_t>(s.texture) < d->textures.size() && d->textures[size_t(s.texture)].image) {
      view = d->textures[size_t(s.texture)].view;
    }
    // Unknown ids, images not yet created and released slots all end up here. Texture 0 must
    // therefore exist before the first set is built.
    if (!view) view = d->textures[0].view;
    infos[i] = {render_get_sampler(d, s.address_u, s.address_v, filter), view, layout};
    w[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w[i].dstSet = set;
    w[i].dstBinding = static_cast<uint32_t>(i);
    w[i].descriptorCount = 1;
    w[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w[i].pImageInfo = &infos[i];
  }
  vkUpdateDescriptorSets(d->device, 4, w, 0, nullptr);
  d->texture_sets[k] = set;
  run_perf_count_set();
  return set;
}

RenderMemoryStats render_memory_stats(const Renderer& r) {
  RenderMemoryStats s{0, 0, 0, 0, 0};
  const RenderDevice* d = r.device;
  if (!d) return s;
  for (const auto& m : d->meshes) {
    if (!m.vertex.buffer) continue;
    ++s.live_meshes;
    // Counts the mesh's vertices and its own index buffer; the extra index copy in the pool is not
    // included.
    s.mesh_bytes += m.vertex.size + m.index.size;
  }
  for (const auto& t : d->textures) {
    if (!t.image) continue;
    ++s.live_textures;
    // An estimate that ignores the real format: one byte per pixel plus a third for mip levels.
    // 256x256 counts as 87381 bytes.
    s.texture_bytes += uint64_t{t.width} * t.height * 4 / 3;
  }
  // Counts slots, empty ones included, so it doesn't fall when objects are released.
  s.handles = static_cast<int32_t>(d->meshes.size() + d->textures.size());
  return s;
}
