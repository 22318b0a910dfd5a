// Draw items, views, textures, upload groups and failure paths on the
// software device.
#include <cmath>
#include <cstring>
#include <set>

#include "src/app/perf.h"
#include "src/render/mat4.h"
#include "src/render/render_internal.h"
#include "tests/render/gpu_fixture.h"
#include "tests/render/quad_items.h"

namespace items_test {

using namespace render_test;

// A w x h sprite at (x, y) on the virtual screen.
SpriteQuad sprite_at(int x, int y, float w, float h, uint32_t colour, uint32_t layer) {
  SpriteQuad q;
  q.position[0] = static_cast<float>(x);
  q.position[1] = static_cast<float>(y);
  q.size[0] = w;
  q.size[1] = h;
  q.colour = colour;
  q.layer = layer;
  return q;
}

// Draws the frames of run(tag) with the folded passes and again with every
// pass drawn; each capture must match, w pixels wide. Returns the folded ones.
template <typename Run>
std::vector<Pixels> folded_matches_drawn(Renderer& r, int w, Run run) {
  r.device->fold_passes = true;
  std::vector<Pixels> folded = run("folded");
  r.device->fold_passes = false;
  std::vector<Pixels> drawn = run("drawn");
  r.device->fold_passes = true;
  EXPECT_EQ(folded.size(), drawn.size());
  for (size_t i = 0; i < folded.size() && i < drawn.size(); ++i) {
    EXPECT_EQ(folded[i].w, w) << "frame " << i;
    EXPECT_TRUE(folded[i].rgba == drawn[i].rgba) << "frame " << i;
  }
  if (folded.size() != drawn.size()) folded.clear();
  return folded;
}

struct PixelCheck {
  size_t frame;
  int x, y;
  uint32_t rgb;
};

void expect_pixels(const std::vector<Pixels>& frames, std::initializer_list<PixelCheck> checks) {
  for (const PixelCheck& c : checks) {
    ASSERT_LT(c.frame, frames.size());
    EXPECT_EQ(frames[c.frame].rgb(c.x, c.y), c.rgb) << "frame " << c.frame << " at " << c.x << ", " << c.y;
  }
}

TEST_F(GpuTest, MeshItemsDrawInTheirViewsWithTextures) {
  open(640, 480);
  int32_t top_left = upload_quad(r, -1, 0, 0, 1, 0x00FF00);
  int32_t full = upload_quad(r, -1, -1, 1, 1, 0xFFFFFF);
  ASSERT_GE(top_left, 0);
  ASSERT_GE(full, 0);
  FrameParams p;
  FrameArena a;
  uint32_t off = push_identity_block(&a);
  a.items.push_back(mesh_item(top_left, off));
  Pixels px = frame(p, a, "one.png");
  ASSERT_EQ(px.w, 640);
  EXPECT_EQ(px.rgb(10, 10), 0x00FF00u);
  EXPECT_EQ(px.rgb(319, 239), 0x00FF00u);
  EXPECT_EQ(px.rgb(320, 10), 0u);
  EXPECT_EQ(px.rgb(10, 240), 0u);

  // Two views side by side; the second item is textured with a 2 x 2 picture
  // sampled nearest, so each texel covers one quarter of its view.
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
  int32_t tex = r.upload_rgba_texture(2, 2, texels);
  ASSERT_GT(tex, 0);
  a.clear();
  off = push_identity_block(&a);
  DrawItem plain = mesh_item(full, off);
  DrawItem textured = mesh_item(full, off);
  textured.push_constants[1] = 1;  // stage 0 textured
  textured.texture_set.slots[0] = {tex, TextureAddress::clamp, TextureAddress::clamp, TextureFilter::nearest};
  a.items = {plain, textured};
  p.view_count = 2;
  p.views[0] = {{0, 0, 320, 480}, 0, 1};
  p.views[1] = {{320, 0, 320, 480}, 1, 1};
  px = frame(p, a, "views.png");
  ASSERT_EQ(px.w, 640);
  Pixels want = make_picture(640, 480, [](int x, int y) -> uint32_t {
    if (x < 320) return 0xFFFFFF;
    bool right = x >= 480, bottom = y >= 240;
    if (!bottom) return right ? 0x00FF00 : 0xFF0000;
    return right ? 0xFFFF00 : 0x0000FF;
  });
  ASSERT_TRUE(save_png(want, dir + "/want.png"));
  EXPECT_EQ(compare_ae(dir + "/views.png", dir + "/want.png"), 0);
}

// The skinned program draws with every stage mode 0 (as the skinned pass
// sets them) and still samples its slot 0 texture, a machine's paint; with
// the slot empty it keeps the vertex colour.
TEST_F(GpuTest, SkinnedItemsSampleTheirPaintWithStageModesZero) {
  open(640, 480);
  const int32_t full = upload_quad(r, -1, -1, 1, 1, 0xFFFFFF), left = upload_quad(r, -1, -1, 0, 1, 0x00FF00);
  ASSERT_GE(full, 0);
  ASSERT_GE(left, 0);
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
  const int32_t tex = r.upload_rgba_texture(2, 2, texels);
  ASSERT_GT(tex, 0);
  FrameParams p;
  FrameArena a;
  float block[32];
  Mat4 id;
  mat4_identity(&id);
  std::memcpy(block, id.m, 64);
  std::memcpy(block + 16, id.m, 64);
  const uint32_t off = a.push(block, sizeof block);
  DrawItem painted = mesh_item(full, off), plain = mesh_item(left, off);
  for (DrawItem* it : {&painted, &plain}) {
    it->program = DrawProgram::multi_matrix;
    it->push_constants[0] = 5;
    it->data_size = sizeof block;
  }
  painted.texture_set.slots[0] = {tex, TextureAddress::clamp, TextureAddress::clamp, TextureFilter::nearest};
  a.items = {painted, plain};
  const Pixels px = frame(p, a, "skinned.png");
  ASSERT_EQ(px.w, 640);
  EXPECT_EQ(px.rgb(100, 100), 0x00FF00u) << "the plain quad, over the painted one";
  EXPECT_EQ(px.rgb(400, 100), 0x00FF00u) << "the paint's top right texel";
  EXPECT_EQ(px.rgb(400, 400), 0xFFFF00u) << "the paint's bottom right texel";
}

TEST_F(GpuTest, OverlayAndLateItemsDrawOverTheComposite) {
  open(640, 480);
  int32_t left = upload_quad(r, -1, -1, 0, 1, 0xFF0000);
  int32_t right = upload_quad(r, 0, -1, 1, 1, 0x0000FF);
  FrameParams p;
  p.clear_colour[1] = 1.0f;  // green scene
  FrameArena a;
  uint32_t off = push_identity_block(&a);
  DrawItem overlay = mesh_item(left, off);
  overlay.overlay = 1;
  DrawItem late = mesh_item(right, off);
  late.late = 1;
  a.items = {overlay, late};
  // A class-12 sprite is drawn before the late items, so the late quad covers it.
  SpriteQuad q;
  q.position[0] = 0;
  q.position[1] = 0;
  q.size[0] = 640;
  q.size[1] = 480;
  q.colour = 0xFFFFFFFFu;
  q.layer = 100;
  q.flags = kSpriteStretch;
  r.set_sprites({q}, {});
  Pixels px = frame(p, a);
  ASSERT_EQ(px.w, 640);
  EXPECT_EQ(px.rgb(600, 240), 0x0000FFu);  // late item over the sprite
  EXPECT_EQ(px.rgb(100, 240), 0xFFFFFFu);  // sprite over the overlay item
}

TEST_F(GpuTest, BrightnessPassAndColourCurve) {
  VideoSettings v;
  v.brightness = 50;  // exponent 2
  open(640, 480, v);
  int32_t full = upload_quad(r, -1, -1, 1, 1, 0x808080);
  FrameParams p;
  for (int i = 0; i < 256; ++i) p.levels_blue[i] = 0;  // the curve empties blue
  FrameArena a;
  a.items.push_back(mesh_item(full, push_identity_block(&a)));
  Pixels px = frame(p, a);
  ASSERT_EQ(px.w, 640);
  const uint8_t* c = px.at(320, 240);
  EXPECT_NEAR(c[0], 64, 2);  // (128/255)^2 * 255
  EXPECT_NEAR(c[1], 64, 2);
  EXPECT_EQ(c[2], 0);
}

TEST_F(GpuTest, UploadIdsGroupsAndReleasedSlots) {
  open(320, 240);
  r.set_upload_group(7);
  int32_t m0 = upload_quad(r, -1, -1, 1, 1, 1), m1 = upload_quad(r, -1, -1, 1, 1, 2),
          m2 = upload_quad(r, -1, -1, 1, 1, 3);
  EXPECT_EQ(m0, 0);
  EXPECT_EQ(m1, 1);
  EXPECT_EQ(m2, 2);
  const uint8_t px[4] = {1, 2, 3, 4};
  int32_t movie = r.upload_rgba_texture(1, 1, px);
  std::vector<uint8_t> bc(21504, 0);
  int32_t t_bc = r.upload_bc_texture(0, 256, 128, 3, bc.data(), 21504);
  EXPECT_GT(t_bc, 0);
  EXPECT_EQ(r.upload_bc_texture(0, 256, 128, 3, bc.data(), 21503), -1);
  EXPECT_EQ(r.upload_bc_texture(3, 4, 4, 1, bc.data(), 16), -1);
  EXPECT_FALSE(r.update_mesh(m0, std::vector<uint8_t>(1000, 0)));  // longer than the 144 vertex bytes
  EXPECT_TRUE(r.update_mesh(m0, std::vector<uint8_t>(144, 0)));
  RenderMemoryStats s = render_memory_stats(r);
  EXPECT_EQ(s.live_meshes, 3);
  EXPECT_EQ(s.live_textures, 3);  // white, movie, BC
  FrameParams p;
  FrameArena a;
  EXPECT_TRUE(r.draw_frame(p, a, ""));
  r.release_group(0);
  EXPECT_EQ(render_memory_stats(r).live_meshes, 3);
  r.release_group(7);
  s = render_memory_stats(r);
  EXPECT_EQ(s.live_meshes, 0);
  EXPECT_EQ(s.live_textures, 2);  // texture 0 and the movie texture stay
  // Freed ids come back last in, first out (the group freed 0, 1, 2 in order).
  r.set_upload_group(0);
  EXPECT_EQ(upload_quad(r, -1, -1, 1, 1, 4), 2);
  EXPECT_EQ(upload_quad(r, -1, -1, 1, 1, 5), 1);
  // A released texture slot refuses updates instead of copying to no image.
  EXPECT_FALSE(r.update_rgba_texture(t_bc, px, 4));
  EXPECT_TRUE(r.update_rgba_texture(movie, px, 4));
  int32_t g = r.grab_texture();
  EXPECT_GE(g, 0);
  EXPECT_EQ(r.grab_texture(), g);
  r.set_scene_grab(true);
  EXPECT_TRUE(r.draw_frame(p, a, ""));
  EXPECT_TRUE(r.draw_frame(p, a, ""));
}

TEST_F(GpuTest, ResizeRebuildsTheTargets) {
  open(640, 480);
  FrameParams p;
  FrameArena a;
  EXPECT_TRUE(r.draw_frame(p, a, ""));
  SDL_SetWindowSize(window, 400, 300);
  for (int i = 0; i < 10; ++i) {
    SDL_PumpEvents();
    SDL_Delay(10);
  }
  // The first call may only learn that the swapchain is out of date.
  EXPECT_TRUE(r.draw_frame(p, a, ""));
  Pixels px = frame(p, a);
  EXPECT_EQ(r.target_width, 400);
  EXPECT_EQ(r.target_height, 300);
  EXPECT_EQ(px.w, 400);
  VideoSettings v = r.video;
  v.render_scale = 50;
  r.apply_settings(v);
  px = frame(p, a);
  EXPECT_EQ(r.target_width, 320);  // the 320 minimum wins over 200
  EXPECT_EQ(px.h, 240);
}

// The log scan itself: a buffer left behind must show up as an error.
TEST_F(GpuTest, ValidationLogCatchesALeakedObject) {
  open(320, 240);
  GpuBuffer leaked;
  ASSERT_TRUE(render_create_buffer(r.device, 64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 0, &leaked));
  expect_validation_errors = true;
}

TEST(RenderFailure, MissingLoaderShowsTheNoDriverMessage) {
  platform_set_error_box_enabled(false);
  int before = platform_error_box_requests();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(render_probe_loader_library("libvulkan-missing.so.1"));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("vulkan: this computer has no Vulkan driver (libvulkan-missing.so.1 is missing)\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(platform_error_box_requests(), before + 1);
  EXPECT_TRUE(render_probe_vulkan_loader());
}

TEST(RenderFailure, NoDeviceFailsTheStartAndStopCleansUp) {
  platform_set_error_box_enabled(false);
  unsetenv("KESTRELGRIND_VK_VALIDATION");
  ASSERT_TRUE(ensure_video()) << SDL_GetError();
  SDL_Window* w = SDL_CreateWindow("no device", 0, 0, 320, 240, SDL_WINDOW_VULKAN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  // The loader reads its drivers at instance creation: none are left.
  setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
  int before = platform_error_box_requests();
  Renderer r;
  std::string err;
  EXPECT_FALSE(r.start(w, &err));
  EXPECT_TRUE(err.find("Vulkan create instance failed") == 0 || err == "no Vulkan device that can draw to the window")
      << err;
  EXPECT_EQ(platform_error_box_requests(), before + 1);
  r.stop();
  EXPECT_EQ(r.device, nullptr);
  SDL_DestroyWindow(w);
  unsetenv("VK_ICD_FILENAMES");
}

// Every pass of a frame at once under validation: depth of field and heat
// haze, a snapshot, the shadow quad, particles, a depth probe and the grab.
TEST_F(GpuTest, EveryPassRunsCleanAndProbesDepth) {
  open(640, 480);
  int32_t full = upload_quad(r, -1, -1, 1, 1, 0x808080);
  const uint8_t white[4] = {255, 255, 255, 255};
  int32_t atlas = r.upload_rgba_texture(1, 1, white);
  FrameParams p;
  p.depth_of_field = 1;
  p.shadow_colour = 0x80000000u;  // half-transparent black
  FrameArena a;
  uint32_t off = push_identity_block(&a);
  DrawItem scene = mesh_item(full, off);
  scene.depth_test = 1;
  scene.depth_write = 1;
  DrawItem refract = mesh_item(full, off);
  refract.snapshot_before = 1;
  refract.push_constants[1] = 1;
  refract.texture_set.slots[0] = {kTextureSceneSnapshot, TextureAddress::clamp, TextureAddress::clamp,
                                  TextureFilter::nearest};
  DrawItem shadow;
  shadow.program = DrawProgram::shadow_quad;
  shadow.blend = BlendMode::alpha;
  // Particles: one record in front of an orthographic projection.
  float inst[12] = {0, 0, 0.5f, 1, 1, 0, 0, 1, 0, 0, 0.2f, 0};
  a.instances.assign(reinterpret_cast<uint8_t*>(inst), reinterpret_cast<uint8_t*>(inst) + sizeof inst);
  Mat4 id;
  mat4_identity(&id);
  DrawItem particles;
  particles.program = DrawProgram::particles;
  particles.blend = BlendMode::premultiplied;
  particles.first = 0;
  particles.count = 1;
  particles.texture_set.slots[0] = {atlas, TextureAddress::clamp, TextureAddress::clamp,
                                    TextureFilter::linear_mipmapped};
  particles.data_offset = a.push(id.m, 64);
  particles.data_size = 64;
  a.items = {scene, refract, shadow, particles};
  r.probe_depth(320, 240);
  r.set_scene_grab(true);
  ASSERT_GE(r.grab_texture(), 0);
  Pixels px = frame(p, a, "dof.png");
  ASSERT_EQ(px.w, 640);
  // Grey times the grey snapshot (0.25) under a half-black shadow, and the
  // red particle in the middle.
  const uint8_t* edge = px.at(20, 20);
  EXPECT_NEAR(edge[0], 32, 4);
  EXPECT_NEAR(edge[1], 32, 4);
  const uint8_t* mid = px.at(320, 240);
  EXPECT_GT(mid[0], 200);
  EXPECT_LT(mid[1], 60);
  // The probe copied this frame is read at the start of the next one.
  p.heat_haze = 1;
  frame(p, a, "haze.png");
  EXPECT_NEAR(r.probe_depth(-1, 0), 0.5f, 0.01f);
}

// The scene-grab texture shown before any frame copied the scene into it
// reads black, not whatever the memory held.
TEST_F(GpuTest, GrabTextureShownBeforeAnyCopyIsBlack) {
  open(320, 240);
  const int32_t grab = r.grab_texture();
  ASSERT_GE(grab, 0);
  FrameParams p;
  FrameArena a;
  push_textured_full_quad(r, &a, grab);
  Pixels px = frame(p, a, "grab_unwritten.png");
  ASSERT_EQ(px.w, 320);
  for (int y = 0; y < px.h; y += 7)
    for (int x = 0; x < px.w; x += 5) ASSERT_EQ(px.rgb(x, y), 0u) << x << "," << y;
}

TEST_F(GpuTest, PerFrameUpdatesSettingsAndPipelineCache) {
  open(320, 240);
  RenderDevice* d = r.device;
  // A texture rewritten through the per-frame update stream shows its new texels.
  const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
  int32_t tex = r.upload_rgba_texture(1, 1, red);
  FrameParams p;
  FrameArena a;
  push_textured_full_quad(r, &a, tex);
  EXPECT_EQ(frame(p, a, "red.png").rgb(160, 120), 0xFF0000u);
  ASSERT_TRUE(r.update_rgba_texture(tex, blue, 4));
  EXPECT_EQ(d->pending_updates.size(), 1u);
  EXPECT_EQ(frame(p, a, "blue.png").rgb(160, 120), 0x0000FFu);
  EXPECT_TRUE(d->pending_updates.empty());
  // Brightness changes nothing built; anisotropy empties the sampler cache.
  ASSERT_FALSE(d->samplers.empty());
  VideoSettings v = r.video;
  v.brightness = 120;
  r.apply_settings(v);
  EXPECT_FALSE(d->swapchain_dirty);
  EXPECT_FALSE(d->samplers.empty());
  v.anisotropy = 8;
  r.apply_settings(v);
  EXPECT_TRUE(d->samplers.empty());
  EXPECT_TRUE(d->texture_sets.empty());
  EXPECT_FALSE(d->swapchain_dirty);
  v.render_scale = 200;
  r.apply_settings(v);
  EXPECT_TRUE(d->swapchain_dirty);
  // Pipelines: one per key, the pass is part of the key, program 24 is refused.
  PipelineKey scene, screen;
  screen.pass = PipelinePass::screen;
  VkPipeline a0 = render_get_pipeline(d, scene);
  VkPipeline a1 = render_get_pipeline(d, screen);
  ASSERT_TRUE(a0 && a1);
  EXPECT_NE(a0, a1);
  EXPECT_EQ(render_get_pipeline(d, scene), a0);
  size_t cached = d->pipelines.size();
  PipelineKey past_the_table;
  past_the_table.program = static_cast<DrawProgram>(kDrawProgramCount);
  EXPECT_EQ(render_get_pipeline(d, past_the_table), VK_NULL_HANDLE);
  EXPECT_EQ(d->pipelines.size(), cached);
  PipelineKey volumes{DrawProgram::multi_shadow,    BlendMode::no_colour, 1, 0, CullMode::none,
                      StencilMode::volume_front_in, PipelinePass::scene};
  EXPECT_NE(render_get_pipeline(d, volumes), VK_NULL_HANDLE);  // vertex stage only
  // The per-instance value the instanced programs read at binding 1 is
  // defined (a NaN there would spoil their pixels): zeros.
  const uint8_t zeros[16] = {};
  ASSERT_NE(d->instance_vertices.mapped, nullptr);
  EXPECT_EQ(std::memcmp(d->instance_vertices.mapped, zeros, sizeof zeros), 0);
  // A shader that cannot be read stays unavailable, and is not read again.
  EXPECT_EQ(get_shader_module(d, "missing.vert"), VK_NULL_HANDLE);
  EXPECT_NE(std::string(SDL_GetError()).find("can't read the shader "), std::string::npos) << SDL_GetError();
  EXPECT_EQ(d->shader_modules.count("missing.vert"), 1u);
  SDL_ClearError();
  EXPECT_EQ(get_shader_module(d, "missing.vert"), VK_NULL_HANDLE);
  EXPECT_STREQ(SDL_GetError(), "");
  EXPECT_TRUE(r.draw_frame(p, a, ""));
  EXPECT_EQ(r.target_width, 640);
}

// The copy that replaces a white-tinted composite and the skipped identity
// colour curve give the very pixels the two screen passes draw, at a target
// size that is no multiple of the virtual screen.
TEST_F(GpuTest, FoldedScreenPassesKeepEveryPixel) {
  open(803, 611);
  std::vector<uint8_t> noise(64 * 48 * 4);
  uint32_t seed = 12345;
  for (uint8_t& b : noise) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 23);
  }
  int32_t tex = r.upload_rgba_texture(64, 48, noise.data());
  int32_t full = upload_quad(r, -1, -1, 1, 1, 0xFFFFFF);
  int32_t small = upload_quad(r, -0.3f, -0.2f, 0.4f, 0.5f, 0x3080C0);
  ASSERT_GT(tex, 0);
  FrameArena a;
  uint32_t off = push_identity_block(&a);
  DrawItem textured = mesh_item(full, off);
  textured.push_constants[1] = 1;
  textured.texture_set.slots[0] = {tex, TextureAddress::clamp, TextureAddress::clamp, TextureFilter::linear_mipmapped};
  DrawItem overlay = mesh_item(small, off);
  overlay.overlay = 1;
  a.items = {textured, overlay};
  std::vector<SpriteQuad> quads;
  for (int i = 0; i < 40; ++i) {
    quads.push_back(
        sprite_at((i * 37) % 600, (i * 53) % 440, 40, 24, 0x60000000u | (i * 2654435761u >> 8), i % 2 ? 100u : 4096u));
  }
  r.set_sprites(quads, {});
  FrameParams p;
  ASSERT_TRUE(r.device->fold_passes);
  frame(p, a, "folded.png");
  r.device->fold_passes = false;
  frame(p, a, "drawn.png");
  EXPECT_EQ(compare_ae(dir + "/folded.png", dir + "/drawn.png"), 0);
  // Without items the scene is copied either way; the curve is still skipped.
  a.clear();
  r.device->fold_passes = true;
  frame(p, a, "folded_empty.png");
  r.device->fold_passes = false;
  frame(p, a, "drawn_empty.png");
  EXPECT_EQ(compare_ae(dir + "/folded_empty.png", dir + "/drawn_empty.png"), 0);
}

// The views grab waits until something reads it, and is then made from the
// scene it would have copied: the next frame's scene items read the last
// frame's grab, a frame without items keeps it, and overlay items read this
// frame's. Each capture matches the one made with every grab blitted at once.
TEST_F(GpuTest, DeferredViewsGrabKeepsWhatEachFrameReads) {
  open(640, 480);
  int32_t full = upload_quad(r, -1, -1, 1, 1, 0xFFFFFF);
  int32_t left = upload_quad(r, -1, -1, 0, 1, 0xFFFFFF);
  const TextureSlot grab{kTextureGrab, TextureAddress::clamp, TextureAddress::clamp, TextureFilter::nearest};
  std::vector<Pixels> folded = folded_matches_drawn(r, 640, [&](const char* tag) {
    std::vector<Pixels> out;
    auto draw = [&](float red, float blue, int reader) {  // reader: 0 none, 1 scene item, 2 overlay item
      FrameParams p;
      p.clear_colour[0] = red;
      p.clear_colour[1] = 0;
      p.clear_colour[2] = blue;
      FrameArena a;
      uint32_t off = push_identity_block(&a);
      if (reader != 0) {
        DrawItem it = mesh_item(left, off);
        it.push_constants[1] = 1;
        it.texture_set.slots[0] = grab;
        it.overlay = reader == 2;
        a.items.push_back(it);
      } else if (red + blue > 0) {
        DrawItem it = mesh_item(full, off);
        it.blend = BlendMode::no_colour;  // an item that leaves the clear colour
        a.items.push_back(it);
      }
      out.push_back(frame(p, a, (std::string(tag) + std::to_string(out.size()) + ".png").c_str()));
    };
    draw(1, 0, 0);  // red scene with items: its grab waits
    draw(0, 0, 0);  // no items: the red grab is made before this black scene
    draw(0, 1, 1);  // a scene item shows the red grab
    draw(0, 1, 2);  // an overlay item shows this frame's blue grab
    draw(1, 0, 1);  // and the next scene sees that blue grab
    return out;
  });
  ASSERT_EQ(folded.size(), 5u);
  expect_pixels(folded,
                {{2, 100, 240, 0xFF0000}, {3, 100, 240, 0x0000FF}, {4, 100, 240, 0x0000FF}, {4, 500, 240, 0xFF0000}});
}

// A frame over a clear colour, its red levels inverted with curve, with one
// item by reader: 0 none, 1 a scene item showing post_color on the left half,
// 2 a full-screen item that leaves the clear colour.
struct ReaderFrame {
  FrameParams p;
  FrameArena a;
  uint32_t off = 0;
  ReaderFrame(uint32_t rgb, int reader, bool curve, int32_t left, int32_t full) {
    p.clear_colour[0] = static_cast<float>(rgb >> 16 & 0xFF) / 255.0f;
    p.clear_colour[1] = static_cast<float>(rgb >> 8 & 0xFF) / 255.0f;
    p.clear_colour[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
    if (curve) {
      for (int i = 0; i < 256; ++i) p.levels_red[i] = static_cast<uint8_t>(255 - i);
    }
    off = push_identity_block(&a);
    if (reader == 1) {
      DrawItem it = mesh_item(left, off);
      it.push_constants[1] = 1;
      it.texture_set.slots[0] = {kTexturePostColour, TextureAddress::clamp, TextureAddress::clamp,
                                 TextureFilter::nearest};
      a.items.push_back(it);
    } else if (reader == 2) {
      DrawItem it = mesh_item(full, off);
      it.blend = BlendMode::no_colour;
      a.items.push_back(it);
    }
  }
};

// A frame that draws nothing onto the picture presents its scene and leaves
// the copy into post_color for later: the next frame's scene items that sample
// post_color still see that picture, a colour curve still reads it, and each
// capture matches the one made with the copy at once.
TEST_F(GpuTest, PresentedSceneKeepsThePictureLaterFramesRead) {
  open(640, 480);
  int32_t full = upload_quad(r, -1, -1, 1, 1, 0xFFFFFF);
  int32_t left = upload_quad(r, -1, -1, 0, 1, 0xFFFFFF);
  std::vector<Pixels> folded = folded_matches_drawn(r, 640, [&](const char* tag) {
    std::vector<Pixels> out;
    auto draw = [&](uint32_t rgb, int reader, bool curve = false) {
      ReaderFrame f(rgb, reader, curve, left, full);
      out.push_back(frame(f.p, f.a, (std::string(tag) + std::to_string(out.size()) + ".png").c_str()));
    };
    draw(0xFF0000, 0);        // red, nothing drawn onto it: the scene is presented
    draw(0x0000FF, 1);        // a scene item shows that red picture
    draw(0x00FF00, 0, true);  // the colour curve reads post_color: green turns yellow
    draw(0x0000FF, 0);        // blue, presented from the scene
    draw(0xFF0000, 2);        // red through the composite
    draw(0x00FF00, 1);        // a scene item shows that red
    return out;
  });
  ASSERT_EQ(folded.size(), 6u);
  expect_pixels(folded, {{0, 320, 240, 0xFF0000},
                         {1, 100, 240, 0xFF0000},
                         {1, 500, 240, 0x0000FF},
                         {2, 320, 240, 0xFFFF00},
                         {3, 320, 240, 0x0000FF},
                         {5, 100, 240, 0xFF0000},
                         {5, 500, 240, 0x00FF00}});
}

// A frame with items whose composite is a plain copy presents its scene when
// no 2D sprite, overlay item or colour curve comes after it, scene sprites or
// not: a later frame's scene items that sample post_color still see that
// picture, and frames mixing 2D sprites, a curve, a sprite that samples
// post_color and an overlay item around it keep theirs. Each capture matches
// the one made with every pass drawn.
TEST_F(GpuTest, ItemFramesPresentTheirSceneWhereNothingFollows) {
  open(640, 480);
  int32_t full = upload_quad(r, -1, -1, 1, 1, 0xFFFFFF);
  int32_t left = upload_quad(r, -1, -1, 0, 1, 0xFFFFFF);
  const SpriteQuad green = sprite_at(400, 250, 200, 160, 0xFF00FF00u, 100);
  const SpriteQuad corner = sprite_at(40, 440, 20, 20, 0xFFFF00FFu, 4096);
  const SpriteQuad yellow = sprite_at(560, 20, 40, 30, 0xFFFFFF00u, 2);  // in the scene pass
  int32_t corner_quad = upload_quad(r, 0.5f, -1, 1, -0.5f, 0x00FFFF);
  std::vector<Pixels> folded = folded_matches_drawn(r, 640, [&](const char* tag) {
    std::vector<Pixels> out;
    enum Extra { none, curve, sprite_reads_picture, overlay };
    auto draw = [&](uint32_t rgb, int reader, std::vector<SpriteQuad> quads, Extra extra = none) {
      ReaderFrame f(rgb, reader, extra == curve, left, full);
      if (extra == overlay) {
        DrawItem it = mesh_item(corner_quad, f.off);
        it.overlay = 1;
        f.a.items.push_back(it);
      }
      if (extra == sprite_reads_picture) {
        SpriteQuad q = sprite_at(500, 100, 64, 48, 0xFFFFFFFFu, 100);
        q.texture_ref = 0;
        quads.push_back(q);
      }
      r.set_sprites(quads, {TextureRef{kTexturePostColour, 640, 480}});
      out.push_back(frame(f.p, f.a, (std::string(tag) + std::to_string(out.size()) + ".png").c_str()));
    };
    draw(0xFF0000, 2, {green});                        // 0: items and 2D sprites: the copy stays
    draw(0x0000FF, 1, {corner});                       // 1: an item shows frame 0 with its sprite
    draw(0x0000FF, 1, {corner}, curve);                // 2: the curve reads post_color
    draw(0xFF0000, 2, {green}, sprite_reads_picture);  // 3: a sprite reads post_color
    draw(0x0000FF, 1, {}, overlay);                    // 4: the overlay pass draws on post_color
    draw(0xFF0000, 0, {green});                        // 5: no items, 2D sprites
    draw(0x0000FF, 1, {yellow});                       // 6: an item shows frame 5; the scene is presented
    draw(0xFF0000, 1, {});                             // 7: an item shows frame 6
    return out;
  });
  ASSERT_EQ(folded.size(), 8u);
  expect_pixels(folded, {{0, 500, 330, 0x00FF00},
                         {0, 100, 100, 0xFF0000},
                         {1, 250, 330, 0x00FF00},
                         {1, 50, 450, 0xFF00FF},
                         {1, 500, 330, 0x0000FF},
                         {2, 500, 330, 0xFF00FF},
                         {3, 500, 330, 0x00FF00},
                         {4, 250, 330, 0x00FF00},
                         {4, 560, 420, 0x00FFFF},
                         {5, 500, 330, 0x00FF00},
                         {6, 250, 330, 0x00FF00},
                         {6, 100, 100, 0xFF0000},
                         {6, 500, 330, 0x0000FF},
                         {6, 580, 35, 0xFFFF00},
                         {7, 250, 330, 0x0000FF},
                         {7, 290, 35, 0xFFFF00},
                         {7, 500, 330, 0xFF0000}});
}

// The wave map and the colour curve follow each frame's values, also when a
// frame repeats the last one's and then the values change again.
TEST_F(GpuTest, LookupImagesFollowEveryFrame) {
  open(320, 240);
  int32_t full = upload_quad(r, -1, -1, 1, 1, 0xFFFFFF);
  const float phases[4] = {0, 0, 1.5f, 0};
  const int inverted[4] = {0, 0, 1, 0};  // the channel the curve inverts
  std::vector<Pixels> out;
  for (int f = 0; f < 4; ++f) {
    FrameParams p;
    p.wave_phase = phases[f];
    uint8_t* levels = inverted[f] == 0 ? p.levels_red : p.levels_green;
    for (int i = 0; i < 256; ++i) levels[i] = static_cast<uint8_t>(255 - i);
    FrameArena a;
    DrawItem it = mesh_item(full, push_identity_block(&a));
    it.push_constants[1] = 1;
    it.texture_set.slots[0] = {kTextureWaveMap, TextureAddress::clamp, TextureAddress::clamp, TextureFilter::nearest};
    a.items.push_back(it);
    out.push_back(frame(p, a, "lookup" + std::to_string(f) + ".png"));
    ASSERT_EQ(out.back().w, 320) << f;
  }
  EXPECT_TRUE(out[1].rgba == out[0].rgba);
  EXPECT_TRUE(out[3].rgba == out[0].rgba);
  EXPECT_EQ(out[0].rgb(160, 120) & 0xFF00u, 0u);
  EXPECT_EQ(out[2].rgb(160, 120) & 0xFF00u, 0xFF00u);
  // Frame 2's rows come from its own phase: its red is not frame 0's red
  // un-inverted on every row.
  bool rows_differ = false;
  for (int y = 0; y < 240; ++y) rows_differ |= out[2].at(160, y)[0] != 255 - out[0].at(160, y)[0];
  EXPECT_TRUE(rows_differ);
}

// A quad with its own colour and depth at each corner, so colour and depth
// are interpolated and equal-depth overlaps depend on the draw order.
int32_t shaded_quad(Renderer& r, float x0, float y0, float x1, float y1, const uint32_t rgb[4], const float z[4],
                    bool other_diagonal = false) {
  float xs[4] = {x0, x1, x1, x0}, ys[4] = {y1, y1, y0, y0}, us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
  QuadVertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = {{xs[i], ys[i], z[i]},
            {0.3f * i, 0.5f, 0.8f},
            {uint8_t(rgb[i] >> 16), uint8_t(rgb[i] >> 8), uint8_t(rgb[i]), 255},
            {us[i], vs[i]}};
  }
  uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  if (other_diagonal) {
    const uint16_t flip[6] = {1, 2, 3, 1, 3, 0};
    std::memcpy(idx, flip, sizeof idx);
  }
  std::vector<uint8_t> vb(reinterpret_cast<uint8_t*>(v), reinterpret_cast<uint8_t*>(v) + sizeof v);
  std::vector<uint8_t> ib(reinterpret_cast<const uint8_t*>(idx), reinterpret_cast<const uint8_t*>(idx) + sizeof idx);
  return r.upload_mesh(vb, ib);
}

// A lit block: a scaled, rotated and moved world, identity view and
// projection, light and ambient.
uint32_t push_lit_block(FrameArena* a, float scale, float angle, float dx, float dy) {
  float block[72] = {};
  Mat4 id;
  mat4_identity(&id);
  for (int k = 0; k < 3; ++k) std::memcpy(block + 16 * k, id.m, 64);
  float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
  block[0] = c;
  block[1] = s;
  block[4] = -s;
  block[5] = c;
  block[12] = dx;
  block[13] = dy;
  const float light[12] = {0.6f, -0.5f, -0.4f, 0, 0.9f, 0.2f, 0.6f, 1, 0.05f, 0.3f, 0.1f, 1};
  std::memcpy(block + 48, light, sizeof light);
  return a->push(block, sizeof block);
}

// The recording that reads each item's block by instance index and binds
// state only where it changes, and the plain shader for sprites on the white
// texture, give the very pixels of binding everything per item and sampling
// every sprite: equal-depth overlaps in arena order, programs and textures
// switching, an item without bytes, views, overlay and late passes, sprites of
// every class, blurred, rotated and filtered, with and without textures.
TEST_F(GpuTest, DrawsBoundOnChangeKeepEveryPixel) {
  open(400, 300);
  const uint32_t warm[4] = {0xFF4020, 0xE0A000, 0x802080, 0x20C0FF};
  const uint32_t cool[4] = {0x10FF80, 0x2040FF, 0xFFFFFF, 0x400000};
  const float flat[4] = {0.5f, 0.5f, 0.5f, 0.5f}, tilt[4] = {0.2f, 0.4f, 0.8f, 0.6f};
  int32_t m0 = shaded_quad(r, -0.7f, -0.6f, 0.3f, 0.4f, warm, flat);
  int32_t m1 = shaded_quad(r, -0.4f, -0.3f, 0.6f, 0.7f, cool, flat);
  int32_t m2 = shaded_quad(r, -0.9f, -0.9f, 0.9f, 0.2f, cool, tilt);
  uint8_t texels[16 * 4];
  for (int i = 0; i < 64; ++i) texels[i] = static_cast<uint8_t>(i * 37 + 11);
  int32_t tex = r.upload_rgba_texture(4, 4, texels);
  ASSERT_GT(tex, 0);
  FrameArena a;
  std::vector<DrawItem> items;
  auto add = [&](int32_t mesh, uint32_t off, uint32_t size = 288) {
    DrawItem it = mesh_item(mesh, off);
    it.data_size = size;
    it.depth_test = 1;
    it.depth_write = 1;
    items.push_back(it);
    return &items.back();
  };
  for (int i = 0; i < 12; ++i) {
    // Alternating meshes at equal depth: each later item wins its overlaps.
    DrawItem* it = add(i % 3 == 2 ? m2
                       : i % 2    ? m1
                                  : m0,
                       push_lit_block(&a, 0.4f + 0.05f * i, 0.3f * i, 0.08f * i - 0.4f, 0.05f * i - 0.3f));
    if (i % 4 == 3) it->push_constants[0] = 16;  // lit
    if (i == 5) it->push_constants[2] = 0xC080FF40u;
    if (i == 6) {
      it->push_constants[1] = 1;
      it->texture_set.slots[0] = {tex, TextureAddress::repeat, TextureAddress::clamp, TextureFilter::nearest};
    }
    if (i == 7) it->blend = BlendMode::alpha, it->push_constants[2] = 0x80FFFFFFu;
  }
  add(m1, 0, 0);  // no bytes: it reads the next item's block
  DrawItem* fog = add(m0, push_identity_block(&a));
  fog->program = DrawProgram::fog_mesh;
  DrawItem* depth = add(m2, push_lit_block(&a, 0.5f, 0.1f, 0.2f, 0.2f));
  depth->program = DrawProgram::depth_only;
  add(m0, push_lit_block(&a, 0.9f, -0.2f, 0.1f, 0.1f));  // partly behind the depth-only quad
  DrawItem* overlay = add(m1, push_lit_block(&a, 0.3f, 0.5f, -0.5f, 0.4f));
  overlay->overlay = 1;
  DrawItem* late = add(m0, push_lit_block(&a, 0.25f, -0.7f, 0.5f, -0.5f));
  late->late = 1;
  a.items = items;
  FrameParams p;
  p.view_count = 2;
  p.views[0] = {{0, 0, 400, 480}, 0, 8};
  p.views[1] = {{240, 0, 400, 480}, 8, 100};
  std::vector<SpriteQuad> quads;
  const uint32_t layers[4] = {2, 100, 4096, 32767};
  for (int i = 0; i < 24; ++i) {
    SpriteQuad q =
        sprite_at((i * 47) % 560, (i * 31) % 420, 70, 50, 0x90000000u | (i * 2654435761u >> 8), layers[i % 4]);
    q.opacity = 0.5f + 0.02f * i;
    q.order = i % 5;
    q.alpha_left = i % 3 ? 1.0f : 0.25f;
    if (i % 6 == 1) q.shader_value = 2;  // blurred
    if (i % 6 == 2) q.flags |= kSpriteNoTexture;
    if (i % 6 == 3) q.texture_ref = 0;
    if (i % 6 == 4) q.texture_ref = 0, q.shader_value = 1, q.flags |= kSpriteFreePosition, q.angle = 0.4f;
    if (i % 6 == 5) q.shader_value = 1, q.flags |= kSpriteFreePosition, q.angle = -0.3f;
    quads.push_back(q);
  }
  for (int i = 0; i < 50; ++i) {  // one long batch, drawn in parts, overlapping and leaving the screen
    SpriteQuad q = sprite_at(i % 10 == 0 ? i - 20 : 40 + (i * 11) % 480, 30 + (i * 29) % 380, 40, 30,
                             0x70000000u | (i * 2246822519u >> 8), 100);
    q.order = 7;
    quads.push_back(q);
  }
  r.set_sprites(quads, {TextureRef{tex, 4, 4}});
  ASSERT_TRUE(r.device->fast_draws);
  Pixels fast = frame(p, a, "fast.png");
  EXPECT_GT(r.device->multi_draws, 0u);  // runs of equal items drawn as one
  frame(p, a, "fast_again.png");
  r.device->fast_draws = false;
  frame(p, a, "bound.png");
  ASSERT_EQ(fast.w, 400);
  std::set<uint32_t> colours;
  for (int y = 0; y < fast.h; y += 3)
    for (int x = 0; x < fast.w; x += 3) colours.insert(fast.rgb(x, y));
  EXPECT_GT(colours.size(), 200u);  // a busy picture, not a blank one
  EXPECT_EQ(compare_ae(dir + "/fast.png", dir + "/bound.png"), 0);
  EXPECT_EQ(compare_ae(dir + "/fast_again.png", dir + "/bound.png"), 0);
}

// A program without a colour shader writes depth only, whatever its blend:
// its colour would be undefined (stale values on the software device, which
// changed from run to run under load). The depth-only quad still hides the
// later quad behind it, and leaves the colours beneath it as they were.
TEST_F(GpuTest, ProgramsWithoutColourShaderWriteDepthOnly) {
  open(200, 150);
  const uint32_t warm[4] = {0xFF4020, 0xE0A000, 0x802080, 0x20C0FF};
  const uint32_t cool[4] = {0x10FF80, 0x2040FF, 0xFFFFFF, 0x400000};
  const float back[4] = {0.5f, 0.5f, 0.5f, 0.5f}, front[4] = {0.2f, 0.3f, 0.4f, 0.3f};
  const int32_t ground = shaded_quad(r, -0.9f, -0.9f, 0.9f, 0.9f, warm, back);
  const int32_t hider = shaded_quad(r, -0.5f, -0.4f, 0.6f, 0.5f, cool, front);
  const int32_t later = shaded_quad(r, -0.7f, -0.7f, 0.7f, 0.7f, cool, back);
  FrameParams p;
  auto draw = [&](std::vector<int32_t> meshes, BlendMode blend, const std::string& name) {
    FrameArena a;
    const uint32_t block = push_identity_block(&a);
    for (int32_t mesh : meshes) {
      DrawItem it = mesh_item(mesh, block);
      it.depth_test = 1;
      it.depth_write = 1;
      if (mesh == hider) it.program = DrawProgram::depth_only, it.blend = blend;
      a.items.push_back(it);
    }
    return frame(p, a, name);
  };
  const Pixels alone = draw({ground}, BlendMode::opaque, "ground.png");
  const Pixels want = draw({ground, hider, later}, BlendMode::no_colour, "no_colour.png");
  ASSERT_EQ(want.w, 200);
  ASSERT_EQ(alone.w, 200);
  EXPECT_EQ(want.rgb(105, 75), alone.rgb(105, 75));  // the later quad is hidden, the ground kept
  EXPECT_NE(want.rgb(40, 75), alone.rgb(40, 75));    // beside the depth-only quad the later one shows
  for (BlendMode b : {BlendMode::opaque, BlendMode::alpha, BlendMode::additive, BlendMode::premultiplied}) {
    const std::string name = "blend" + std::to_string(static_cast<int>(b)) + ".png";
    draw({ground, hider, later}, b, name);
    EXPECT_EQ(compare_ae(dir + "/" + name, dir + "/no_colour.png"), 0) << name;
  }
}

// Meshes whose vertices share the pool, drawn at their vertex offsets with
// one binding, give the very pixels of one buffer a mesh bound per item:
// alternating meshes at equal depth, a range freed between live meshes and
// taken again, updates to a kept mesh and to one released in the same frame,
// partial index ranges, a textured item between pooled ones, and meshes left
// out of the pool (indices past their vertices, no indices).
TEST_F(GpuTest, PooledMeshesKeepEveryPixel) {
  open(400, 300);
  const uint32_t warm[4] = {0xFF4020, 0xE0A000, 0x802080, 0x20C0FF};
  const uint32_t cool[4] = {0x10FF80, 0x2040FF, 0xFFFFFF, 0x400000};
  const float flat[4] = {0.5f, 0.5f, 0.5f, 0.5f}, tilt[4] = {0.2f, 0.4f, 0.8f, 0.6f};
  uint8_t texels[16 * 4];
  for (int i = 0; i < 64; ++i) texels[i] = static_cast<uint8_t>(i * 53 + 7);
  const int32_t tex = r.upload_rgba_texture(4, 4, texels);
  ASSERT_GT(tex, 0);
  auto run = [&](bool pooled, const std::string& name) {
    r.device->pool_meshes = pooled;
    r.device->fast_draws = pooled;
    const int32_t tag = pooled ? 1 : 2;
    r.set_upload_group(tag);
    int32_t m0 = shaded_quad(r, -0.7f, -0.6f, 0.3f, 0.4f, warm, tilt, true);  // its own index order
    r.set_upload_group(3);
    int32_t gone = shaded_quad(r, -0.2f, -0.2f, 0.2f, 0.2f, cool, flat);
    r.set_upload_group(tag);
    int32_t m1 = shaded_quad(r, -0.4f, -0.3f, 0.6f, 0.7f, cool, flat);
    int32_t m2 = shaded_quad(r, -0.9f, -0.9f, 0.9f, 0.2f, cool, tilt);
    // Indices past the mesh's vertices, and a mesh without indices.
    std::vector<uint8_t> vb, ib;
    quad_mesh(-0.5f, 0.1f, 0.8f, 0.9f, 0xC03070, &vb, &ib);
    const uint16_t past[6] = {0, 1, 2, 0, 2, 4};  // drawn only up to the first triangle
    int32_t outside = r.upload_mesh(
        vb, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(past), reinterpret_cast<const uint8_t*>(past) + 12));
    std::vector<uint8_t> list;
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k : order) list.insert(list.end(), vb.begin() + 36 * k, vb.begin() + 36 * k + 36);
    int32_t unindexed = r.upload_mesh(list, {});
    EXPECT_EQ(r.device->meshes[size_t(m1)].pooled, pooled);
    EXPECT_FALSE(r.device->meshes[size_t(outside)].pooled);
    EXPECT_FALSE(r.device->meshes[size_t(unindexed)].pooled);
    // Free a range between live meshes; the next mesh takes it again.
    const uint64_t freed_at = r.device->meshes[size_t(gone)].vertex_offset;
    r.release_group(3);
    FrameParams p;
    FrameArena empty;
    EXPECT_TRUE(r.draw_frame(p, empty, ""));  // the release is final once a frame has waited for the last
    int32_t again = shaded_quad(r, -0.8f, 0.0f, 0.1f, 0.8f, warm, tilt);
    if (pooled) {
      EXPECT_EQ(r.device->meshes[size_t(again)].vertex_offset, freed_at);
    }
    // Updates queued in one frame: m2 keeps its own, a released mesh's is dropped.
    r.set_upload_group(4);
    int32_t doomed = shaded_quad(r, 0.0f, -0.9f, 0.9f, 0.0f, warm, flat);
    r.set_upload_group(tag);
    std::vector<uint8_t> moved_vb, moved_ib;
    quad_mesh(-0.9f, -0.9f, 0.1f, 0.1f, 0x30D0A0, &moved_vb, &moved_ib);
    EXPECT_TRUE(r.draw_frame(p, empty, ""));  // uploads flushed: the updates below go through the frame stream
    EXPECT_TRUE(r.update_mesh(m2, moved_vb));
    EXPECT_TRUE(r.update_mesh(doomed, std::vector<uint8_t>(144, 0)));
    r.release_group(4);
    FrameArena a;
    std::vector<DrawItem> items;
    const int32_t meshes[6] = {m0, m1, m2, again, outside, unindexed};
    for (int i = 0; i < 16; ++i) {
      DrawItem it = mesh_item(meshes[i % 6],
                              push_lit_block(&a, 0.5f + 0.04f * i, 0.25f * i, 0.06f * i - 0.45f, 0.04f * i - 0.3f));
      it.depth_test = 1;
      it.depth_write = 1;
      if (meshes[i % 6] == outside) it.count = 3;
      if (i == 7) it.first = 3, it.count = 3;  // the second triangle alone
      if (i == 9) {
        it.push_constants[1] = 1;
        it.texture_set.slots[0] = {tex, TextureAddress::repeat, TextureAddress::clamp, TextureFilter::nearest};
      }
      if (i == 11) it.program = DrawProgram::fog_mesh;
      items.push_back(it);
    }
    DrawItem late = mesh_item(m1, push_lit_block(&a, 0.3f, -0.6f, 0.4f, -0.4f));
    late.late = 1;
    items.push_back(late);
    a.items = items;
    frame(p, a, name);
    EXPECT_EQ(r.device->multi_draws, pooled ? 3u : 0u);  // items 0-3, 6-8 (one of a part of its indices) and 12-15
    r.release_group(tag);
  };
  ASSERT_TRUE(r.device->multi_draw);  // the software device draws runs in one command
  run(true, "pooled.png");
  EXPECT_TRUE(r.draw_frame(FrameParams{}, FrameArena{}, ""));
  // Every range came back and merged into one.
  ASSERT_EQ(r.device->mesh_pool.ranges.free.size(), 1u);
  EXPECT_EQ(r.device->mesh_pool.ranges.free.begin()->second, kMeshPoolBytes / kMeshVertexBytes);
  run(false, "own.png");
  Pixels pooled = load_png(dir + "/pooled.png");
  ASSERT_EQ(pooled.w, 400);
  std::set<uint32_t> colours;
  for (int y = 0; y < pooled.h; y += 3)
    for (int x = 0; x < pooled.w; x += 3) colours.insert(pooled.rgb(x, y));
  EXPECT_GT(colours.size(), 100u);
  EXPECT_EQ(compare_ae(dir + "/pooled.png", dir + "/own.png"), 0);
}

