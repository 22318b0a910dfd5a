// The effects' assets and drawing passes: the asset load over the whole data
// folder, the prepared special models, the model emits, sprites, trails,
// particle instances and the queued and overlay models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "src/battle/draw_lists.h"
#include "src/battle/hud.h"
#include "src/battle/scenery.h"
#include "src/effects/effects_system.h"
#include "src/effects/fx_geometry.h"
#include "src/packs/pack_library.h"
#include "src/render/frame_records.h"
#include "src/render/render.h"
#include "tests/fixtures/effect_assets.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

// Each call builds a fresh system with a fight started on stage 0, so pools, random state and
// tables never carry over from one test to the next. The creation error is attached to the
// expectation so that a failure names its cause.
EffectsPtr make_fx() {
  EffectsPtr fx;
  std::string error;
  EXPECT_TRUE(fx_create(fx, error)) << error;
  fx_start_fight(*fx, 0, 1);
  return fx;
}

Mat4 translation(float x, float y, float z) {
  Mat4 m;
  mat4_translation(&m, x, y, z);
  return m;
}

// One set of quads with the given ids, meshes 100 + index.
EffectModelSet quad_set(int32_t first, int32_t count, int32_t texture_base) {
  EffectModelSet s;
  // A model's slot id is first_slot plus its index, while the mesh ids below are 100 plus the
  // index alone. Two sets built here therefore share mesh ids, and the texture base is what tells
  // their items apart.
  s.set.first_slot = first;
  for (int32_t i = 0; i < count; ++i) {
    s.set.models.push_back(fixtures::effect_quad_model(i, 1.0f));
    s.meshes.mesh_ids.push_back(100 + i);
  }
  s.texture_base = texture_base;
  return s;
}

void add_set(EffectsAssets& a, EffectModelSet s) {
  // Taken before the push at the end, so it is the place the set is about to get in model_sets.
  const int32_t index = static_cast<int32_t>(a.model_sets.size());
  for (int32_t i = 0; i < static_cast<int32_t>(s.set.models.size()); ++i)
    a.model_ids.push_back({s.set.first_slot + i, index, i});
  // The move has to come last, because the loop above still reads the set's first slot and model
  // count.
  a.model_sets.push_back(std::move(s));
}

// ---- the load ----

class EffectAssetLoad : public ::testing::Test {
 protected:
  // The data folder is written once for the suite and only read through each test's own
  // PackLibrary and Scenery. The tests that break the manifest change their own scenery in memory,
  // so the order of the tests does not matter.
  static void SetUpTestSuite() {
    folder = new fixtures::DataFolder("effect_asset_load");
    fixtures::write_whole_data_folder(*folder);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a library that
    // did not open.
    ASSERT_TRUE(packs.open(folder->root, folder->root + "/cache", error)) << error;
    ::testing::internal::CaptureStdout();
    // The scenery comes before the effects: fx_load_assets looks its packs up in this manifest and
    // leaves the ids of its textures in scenery.textures.
    ASSERT_TRUE(scene_load_scenery(scenery, renderer, packs, 0, 0, error, {})) << error;
    ::testing::internal::GetCapturedStdout();
    fx = make_fx();
  }
  // Runs the load with stderr captured for just that call. The capture is ended before returning,
  // so the printed text is filled in for a failed load as well as for a good one.
  bool load(std::string& error, std::string& printed) {
    ::testing::internal::CaptureStderr();
    const bool ok = fx_load_assets(*fx, packs, scenery, renderer, error);
    printed = ::testing::internal::GetCapturedStderr();
    return ok;
  }
  static fixtures::DataFolder* folder;
  PackLibrary packs;
  Renderer renderer;  // no device: every upload gives -1
  Scenery scenery;
  EffectsPtr fx;
};

fixtures::DataFolder* EffectAssetLoad::folder = nullptr;

