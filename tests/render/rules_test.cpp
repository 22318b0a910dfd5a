// The renderer's pure layout and bookkeeping rules, without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "src/app/perf.h"
#include "src/render/render_internal.h"

// Feeds small hand-made inputs to the renderer's sizing, choice, packing and sorting functions and
// compares the results with numbers worked out in advance. No Vulkan device is created: handles
// are made-up values, device lists are plain structs, and mapped memory is an ordinary vector.
// Much of the screen geometry shares one example, a 640x480 picture on a 1280x720 target, which is
// drawn at scale 1.5 and starts at x 160 when kept at 4:3. The tests build their own state and can
// run in any order; the performance counters alone outlive a test, so they are compared with an
// earlier snapshot.
TEST(RenderRules, TargetSizeFollowsWindowAndScale) {
  struct Case {
    int w, h, scale, tw, th;
  } cases[] = {{1280, 720, 100, 1280, 720},  {1280, 720, 50, 640, 360},     {1280, 720, 10, 320, 240},
               {200, 150, 25, 200, 150},     {5000, 3000, 200, 8192, 6000}, {0, 0, 100, 1, 1},
               {1280, 720, 1000, 5120, 2880}};
  // The rows pin the limits as well as the plain percentage. 1280x720 at 10% would be 128x72 and
  // is raised to 320x240, but a 200x150 window keeps its own size, so the floor never exceeds the
  // window. 5000x3000 at 200% has its width alone cut to 8192, which gives up the aspect ratio. An
  // empty window still yields 1x1, and 1000% gives the same four times the window that 400% would.
  for (const Case& c : cases) {
    int tw, th;
    render_target_size(c.w, c.h, c.scale, &tw, &th);
    EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h << " at " << c.scale;
    EXPECT_EQ(th, c.th) << c.w << "x" << c.h << " at " << c.scale;
  }
}

TEST(RenderRules, PresentModeAndSurfaceFormat) {
  const uint32_t fifo_only[] = {VK_PRESENT_MODE_FIFO_KHR};
  // With v-sync off the order of preference is mailbox, immediate, then fifo, which Vulkan
  // requires a surface to support.
  uint32_t m = render_choose_present_mode(false, fifo_only, 1);
  EXPECT_EQ(m, uint32_t{VK_PRESENT_MODE_FIFO_KHR});
  EXPECT_STREQ(render_present_mode_name(m), "fifo (v-sync)");
  const uint32_t all[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR};
  EXPECT_EQ(render_choose_present_mode(false, all, 3), uint32_t{VK_PRESENT_MODE_MAILBOX_KHR});
  // A count of 2 hides the mailbox entry at the end of the array, so immediate is the best mode
  // left.
  EXPECT_EQ(render_choose_present_mode(false, all, 2), uint32_t{VK_PRESENT_MODE_IMMEDIATE_KHR});
  EXPECT_EQ(render_choose_present_mode(true, all, 3), uint32_t{VK_PRESENT_MODE_FIFO_KHR});
  EXPECT_STREQ(render_present_mode_name(0), "immediate");
  EXPECT_STREQ(render_present_mode_name(1), "mailbox");
  EXPECT_STREQ(render_present_mode_name(7), "other");
  const uint32_t odd[] = {VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_R16G16B16A16_SFLOAT};
  // The result is an index into the list, not a format. With no familiar format on offer the first
  // entry is taken.
  EXPECT_EQ(render_choose_surface_format(odd, 2), 0u);
  const uint32_t good[] = {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_B8G8R8A8_UNORM};
  EXPECT_EQ(render_choose_surface_format(good, 2), 1u);
}

