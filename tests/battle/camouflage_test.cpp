// The frame's camouflage strength and the camouflage pass over list 5.
#include "src/battle/camouflage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/battle/battle_view.h"
#include "src/battle/mesh_passes.h"
#include "src/battle/stage_lighting.h"
#include "src/render/frame_records.h"

namespace {

TEST(Camouflage, OnForStatesOneToEight) {
  // 0 and 9 sit just outside the two bounds, 1 and 8 on them, and 11 is the state of a newly built
  // view.
  for (int32_t state : {-1, 0, 1, 8, 9, 11}) {
    FighterView v;
    v.camo_state = state;
    EXPECT_EQ(scene_fighter_camo_on(v), state >= 1 && state <= 8) << state;
  }
}

TEST(Camouflage, FrameStrengthIsTheLastActiveViewInRange) {
  // Every comparison with NaN is false, so it has to be turned away by a test that asks for being
  // in range, not by one that looks for being outside.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float alpha[3];
    uint8_t active[3];
    float want;
  } cases[] = {
      {"none qualifies", {-1, -1, -1}, {1, 1, 1}, 0.25f},
      {"last wins", {0.6f, 0.3f, -1}, {1, 1, 1}, 0.3f},
      {"inactive views do not count", {0.6f, 0.3f, 0.9f}, {1, 0, 0}, 0.6f},
      {"out of range and NaN never qualify", {1.5f, nan, 0.0f}, {1, 1, 0}, 0.25f},
      {"bounds qualify", {0.0f, 1.0f, -0.0f}, {1, 1, 0}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FighterView v[3];
    for (int i = 0; i < 3; ++i) {
      v[i].camo_alpha = c.alpha[i];
      v[i].active = c.active[i];
    }
    // Compared exactly because the strength is picked and not computed: the last active alpha
    // within 0 to 1, or 0.25 when there is none.
    EXPECT_EQ(scene_camo_strength(v, 3), c.want);
  }
}

TEST(Camouflage, PassItemsAndTheirSlots) {
  FrameLighting lighting;
  ScenePassContext ctx;
  ctx.lighting = &lighting;
  ctx.list = 5;
  ModelSection parts[2];
  parts[0].tex[0] = -1;  // no texture: {0, repeat, repeat}
  parts[1].tex[0] = 2;
  // These bits give mirrored u with plain v in slot 0, while 0x800 in the flags turns culling off.
  parts[1].layer[0] = 0x4 | 0x20;
  parts[1].flags = 0x800;
  parts[1].first_triangle = 5;
  parts[1].triangle_count = 7;
  DrawListEntry e;
  e.parts = parts;
  e.part_count = 2;
  e.mesh = 9;
  e.texture_override = 33;
  const float rect[4] = {0, 0, 640, 480};
  FrameArena arena;
  // An empty list must add nothing, so the first item, which carries the snapshot, comes from the
  // next call.
  scene_build_camo_pass(ctx, {}, 0.4f, rect, arena);
  EXPECT_TRUE(arena.items.empty());
  scene_build_camo_pass(ctx, {&e}, 0.4f, rect, arena);
  ASSERT_EQ(arena.items.size(), 2u);
  const DrawItem& a = arena.items[0];
  const DrawItem& b = arena.items[1];
  // The scene is copied once, before the first item; both items then sample that copy through slot
  // 1.
  EXPECT_EQ(a.snapshot_before, 1);
  EXPECT_EQ(b.snapshot_before, 0);
  for (const DrawItem& item : arena.items) {
    EXPECT_EQ(item.program, DrawProgram::multi_optical);
    EXPECT_EQ(item.mesh, 9);
    EXPECT_EQ(item.blend, BlendMode::opaque);
    EXPECT_EQ(item.depth_test, 1);
    EXPECT_EQ(item.depth_write, 1);
    EXPECT_EQ(item.stencil, StencilMode::clear);
    EXPECT_EQ(item.push_constants[0], 1u);
    EXPECT_EQ(item.push_constants[1], 0u);
    EXPECT_EQ(item.push_constants[2], 0xFFFFFFFFu);
    EXPECT_EQ(item.data_size, 1472u);
    EXPECT_EQ(item.texture_set.slots[1].texture, kTextureSceneSnapshot);
    EXPECT_EQ(item.texture_set.slots[1].filter, TextureFilter::nearest);
    EXPECT_EQ(item.texture_set.slots[2].address_u, TextureAddress::repeat);
  }
  EXPECT_EQ(a.cull, CullMode::back);
  EXPECT_EQ(b.cull, CullMode::none);
  EXPECT_EQ(a.texture_set.slots[0].texture, 0);
  EXPECT_EQ(a.texture_set.slots[0].address_u, TextureAddress::repeat);
  EXPECT_EQ(a.texture_set.slots[0].address_v, TextureAddress::repeat);
  // The entry's override 33 replaces the part's own texture 2. The part without a texture ignores
  // the override and keeps 0.
  EXPECT_EQ(b.texture_set.slots[0].texture, 33);
  EXPECT_EQ(b.texture_set.slots[0].address_u, TextureAddress::mirrored_repeat);
  EXPECT_EQ(b.texture_set.slots[0].address_v, TextureAddress::repeat);
  // Triangles become indices at three each: first 5 gives 15, count 7 gives 21.
  EXPECT_EQ(b.first, 15u);
  EXPECT_EQ(b.count, 21u);
}

}  // namespace