TEST_F(EffectAssetLoad, LoadsTheSevenSetsInOrderAndPreparesTheSpecialModels) {
  std::string error, printed;
  ASSERT_TRUE(load(error, printed)) << error;
  const EffectsAssets& a = fx->assets;
  EXPECT_EQ(a.loaded, 1);
  ASSERT_EQ(a.model_sets.size(), 7u);
  std::vector<int32_t> bases;
  for (const EffectModelSet& s : a.model_sets) bases.push_back(s.set.first_slot);
  // This is load order, not numeric order: 1198 comes after 1432. The order matters because a
  // lookup by id takes the set loaded first when ranges overlap.
  EXPECT_EQ(bases, (std::vector<int32_t>{900, 1000, 1245, 1432, 1198, 1600, 1610}));
  // The missing set is reported and passed; the others' pictures were asked
  // for by folder + "/00.png".
  EXPECT_NE(printed.find("effects: no pack for texture set 1590\n"), std::string::npos) << printed;
  EXPECT_TRUE(scenery.textures.ids.count("textures/effects/1566/00.png"));
  EXPECT_TRUE(scenery.textures.ids.count("textures/effects/1556/00.png"));
  // The patched models of set 194.
  const FxModelId* m918 = fx_find_model(a, 918);
  const FxModelId* m933 = fx_find_model(a, 933);
  ASSERT_TRUE(m918 && m933);
  // The mask keeps the second byte of the section flags, so the test pins the patched bits and
  // leaves the others of that word free.
  EXPECT_EQ(a.model_sets[0].set.models[static_cast<size_t>(m918->index)].sections[0].flags & 0xFF00u, 0x0800u);
  EXPECT_EQ(a.model_sets[0].set.models[static_cast<size_t>(m933->index)].sections[0].flags & 0xFF00u, 0x0300u);
  // The quad (from set 214), facing quad and ribbon.
  ASSERT_EQ(a.quad_models[0].vertices.size(), 4u);
  EXPECT_EQ(a.quad_models[0].vertices[1].uv[1], 1.0f);
  EXPECT_EQ(a.quad_models[0].sections[0].flags, 10u);
  // The two quad copies differ in the middle count of their node, 1 here and 0 in the next; the
  // emit picks one of them by the additive bit.
  EXPECT_EQ(a.quad_models[0].nodes[0].middle_count, 1);
  EXPECT_EQ(a.quad_models[1].nodes[0].middle_count, 0);
  EXPECT_EQ(a.facing_quad.sections[0].flags, 2u);
  // 128 corners are 32 ribbon segments of four corners each.
  EXPECT_EQ(a.trail_vertices.size(), 128u);
  EXPECT_TRUE(a.trail_models[2].vertices.empty());
  EXPECT_EQ(a.trail_models[2].sections[0].tex[0], -1);
  // 2050 is 0x802, that is bit 0x800 on top of the 2 that the facing quad carries.
  EXPECT_EQ(a.trail_models[0].sections[0].flags, 2050u);
}

// The load stops at the first set it cannot resolve. The four sets before it stay in model_sets,
// and loaded remains 0, so a filled model_sets is no sign of a finished load.
TEST_F(EffectAssetLoad, ASetWithoutAManifestRowFailsAfterTheSetsBeforeIt) {
  scenery.manifest.erase(214);
  std::string error, printed;
  EXPECT_FALSE(load(error, printed));
  EXPECT_EQ(error, "the manifest has no pack for model set 214");
  EXPECT_EQ(fx->assets.model_sets.size(), 4u);
  EXPECT_EQ(fx->assets.loaded, 0);
}

// The manifest row exists here but names nothing; it must give the same message as a missing row
// instead of an attempt to open a pack with an empty name.
TEST_F(EffectAssetLoad, AnEmptyPackNameCountsAsNoPack) {
  scenery.manifest[194].pack.clear();
  std::string error, printed;
  EXPECT_FALSE(load(error, printed));
  EXPECT_EQ(error, "the manifest has no pack for model set 194");
}

// ---- prepared models: only what the model has is patched ----

TEST(EffectSpecialModels, AShortQuadIsPatchedOnlyInTheVerticesItHas) {
  SlotModel three = fixtures::effect_quad_model(0, 1.0f);
  three.vertices.resize(3);
  // 0.5 is neither of the values checked below, so a coordinate that the preparation did not write
  // would show. Vertex 2 goes from (0.5, 0.5) to (1, 0), and the absent vertex 3 must not be
  // touched or added.
  for (ModelVertex& v : three.vertices) v.uv[0] = v.uv[1] = 0.5f;
  SlotModel copies[2];
  fx_prepare_quad_models(three, copies);
  ASSERT_EQ(copies[0].vertices.size(), 3u);
  EXPECT_EQ(copies[0].vertices[2].uv[0], 1.0f);
  EXPECT_EQ(copies[0].vertices[2].uv[1], 0.0f);
}

TEST(EffectSpecialModels, PatchedSetModelsWithoutSectionsAreLeftAsTheyAre) {
  EffectsAssets a;
  // 918 and 933 are the two ids the load patches. A set of 16 starting at 918 holds them at
  // indices 0 and 15, the two whose sections are emptied next.
  EffectModelSet s = quad_set(918, 16, 0);
  s.set.models[0].sections.clear();
  s.set.models[15].sections.clear();
  add_set(a, std::move(s));
  fx_patch_set_models(a);
  EXPECT_TRUE(a.model_sets[0].set.models[0].sections.empty());
  EXPECT_TRUE(a.model_sets[0].set.models[15].sections.empty());
}

