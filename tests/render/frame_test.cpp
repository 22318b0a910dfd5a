// Whole frames on the software device, captured and checked pixel by pixel.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "src/render/render_internal.h"
#include "tests/render/gpu_fixture.h"

// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <SDL_syswm.h>

using namespace render_test;

namespace {

SpriteQuad solid(float x, float y, float w, float h, uint32_t colour, uint32_t layer = 32767) {
  SpriteQuad q;
  q.position[0] = x;
  q.position[1] = y;
  q.size[0] = w;
  q.size[1] = h;
  q.colour = colour;
  q.layer = layer;
  return q;
}

// The colours of every step-th pixel in each direction: many for a busy picture.
size_t distinct_colours(const Pixels& px, int step) {
  std::set<uint32_t> colours;
  for (int y = 0; y < px.h; y += step)
    for (int x = 0; x < px.w; x += step) colours.insert(px.rgb(x, y));
  return colours.size();
}

}  // namespace

TEST_F(GpuTest, ClearColourReachesTheCaptureWithOpaqueAlpha) {
  open(640, 480);
  EXPECT_EQ(r.target_width, 640);
  EXPECT_EQ(r.target_height, 480);
  EXPECT_NE(r.gpu_description.find("Vulkan "), std::string::npos) << r.gpu_description;
  FrameParams p;
  p.clear_colour[0] = 1.0f;
  p.clear_colour[1] = 0.0f;
  p.clear_colour[2] = 0.0f;
  p.clear_colour[3] = 0.0f;  // the capture forces alpha to 255 anyway
  FrameArena a;
  Pixels px = frame(p, a);
  ASSERT_EQ(px.w, 640);
  ASSERT_EQ(px.h, 480);
  EXPECT_EQ(px.rgb(0, 0), 0xFF0000u);
  EXPECT_EQ(px.rgb(639, 479), 0xFF0000u);
  EXPECT_EQ(px.at(10, 10)[3], 255);
}

// Where the sprite normalisation puts the edge of virtual unit q of an S-unit
// frame whose viewport starts at origin with scale s.
double sprite_edge(double origin, double s, double q, double S) { return origin + s * (q * S / (S - 1) + 0.5); }

TEST_F(GpuTest, SafeAreaSpritesLandWhereTheNormalisationPutsThem) {
  open(640, 480);
  SpriteQuad back = solid(0, 0, 640, 480, 0xFF000080u, 4096);
  back.flags = kSpriteStretch;
  std::vector<SpriteQuad> quads = {back, solid(100, 50, 20, 10, 0xFFFF0000u, 4096),
                                   solid(500.5f, 300.9f, 40, 30, 0xFF00FF00u, 4096)};
  r.set_sprites(quads, {});
  FrameParams p;
  FrameArena a;
  Pixels px = frame(p, a);
  ASSERT_EQ(px.w, 640);
  // Safe-area frame on a 640 x 480 target: viewport (32, 16, 576, 448).
  auto inside = [](int x, int y, double l, double t, double w, double h) {
    double x0 = sprite_edge(32, 1, l - 32, 576), x1 = sprite_edge(32, 1, l + w - 32, 576);
    double y0 = sprite_edge(16, 1, t - 16, 448), y1 = sprite_edge(16, 1, t + h - 16, 448);
    return x + 0.5 >= x0 && x + 0.5 < x1 && y + 0.5 >= y0 && y + 0.5 < y1;
  };
  Pixels want = make_picture(640, 480, [&](int x, int y) -> uint32_t {
    if (inside(x, y, 500, 300, 40, 30)) return 0x00FF00;  // rounded down without the free-position flag
    if (inside(x, y, 100, 50, 20, 10)) return 0xFF0000;
    return 0x000080;
  });
  EXPECT_EQ(px.rgb(101, 51), 0xFF0000u);  // the half-pixel term moves the edge past pixel 100
  EXPECT_EQ(px.rgb(100, 51), 0x000080u);
  EXPECT_EQ(px.rgb(120, 51), 0xFF0000u);
  EXPECT_EQ(px.rgb(121, 51), 0x000080u);
  ASSERT_TRUE(save_png(want, dir + "/want.png"));
  EXPECT_EQ(compare_ae(dir + "/frame.png", dir + "/want.png"), 0);
}

