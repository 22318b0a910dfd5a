// Full-screen passes: composite with depth of field and heat haze, the
// brightness and antialias pass, the colour-curve pass, the per-frame lookup
// images and the shadow quad.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/render/render_internal.h"

namespace {

// The vertex of quads A to D, read through kLayoutScreenQuad: the position at location 0, the four
// coordinate pairs at locations 1 to 4.
struct Vtx2 {
  float pos[4];
  float tc[4][2];
};
// vertex_layout has this stride as a bare number, so a change of size must stop the build here.
static_assert(sizeof(Vtx2) == 48, "screen quad layout");

// Read through kLayoutScreen. The colour bytes are in red, green, blue, alpha order, to suit its
// R8G8B8A8 format.
struct Vtx3 {
  float pos[4];
  uint8_t colour[4];
  float uv[2];
};
static_assert(sizeof(Vtx3) == 28, "screen quad layout");

// Copies the bits so that the constant is exact to the last digit, without the undefined behaviour
// of a pointer cast.
float bits_float(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// Fills the fixed part of the screen_quads buffer. Quads A to D take 192 bytes each from 0, the
// plain quad lies at 768 and the half-pixel one at 992. The 112 bytes from 880 belong to the
// shadow quad, which render_update_lookup_images rewrites. Draw calls use these offsets as bare
// numbers.
void write_quads(uint8_t* q) {
  // These are -1.003125 and about 1.0041667, that is, -1 - 2/640 and 1 + 2/480. Clip space is 2
  // wide, so the quad reaches one pixel past the left and top edges of a 640 by 480 target.
  const float L = bits_float(0xbf806666u), T = bits_float(0x3f808889u);
  // Strip order: bottom left, top left, bottom right, top right. The tables of coordinates below
  // follow the same order.
  const float pos[4][2] = {{L, -1}, {L, T}, {1, -1}, {1, T}};
  // Four texture coordinate pairs per vertex for quads A to D.
  const float tcs[4][4][4][2] = {
      {{{0, 1}, {0, 120}, {0, 480}, {0, 480}},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
       {{1, 1}, {160, 120}, {640, 480}, {640, 480}},
       {{1, 0}, {160, 0}, {640, 0}, {640, 0}}},
      {{{1, 481}, {-1, 479}, {-1, 481}, {1, 479}},
       {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}},
       {{641, 481}, {639, 479}, {639, 481}, {641, 479}},
       {{641, 1}, {639, -1}, {639, 1}, {641, -1}}},
      {{{1, 241}, {-1, 239}, {-1, 241}, {1, 239}},
       {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}},
       {{321, 241}, {319, 239}, {319, 241}, {321, 239}},
       {{321, 1}, {319, -1}, {319, 1}, {321, -1}}},
      {{{0, 120}, {0, 480}, {0, 480}, {0, 0}},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
       {{160, 120}, {640, 480}, {640, 480}, {0, 0}},
       {{160, 0}, {640, 0}, {640, 0}, {0, 0}}},
  };
  for (int quad = 0; quad < 4; ++quad) {
    auto* v = reinterpret_cast<Vtx2*>(q + 192 * quad);
    for (int i = 0; i < 4; ++i) {
      v[i] = Vtx2{{pos[i][0], pos[i][1], 0, 1}, {}};
      for (int t = 0; t < 4; ++t) {
        v[i].tc[t][0] = tcs[quad][i][t][0];
        v[i].tc[t][1] = tcs[quad][i][t][1];
      }
    }
  }
  // Positions are in units of a 640 by 480 screen here, not in clip space as for quads A to D, so
  // this quad suits only programs that use screen_ff.vert.
  auto* plain = reinterpret_cast<Vtx3*>(q + 768);
  plain[0] = {{-1, 480, 0, 1}, {255, 255, 255, 255}, {0, 480}};
  plain[1] = {{-1, -1, 0, 1}, {255, 255, 255, 255}, {0, 0}};
  plain[2] = {{640, 480, 0, 1}, {255, 255, 255, 255}, {640, 480}};
  plain[3] = {{640, -1, 0, 1}, {255, 255, 255, 255}, {640, 0}};
  // Moved by half a pixel and with coordinates from 0 to 1 instead of pixels. The post and gamma
  // passes draw it.
  auto* half = reinterpret_cast<Vtx3*>(q + 992);
  half[0] = {{-0.5f, 479.5f, 0, 1}, {255, 255, 255, 255}, {0, 1}};
  half[1] = {{-0.5f, -0.5f, 0, 1}, {255, 255, 255, 255}, {0, 0}};
  half[2] = {{639.5f, 479.5f, 0, 1}, {255, 255, 255, 255}, {1, 1}};
  half[3] = {{639.5f, -0.5f, 0, 1}, {255, 255, 255, 255}, {1, 0}};
}

