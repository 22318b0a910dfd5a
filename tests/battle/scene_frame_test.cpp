// The frame builder without a GPU: which fighters it draws and into which
// lists, the dance's backdrop, the view clamp, the extra items' bytes and the
// KESTRELGRIND_POSE dump. A renderer without a device serves the build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "src/battle/camouflage.h"
#include "src/battle/scene_frame.h"
#include "src/battle/scenery.h"
#include "src/render/render.h"
#include "tests/fixtures/pose_rig.h"

namespace {

struct FrameRig {
  PoseRig rig;
  std::unique_ptr<Scenery> s = std::make_unique<Scenery>();
  Renderer renderer;
  FrameParams params;
  FrameRig() {
    // A sticker on mount 4 and a second body model whose one node casts a
    // shadow from the body node's remapped slot.
    rig.model.sticker_set.models.push_back(pose_rig_model(1));
    rig.model.sticker_meshes.mesh_ids = {30};
    rig.model.part_sets[kMachineBody].models.push_back(pose_rig_model(1));
    rig.model.part_meshes[kMachineBody].mesh_ids.push_back(31);
    rig.table.graph_nodes[1].remap = 0;
    for (MachineModel& m : s->fighter_models) m = rig.model;
    s->fighter_start[3] = 0.75f;
  }
  void build(const FighterView* fighters, int views = 1, const SceneView* list = nullptr) {
    SceneView one;
    scene_build_frame(*s, renderer, list ? list : &one, views, fighters, 10.0f, 0.0f, params);
  }
  size_t in(int list) const { return s->lists[static_cast<size_t>(list)].size(); }
  // The rig's pose as a fighter view carries it.
  FighterView view() {
    FighterView fv;
    fv.active = 1;
    fv.yaw = -0.5f;
    fv.camo_state = 0;
    PoseContext ctx;
    Mat4 root;
    mat4_identity(&root);
    scene_pose_context_init(ctx, rig.model, 28, 0, root);
    scene_eval_model_pose(ctx, fv.pose);
    return fv;
  }
};

TEST(SceneFrame, WithoutFighterViewsOnlyFighterZeroIsPosedAndDrawn) {
  FrameRig f;
  f.build(nullptr);
  // Body 1 + legs 6 + two weapons of 2, once, at the start yaw.
  ASSERT_EQ(f.in(4), 11u);
  for (const DrawListEntry* e : f.s->lists[4]) EXPECT_EQ(e->extra[0], 0.75f);
  EXPECT_EQ(f.in(2), 1u);  // the sticker
  EXPECT_EQ(f.s->lists[2][0]->flags, kDrawUnlit | kDrawColour);
  EXPECT_EQ(f.in(3), 1u);  // the body's shadow part
  EXPECT_FALSE(f.s->arena.items.empty());
}

TEST(SceneFrame, ShadowWalkEndsOnCyclesAndBadIndices) {
  // The shadow parts' graph walk visits each node once and drops indices
  // outside the graph; the fighter's own pose comes from its view.
  FrameRig f;
  auto& g = f.rig.table.graph_nodes;
  FighterView views[6];
  views[0] = f.view();
  g[1].children.push_back(0);      // the body back to the root
  g[10].children = {1, 5000, -7};  // a foot back to the body, past the end, negative
  g[0].children.push_back(0);      // the root names itself
  f.build(views);
  EXPECT_EQ(f.in(3), 1u);
  EXPECT_EQ(f.in(4), 11u);
}

TEST(SceneFrame, FighterViewsPickListsAndParts) {
  struct Case {
    const char* what;
    uint8_t active, hidden;
    int32_t camo_state, selector;
    size_t skinned, camo, sticker, fading_sticker, shadow;
  } cases[] = {
      {"visible", 1, 0, 0, 0, 66, 0, 6, 0, 6},
      {"hidden: weapons only, no attachments or shadows", 1, 1, 0, 0, 24, 0, 0, 0, 0},
      {"camouflaged: list 5, the sticker fades in list 8", 1, 0, 3, 0, 0, 66, 0, 6, 6},
      {"night stage: no mounted shadow parts", 1, 0, 0, 1, 66, 0, 6, 0, 0},
      {"inactive views draw nobody", 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FrameRig f;
    f.s->selector = c.selector;
    FighterView views[6];
    for (FighterView& v : views) {
      v = f.view();
      v.active = c.active;
      v.hidden = c.hidden;
      v.camo_state = c.camo_state;
      v.camo_size = 2.5f;
    }
    f.build(views);
    EXPECT_EQ(f.in(4), c.skinned) << c.what;
    EXPECT_EQ(f.in(5), c.camo) << c.what;
    EXPECT_EQ(f.in(2), c.sticker) << c.what;
    EXPECT_EQ(f.in(8), c.fading_sticker) << c.what;
    EXPECT_EQ(f.in(3), c.shadow) << c.what;
    for (const DrawListEntry* e : f.s->lists[5]) EXPECT_EQ(e->extra[4], 2.5f) << c.what;
    for (const DrawListEntry* e : f.s->lists[4]) EXPECT_EQ(e->extra[0], -0.5f) << c.what;
  }
}

TEST(SceneFrame, CamouflageFadeGivesTheStickersAlpha) {
  struct Case {
    int32_t state;
    float timer;
    uint32_t alpha;
  } cases[] = {{1, 30, 127}, {2, 90, 255}, {5, 15, 191}, {6, 60, 0}, {3, 30, 0}};
  for (const Case& c : cases) {
    FrameRig f;
    FighterView views[6];
    views[0] = f.view();
    views[0].camo_state = c.state;
    views[0].camo_timer = c.timer;
    f.build(views);
    ASSERT_EQ(f.in(8), 1u) << c.state;
    EXPECT_EQ(f.s->lists[8][0]->colour, (c.alpha << 24) | 0xFFFFFFu) << c.state << " " << c.timer;
  }
}

TEST(SceneFrame, DanceBackdropAndPose) {
  struct Case {
    bool dance;
    uint8_t white;
    float clear;
  } cases[] = {{true, 1, 1.0f}, {true, 0, 0.0f}, {false, 1, 0.0f}};
  DanceClip dance;
  dance.ticks = 4;
  {
    PoseRig source;
    dance.legs_tracks = source.model.leg_motions.clips[0];
  }
  for (const Case& c : cases) {
    FrameRig f;
    f.s->dance = c.dance ? &dance : nullptr;
    f.s->dance_white = c.white;
    FighterView views[6];  // none active: fighter 0 dances when the link is set
    f.build(views);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.params.clear_colour[i], c.clear);
    EXPECT_EQ(f.params.clear_colour[3], 1.0f);
    EXPECT_EQ(f.in(4), c.dance ? 11u : 0u);
    EXPECT_EQ(f.in(3), 0u);  // no shadow parts while dancing
  }
}

TEST(SceneFrame, ViewCountIsClampedAndEachViewGetsItsSlot) {
  FrameRig f;
  SceneView views[5];
  for (int v = 0; v < 5; ++v) views[v].rect[0] = 100.0f * v;
  f.build(nullptr, 5, views);
  EXPECT_EQ(f.params.view_count, 4);
  uint32_t next = 0;
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(f.params.views[v].rect[0], 100.0f * v);
    EXPECT_EQ(f.params.views[v].first_item, next);
    EXPECT_GT(f.params.views[v].item_count, 0u);
    next += f.params.views[v].item_count;
  }
  EXPECT_EQ(next, f.s->arena.items.size());
  f.build(nullptr, 0, views);
  EXPECT_EQ(f.params.view_count, 0);
  EXPECT_EQ(f.params.view_rect[0], 0.0f);
}

