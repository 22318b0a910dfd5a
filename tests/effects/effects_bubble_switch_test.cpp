// Bubbles under KESTRELGRIND_DEV_BUBBLE, which is read once a run: its own
// process, with the switch set before the first use.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "src/battle/draw_lists.h"
#include "src/effects/effects_system.h"
#include "src/effects/fx_geometry.h"
#include "src/world/world.h"
#include "tests/fixtures/effect_assets.h"

namespace {

// Steps and draws the bubble columns of a two-fighter world and checks how they fade, freeze and
// appear in a draw list. Each test builds a fresh effects system holding one quad model and a
// fresh world, then calls fx_step_bubbles once per update. The step leaves its result in the
// columns and in the two shared phases, which the tests read directly or through fx_draw_bubbles.
EffectsPtr bubble_fx() {
  EffectsPtr fx;
  std::string error;
  EXPECT_TRUE(fx_create(fx, error)) << error;
  fx_start_fight(*fx, 0, 0);
  EffectModelSet s;
  s.set.first_slot = 1051;
  s.set.models.push_back(fixtures::effect_quad_model(0, 1.0f));
  s.meshes.mesh_ids.push_back(100);
  // Maps slot 1051 to set 0, model 0, so the set pushed next has to be the first one.
  fx->assets.model_ids.push_back({1051, 0, 0});
  fx->assets.model_sets.push_back(std::move(s));
  return fx;
}

std::unique_ptr<World> deep_world() {
  auto w = std::make_unique<World>();
  w->battle_data = std::make_shared<BattleData>();
  for (int i = 0; i < 2; ++i) {
    w->fighters[i].active = 1;
    w->fighters[i].slot = i;
    // Fighter 0 holds a seat and fighter 1 has none, a difference the freeze test depends on.
    w->fighters[i].seat = i == 0 ? 0 : -1;
    w->fighters[i].combat.durability = 100;
    w->fighters[i].radius = 1 << 16;
  }
  return w;
}

class BubbleSwitch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("KESTRELGRIND_DEV_BUBBLE", "", 1); }
};

TEST_F(BubbleSwitch, ColumnsFadeInOverTwentyUpdatesAndOutOverTen) {
  EffectsPtr fx = bubble_fx();
  auto w = deep_world();
  int first_full = 0;
  for (int u = 1; u <= 25; ++u) {
    fx_step_bubbles(*fx, *w);
    EXPECT_EQ(fx->bubbles.columns[0].visible, 1) << u;
    // The exact compare needs the fade to end on 0.3f itself, not merely near it.
    if (first_full == 0 && fx->bubbles.columns[0].alpha == 0.3f) first_full = u;
  }
  EXPECT_NEAR(first_full, 20, 1) << "0.3 / 0.015, give or take the float sum";
  EXPECT_FLOAT_EQ(fx->bubbles.phase[0], 0.02f * 25);
  EXPECT_FLOAT_EQ(fx->bubbles.phase[1], 1.0f - 0.01f * 25);
  // No durability: out over ten updates even under water.
  w->fighters[0].combat.durability = 0;
  int gone = 0;
  // If the column never vanishes, gone stays 0 and the check after the loop fails.
  for (int u = 1; u <= 12 && gone == 0; ++u) {
    fx_step_bubbles(*fx, *w);
    if (fx->bubbles.columns[0].visible == 0) gone = u;
  }
  EXPECT_NEAR(gone, 10, 1) << "0.3 / 0.03";
  EXPECT_EQ(fx->bubbles.columns[0].alpha, 0.0f);
}

TEST_F(BubbleSwitch, ANonFightingSlotFreezesSeatedAndFixedEntrants) {
  struct Case {
    int32_t fighter, role;
    // Seated fighter 0 freezes with role -1; for unseated fighter 1 the role decides, 2 freezing
    // and 1 not.
    bool frozen;
  } cases[] = {{0, -1, true}, {1, 2, true}, {1, 1, false}};
  for (const Case& c : cases) {
    EffectsPtr fx = bubble_fx();
    auto w = deep_world();
    fx->bubbles.columns[c.fighter].alpha = 0.1f;
    w->battle_state.slots[c.fighter].scene = 7;
    for (RumbleContext& r : w->rumble) r.roster[c.fighter].ticket.role = c.role;
    fx_step_bubbles(*fx, *w);
    const FxBubble& b = fx->bubbles.columns[c.fighter];
    // One unfrozen update adds 0.015 to the starting 0.1.
    EXPECT_FLOAT_EQ(b.alpha, c.frozen ? 0.1f : 0.115f) << c.fighter << " " << c.role;
    EXPECT_EQ(b.visible, c.frozen ? 0 : 1);
  }
}

TEST_F(BubbleSwitch, AColumnDrawsAtTheInterpolatedAnchorWithItsParameters) {
  EffectsPtr fx = bubble_fx();
  auto w = deep_world();
  w->fighters[1].active = 0;
  w->fighters[0].pos = {0, 0, 0};
  fx_track_fighter_positions(*fx, *w);
  w->fighters[0].pos = {4 << 16, 0, 0};
  // The second call makes x = 0 the previous anchor and 4 the current one, so drawing at 0.25
  // gives x = 1.
  fx_track_fighter_positions(*fx, *w);
  fx_step_bubbles(*fx, *w);
  // Two updates bring alpha to 0.03.
  fx_step_bubbles(*fx, *w);
  std::vector<DrawListEntry> items;
  fx_draw_bubbles(*fx, 0.25f, kFxIdentity, items);
  ASSERT_EQ(items.size(), 1u);
  const Mat4 m = fx_matrix_flip_z(items[0].matrix);
  EXPECT_FLOAT_EQ(m.m[12], 1.0f);
  EXPECT_EQ(items[0].list, 9);
  EXPECT_EQ(items[0].colour, 0x64FFFFFFu);
  EXPECT_FLOAT_EQ(items[0].extra[5], 0.03f);
  EXPECT_FLOAT_EQ(items[0].extra[6], 0.99f) << "the phase of the update that drew it";
  EXPECT_FLOAT_EQ(items[0].extra[7], 0.97f);
}

}  // namespace