// Uniform block of one screen pass. Despite its name the array holds floats: set_pair fills the
// first two of each group of four in 0 to 15, and the passes put their own parameters from 16 on.
struct ScreenBlock {
  float bytes[32];  // 128 bytes
};

TextureSlot slot(int32_t tex, TextureAddress address = TextureAddress::clamp,
                 TextureFilter filter = TextureFilter::linear_mipmapped) {
  return TextureSlot{tex, address, address, filter};
}
// The repeating white texture that fills a screen pass's unused slots.
TextureSlot white() { return slot(kTextureWhite, TextureAddress::repeat); }
TextureSlot nearest(int32_t tex) { return slot(tex, TextureAddress::clamp, TextureFilter::nearest); }

// Runs one full-screen pass: copies the block into draw_uniforms at the cursor, binds the pipeline
// and sets, and draws four vertices. The vertex offset must pick a quad in the layout of the
// program. If anything is missing the draw is dropped, but the render pass still begins and ends,
// so its load and layout changes still reach the target.
void draw_screen_pass(RenderDevice* d, VkCommandBuffer cmd, VkFramebuffer fb, const GpuImage& target,
                      DrawProgram program, const TextureSlot slots[4], const uint32_t push[4], uint64_t* cursor,
                      const ScreenBlock& block, uint32_t vertex_offset) {
  VkRenderPassBeginInfo bi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  bi.renderPass = d->screen_pass;
  bi.framebuffer = fb;
  bi.renderArea = {{0, 0}, {target.width, target.height}};
  vkCmdBeginRenderPass(cmd, &bi, VK_SUBPASS_CONTENTS_INLINE);
  float W = static_cast<float>(target.width), H = static_cast<float>(target.height);
  // The negative height turns y upwards: clip y = 1 lands on row 0 and y = -1 on row H.
  VkViewport vp{0, H, W, -H, 0, 1};
  VkRect2D sc{{0, 0}, {target.width, target.height}};
  vkCmdSetViewport(cmd, 0, 1, &vp);
  vkCmdSetScissor(cmd, 0, 1, &sc);
  PipelineKey key;
  key.program = program;
  key.pass = PipelinePass::screen;
  VkPipeline pipe = render_get_pipeline(d, key);
  // Kept apart from the cursor, which moves on below, because the draw must bind the offset where
  // this block was written.
  uint64_t offset = *cursor;
  uint64_t align = d->ubo_alignment;
  // The cursor moves to the next aligned offset, since dynamic offsets must be multiples of
  // ubo_alignment: with an alignment of 256, a block at 0 moves it to 383 / 256 * 256 = 256. When
  // the buffer is full nothing is written and the cursor stays.
  if (offset + 128 <= d->draw_uniforms.size) {
    std::memcpy(static_cast<uint8_t*>(d->draw_uniforms.mapped) + offset, &block, 128);
    *cursor = (offset + 128 + align - 1) / align * align;
  }
  TextureSetKey k;
  for (int i = 0; i < 4; ++i) k.slots[i] = slots[i];
  VkDescriptorSet tex = render_get_texture_set(d, k);
  // Repeats the space test, because without room the block was not copied and the draw would read
  // other data.
  if (pipe && tex && offset + 128 <= d->draw_uniforms.size) {
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
    VkDescriptorSet sets[3] = {d->frame_set, d->draw_set, tex};
    uint32_t dyn = static_cast<uint32_t>(offset);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d->pipeline_layout, 0, 3, sets, 1, &dyn);
    vkCmdPushConstants(cmd, d->pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16, push);
    VkDeviceSize vo = vertex_offset;
    vkCmdBindVertexBuffers(cmd, 0, 1, &d->screen_quads.buffer, &vo);
    vkCmdDraw(cmd, 4, 1, 0, 0);
  }
  vkCmdEndRenderPass(cmd);
}