TEST(SceneFrame, ExtraItemsCarryTheirBytesOrNone) {
  FrameRig f;
  FrameArena extra;
  const uint8_t bytes[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  const uint32_t at = extra.push(bytes, sizeof bytes);
  DrawItem inside;
  inside.data_offset = at;
  inside.data_size = sizeof bytes;
  DrawItem outside = inside;
  outside.data_offset = at + 8;  // runs past the buffer's end
  outside.count = 3;
  DrawItem none;
  none.count = 6;
  extra.items = {inside, outside, none};
  f.s->extra_items = &extra;
  f.build(nullptr);
  const std::vector<DrawItem>& items = f.s->arena.items;
  ASSERT_GE(items.size(), 3u);
  const DrawItem& a = items[items.size() - 3];
  const DrawItem& b = items[items.size() - 2];
  EXPECT_EQ(a.data_size, sizeof bytes);
  EXPECT_EQ(a.data_offset % 16, 0u);
  ASSERT_LE(a.data_offset + a.data_size, f.s->arena.data.size());
  EXPECT_EQ(std::memcmp(f.s->arena.data.data() + a.data_offset, bytes, sizeof bytes), 0);
  EXPECT_EQ(b.count, 3u);  // kept, with no block
  EXPECT_EQ(b.data_size, 0u);
  EXPECT_EQ(b.data_offset, 0u);
  EXPECT_EQ(items.back().count, 6u);
}

TEST(SceneFrame, PoseDumpPrintsOnceWhenAsked) {
  // Run again by ctest with KESTRELGRIND_POSE=1; without it nothing prints.
  const bool asked = std::getenv("KESTRELGRIND_POSE") != nullptr;
  FrameRig f;
  ::testing::internal::CaptureStdout();
  f.build(nullptr);
  f.build(nullptr);
  const std::string out = ::testing::internal::GetCapturedStdout();
  if (!asked) {
    EXPECT_EQ(out, "");
    return;
  }
  const std::string want_head =
      "pose: 13 fighter items, 1 IK tips with rotation\n  part 0 matrix 0 at 0.000 2.000 0.000\n";
  EXPECT_EQ(out.substr(0, want_head.size()), want_head);
  EXPECT_NE(out.find("  part 1 matrix 0 at "), std::string::npos);
  EXPECT_NE(out.find("  part 2 matrix 0 at "), std::string::npos);
  EXPECT_NE(out.find("  mount 0 unset at 0.000 0.000 0.000\n"), std::string::npos);
  EXPECT_NE(out.find("  mount 4 set at 0.000 2.000 0.000\n"), std::string::npos);
  EXPECT_EQ(out.find("pose:", 1), std::string::npos);  // once, though two frames drew fighter 0
}

}  // namespace
