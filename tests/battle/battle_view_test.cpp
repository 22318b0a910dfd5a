// The BattleView's constructor defaults.
#include <gtest/gtest.h>

#include <memory>

#include "src/battle/battle_view.h"

namespace {

bool identity(const Mat4f& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r * 4 + c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

}  // namespace

TEST(BattleView, ConstructorDefaults) {
  auto v = std::make_unique<BattleView>();
  EXPECT_EQ(v->viewed_fighter, -1);
  EXPECT_EQ(v->key_fast, 0);
  for (const BattleSnapshot* s : {&v->previous, &v->current}) {
    EXPECT_EQ(s->camera.fov, 52.0f);
    EXPECT_EQ(s->camera.scene_blend, 1.0f);
    EXPECT_EQ(s->camera.eye[1], 0.0f);
    EXPECT_EQ(s->seat_cameras[3].fov, 52.0f);
    EXPECT_EQ(s->seat_cameras[3].scene_blend, 1.0f);
    for (const FighterView& f : s->fighters) {
      EXPECT_EQ(f.active, 0);
      EXPECT_EQ(f.clip, 28);
      EXPECT_EQ(f.motion_state, 11);
      EXPECT_EQ(f.camo_state, 11);
      EXPECT_EQ(f.camo_alpha, -1.0f);
      int identities = 0;
      for (const Mat4f& m : f.pose.slots) identities += identity(m);
      for (const Mat4f& m : f.pose.mounts) identities += identity(m);
      for (const Mat4f& m : f.pose.blocks) identities += identity(m);
      EXPECT_EQ(identities, 165);
      EXPECT_EQ(f.pose.slot_flags[95], 0);
      EXPECT_EQ(f.pose.block_counts[3], 0);
    }
  }
}