// k runs from 0 to 3; k = 3 writes floats 12 and 13. The other two floats of each group stay zero.
void set_pair(ScreenBlock* b, int k, float x, float y) {
  b->bytes[4 * k] = x;
  b->bytes[4 * k + 1] = y;
}

}  // namespace

bool render_create_screen_resources(RenderDevice* d) {
  const VkImageUsageFlags u = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  // The staging buffer holds both images: 64 * 64 * 2 = 8192 bytes for the wave map, then 256 * 4
  // = 1024 for the colour curve. 1104 bytes hold the seven screen quads.
  if (!render_create_image(d, 64, 64, 1, VK_FORMAT_R8G8_SNORM, u, VK_IMAGE_ASPECT_COLOR_BIT, &d->wave_map) ||
      !render_create_image(d, 256, 1, 1, VK_FORMAT_R8G8B8A8_UNORM, u, VK_IMAGE_ASPECT_COLOR_BIT, &d->color_curve) ||
      !render_create_mapped_buffer(d, 9216, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, &d->lookup_staging) ||
      !render_create_mapped_buffer(d, 1104, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, &d->screen_quads)) {
    return false;
  }
  std::memset(d->screen_quads.mapped, 0, 1104);
  write_quads(static_cast<uint8_t*>(d->screen_quads.mapped));
  return true;
}

// One value per row: a sine with a period of eight rows, shifted by phase, that fades towards the
// last row. It depends only on phase, so equal phases give equal rows.
void render_wave_row_values(float phase, uint8_t out[64]) {
  for (int r = 0; r < 64; ++r) {
    double k = 64 - r;
    float s = std::sin(static_cast<float>(r) * 0.7853982f + phase);
    // The sine is mapped to 0..1, scaled by the fade and by 50, then cut to a whole number. At
    // phase 0, row 0 gives 1 * 0.5 * 50 = 25 and row 2 gives 62/64 * 1 * 50 = 48.4, stored as 48.
    // Results stay within 0 to 50, so the signed format reads them as positive.
    double v = (k / 64.0) * ((static_cast<double>(s) + 1.0) / 2.0) * 50.0;
    out[r] = static_cast<uint8_t>(static_cast<int64_t>(v) & 0xFF);
  }
}

// Prepares the frame's wave map, colour curve and shadow quad. Call it outside a render pass, as
// it records copies. The mapped memory changes at once but the copies run on submission, so a
// second call before then would alter what the first copies read.
void render_update_lookup_images(RenderDevice* d, VkCommandBuffer cmd, const FrameParams& p) {
  auto* st = static_cast<uint8_t*>(d->lookup_staging.mapped);
  uint8_t rows[64], curve[768];
  render_wave_row_values(p.wave_phase, rows);
  for (int i = 0; i < 256; ++i) {
    curve[3 * i] = p.levels_red[i];
    curve[3 * i + 1] = p.levels_green[i];
    curve[3 * i + 2] = p.levels_blue[i];
  }
  auto* shadow = reinterpret_cast<Vtx3*>(static_cast<uint8_t*>(d->screen_quads.mapped) + 880);
  // The colour is packed as alpha, red, green, blue from the top byte: 0x80112233 becomes the
  // bytes 11 22 33 80.
  uint8_t c[4] = {uint8_t(p.shadow_colour >> 16), uint8_t(p.shadow_colour >> 8), uint8_t(p.shadow_colour),
                  uint8_t(p.shadow_colour >> 24)};
  const float sp[4][2] = {{0, 480}, {0, 0}, {640, 480}, {640, 0}};
  for (int i = 0; i < 4; ++i) {
    shadow[i] = Vtx3{{sp[i][0], sp[i][1], 0, 1}, {c[0], c[1], c[2], c[3]}, {0, 0}};
  }
  // An image that already holds this frame's texels keeps them: on the
  // software device every copy waits for the work before it.
  const bool wave = !d->lookup_held || std::memcmp(rows, d->held_wave, sizeof rows) != 0;
  const bool levels = !d->lookup_held || std::memcmp(curve, d->held_curve, sizeof curve) != 0;
  // The held copies change when the upload is recorded, not when it runs. cmd must therefore
  // really be submitted, or later frames would skip an upload that never took place.
  d->lookup_held = true;
  std::memcpy(d->held_wave, rows, sizeof rows);
  std::memcpy(d->held_curve, curve, sizeof curve);
  const VkImageLayout U = VK_IMAGE_LAYOUT_UNDEFINED, D = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      S = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  if (wave) {
    for (int r = 0; r < 64; ++r) {
      for (int x = 0; x < 64; ++x) {
        // A row is 64 texels of two bytes, 128 in all, with the same value across, so the map
        // varies only from row to row.
        st[r * 128 + 2 * x] = rows[r];
        st[r * 128 + 2 * x + 1] = 0;
      }
    }
    // Coming from the undefined layout drops the old texels, which is fine because the copy
    // replaces the whole image.
    render_image_barrier(cmd, d->wave_map.image, VK_IMAGE_ASPECT_COLOR_BIT, U, D, 1);
    VkBufferImageCopy c1{};
    c1.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c1.imageExtent = {64, 64, 1};
    vkCmdCopyBufferToImage(cmd, d->lookup_staging.buffer, d->wave_map.image, D, 1, &c1);
    render_image_barrier(cmd, d->wave_map.image, VK_IMAGE_ASPECT_COLOR_BIT, D, S, 1);
  }
  if (levels) {
    for (int i = 0; i < 256; ++i) {
      st[8192 + 4 * i] = curve[3 * i];
      st[8192 + 4 * i + 1] = curve[3 * i + 1];
      st[8192 + 4 * i + 2] = curve[3 * i + 2];
      st[8192 + 4 * i + 3] = 255;
    }
    render_image_barrier(cmd, d->color_curve.image, VK_IMAGE_ASPECT_COLOR_BIT, U, D, 1);
    VkBufferImageCopy c2{};
    // The curve lies behind the wave map's 8192 bytes, so either image can be uploaded without
    // touching the other's texels.
    c2.bufferOffset = 8192;
    c2.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c2.imageExtent = {256, 1, 1};
    vkCmdCopyBufferToImage(cmd, d->lookup_staging.buffer, d->color_curve.image, D, 1, &c2);
    render_image_barrier(cmd, d->color_curve.image, VK_IMAGE_ASPECT_COLOR_BIT, D, S, 1);
  }
}