// Where the device takes a top-of-pipe timestamp once the work binned before
// it in its pass is done, segments close inside their last pass. Every kind of
// frame still writes all six timestamps once each (the validation layer
// reports a query written twice), in order, counts as a timed frame and keeps
// every pixel of the frames closed by bottom-of-pipe timestamps alone.
TEST_F(GpuTest, TimestampsClosedInPassesKeepEveryPixel) {
  open(640, 480);
  RenderDevice* d = r.device;
  ASSERT_NE(d->timestamps, VK_NULL_HANDLE);
  ASSERT_TRUE(d->timestamps_in_pass);  // the software device bins them
  int32_t full = upload_quad(r, -1, -1, 1, 1, 0xFFFFFF);
  int32_t left = upload_quad(r, -1, -1, 0, 1, 0xFFFFFF);
  int32_t corner = upload_quad(r, 0.5f, -1, 1, -0.5f, 0x00FFFF);
  const SpriteQuad scene = sprite_at(560, 20, 40, 30, 0xFFFFFF00u, 2);
  const SpriteQuad screen = sprite_at(400, 250, 200, 160, 0xFF00FF00u, 100);
  const SpriteQuad safe = sprite_at(40, 400, 60, 40, 0xFFFF00FFu, 4096);
  enum Extra { none, curve, late, late_safe, overlay, probe, grab };
  struct Case {
    int reader;  // as ReaderFrame: 0 no items, 1 an item reading post_color, 2 an opaque item
    std::vector<SpriteQuad> quads;
    Extra extra;
  };
  const Case cases[] = {
      {2, {scene, screen}, none},  // closes the scene, 2D and colour-curve segments in passes
      {2, {screen}, curve},        // the curve pass closes its own segment
      {0, {}, none},               // no items, no sprites: the scene clear closes every segment
      {0, {scene}, none},          // scene sprites only: the same
      {0, {screen}, none},         // no items, 2D sprites: the copy and the 2D pass follow
      {1, {screen}, none},         // an item reads the last picture
      {2, {screen}, late},         // no sprites after the late items: closed after them
      {2, {screen, safe}, late_safe},
      {2, {screen}, overlay},
      {2, {screen}, probe},  // the depth probe copy closes the scene segment
      {2, {screen}, grab},   // the grab copy sits in the colour-curve segment
      {2, {}, none},
  };
  auto run = [&](bool in_pass, const char* tag) -> std::vector<Pixels> {
    d->timestamps_in_pass = in_pass;
    std::vector<Pixels> out;
    for (const Case& c : cases) {
      ReaderFrame f(0x2040C0 + static_cast<uint32_t>(out.size()) * 0x100010u, c.reader, c.extra == curve, left, full);
      if (c.extra == late || c.extra == late_safe || c.extra == overlay) {
        DrawItem it = mesh_item(corner, f.off);
        (c.extra == overlay ? it.overlay : it.late) = 1;
        f.a.items.push_back(it);
      }
      if (c.extra == probe) r.probe_depth(320, 240);
      r.set_scene_grab(c.extra == grab);
      r.set_sprites(c.quads, {});
      const int timed = run_perf_counters().gpu_frames;
      out.push_back(frame(f.p, f.a, std::string(tag) + std::to_string(out.size()) + ".png"));
      uint64_t t[6] = {};
      const VkResult got =
          vkGetQueryPoolResults(d->device, d->timestamps, 0, 6, sizeof t, t, sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
      EXPECT_EQ(got, VK_SUCCESS) << tag << " frame " << out.size() - 1 << ": a timestamp was not written";
      // The copy the next frame reads holds the very values of the pool.
      EXPECT_TRUE(d->timestamps_copied);
      EXPECT_EQ(std::memcmp(d->timestamp_results.mapped, t, sizeof t), 0) << tag << " frame " << out.size() - 1;
      for (int k = 1; k < 6; ++k) {
        EXPECT_LE(t[k - 1], t[k]) << tag << " frame " << out.size() - 1 << " timestamp " << k;
      }
      EXPECT_EQ(d->pass_timestamps, 0u);
      if (out.size() > 1) {
        EXPECT_EQ(run_perf_counters().gpu_frames, timed + 1) << tag << " frame " << out.size() - 1;
      }
    }
    r.set_scene_grab(false);
    return out;
  };
  std::vector<Pixels> in_pass = run(true, "in_pass");
  std::vector<Pixels> bottom = run(false, "bottom");
  d->timestamps_in_pass = true;
  ASSERT_EQ(in_pass.size(), bottom.size());
  for (size_t i = 0; i < in_pass.size(); ++i) {
    EXPECT_EQ(in_pass[i].w, 640) << "frame " << i;
    EXPECT_TRUE(in_pass[i].rgba == bottom[i].rgba) << "frame " << i;
  }
  expect_pixels(in_pass,
                {{0, 500, 330, 0x00FF00}, {1, 100, 100, 0xCF40D0}, {7, 70, 420, 0xFF00FF}, {4, 500, 330, 0x00FF00}});
}

}  // namespace items_test
