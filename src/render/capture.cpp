// Frame capture to PNG, the mid-frame scene snapshot, the views grab and the
// scene-grab texture.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "src/render/render_internal.h"

// Copies the presented image, or final_color when nothing is presented, into a mapped buffer and
// saves that as a PNG. A false return with `write_failed` still false means that the picture never
// reached the save call.
bool capture_frame_png(RenderDevice* d, const char* path, bool* write_failed) {
  *write_failed = false;
  const GpuImage& img = d->presented ? *d->presented : d->final_color;
  // Widened to 64 bits before multiplying, at four bytes a pixel: 1920 by 1080 gives 8294400.
  uint64_t bytes = uint64_t{img.width} * img.height * 4;
  if (!img.image || bytes == 0) return false;
  GpuBuffer buf;
  bool ok = render_create_mapped_buffer(d, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, &buf);
  if (ok) {
    VkCommandBuffer cmd = render_begin_one_shot(d);
    if (cmd) {
      const VkImageLayout R = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, S = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
      // The image rests in the shader-read layout; it is moved to the transfer layout for the copy
      // and back again, so that later users find the layout they expect.
      render_image_barrier(cmd, img.image, VK_IMAGE_ASPECT_COLOR_BIT, R, S, 1);
      VkBufferImageCopy c{};
      c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      c.imageExtent = {img.width, img.height, 1};
      vkCmdCopyImageToBuffer(cmd, img.image, S, buf.buffer, 1, &c);
      render_image_barrier(cmd, img.image, VK_IMAGE_ASPECT_COLOR_BIT, S, R, 1);
    }
    ok = render_end_one_shot(d, cmd);
  }
  if (ok) {
    // A private copy lets the alpha be rewritten. The SDL surface only points into `px`, so it has
    // to be freed before `px` goes out of scope.
    std::vector<uint8_t> px(static_cast<const uint8_t*>(buf.mapped), static_cast<const uint8_t*>(buf.mapped) + bytes);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    // SDL names packed formats from the high byte down, so on a little-endian machine bytes stored
    // B, G, R, A are ARGB8888 and bytes stored R, G, B, A are ABGR8888.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(px.data(), static_cast<int>(img.width), static_cast<int>(img.height), 32,
                                           static_cast<int>(img.width * 4),
                                           img.format == VK_FORMAT_B8G8R8A8_UNORM ? SDL_PIXELFORMAT_ARGB8888
                                                                                  : SDL_PIXELFORMAT_ABGR8888);
    ok = s && IMG_SavePNG(s, path) == 0;
    if (s && !ok) {
      *write_failed = true;
      // Copied first, because SDL_SetError writes over the text that SDL_GetError points to.
      const std::string why = SDL_GetError();
      SDL_SetError("can't write %s: %s", path, why.c_str());
    }
    if (s) SDL_FreeSurface(s);
  }
  render_destroy_buffer(d, &buf);
  return ok;
}