// Clamps to 0..1 and rounds to the nearest step of an 8-bit channel: 0.5 becomes 128/255, about
// 0.502. Values that are already n/255 keep their step.
float render_round_255(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return std::floor(x * 255.0f + 0.5f) / 255.0f;
}

// The setting is a percentage and the factor its inverse: 100 gives 1, 200 gives 0.5. The clamp
// keeps the factor between 0.25 and 4 and rules out a division by zero.
float render_post_brightness_factor(int32_t brightness) {
  return 100.0f / static_cast<float>(std::clamp(brightness, 25, 400));
}

bool render_post_needed(const RenderDevice* d) { return d->video.brightness != 100 || d->video.antialias; }

// Turns the scene into the post image, by a plain pass or by two blurs and a depth-of-field pass.
// With post set the result goes to post_color2, for render_post_pass to finish. skip_copy works
// both ways: on entry it allows a plain copy to be left out, on return it says that this happened
// and post_color was not written.
void render_composite(RenderDevice* d, VkCommandBuffer cmd, const FrameParams& p, uint64_t* cursor, bool post,
                      bool grab_read, bool* skip_copy) {
  render_blit_views_to_grab(d, cmd, p, grab_read);
  // Read before the reset, since input and output share one variable.
  const bool may_skip = *skip_copy;
  *skip_copy = false;
  VkFramebuffer out_fb = post ? d->fb_post2_screen : d->fb_post;
  const GpuImage& out = post ? d->post_color2 : d->post_color;
  if (!p.depth_of_field) {
    // A white tint multiplies by exactly one: the pass is a copy.
    if (d->fold_passes && !post && p.tint == 0xFFFFFFFFu) {
      *skip_copy = may_skip;
      if (!may_skip) render_copy_scene_to_post(d, cmd);
      return;
    }
    TextureSlot s[4] = {slot(kTextureSceneColour), white(), white(), white()};
    uint32_t push[4] = {0, 0, p.tint, 1};
    draw_screen_pass(d, cmd, out_fb, out, DrawProgram::screen, s, push, cursor, ScreenBlock{}, 768);
    return;
  }
  // White here, because on this path the tint travels in the last pass's block instead.
  uint32_t push[4] = {0, 0, 0xFFFFFFFFu, 0};
  ScreenBlock b1{};
  for (int k = 0; k < 4; ++k) set_pair(&b1, k, 1.0f / 640, 1.0f / 480);
  const TextureSlot scene = slot(kTextureSceneColour), half = slot(kTextureHalfColour);
  // All four slots sample the same image. The quad at 192 moves each coordinate pair one pixel
  // along a different diagonal, and the factors are the inverse of its pixel range: 640 * 1/640 =
  // 1.
  TextureSlot s1[4] = {scene, scene, scene, scene};
  draw_screen_pass(d, cmd, d->fb_half, d->half_color, DrawProgram::blur, s1, push, cursor, b1, 192);
  ScreenBlock b2{};
  for (int k = 0; k < 4; ++k) set_pair(&b2, k, 1.0f / 320, 1.0f / 240);
  TextureSlot s2[4] = {half, half, half, half};
  // The second blur reads the half-size result, so it has to follow the first. Its quad at 384
  // covers 320 by 240.
  draw_screen_pass(d, cmd, d->fb_quarter, d->quarter_color, DrawProgram::blur, s2, push, cursor, b2, 384);
  ScreenBlock b3{};
  // The tint is packed as alpha, red, green, blue from the top; the block takes it as red, green,
  // blue, alpha.
  b3.bytes[16] = render_round_255(static_cast<float>((p.tint >> 16) & 0xFF) / 255.0f);
  b3.bytes[17] = render_round_255(static_cast<float>((p.tint >> 8) & 0xFF) / 255.0f);
  b3.bytes[18] = render_round_255(static_cast<float>(p.tint & 0xFF) / 255.0f);
  b3.bytes[19] = render_round_255(static_cast<float>((p.tint >> 24) & 0xFF) / 255.0f);
  b3.bytes[27] = render_round_255(p.focus);
  if (p.heat_haze == 1) {
    // The factors go with the quad at 0, whose first pair already runs from 0 to 1 and so takes
    // factor 1. Their order follows the texture slots: wave map, quarter image, scene.
    set_pair(&b3, 0, 1, 1);
    set_pair(&b3, 1, 1.0f / 160, 1.0f / 120);
    set_pair(&b3, 2, 1.0f / 640, 1.0f / 480);
    set_pair(&b3, 3, 1.0f / 640, 1.0f / 480);
    b3.bytes[28] = p.haze_params[0];
    b3.bytes[29] = p.haze_params[1];
    b3.bytes[30] = p.haze_params[0];
    b3.bytes[31] = p.haze_params[1];
    TextureSlot s[4] = {slot(kTextureWaveMap), slot(kTextureQuarterColour), scene, nearest(kTextureWhite)};
    draw_screen_pass(d, cmd, out_fb, out, DrawProgram::dof_haze, s, push, cursor, b3, 0);
  } else {
    set_pair(&b3, 0, 1.0f / 160, 1.0f / 120);
    set_pair(&b3, 1, 1.0f / 640, 1.0f / 480);
    set_pair(&b3, 2, 1.0f / 640, 1.0f / 480);
    set_pair(&b3, 3, 1.0f / 320, 1.0f / 240);
    // Depth is sampled without filtering, as a mean of near and far depths would belong to neither
    // surface.
    TextureSlot s[4] = {slot(kTextureQuarterColour), scene, nearest(kTextureSceneDepth), white()};
    draw_screen_pass(d, cmd, out_fb, out, DrawProgram::depth_of_field, s, push, cursor, b3, 576);
  }
}