TEST(RenderRules, MemoryTypeIsTheLowestWithEveryFlag) {
  const uint32_t DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                 HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  // Lavapipe: one type with everything.
  const uint32_t one[] = {DL | HV | HC};
  EXPECT_EQ(render_find_memory_type_in(one, 1, 0x1, HV | HC), 0u);
  const uint32_t split[] = {DL, HV, HV | HC, DL | HV | HC};
  EXPECT_EQ(render_find_memory_type_in(split, 4, 0xF, HV | HC), 2u);
  // Mask 0xB is binary 1011, so bit 2 is clear and the search goes on to type 3, the next one that
  // has both flags.
  EXPECT_EQ(render_find_memory_type_in(split, 4, 0xB, HV | HC), 3u);  // type 2 not in the mask
  EXPECT_EQ(render_find_memory_type_in(split, 4, 0xF, DL), 0u);
  EXPECT_EQ(render_find_memory_type_in(split, 4, 0x2, DL), 0u);  // none qualifies: type 0
}

TEST(RenderRules, DeviceChoiceScoresFamiliesThatDrawAndPresent) {
  // The two byte vectors run in parallel, one entry per queue family: g says whether the family
  // can draw, p whether it can present. A device is usable only if a single family has both.
  auto dev = [](const char* name, uint32_t type, std::vector<uint8_t> g, std::vector<uint8_t> p) {
    return RenderDeviceCandidate{name, type, std::move(g), std::move(p)};
  };
  const uint32_t D = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, I = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU,
                 C = VK_PHYSICAL_DEVICE_TYPE_CPU;
  std::vector<RenderDeviceCandidate> list = {dev("Big GPU", D, {1}, {1}), dev("llvmpipe", C, {0, 1}, {1, 1}),
                                             dev("Other Big", D, {1}, {1})};
  int di, fi;
  // A null name means no preference, so the score decides: a discrete GPU beats the CPU device,
  // and on equal scores the earlier entry stays.
  ASSERT_TRUE(render_choose_device(list, nullptr, &di, &fi));
  EXPECT_EQ(di, 0);  // first of two discrete GPUs
  ASSERT_TRUE(render_choose_device(list, "", &di, &fi));
  EXPECT_EQ(di, 0);  // empty variable behaves as unset
  // Part of a device name is enough to select it, even over a device with a higher score.
  ASSERT_TRUE(render_choose_device(list, "llvm", &di, &fi));
  EXPECT_EQ(di, 1);
  EXPECT_EQ(fi, 1);  // its only family with the graphics bit
  // A name that matches nothing is not an error; the choice falls back to the score.
  ASSERT_TRUE(render_choose_device(list, "LLVM", &di, &fi));
  EXPECT_EQ(di, 0);  // case-sensitive
  // The first device presents but cannot draw and the second draws but cannot present, so neither
  // has a family that will do.
  std::vector<RenderDeviceCandidate> none = {dev("Compute only", D, {0}, {1}), dev("Headless", I, {1}, {0})};
  EXPECT_FALSE(render_choose_device(none, nullptr, &di, &fi));
  EXPECT_FALSE(render_choose_device({}, nullptr, &di, &fi));
}

// The argument is the number of valid timestamp bits, and the mask has that many low bits set: 36
// gives nine hex digits of F. Widths of 64 and more need their own branch, because shifting a
// 64-bit value by 64 or more is undefined in C++. Zero valid bits give an empty mask.
TEST(RenderRules, TimestampMask) {
  EXPECT_EQ(render_timestamp_mask(0), 0u);
  EXPECT_EQ(render_timestamp_mask(36), 0xFFFFFFFFFull);
  EXPECT_EQ(render_timestamp_mask(64), ~uint64_t{0});
  EXPECT_EQ(render_timestamp_mask(80), ~uint64_t{0});
}