// Makes what render_snapshot_scene and the views grab need, sized after scene_color, so the scene
// images must exist first. The pass is made once and reused; the images and framebuffer are made
// on each call. A failure leaves the objects made so far in `d`.
bool render_create_resume_pass(RenderDevice* d) {
  if (!d->resume_pass && !render_make_resume_pass(d)) return false;
  const uint32_t w = d->scene_color.width, h = d->scene_color.height;
  const VkImageUsageFlags u = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  d->grab_pending = false;  // the new grab image starts cleared
  // In the targets' format, so the blits from the scene copy bytes.
  const VkFormat f = static_cast<VkFormat>(d->target_format);
  if (!render_create_image(d, w, h, 1, f, u, VK_IMAGE_ASPECT_COLOR_BIT, &d->scene_snapshot) ||
      !render_create_image(d, w, h, 1, f, u, VK_IMAGE_ASPECT_COLOR_BIT, &d->grab_image)) {
    return false;
  }
  VkCommandBuffer cmd = render_begin_one_shot(d);
  if (!cmd) return false;
  const VkImageAspectFlags C = VK_IMAGE_ASPECT_COLOR_BIT;
  // The snapshot only needs its resting layout, which blit_scene_corners names as the old layout
  // in its first barrier. The grab image goes through the transfer layout because it is also
  // cleared.
  render_image_barrier(cmd, d->scene_snapshot.image, C, VK_IMAGE_LAYOUT_UNDEFINED,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
  render_image_barrier(cmd, d->grab_image.image, C, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1);
  VkClearColorValue zero{};
  VkImageSubresourceRange range{C, 0, 1, 0, 1};
  vkCmdClearColorImage(cmd, d->grab_image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
  render_image_barrier(cmd, d->grab_image.image, C, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
  if (!render_end_one_shot(d, cmd)) return false;
  // The order, colour then depth, has to match the attachment order of resume_pass.
  VkImageView views[2] = {d->scene_color.view, d->scene_depth.view};
  VkFramebufferCreateInfo ci{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
  ci.renderPass = d->resume_pass;
  ci.attachmentCount = 2;
  ci.pAttachments = views;
  ci.width = w;
  ci.height = h;
  ci.layers = 1;
  return render_check(vkCreateFramebuffer(d->device, &ci, nullptr, &d->fb_resume), "create resume framebuffer");
}

// Undoes render_create_resume_pass except for the pass itself, which stays for the next creation.
// The framebuffer handle is nulled so that a second call skips it.
void render_destroy_resume(RenderDevice* d) {
  if (d->fb_resume) vkDestroyFramebuffer(d->device, d->fb_resume, nullptr);
  d->fb_resume = VK_NULL_HANDLE;
  render_destroy_image(d, &d->scene_snapshot);
  render_destroy_image(d, &d->grab_image);
}

// Call with a render pass open on `cmd`. Vulkan allows no blit inside a pass, so the pass is
// ended, the scene copied and drawing continued in resume_pass. The ended pass must leave
// scene_color in the shader-read layout, which the blit's first barrier assumes.
void render_snapshot_scene(RenderDevice* d, VkCommandBuffer cmd) {
  vkCmdEndRenderPass(cmd);
  render_blit_region(d, cmd, d->scene_snapshot, {0, 0, 640, 480}, {0, 0, 640, 480});
  VkRenderPassBeginInfo bi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  bi.renderPass = d->resume_pass;
  bi.framebuffer = d->fb_resume;
  // No clear values are passed, so resume_pass can't use a clearing load operation; what was drawn
  // before the snapshot has to be loaded.
  bi.renderArea = {{0, 0}, {d->scene_color.width, d->scene_color.height}};
  vkCmdBeginRenderPass(cmd, &bi, VK_SUBPASS_CONTENTS_INLINE);
}

// Turns rectangles in 640 by 480 units into pixel corners, ordered left, top, right, bottom. Only
// the source follows `fit_43`; the destination always stretches over its whole image. Nothing is
// clamped, and fractions are cut toward zero.
void render_blit_corners(bool fit_43, uint32_t tw, uint32_t th, uint32_t dw, uint32_t dh, const RenderRect& src,
                         const RenderRect& dst, int32_t out_src[4], int32_t out_dst[4]) {
  float sx = static_cast<float>(tw) / 640.0f, sy = static_cast<float>(th) / 480.0f, ox = 0, oy = 0;
  if (fit_43) {
    // The smaller scale fits the whole picture and the rest is split into equal bars. A 1920 by
    // 1080 target has scales 3 and 2.25, so 2.25 is used and ox is (1920 - 1440) / 2 = 240; the
    // full source then runs from x 240 to 1680.
    float s = std::min(sx, sy);
    sx = sy = s;
    ox = (static_cast<float>(tw) - 640 * s) / 2;
    oy = (static_cast<float>(th) - 480 * s) / 2;
  }
  out_src[0] = static_cast<int32_t>(src.x * sx + ox);
  out_src[1] = static_cast<int32_t>(src.y * sy + oy);
  // The far edge is scaled as a sum rather than adding a truncated width to a truncated start,
  // which could lose a pixel.
  out_src[2] = static_cast<int32_t>((src.x + src.w) * sx + ox);
  out_src[3] = static_cast<int32_t>((src.y + src.h) * sy + oy);
  float dx = static_cast<float>(dw) / 640.0f, dy = static_cast<float>(dh) / 480.0f;
  out_dst[0] = static_cast<int32_t>(dst.x * dx);
  out_dst[1] = static_cast<int32_t>(dst.y * dy);
  out_dst[2] = static_cast<int32_t>((dst.x + dst.w) * dx);
  out_dst[3] = static_cast<int32_t>((dst.y + dst.h) * dy);
}

namespace {

// Both images must be in the shader-read layout on entry and are returned to it. Must be recorded
// outside a render pass.
void blit_scene_corners(RenderDevice* d, VkCommandBuffer cmd, const GpuImage& dst, const int32_t s[4],
                        const int32_t t[4]) {
  const VkImageAspectFlags C = VK_IMAGE_ASPECT_COLOR_BIT;
  render_image_barrier(cmd, d->scene_color.image, C, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 1);
  render_image_barrier(cmd, dst.image, C, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1);
  VkImageBlit b{};
  b.srcSubresource = {C, 0, 0, 1};
  b.srcOffsets[0] = {s[0], s[1], 0};
  b.srcOffsets[1] = {s[2], s[3], 1};
  b.dstSubresource = {C, 0, 0, 1};
  b.dstOffsets[0] = {t[0], t[1], 0};
  b.dstOffsets[1] = {t[2], t[3], 1};
  // Nearest filtering keeps texels unmixed, so areas of equal size are copied one to one.
  vkCmdBlitImage(cmd, d->scene_color.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst.image,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &b, VK_FILTER_NEAREST);
  render_image_barrier(cmd, d->scene_color.image, C, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
  render_image_barrier(cmd, dst.image, C, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
}

}  // namespace

void render_blit_region(RenderDevice* d, VkCommandBuffer cmd, const GpuImage& dst, const RenderRect& src,
                        const RenderRect& dst_rect) {
  int32_t s[4], t[4];
  render_blit_corners(d->video.fit_43, d->scene_color.width, d->scene_color.height, dst.width, dst.height, src,
                      dst_rect, s, t);
  blit_scene_corners(d, cmd, dst, s, t);
}

// Gives the bounding box of the views, or of view_rect when there are none. True means that the
// box isn't empty and reaches outside x 32 to 608 or y 16 to 464; a view at 32, 16 sized 576 by
// 448 just fits and gives false. `box` is written either way.
bool render_views_grab_box(const FrameParams& p, RenderRect* box) {
  float x0, y0, x1, y1;
  if (p.view_count <= 0) {
    x0 = std::min(p.view_rect[0], 640.0f);
    y0 = std::min(p.view_rect[1], 480.0f);
    x1 = std::max(p.view_rect[0] + p.view_rect[2], 0.0f);
    y1 = std::max(p.view_rect[1] + p.view_rect[3], 0.0f);
  } else {
    // Starts inside out, so that the first view's edges replace these values. No more than four
    // views are read.
    x0 = 640;
    y0 = 480;
    x1 = 0;
    y1 = 0;
    for (int i = 0; i < std::min(p.view_count, 4); ++i) {
      const float* r = p.views[i].rect;
      x0 = std::min(x0, r[0]);
      y0 = std::min(y0, r[1]);
      x1 = std::max(x1, r[0] + r[2]);
      y1 = std::max(y1, r[1] + r[3]);
    }
  }
  *box = {x0, y0, x1 - x0, y1 - y0};
  bool outside = x1 > 608 || y1 > 464 || x0 < 32 || y0 < 16;
  return outside && box->w > 0 && box->h > 0;
}

// Returns whether a late or overlay item reads the grab, and sets `scene` to whether any other
// item does. Both can be true in one frame.
bool render_frame_reads_grab(const RenderDevice* d, const FrameArena& arena, bool* scene) {
  bool before = false, after = false;
  for (const DrawItem& it : arena.items) {
    for (const TextureSlot& s : it.texture_set.slots) {
      if (s.texture != kTextureGrab) continue;
      if (it.late || it.overlay)
        after = true;
      else
        before = true;
    }
  }
  // A sprite's pass is settled when the batches are built; one that reads
  // the grab counts for both sides.
  if (const SpriteLayer* l = d->sprite_layer) {
    for (const SpriteEntry& e : l->sprites) {
      if (e.texture == kTextureGrab) before = after = true;
    }
  }
  *scene = before;
  return after;
}

// Works out the corners now but may leave the copy for render_flush_views_grab, when passes are
// folded and nobody reads the grab yet. The pixels are those in scene_color at the time of the
// flush, and a newer request replaces a pending one.
void render_blit_views_to_grab(RenderDevice* d, VkCommandBuffer cmd, const FrameParams& p, bool read_now) {
  if (!d->grab_image.image) return;
  RenderRect box;
  bool views = render_views_grab_box(p, &box);
  const RenderRect src = views ? box : RenderRect{0, 0, 640, 480};
  // A box that sticks out is squeezed into the inner 576 by 448 area. In a 1280 by 960 grab image
  // that is x 64 to 1216 and y 32 to 928.
  const RenderRect dst = views ? RenderRect{32, 16, 576, 448} : RenderRect{0, 0, 640, 480};
  render_blit_corners(d->video.fit_43, d->scene_color.width, d->scene_color.height, d->grab_image.width,
                      d->grab_image.height, src, dst, d->grab_src, d->grab_dst);
  d->grab_pending = true;
  if (read_now || !d->fold_passes) render_flush_views_grab(d, cmd);
}

void render_flush_views_grab(RenderDevice* d, VkCommandBuffer cmd) {
  if (!d->grab_pending) return;
  // Cleared before copying, so each request is copied at most once and a second flush does
  // nothing.
  d->grab_pending = false;
  if (d->grab_image.image) blit_scene_corners(d, cmd, d->grab_image, d->grab_src, d->grab_dst);
}

// Needs the switch on, an id within the texture list and a live image in that slot;
// render_copy_scene_grab relies on this before it indexes the list.
bool render_scene_grab_active(const RenderDevice* d) {
  int32_t id = d->grab_texture_id;
  if (!d->scene_grab_on || id < 0 || static_cast<size_t>(id) >= d->textures.size()) return false;
  return d->textures[static_cast<size_t>(id)].image != VK_NULL_HANDLE;
}

void render_copy_scene_grab(RenderDevice* d, VkCommandBuffer cmd) {
  if (!render_scene_grab_active(d)) return;
  const GpuImage& t = d->textures[static_cast<size_t>(d->grab_texture_id)];
  const VkImageAspectFlags C = VK_IMAGE_ASPECT_COLOR_BIT;
  render_image_barrier(cmd, d->post_color.image, C, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 1);
  render_image_barrier(cmd, t.image, C, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                       1);
  VkImageBlit b{};
  b.srcSubresource = {C, 0, 0, 1};
  // The first offsets stay at zero from the initialiser, so the blit covers the whole of both
  // images.
  b.srcOffsets[1] = {static_cast<int32_t>(d->post_color.width), static_cast<int32_t>(d->post_color.height), 1};
  b.dstSubresource = {C, 0, 0, 1};
  b.dstOffsets[1] = {static_cast<int32_t>(t.width), static_cast<int32_t>(t.height), 1};
  // Linear, so the picture is smoothed if the texture and post_color differ in size.
  vkCmdBlitImage(cmd, d->post_color.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, t.image,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &b, VK_FILTER_LINEAR);
  render_image_barrier(cmd, d->post_color.image, C, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
  render_image_barrier(cmd, t.image, C, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                       1);
}

// Makes the texture on first use and returns the same id afterwards. The result is negative
// without a device, while post_color has no size yet or when creation fails; a later call tries
// again.
int32_t Renderer::grab_texture() {
  RenderDevice* d = device;
  if (!d) return -1;
  if (d->grab_texture_id >= 0) return d->grab_texture_id;
  if (d->post_color.width == 0) return d->grab_texture_id;
  GpuImage img;
  if (!render_create_image(d, d->post_color.width, d->post_color.height, 1, static_cast<VkFormat>(d->post_color.format),
                           VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                           &img)) {
    render_destroy_image(d, &img);
    return -1;
  }
  // The clear is recorded with the uploads and isn't submitted here.
  VkCommandBuffer cmd = render_upload_cmd(d);
  if (!cmd) {
    render_destroy_image(d, &img);
    return -1;
  }
  // Cleared, so a shot that shows the texture before any frame copied into
  // it shows black rather than leftover memory.
  const VkImageAspectFlags C = VK_IMAGE_ASPECT_COLOR_BIT;
  render_image_barrier(cmd, img.image, C, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1);
  VkClearColorValue zero{};
  VkImageSubresourceRange range{C, 0, 1, 0, 1};
  vkCmdClearColorImage(cmd, img.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
  render_image_barrier(cmd, img.image, C, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
  d->grab_texture_id = render_add_texture(d, img, 0);
  return d->grab_texture_id;
}

// Only sets the switch: the copy also needs the texture from grab_texture. Without a device the
// request is dropped, so call it after start.
void Renderer::set_scene_grab(bool on) {
  if (device) device->scene_grab_on = on;
}