TEST_F(GpuTest, LetterboxAndWideningFollowTheWorkedNumbers) {
  VideoSettings v;
  v.fit_43 = true;
  open(1280, 720, v);
  ASSERT_EQ(r.target_width, 1280);
  ASSERT_EQ(r.target_height, 720);
  std::vector<SpriteQuad> quads = {solid(32, 16, 576, 448, 0xFFFFFFFFu, 5000)};
  r.set_sprites(quads, {});
  FrameParams p;
  FrameArena a;
  // Fit on: corners at (208.75, 24.75) and (1074.25, 698.25); the frame's
  // scissor (208, 24)-(1072, 696) clips the half-pixel overhang.
  Pixels px = frame(p, a, "fit.png");
  ASSERT_EQ(px.w, 1280);
  EXPECT_EQ(px.rgb(208, 300), 0u);
  EXPECT_EQ(px.rgb(209, 300), 0xFFFFFFu);
  EXPECT_EQ(px.rgb(1071, 300), 0xFFFFFFu);
  EXPECT_EQ(px.rgb(1072, 300), 0u);
  EXPECT_EQ(px.rgb(600, 24), 0u);
  EXPECT_EQ(px.rgb(600, 25), 0xFFFFFFu);
  EXPECT_EQ(px.rgb(600, 695), 0xFFFFFFu);
  EXPECT_EQ(px.rgb(600, 696), 0u);
  // Fit off: the safe area widens into the bars, the quad at x 32 lands near 208.99.
  v.fit_43 = false;
  v.vsync = false;
  r.apply_settings(v);
  px = frame(p, a, "wide.png");
  ASSERT_EQ(px.w, 1280);
  EXPECT_EQ(px.rgb(208, 300), 0u);
  EXPECT_EQ(px.rgb(209, 300), 0xFFFFFFu);
  EXPECT_EQ(px.rgb(600, 24), 0u);
  EXPECT_EQ(px.rgb(600, 25), 0xFFFFFFu);
}