TEST(RenderRules, SafeScissorAndViewports) {
  FrameParams p;
  ScissorRect s = render_safe_scissor(false, p, 1280, 720);
  EXPECT_EQ(s.width, 1280u);
  p.clip_to_safe_area = 1;
  // The clip flag has no effect while the first argument is false; the scissor still covers the
  // whole target.
  s = render_safe_scissor(false, p, 1280, 720);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.width, 1280u);
  EXPECT_EQ(s.height, 720u);
  // The safe area is 576x448 at (32, 16) in the 640x480 picture. At scale 1.5 that gives x = 160 +
  // 48 = 208, y = 24 and a size of 864x672.
  s = render_safe_scissor(true, p, 1280, 720);
  EXPECT_EQ(s.x, 208);
  EXPECT_EQ(s.y, 24);
  EXPECT_EQ(s.width, 864u);
  EXPECT_EQ(s.height, 672u);
  const float pic[2] = {0, 0};
  const float rect[4] = {0, 0, 320, 480};
  // The viewport starts at the bottom edge and has a negative height, which turns y upwards in
  // Vulkan. The 320 wide rectangle becomes 480 pixels, starting at 160.
  VkViewport v = render_rect_viewport(true, 1280, 720, pic, rect);
  EXPECT_FLOAT_EQ(v.x, 160);
  EXPECT_FLOAT_EQ(v.y, 720);
  EXPECT_FLOAT_EQ(v.width, 480);
  EXPECT_FLOAT_EQ(v.height, -720);
  // A scissor cannot have a negative extent, so the flipped viewport is turned back into a
  // top-left corner: y = 720 - 720 = 0.
  VkRect2D sc = render_viewport_scissor(v);
  EXPECT_EQ(sc.offset.x, 160);
  EXPECT_EQ(sc.offset.y, 0);
  EXPECT_EQ(sc.extent.width, 480u);
  EXPECT_EQ(sc.extent.height, 720u);
}

TEST(RenderRules, ViewFitAndAspect) {
  // The scale is the smaller of 1280/640 and 720/480. The picture then covers 960 of 1280 pixels,
  // and the 320 left over are 213.33 picture units, or 106.67 on each side. The HUD moves outwards
  // by 50 percent of that, 53.33.
  ViewFit f = render_view_fit(1280, 720, false, 50, nullptr);
  EXPECT_FLOAT_EQ(f.scale, 1.5f);
  EXPECT_FLOAT_EQ(f.offset_x, 160);
  EXPECT_NEAR(f.widen, 106.6667f, 1e-3f);
  EXPECT_NEAR(f.shift, 0.0f, 1e-4f);
  EXPECT_NEAR(f.hud_shift, 53.3333f, 1e-3f);
  f = render_view_fit(1280, 720, true, 50, nullptr);
  EXPECT_EQ(f.widen, 0);
  EXPECT_EQ(f.hud_shift, 0);
  RenderRect left{0, 0, 320, 480}, right{320, 0, 320, 480};
  // The left half of the target is 640 pixels, or 426.67 units, for a view 320 units wide, so it
  // widens by 53.33 on each side. Its centre lies 53.33 units left of where the unwidened view has
  // it, hence the negative shift; the right half mirrors this.
  f = render_view_fit(1280, 720, false, 100, &left);
  EXPECT_NEAR(f.widen, 53.3333f, 1e-3f);
  EXPECT_NEAR(f.shift, -53.3333f, 1e-3f);
  f = render_view_fit(1280, 720, false, 100, &right);
  EXPECT_NEAR(f.shift, 53.3333f, 1e-3f);
  // A zero-sized target is treated as 1x1, which keeps the scale above zero for code that divides
  // by it.
  f = render_view_fit(0, 0, false, 100, nullptr);
  EXPECT_FLOAT_EQ(f.scale, 1.0f / 640);
  Renderer r;  // no device: view state answers from its defaults
  r.target_width = 1280;
  r.target_height = 720;
  EXPECT_NEAR(r.view_aspect({0, 0, 640, 480}), 1.7778f, 1e-4f);
  r.video.fit_43 = true;
  EXPECT_NEAR(r.view_aspect({0, 0, 640, 480}), 1.3333f, 1e-4f);
  EXPECT_EQ(r.view_count(), 0);
  // With no views set, asking for index 2 gives the safe area rectangle instead of reading an
  // unset view.
  RenderRect safe = r.view_rect(2);
  EXPECT_EQ(safe.x, 32);
  EXPECT_EQ(safe.w, 576);
}