// Copies the scene pixel for pixel, without a draw. It must run outside a render pass, with the
// scene image readable by shaders, and it leaves both images in that layout for later passes to
// sample.
void render_copy_scene_to_post(RenderDevice* d, VkCommandBuffer cmd) {
  const VkImageAspectFlags C = VK_IMAGE_ASPECT_COLOR_BIT;
  render_image_barrier(cmd, d->scene_color.image, C, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 1);
  render_image_barrier(cmd, d->post_color.image, C, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1);
  VkImageCopy c{};
  c.srcSubresource = {C, 0, 0, 1};
  c.dstSubresource = {C, 0, 0, 1};
  c.extent = {d->post_color.width, d->post_color.height, 1};
  vkCmdCopyImage(cmd, d->scene_color.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->post_color.image,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
  render_image_barrier(cmd, d->scene_color.image, C, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
  render_image_barrier(cmd, d->post_color.image, C, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
}

// True when a draw item, in any of its texture slots, or a sprite samples the post image. Such a
// frame needs real contents there, which a copy skipped by render_composite would not provide.
bool render_frame_reads_post(const RenderDevice* d, const FrameArena& arena) {
  for (const DrawItem& it : arena.items) {
    for (const TextureSlot& s : it.texture_set.slots) {
      if (s.texture == kTexturePostColour) return true;
    }
  }
  if (const SpriteLayer* l = d->sprite_layer) {
    for (const SpriteEntry& e : l->sprites) {
      if (e.texture == kTexturePostColour) return true;
    }
  }
  return false;
}

// True if at least one batch goes to something other than the scene class. A missing or failed
// layer counts as drawing nothing.
bool render_screen_sprites_drawn(const RenderDevice* d) {
  const SpriteLayer* l = d->sprite_layer;
  if (!l || l->failed) return false;
  for (const SpriteBatch& b : l->batches) {
    if (b.cls != kSpriteClassScene) return true;
  }
  return false;
}

// Reads post_color2 and writes post_color, so render_composite must have run with post set before
// it.
void render_post_pass(RenderDevice* d, VkCommandBuffer cmd, uint64_t* cursor) {
  ScreenBlock b{};
  b.bytes[16] = render_post_brightness_factor(d->video.brightness);
  b.bytes[17] = d->video.antialias ? 1.0f : 0.0f;
  TextureSlot s[4] = {slot(kTexturePostColour2), white(), white(), white()};
  uint32_t push[4] = {0, 0, 0xFFFFFFFFu, 0};
  draw_screen_pass(d, cmd, d->fb_post, d->post_color, DrawProgram::post, s, push, cursor, b, 992);
}

// True only if all three tables map each of the 256 values to itself, so one changed entry is
// enough to make it false.
bool render_levels_identity(const FrameParams& p) {
  for (int i = 0; i < 256; ++i) {
    if (p.levels_red[i] != i || p.levels_green[i] != i || p.levels_blue[i] != i) return false;
  }
  return true;
}

void render_gamma_pass(RenderDevice* d, VkCommandBuffer cmd, uint64_t* cursor) {
  // The curve is a table with one texel per level, so it is read without filtering; blending
  // neighbours would mix entries. render_update_lookup_images must have filled it first.
  TextureSlot s[4] = {slot(kTexturePostColour), nearest(kTextureColourCurve), white(), white()};
  uint32_t push[4] = {0, 0, 0xFFFFFFFFu, 0};
  draw_screen_pass(d, cmd, d->fb_final, d->final_color, DrawProgram::gamma, s, push, cursor, ScreenBlock{}, 992);
}

// Draws the full-screen shadow quad inside the render pass that is already open. It replaces the
// viewport and leaves it so, even when it returns early, and it relies on the scissor set before.
void render_draw_shadow_quad(RenderDevice* d, VkCommandBuffer cmd, const DrawItem& item) {
  float W = static_cast<float>(d->scene_color.width), H = static_cast<float>(d->scene_color.height);
  VkViewport vp{0, H, W, -H, 0, 1};
  vkCmdSetViewport(cmd, 0, 1, &vp);
  PipelineKey key;
  key.program = DrawProgram::shadow_quad;
  key.blend = item.blend;
  key.stencil = item.stencil;
  VkPipeline pipe = render_get_pipeline(d, key);
  if (!pipe) return;
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
  // The quad may be the frame's first draw, so its sets are bound here too.
  TextureSetKey white;
  VkDescriptorSet tex = render_get_texture_set(d, white);
  if (!tex) return;
  VkDescriptorSet sets[3] = {d->frame_set, d->draw_set, tex};
  // The layout has one dynamic binding, so exactly one offset must be given, here the start of the
  // buffer.
  uint32_t dyn = 0;
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d->pipeline_layout, 0, 3, sets, 1, &dyn);
  vkCmdPushConstants(cmd, d->pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16,
                     item.push_constants);
  // The quad at 880 carries this frame's shadow colour, so render_update_lookup_images has to run
  // before the frame is submitted.
  VkDeviceSize off = 880;
  vkCmdBindVertexBuffers(cmd, 0, 1, &d->screen_quads.buffer, &off);
  vkCmdDraw(cmd, 4, 1, 0, 0);
}