TEST_F(GpuTest, ClassZeroSpritesDrawBehindTheSceneInSortedOrder) {
  open(640, 480);
  // Added in the wrong order: the safe-area quad first, then two class-0 quads
  // with the same layer and order, which keep their list order.
  SpriteQuad front = solid(32, 16, 64, 64, 0xFFFFFFFFu, 20000);
  SpriteQuad back1 = solid(0, 0, 640, 480, 0xFFFF0000u, 5);
  back1.flags = kSpriteStretch;
  SpriteQuad back2 = back1;
  back2.colour = 0xFF0000FFu;
  back2.size[0] = 320;  // left half blue over the red
  r.set_sprites({front, back1, back2}, {});
  // A scene item over the bottom half of the picture hides the class-0 quads there.
  std::vector<uint8_t> vb(4 * 36, 0), ib;
  float pos[4][3] = {{-1, 0, 0.5f}, {1, 0, 0.5f}, {1, -1, 0.5f}, {-1, -1, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(&vb[36 * i], pos[i], 12);
    uint8_t c[4] = {0, 255, 0, 255};
    std::memcpy(&vb[36 * i + 24], c, 4);
  }
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  ib.assign(reinterpret_cast<const uint8_t*>(idx), reinterpret_cast<const uint8_t*>(idx) + 12);
  int32_t mesh = r.upload_mesh(vb, ib);
  ASSERT_GE(mesh, 0);
  FrameArena a;
  float block[72] = {};
  for (int k = 0; k < 3; ++k) block[16 * k] = block[16 * k + 5] = block[16 * k + 10] = block[16 * k + 15] = 1.0f;
  DrawItem it;
  it.program = DrawProgram::mesh;
  it.mesh = mesh;
  it.count = 6;
  it.push_constants[2] = 0xFFFFFFFFu;
  it.data_offset = a.push(block, sizeof block);
  it.data_size = sizeof block;
  a.items.push_back(it);
  FrameParams p;
  Pixels px = frame(p, a);
  ASSERT_EQ(px.w, 640);
  EXPECT_EQ(px.rgb(40, 24), 0xFFFFFFu);    // the class-14 quad over everything
  EXPECT_EQ(px.rgb(200, 100), 0x0000FFu);  // second class-0 quad over the first
  EXPECT_EQ(px.rgb(500, 100), 0xFF0000u);
  EXPECT_EQ(px.rgb(200, 400), 0x00FF00u);  // the scene item over both
  EXPECT_EQ(px.rgb(500, 400), 0x00FF00u);
}

// Untextured sprites of one colour a corner drawn with the colour flat give
// the very pixels of the interpolated colour: every class, translucent and
// opaque, rotated and free-positioned edges cutting pixels, quads leaving the
// target, and left-right alpha gradients both in batches of their own and
// sharing a batch with one-colour quads (such batches keep interpolating).
TEST_F(GpuTest, FlatSpriteColoursKeepEveryPixel) {
  open(500, 370);  // a scale that puts sprite edges between pixels
  std::vector<SpriteQuad> quads;
  SpriteQuad back = solid(0, 0, 640, 480, 0xFF183050u, 5);
  back.flags = kSpriteStretch;
  quads.push_back(back);
  const uint32_t layers[4] = {2, 100, 4096, 32767};
  for (int i = 0; i < 160; ++i) {
    SpriteQuad q = solid(static_cast<float>((i * 37) % 620 - 10), static_cast<float>((i * 53) % 460 - 10),
                         static_cast<float>(8 + (i * 7) % 60), static_cast<float>(6 + (i * 11) % 40),
                         (i % 5 == 0 ? 0xFF000000u : 0x60000000u + (uint32_t(i) << 25)) | (i * 2654435761u >> 8),
                         layers[(i / 8) % 4]);
    q.order = i % 9;
    q.opacity = 0.4f + 0.004f * i;
    if (i % 6 == 1) q.flags |= kSpriteFreePosition, q.position[0] += 0.37f, q.position[1] += 0.61f;
    if (i % 6 == 2) q.flags |= kSpriteFreePosition, q.angle = 0.05f * i, q.pivot[0] = 4;
    // Gradients: runs of 8 share a layer, so quads 40-47 form a batch of
    // their own and 3 in 10 elsewhere sit in one-colour batches.
    if ((i >= 40 && i < 48) || i % 10 == 3) q.alpha_left = 0.3f;
    if (i == 77) q.alpha_left = -0.0f, q.alpha_right = 0.0f;  // not one colour bit for bit
    quads.push_back(q);
  }
  r.set_sprites(quads, {});
  FrameParams p;
  FrameArena a;
  ASSERT_TRUE(r.device->flat_sprites);
  Pixels flat = frame(p, a, "flat.png");
  const uint32_t flat_batches = r.device->flat_sprite_batches;
  r.device->flat_sprites = false;
  frame(p, a, "interpolated.png");
  EXPECT_EQ(r.device->flat_sprite_batches, 0u);
  r.device->flat_sprites = true;
  frame(p, a, "flat_again.png");
  EXPECT_EQ(r.device->flat_sprite_batches, flat_batches);
  EXPECT_GT(flat_batches, 4u);
  ASSERT_EQ(flat.w, 500);
  EXPECT_GT(distinct_colours(flat, 2), 200u);
  EXPECT_EQ(compare_ae(dir + "/flat.png", dir + "/interpolated.png"), 0);
  EXPECT_EQ(compare_ae(dir + "/flat_again.png", dir + "/interpolated.png"), 0);
}

namespace {

// A lit mesh of `n` x `n` quads over (x0, y0)-(x1, y1), each corner its own
// colour and depth, normals leaning every way.
int32_t lit_grid(Renderer& r, float x0, float y0, float x1, float y1, int n, uint32_t seed) {
  struct Vertex {
    float pos[3], normal[3];
    uint8_t colour[4];
    float uv[2];
  };
  std::vector<Vertex> v;
  std::vector<uint16_t> idx;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const uint32_t h = (seed + uint32_t(i * 31 + j * 17)) * 2654435761u;
      const float u = float(i) / float(n), t = float(j) / float(n);
      v.push_back({{x0 + (x1 - x0) * u, y0 + (y1 - y0) * t, 0.3f + 0.4f * float(h >> 24) / 255.0f},
                   {float(int(h >> 8 & 0xff) - 128) / 128.0f, float(int(h >> 16 & 0xff) - 128) / 128.0f, 0.7f},
                   {uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), 255},
                   {u, t}});
    }
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
      idx.insert(idx.end(), {a, b, d, a, d, c});
    }
  }
  const auto* vb = reinterpret_cast<const uint8_t*>(v.data());
  const auto* ib = reinterpret_cast<const uint8_t*>(idx.data());
  return r.upload_mesh({vb, vb + v.size() * sizeof(Vertex)}, {ib, ib + idx.size() * 2});
}