TEST(RenderRules, SpriteClassesAndArenaPush) {
  struct {
    uint32_t layer;
    int cls;
  } cases[] = {{8, 0}, {9, 12}, {4095, 12}, {4096, 14}, {32766, 14}, {32767, 15}, {32768, 12}};
  // The rows sit on both sides of each border. Classes do not simply rise with the layer: 32767 is
  // in class 15, but 32768 drops back to 12.
  for (auto c : cases) EXPECT_EQ(render_sprite_class(c.layer), c.cls) << c.layer;
  FrameArena a;
  uint8_t b[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(a.push(b, 1), 0u);
  // Pushes start on 16-byte boundaries: after one byte the next offset is 16, and five bytes more
  // make the size 21. The gap is filled with zeros.
  EXPECT_EQ(a.push(b, 5), 16u);
  EXPECT_EQ(a.data.size(), 21u);
  EXPECT_EQ(a.data[1], 0);
  // An empty push still aligns, so the arena grows from 21 to 32 bytes and the returned offset
  // equals its size.
  EXPECT_EQ(a.push(b, 0), 32u);
  EXPECT_EQ(a.data.size(), 32u);
  FrameParams p;
  EXPECT_EQ(p.clear_colour[3], 1.0f);
  EXPECT_EQ(p.tint, 0xFFFFFFFFu);
  EXPECT_EQ(p.levels_green[200], 200);
  // A new or reordered member that changes the size of the draw item shows up here.
  EXPECT_EQ(sizeof(DrawItem), 84u);
}

TEST(RenderRules, SpriteVerticesNormaliseRoundAndMirror) {
  SpriteLayer layer;
  SpriteEntry e{};
  e.quad.position[0] = 32;
  e.quad.position[1] = 16;
  e.quad.size[0] = 576;
  e.quad.size[1] = 448;
  e.quad.layer = 5000;
  e.quad.uv0[0] = 0;
  e.quad.uv1[0] = 64;
  e.quad.uv_size[0] = 64;
  e.quad.uv_size[1] = 1;
  e.quad.flags = kSpriteMirrorU;
  e.texture = 3;
  SpriteVertex v[6];
  int32_t view;
  ASSERT_EQ(render_sprite_vertices(e, layer, true, 1280, 720, 100, v, &view), 6);
  // Viewport (208, 24, 864, 672): the corners land at 208.75 and 1074.25.
  EXPECT_NEAR(208 + (v[0].pos[0] + 1) / 2 * 864, 208.75, 1e-3);
  // The expected corners put the quad half a unit in and make it one unit longer than its size:
  // 160 + 32.5 * 1.5 = 208.75 and 160 + 609.5 * 1.5 = 1074.25. The tolerance is wider here because
  // the float error grows with the coordinate.
  EXPECT_NEAR(208 + (v[2].pos[0] + 1) / 2 * 864, 1074.25, 5e-3);
  EXPECT_NEAR(24 + (v[0].pos[1] + 1) / 2 * 672, 24.75, 1e-3);
  // Texture coordinates are divided by uv_size, so 0 and 64 become 0 and 1, and the mirror flag
  // then swaps the left and right values.
  EXPECT_FLOAT_EQ(v[0].uv[0], 1.0f);  // mirrored
  EXPECT_FLOAT_EQ(v[1].uv[0], 0.0f);
  EXPECT_EQ(view, -1);
  // Without the free-position flag the position is rounded down.
  e.quad.position[0] = 10.7f;
  SpriteVertex w[6];
  render_sprite_vertices(e, layer, true, 1280, 720, 100, w, &view);
  e.quad.position[0] = 10.0f;
  render_sprite_vertices(e, layer, true, 1280, 720, 100, v, &view);
  EXPECT_FLOAT_EQ(w[0].pos[0], v[0].pos[0]);
  e.quad.position[0] = 10.7f;
  e.quad.flags |= kSpriteFreePosition;
  render_sprite_vertices(e, layer, true, 1280, 720, 100, w, &view);
  // v still holds the vertices for position 10.0, so a larger x shows that the fraction .7 was
  // kept.
  EXPECT_GT(w[0].pos[0], v[0].pos[0]);
  // Opacity that makes alpha 0 gives no vertices.
  e.quad.opacity = 0.001f;
  // 0.001 * 255 is about 0.26, which becomes alpha 0, and the sprite is skipped before it costs a
  // draw.
  EXPECT_EQ(render_sprite_vertices(e, layer, true, 1280, 720, 100, v, &view), 0);
}

TEST(RenderRules, BlitCornersAndGrabBox) {
  int32_t s[4], d[4];
  render_blit_corners(true, 1280, 720, 1280, 720, {0, 0, 640, 480}, {0, 0, 640, 480}, s, d);
  // The results are two corners, x0, y0, x1, y1, and not a corner with a size: 160 + 640 * 1.5 =
  // 1120.
  EXPECT_EQ(s[0], 160);
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[2], 1120);
  EXPECT_EQ(s[3], 720);
  FrameParams p;
  p.view_count = 1;
  p.views[0].rect[0] = 32;
  p.views[0].rect[1] = 16;
  p.views[0].rect[2] = 576;
  p.views[0].rect[3] = 448;
  RenderRect box;
  EXPECT_FALSE(render_views_grab_box(p, &box));  // the inner area itself: full screen
  p.views[0].rect[0] = 0;
  p.views[0].rect[1] = 0;
  p.views[0].rect[2] = 320;
  p.views[0].rect[3] = 480;
  // True means that the box was filled in and a smaller grab is enough; here it is the rectangle
  // of the single view.
  EXPECT_TRUE(render_views_grab_box(p, &box));
  EXPECT_EQ(box.w, 320);
  EXPECT_EQ(box.h, 480);
}