// ---- model emits ----

TEST(EffectModelEmits, QuadCopiesAndFlagsFollowTheAdditiveBit) {
  auto fx = make_fx();
  fx->assets.quad_models[0] = fixtures::effect_quad_model(0, 1.0f);
  fx->assets.quad_models[1] = fixtures::effect_quad_model(0, 1.0f);
  fx->assets.quad_mesh = 7;
  struct Case {
    uint32_t flags, passed;
    int copy;
  };
  // Bit 0x8000 selects copy 1 and its absence copy 0, and the emit adds 0x20 either way: 0x8000
  // becomes 0x8020, and 9 becomes 0x29.
  for (const Case& c : {Case{0x8000u, 0x8020u, 1}, Case{9u, 0x29u, 0}}) {
    std::vector<DrawListEntry> items;
    fx_emit_quad_model(*fx, 44, kFxIdentity, c.flags, 0x80112233u, 9, kFxIdentity, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].flags, c.passed);
    // A pointer comparison: the item refers to the section array inside the assets and holds no
    // copy, so the assets must stay in place for as long as the items are used.
    EXPECT_EQ(items[0].parts, fx->assets.quad_models[c.copy].sections.data());
    EXPECT_EQ(items[0].texture_base, 44);
    EXPECT_EQ(items[0].mesh, 7);
    EXPECT_EQ(items[0].colour, 0x80112233u);
    EXPECT_EQ(items[0].list, 9);
  }
  std::vector<DrawListEntry> none;
  // Mesh -1 is what a failed upload leaves. The emit then appends nothing, rather than an item
  // without geometry.
  fx->assets.quad_mesh = -1;
  fx_emit_quad_model(*fx, 44, kFxIdentity, 0, 0, 9, kFxIdentity, none);
  EXPECT_TRUE(none.empty());
}

// The sets cover ids 10 to 13 and 12 to 15. Id 12 is index 2 of the first, giving mesh 102 and
// base 300; the second set would have given 100 and 500. Id 99 is in neither and adds no item.
TEST(EffectModelEmits, OverlappingIdsUseTheSetLoadedFirstAndMirrorZ) {
  auto fx = make_fx();
  add_set(fx->assets, quad_set(10, 4, 300));
  add_set(fx->assets, quad_set(12, 4, 500));
  std::vector<DrawListEntry> items;
  fx_emit_model_by_id(*fx, 12, translation(1, 2, 3), 9, 0, 0xFF00FF00u, kFxIdentity, items);
  fx_emit_model_by_id(*fx, 99, kFxIdentity, 9, 0, 0, kFxIdentity, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].texture_base, 300);
  EXPECT_EQ(items[0].mesh, 102);
  EXPECT_EQ(items[0].matrix.m[14], -3.0f);
  EXPECT_EQ(items[0].colour, 0xFF00FF00u);
}

// The model stands straight ahead of the eye on the z axis, so the turned axes stay on the
// diagonal and the matrix scale of 2 can be read directly from elements 0 and 10.
TEST(EffectModelEmits, FacingQuadTurnsToTheEyeWithTheMatrixScale) {
  auto fx = make_fx();
  fx->assets.facing_quad = fixtures::effect_quad_model(0, 1.0f);
  fx->assets.facing_mesh = 3;
  Mat4 m;
  mat4_scaling(&m, 2, 2, 2);
  m.m[12] = 0, m.m[13] = 0, m.m[14] = 10;
  std::vector<DrawListEntry> items;
  fx_emit_facing_quad(*fx, 5, m, 0x1, 0xFFFFFFFFu, 9, kFxIdentity, {0, 0, 0}, items);
  ASSERT_EQ(items.size(), 1u);
  // The emit adds 0x220 to the caller's 0x1.
  EXPECT_EQ(items[0].flags, 0x221u);
  // Scaled 2 along the view line (the mirror keeps the z axis's own z).
  EXPECT_NEAR(items[0].matrix.m[10], 2.0f, 1e-5f);
  EXPECT_NEAR(items[0].matrix.m[0], 2.0f, 1e-5f);
  EXPECT_NEAR(items[0].matrix.m[14], -10.0f, 1e-5f);
}

// ---- sprites ----