// A block whose three matrices and three light rows all differ from item to
// item and use every float of their rows, so a row read from the wrong place
// or with its halves swapped moves pixels.
uint32_t push_busy_block(FrameArena* a, int k, uint32_t bytes) {
  float b[76] = {};
  const float s = 0.5f + 0.03f * float(k), c = std::cos(0.37f * float(k)), n = std::sin(0.37f * float(k));
  const float world[16] = {s * c,
                           s * n,
                           0.05f,
                           0,
                           -s * n,
                           s * c,
                           0.1f,
                           0,
                           0.02f,
                           -0.03f,
                           s,
                           0,
                           0.05f * float(k % 7) - 0.2f,
                           0.04f * float(k % 5) - 0.1f,
                           0.01f,
                           1};
  const float view[16] = {
      0.97f,  0.02f, 0.1f, 0, -0.03f, 1.01f, 0.05f, 0, -0.1f, -0.04f, 0.98f, 0, 0.03f - 0.01f * float(k % 3),
      -0.02f, 0.02f, 1};
  const float projection[16] = {1.1f,  0, 0, 0,    0, 0.9f + 0.01f * float(k % 4), 0, 0.02f, 0.01f, 0.02f, 0.5f,
                                0.05f, 0, 0, 0.2f, 1};
  std::memcpy(b, world, 64);
  std::memcpy(b + 16, view, 64);
  std::memcpy(b + 32, projection, 64);
  const float light[12] = {0.6f - 0.05f * float(k % 6), -0.5f, -0.4f, 0.3f,  0.9f,
                           0.2f + 0.04f * float(k % 5), 0.6f,  1,     0.05f, 0.3f,
                           0.1f + 0.02f * float(k % 4), 1};
  std::memcpy(b + 48, light, sizeof light);
  for (int i = 64; i < 68; ++i) b[i] = 1.0f;
  return a->push(b, bytes);
}

}  // namespace

// The rows read 64 bits a component give the very pixels of the float rows,
// with runs drawn as one multi-draw and with items bound one by one: lit and
// unlit items, tinted, blended and depth-only ones, several meshes at equal
// depth, blocks at even and odd rows.
TEST_F(GpuTest, WideRowsKeepEveryPixel) {
  open(400, 300);
  const int32_t meshes[3] = {lit_grid(r, -0.8f, -0.7f, 0.4f, 0.5f, 6, 1), lit_grid(r, -0.3f, -0.4f, 0.8f, 0.8f, 3, 2),
                             lit_grid(r, -0.9f, -0.9f, 0.9f, 0.1f, 9, 3)};
  FrameArena a;
  for (int i = 0; i < 40; ++i) {
    DrawItem it;
    it.program = i == 23 ? DrawProgram::depth_only : DrawProgram::mesh;
    it.mesh = meshes[(i / 3) % 3];  // runs of three
    it.count = i % 11 == 4 ? 30 : 6 * ((i / 3) % 3 == 2 ? 81 : (i / 3) % 3 == 1 ? 9 : 36);
    it.push_constants[0] = i < 20 ? 16u : 0u;  // lit, then unlit
    it.push_constants[2] = i == 31 ? 0xC080FF40u : 0xFFFFFFFFu;
    if (i >= 34) it.blend = BlendMode::alpha, it.push_constants[2] = 0x90FFFFFFu;
    it.depth_test = 1;
    it.depth_write = 1;
    it.data_size = i % 2 ? 304 : 288;  // 19 rows: the next block starts on an odd row
    it.data_offset = push_busy_block(&a, i, it.data_size);
    a.items.push_back(it);
  }
  FrameParams p;
  ASSERT_TRUE(r.device->wide_rows);
  ASSERT_TRUE(r.device->multi_draw);
  auto draw = [&](bool wide, bool runs, const char* name) {
    r.device->wide_rows = wide;
    r.device->multi_draw = runs;
    Pixels px = frame(p, a, name);
    EXPECT_EQ(r.device->multi_draws > 0, runs) << name;
    return px;
  };
  Pixels wide = draw(true, true, "wide_runs.png");
  const size_t wide_pipelines = r.device->pipelines.size();
  draw(false, true, "runs.png");
  EXPECT_GT(r.device->pipelines.size(), wide_pipelines);  // the float rows' own pipelines
  draw(true, false, "wide_rows.png");
  draw(false, false, "rows.png");
  r.device->multi_draw = true;
  r.device->wide_rows = true;
  ASSERT_EQ(wide.w, 400);
  EXPECT_GT(distinct_colours(wide, 3), 300u);
  EXPECT_EQ(compare_ae(dir + "/wide_runs.png", dir + "/runs.png"), 0);
  EXPECT_EQ(compare_ae(dir + "/wide_rows.png", dir + "/rows.png"), 0);
  EXPECT_EQ(compare_ae(dir + "/wide_runs.png", dir + "/rows.png"), 0);
}