TEST(RenderRules, PostProcessingNumbers) {
  // The factor is 100 divided by the setting, so a lower setting gives a larger factor.
  EXPECT_FLOAT_EQ(render_post_brightness_factor(50), 2.0f);
  EXPECT_FLOAT_EQ(render_post_brightness_factor(150), 0.6666667f);
  EXPECT_FLOAT_EQ(render_round_255(1.7f), 1.0f);
  EXPECT_FLOAT_EQ(render_round_255(-0.2f), 0.0f);
  // The value is clamped to 0..1 and snapped to the nearest step of 1/255: 0.5 * 255 = 127.5 goes
  // up to 128.
  EXPECT_FLOAT_EQ(render_round_255(0.5f), 128.0f / 255.0f);
  uint8_t rows[64];
  render_wave_row_values(0.0f, rows);
  EXPECT_EQ(rows[0], 25);
  EXPECT_EQ(rows[2], 48);
  RenderDevice d;
  EXPECT_FALSE(render_post_needed(&d));
  d.video.brightness = 50;
  EXPECT_TRUE(render_post_needed(&d));
}

TEST(RenderRules, BlockSizesAndMipChain) {
  // At 8 bytes for a 4x4 block the three levels take 16384, 4096 and 1024 bytes, 21504 together. A
  // level smaller than a block still takes a whole one, as the 1x1 case shows, and an unknown
  // format has size 0.
  EXPECT_EQ(render_bc_size(0, 256, 128, 3), 21504u);
  EXPECT_EQ(render_bc_size(2, 1, 1, 1), 16u);
  EXPECT_EQ(render_bc_size(3, 4, 4, 1), 0u);
  const uint8_t px[3 * 2 * 4] = {0,  0, 0, 0, 10, 10, 10, 10, 255, 255, 255, 255,
                                 20, 0, 0, 0, 30, 30, 30, 30, 1,   1,   1,   1};
  std::vector<uint64_t> offsets;
  std::vector<uint8_t> chain = render_mip_chain(3, 2, px, &offsets);
  ASSERT_EQ(offsets.size(), 2u);  // 3x2 -> 1x1
  EXPECT_EQ(offsets[1], 24u);
  EXPECT_EQ(chain.size(), 28u);
  // The smaller level averages the left 2x2 pixels and adds 2 to round to nearest: 62 / 4 = 15.
  // The third column of the odd width is left out, so its 255 and 1 do not count.
  EXPECT_EQ(chain[24], (0 + 10 + 20 + 30 + 2) / 4);
}