struct Sprites : ::testing::Test {
  EffectsPtr fx = make_fx();
  void kinds(std::initializer_list<SpriteKind> rows) { fx->table.sprite_kinds = rows; }
  // Builds one row of the kind table. A sprite's texture is this model plus its shown frame, so
  // model 50 at frame 1 draws with texture base 51.
  SpriteKind kind(int32_t frames, int32_t step, int32_t model = 50) {
    SpriteKind k;
    k.model = model;
    k.frames = frames;
    k.step = step;
    return k;
  }
  // Shown frames of slot 0 over the updates until it retires.
  std::vector<int32_t> shown() {
    std::vector<int32_t> out;
    // The first pass runs even when slot 0 is not live, and the limit of 20 ends the loop should a
    // sprite never retire. The frame is read after the step, so it belongs to the update just
    // made.
    for (int i = 0; i < 20 && (fx->sprites[0].live || i == 0); ++i) {
      fx_step_sprites(*fx);
      if (fx->sprites[0].visible) out.push_back(fx->sprites[0].shown_frame);
    }
    return out;
  }
};

// With four frames and a step of 3 the book shows frames 0 and 3 and then retires; with a step of
// 1 it shows all four. The test uses kind 3 because kinds 0 to 2 also have colour or scale
// behaviour tied to their index.
TEST_F(Sprites, FlipBooksShowEachSteppedFrameThenRetire) {
  kinds({kind(4, 1), kind(4, 1), kind(4, 1), kind(4, 3)});
  fx_spawn_sprite(*fx, 3, 1.0f, {0, 0, 0});
  EXPECT_EQ(shown(), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(fx->sprites[0].live, 0);
  fx_spawn_sprite(*fx, 3, 1.0f, {0, 0, 0});
  // Changed after the spawn, yet the run below shows every frame: the step is read from the table
  // during the updates and is not fixed when the sprite starts.
  fx->table.sprite_kinds[3].step = 1;
  EXPECT_EQ(shown(), (std::vector<int32_t>{0, 1, 2, 3}));
  // A kind without a model runs but is never drawn.
  fx->table.sprite_kinds[3].model = -1;
  fx_spawn_sprite(*fx, 3, 1.0f, {0, 0, 0});
  EXPECT_TRUE(shown().empty());
}

TEST_F(Sprites, SpawnTakesTheFirstFreeSlotWithItsOwnRandomState) {
  kinds({kind(4, 1)});
  // A copy of the generator state. Drawing from the copy predicts the spawn's two numbers without
  // advancing the system's own state; the order of the draws matters, since the first is shifted
  // by 15 and the second is not.
  uint32_t r = fx->random;
  const uint32_t r1 = static_cast<uint32_t>(effects_random(r)), r2 = static_cast<uint32_t>(effects_random(r));
  fx_spawn_sprite(*fx, 0, 2.5f, {1, 2, 3});
  EXPECT_EQ(fx->sprites[0].random, (r1 << 15) ^ r2);
  EXPECT_EQ(fx->sprites[0].current.m[13], 2.0f);
  EXPECT_EQ(fx->sprites[0].scale, 2.5f);
  fx_spawn_sprite(*fx, 1, 1.0f, {0, 0, 0});   // unknown kind
  fx_spawn_sprite(*fx, -1, 1.0f, {0, 0, 0});  // negative kind
  EXPECT_EQ(fx->sprites[1].live, 0);
  // With every slot taken a spawn is dropped. The scale of 9 marks slot 0, so an overwrite by the
  // new sprite would show.
  for (FxSprite& s : fx->sprites) s.live = 1;
  fx->sprites[0].scale = 9.0f;
  fx_spawn_sprite(*fx, 0, 1.0f, {0, 0, 0});
  EXPECT_EQ(fx->sprites[0].scale, 9.0f);  // nothing replaced
}

// Kind 0 fades, kind 1 is the rising puff and kind 2 pulses its scale. All three are spawned at
// once and stepped together, so one loop samples all of them.
TEST_F(Sprites, KindColoursAndPulse) {
  kinds({kind(30, 1), kind(10, 1), kind(100, 1)});
  fx_spawn_sprite(*fx, 0, 1.0f, {0, 0, 0});
  fx_spawn_sprite(*fx, 1, 1.0f, {0, 0, 0});
  fx_spawn_sprite(*fx, 2, 1.0f, {0, 0, 0});
  std::vector<uint32_t> fade, puff;
  std::vector<float> pulse;
  for (int i = 0; i < 30; ++i) {
    fx_step_sprites(*fx);
    fade.push_back(fx->sprites[0].colour >> 24);
    if (fx->sprites[1].live || i < 10) puff.push_back(fx->sprites[1].colour >> 24);
    pulse.push_back(fx->sprites[2].scale);
  }
  for (int f = 0; f <= 15; ++f) EXPECT_EQ(fade[static_cast<size_t>(f)], 0xFFu) << f;
  // 17 a frame runs from 238 at frame 16 down to 17 at frame 29, and joins the full value without
  // a jump, as 17 x 15 is 255.
  for (int f = 16; f <= 29; ++f) EXPECT_EQ(fade[static_cast<size_t>(f)], 17u * (30 - f)) << f;
  EXPECT_EQ(puff[0], 112u);
  EXPECT_EQ(puff[1], 101u);
  EXPECT_EQ(fx->sprites[1].live, 0);
  EXPECT_FLOAT_EQ(pulse[0], 1.0f);
  EXPECT_NEAR(pulse[1], 1.0993f, 1e-4f);
  // The puff rose 0.12 a step in its own growing frame.
  EXPECT_GT(fx->sprites[1].current.m[13], 1.2f);
}

// Progress taken as frame over frame count would be 0 / 0 here, and one NaN would spread through
// the whole matrix. The sprite must get its first colour, keep a finite matrix and retire in the
// same step.
TEST_F(Sprites, AKindWithoutFramesStaysFiniteAndRetiresAfterItsFirstStep) {
  kinds({kind(4, 1), SpriteKind{}});  // kind 1 zero-filled: frames 0, step 0
  fx->sprites[0] = {};
  fx_spawn_sprite(*fx, 1, 1.0f, {0, 0, 0});
  fx_step_sprites(*fx);
  const FxSprite& s = fx->sprites[0];
  EXPECT_EQ(s.live, 0);
  EXPECT_EQ(s.colour >> 24, 112u);
  for (float e : s.current.m) EXPECT_TRUE(std::isfinite(e));
}

// Two steps bring both sprites to shown frame 1, hence texture bases 51 and 71. The sprites come
// first in the item list and the marks after them, so items[5] is mark 3, the one with variant 1.
TEST_F(Sprites, DrawsFacingOrTurnedQuadsThenEveryImpactMark) {
  fx->assets.quad_models[0] = fixtures::effect_quad_model(0, 1.0f);
  fx->assets.quad_models[1] = fixtures::effect_quad_model(0, 1.0f);
  fx->assets.facing_quad = fixtures::effect_quad_model(0, 1.0f);
  fx->assets.quad_mesh = 1;
  fx->assets.facing_mesh = 2;
  SpriteKind turned = kind(4, 1, 70);
  turned.no_billboard = true;
  kinds({kind(4, 1, 50), turned});
  fx_spawn_sprite(*fx, 0, 1.0f, {0, 0, 0});
  fx_spawn_sprite(*fx, 1, 1.0f, {0, 0, 5});
  fx_step_sprites(*fx);
  fx_step_sprites(*fx);
  fx->impact_mark_count = kFxImpactMarks;
  fx->impact_marks[3].variant = 1;
  std::vector<DrawListEntry> items;
  fx_draw_sprites(*fx, 0.5f, kFxIdentity, {0, 0, -10}, items);
  ASSERT_EQ(items.size(), 2u + kFxImpactMarks);
  EXPECT_EQ(items[0].mesh, 2);  // facing quad, shown frame 1
  EXPECT_EQ(items[0].texture_base, 51);
  EXPECT_EQ(items[0].list, 9);
  EXPECT_EQ(items[1].mesh, 1);
  EXPECT_EQ(items[1].texture_base, 71);
  EXPECT_EQ(items[2].texture_base, 219);
  EXPECT_EQ(items[5].texture_base, 260);
  EXPECT_EQ(items[5].flags, 0x10420u);
  EXPECT_EQ(items[5].list, 8);
}

TEST_F(Sprites, AnEffectSetStartsItsSpritesAtThePosition) {
  kinds({kind(4, 1), kind(4, 1)});
  fx->table.effect_sets.resize(3);
  // Kind 7 has no row, so it is passed over without taking a slot, and the third sprite slot stays
  // free.
  fx->table.effect_sets[2].sprites = {1, 0, 7};
  fx_start_effect_set(*fx, 2, {4, 5, 6}, {0, 0, 0}, 3.0f);
  EXPECT_EQ(fx->sprites[0].kind, 1);
  EXPECT_EQ(fx->sprites[1].kind, 0);
  EXPECT_EQ(fx->sprites[1].scale, 3.0f);
  EXPECT_EQ(fx->sprites[1].current.m[12], 4.0f);
  EXPECT_EQ(fx->sprites[2].live, 0);
  fx_start_effect_set(*fx, 3, {0, 0, 0}, {0, 0, 0}, 1.0f);  // no such set: no sprites
  EXPECT_EQ(fx->sprites[2].live, 0);
}

}  // namespace