namespace {

// Writes the window's pixels as the X server holds them, once it has taken
// every picture sent so far, to path (xwd's format).
bool read_window(SDL_Window* w, const std::string& path) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XSync(info.info.x11.display, False);
  const std::string cmd = "xwd -silent -id " + std::to_string(info.info.x11.window) + " -out '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

// With the passes submitted before the acquire and the blit after it, the
// window shows each frame's own picture, the very pixels of one submit after
// the acquire; and all six timestamps are written, in order.
TEST_F(GpuTest, PassesSubmittedBeforeTheAcquireShowEachFrame) {
  open(400, 300);
  RenderDevice* d = r.device;
  ASSERT_TRUE(d->submit_before_acquire);
  const int32_t meshes[2] = {lit_grid(r, -0.8f, -0.7f, 0.4f, 0.5f, 6, 1), lit_grid(r, -0.3f, -0.4f, 0.8f, 0.8f, 3, 2)};
  FrameArena a;
  for (int i = 0; i < 12; ++i) {
    DrawItem it;
    it.program = DrawProgram::mesh;
    it.mesh = meshes[i % 2];
    it.count = i % 2 ? 54 : 216;
    it.push_constants[0] = i < 6 ? 16u : 0u;
    it.push_constants[2] = 0xFFFFFFFFu;
    it.depth_test = 1;
    it.depth_write = 1;
    it.data_size = 288;
    it.data_offset = push_busy_block(&a, i, it.data_size);
    a.items.push_back(it);
  }
  // Two sprite sets, behind the scene and on the picture, so that consecutive
  // frames differ and a window left showing the last one is seen.
  std::vector<SpriteQuad> sets[2];
  for (int i = 0; i < 60; ++i) {
    for (int s = 0; s < 2; ++s) {
      sets[s].push_back(solid(static_cast<float>((i * (37 + s * 10)) % 600), static_cast<float>((i * 53) % 440), 24, 16,
                              0xC0000000u | (uint32_t(i + 97 * s) * 2654435761u >> 8), i % 3 == 0 ? 2u : 100u));
    }
  }
  FrameParams p;
  auto draw = [&](bool early, int set, const std::string& name) {
    d->submit_before_acquire = early;
    r.set_sprites(sets[set], {});
    Pixels px = frame(p, a, name + ".png");
    EXPECT_TRUE(read_window(window, dir + "/" + name + ".xwd")) << name;
    EXPECT_EQ(compare_ae(dir + "/" + name + ".png", dir + "/" + name + ".xwd"), 0) << name;
    uint64_t t[6] = {};
    EXPECT_EQ(
        vkGetQueryPoolResults(d->device, d->timestamps, 0, 6, sizeof t, t, sizeof(uint64_t), VK_QUERY_RESULT_64_BIT),
        VK_SUCCESS)
        << name;
    for (int k = 1; k < 6; ++k) EXPECT_LE(t[k - 1], t[k]) << name << " timestamp " << k;
    return px;
  };
  ASSERT_NE(d->timestamps, VK_NULL_HANDLE);
  Pixels first = draw(true, 0, "early0");
  draw(true, 1, "early1");
  draw(false, 0, "single0");
  draw(false, 1, "single1");
  draw(true, 0, "early0_again");
  ASSERT_EQ(first.w, 400);
  EXPECT_GT(distinct_colours(first, 3), 100u);
  EXPECT_GT(compare_ae(dir + "/early0.png", dir + "/early1.png"), 1000);
  EXPECT_EQ(compare_ae(dir + "/early0.png", dir + "/single0.png"), 0);
  EXPECT_EQ(compare_ae(dir + "/early1.png", dir + "/single1.png"), 0);
  EXPECT_EQ(compare_ae(dir + "/early0_again.png", dir + "/single0.png"), 0);
}