TEST(RenderRules, UpdateStreamHalves) {
  RenderDevice d;
  std::vector<uint8_t> stream(kUpdateStreamSize);
  d.update_stream.mapped = stream.data();
  std::vector<uint8_t> big(kUpdateHalf, 7);
  // The handles are never used as buffers; they only have to differ from each other and from null.
  VkBuffer b1 = reinterpret_cast<VkBuffer>(uintptr_t{0x10}), b2 = reinterpret_cast<VkBuffer>(uintptr_t{0x20});
  EXPECT_TRUE(render_queue_buffer_update(&d, b1, big.data(), big.size()));  // exactly one half
  // The half is full to the last byte, so even one byte more is refused.
  EXPECT_FALSE(render_queue_buffer_update(&d, b1, big.data(), 1));
  d.update_used = 0;
  d.pending_updates.clear();
  uint8_t x[10] = {};
  EXPECT_TRUE(render_queue_buffer_update(&d, b1, x, 10));
  EXPECT_TRUE(render_queue_buffer_update(&d, b2, x, 3));
  EXPECT_TRUE(render_queue_buffer_update(&d, b1, x, 3));
  // Data offsets are rounded up to 16, so the 10 bytes of the first update push the second one to
  // 16.
  EXPECT_EQ(d.pending_updates[1].src_offset, 16u);
  // Both updates for b1 go and the one for b2 stays. A queued copy must not outlive its
  // destination buffer.
  render_drop_pending_updates(&d, b1, VK_NULL_HANDLE);
  ASSERT_EQ(d.pending_updates.size(), 1u);
  EXPECT_EQ(d.pending_updates[0].dst_buffer, b2);
}

TEST(Perf, CountersAndSwapchainNote) {
  // The counters belong to the whole process and may already hold counts from other tests, hence
  // the comparison with a snapshot.
  PerfCounters before = run_perf_counters();
  run_perf_count_pipeline(1000);
  run_perf_count_set();
  run_perf_count_upload(64);
  run_perf_add_time(9, 5);
  run_perf_note_swapchain(1, "mailbox", 5, 640, 480, 320, 240);
  PerfCounters after = run_perf_counters();
  EXPECT_EQ(after.pipelines, before.pipelines + 1);
  EXPECT_EQ(after.sets, before.sets + 1);
  EXPECT_EQ(after.upload_bytes, before.upload_bytes + 64);
  EXPECT_EQ(after.slots[9], before.slots[9] + 5);
  EXPECT_EQ(after.swapchain_note, "1 in flight, mailbox, 5 images, 640x480, targets 320x240");
  // Ending the frame clears the time slots, so slot 9 starts the next one at zero.
  run_perf_frame_end(run_perf_now());
  EXPECT_EQ(run_perf_counters().slots[9], 0u);
}

TEST(RenderRules, MeshPoolRangesAndWhatGoesIn) {
  RangePool pool;
  pool.reset(10);
  uint32_t a, b, c, d;
  ASSERT_TRUE(pool.take(3, &a));
  ASSERT_TRUE(pool.take(3, &b));
  ASSERT_TRUE(pool.take(3, &c));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 3u);
  EXPECT_EQ(c, 6u);
  EXPECT_FALSE(pool.take(2, &d));  // one unit left
  EXPECT_FALSE(pool.take(0, &d));
  pool.give(b, 3);  // a hole between live ranges, taken first fit
  ASSERT_TRUE(pool.take(2, &d));
  EXPECT_EQ(d, 3u);
  // Taking 2 of the 3 units in the hole left unit 5 free; giving them back joins it again, so
  // units 3 to 5 are one hole.
  pool.give(d, 2);
  pool.give(a, 3);  // merges with the hole after it
  // The map goes from the start of a free range to its length. It now holds 0 with length 6 and
  // the unit at 9 that was never taken.
  EXPECT_EQ(pool.free.size(), 2u);
  EXPECT_EQ(pool.free.at(0), 6u);
  pool.give(c, 3);  // merges with both neighbours: the whole pool again
  ASSERT_EQ(pool.free.size(), 1u);
  EXPECT_EQ(pool.free.at(0), 10u);

  auto bytes = [](std::initializer_list<uint16_t> v) {
    std::vector<uint8_t> out;
    // Indices are stored as 16-bit values with the low byte first, so 256 becomes the bytes 0 and
    // 1.
    for (uint16_t x : v) out.insert(out.end(), {uint8_t(x), uint8_t(x >> 8)});
    return out;
  };
  const std::vector<uint8_t> four(4 * kMeshVertexBytes), partial(4 * kMeshVertexBytes - 1);
  EXPECT_TRUE(render_mesh_poolable(four, bytes({0, 1, 2, 0, 2, 3})));
  EXPECT_FALSE(render_mesh_poolable(four, bytes({0, 1, 4})));     // past the last vertex
  EXPECT_FALSE(render_mesh_poolable(partial, bytes({0, 1, 3})));  // the fourth vertex is cut short
  EXPECT_FALSE(render_mesh_poolable(four, bytes({0, 256, 1})));   // high byte counts
  EXPECT_FALSE(render_mesh_poolable(four, {}));                   // no indices
  // The one index is valid, so the size of the vertex data is the only reason for the refusal.
  EXPECT_FALSE(render_mesh_poolable(std::vector<uint8_t>(kMeshPoolLargest + kMeshVertexBytes), bytes({0})));
}

// The packed-key sort gives the stable sort's order, ties and extreme layers
// and orders included.
TEST(RenderRules, SpriteOrderKeysKeepTheStableOrder) {
  const uint32_t layers[] = {0, 2, 8, 9, 100, 4095, 4096, 30000, 32766, 32767, 32768, 0xFFFFFFFFu};
  // The extremes catch a packed key that treats the signed order as unsigned or overflows when it
  // is biased.
  const int32_t orders[] = {INT32_MIN, -7, -1, 0, 1, 3, INT32_MAX};
  uint32_t seed = 12345;
  // A fixed seed makes a failure repeatable. The low 8 bits are dropped because they repeat after
  // short periods in a generator of this kind.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (size_t n : {0u, 1u, 2u, 17u, 300u, 2000u}) {
    std::vector<SpriteEntry> sprites(n);
    for (size_t i = 0; i < n; ++i) {
      // 12 layers and 7 orders make 84 pairs, so 300 and 2000 sprites are sure to contain ties,
      // where only a stable order gives one right answer.
      sprites[i].quad.layer = layers[next() % std::size(layers)];
      sprites[i].quad.order = orders[next() % std::size(orders)];
      sprites[i].texture = static_cast<int32_t>(i);
    }
    std::vector<size_t> keyed, stable;
    render_sort_sprites(sprites, true, &keyed);
    render_sort_sprites(sprites, false, &stable);
    EXPECT_EQ(keyed, stable) << n << " sprites";
  }
  // Class before layer: layer 4096 (safe area) draws after layer 100 (screen).
  std::vector<SpriteEntry> s(4);
  const uint32_t l4[] = {4096, 100, 2, 100};
  const int32_t o4[] = {0, 5, 9, -5};
  for (int i = 0; i < 4; ++i) s[i].quad.layer = l4[i], s[i].quad.order = o4[i];
  std::vector<size_t> got;
  render_sort_sprites(s, true, &got);
  // Layer 2 is in class 0 and comes first although its order is the highest. The two sprites on
  // layer 100 follow by order, -5 before 5, and layer 4096 in class 14 is last.
  EXPECT_EQ(got, (std::vector<size_t>{2, 3, 1, 0}));
}
