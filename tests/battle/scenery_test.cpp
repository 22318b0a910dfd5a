// The scenery load over the whole data folder, cooked once for the suite:
// what a fight start loads and prints, and how a load fails.
#include "src/battle/scenery.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/stage_assets.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

// Loads a whole Scenery from a data folder on disk and checks what the load fills, prints and
// reports on failure. The folder is written once and shared by the suite through a static pointer,
// while each test gets its own PackLibrary, Renderer and Scenery. SetUp opens the packs first,
// then the tests go through load, which silences the console and hands back the result and
// message. The failure tests also read the Scenery afterwards, since a failed load keeps the steps
// it had finished.
class SceneryLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new fixtures::DataFolder("scenery_load");
    fixtures::write_whole_data_folder(*folder);
    // Stage 1, the night of stage 0's kind, as the sample folder adds stages.
    StageTable stages = fixtures::whole_stage_table();
    // The manifest is read back, extended and written again, so the entries of the first write
    // stay beside those of stage 1. The whole folder must therefore be written before this.
    std::string manifest = fixture_read_file(folder->path("manifest.sexp"));
    manifest += fixtures::write_whole_stage(*folder, 1, stages);
    folder->write("manifest.sexp", manifest);
    // The table text is made last, from the same stages object that write_whole_stage was given,
    // so a row added there reaches the file.
    folder->write("tables/stage_scene.sexp", fixtures::stage_scene_text(stages));
  }
  static void TearDownTestSuite() {
    delete folder;
    // The pointer is static and outlives the suite, so it is cleared after the delete; a repeated
    // run sets it again in SetUpTestSuite.
    folder = nullptr;
  }
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on packs that
    // didn't open.
    ASSERT_TRUE(packs.open(folder->root, folder->root + "/cache", error)) << error;
  }
  // Loads the selector with build 0, catching what it prints.
  bool load(int32_t selector, std::string& error, std::string* printed = nullptr, int32_t build = 0) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both captures surround this one call and end before load returns. GoogleTest allows one
    // capture per stream, so one left running would abort the next.
    const bool ok = scene_load_scenery(scenery, renderer, packs, selector, build, error, {});
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    if (printed) *printed = out;
    return ok;
  }
  static fixtures::DataFolder* folder;
  PackLibrary packs;
  Renderer renderer;  // no device: every upload gives -1
  Scenery scenery;
};

fixtures::DataFolder* SceneryLoad::folder = nullptr;

TEST_F(SceneryLoad, AFightStartLoadsTheStageTheFirstMachineAndTheStageModels) {
  std::string error, printed;
  ASSERT_TRUE(load(0, error, &printed)) << error;
  EXPECT_EQ(printed,
            "build 0 row: body class 0, leg class 0, weapon classes 0 -1 -1 -1, colour 1\n"
            "stage 0 : 0 objects; fighter at 12.50 0.00 -30.25\n");
  EXPECT_FLOAT_EQ(scenery.fighter_start[3], 1.5707964f);
  EXPECT_EQ(scenery.stage_scene.selector, 0u);
  EXPECT_EQ(scenery.stage_scene.models.asset, 500);
  EXPECT_EQ(scenery.stage_scene.texture_set, 40);
  EXPECT_EQ(scenery.fighter_models[0].build, 0);
  EXPECT_EQ(scenery.fighter_models[0].part_sets[kMachineLegs].asset, 120);
  EXPECT_EQ(scenery.fighter_models[0].leg_motions.asset, 150);
  // The props, craft and sky sets of a day stage, then model set 214.
  const fixtures::StageAssetNumbers n = fixtures::stage_asset_numbers();
  // This stops the test before sets[0] to sets[3] are indexed on a shorter list.
  ASSERT_EQ(scenery.stage_models.sets.size(), 4u);
  EXPECT_EQ(scenery.stage_models.sets[0].models.asset, n.props[0]);
  EXPECT_EQ(scenery.stage_models.sets[1].models.asset, n.craft[0]);
  EXPECT_EQ(scenery.stage_models.sets[2].models.asset, n.sky[0]);
  EXPECT_EQ(scenery.stage_models.sets[3].models.asset, 214);
  EXPECT_EQ(scenery.stage_models.sets[3].models.first_slot, fixtures::kSharedSetFirst);
  EXPECT_EQ(scenery.stage_models.glow_quad.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(scenery.stage_models.glow_quad.vertices[1].uv[1], 1.0f);
  EXPECT_EQ(scenery.stage_models.glow_quad.sections[0].flags, 10u);
  // The lighting table, and the numbered pictures with the fight sets' first.
  EXPECT_FLOAT_EQ(scenery.lighting.records[1].fog_end, 300.0f);
  // The number needn't be the folder's name: 400 leads to folder 15570, while 319 leads to folder
  // 319.
  EXPECT_EQ(scenery.texture_numbers.at(400), "textures/numbered/15570/00.png");
  EXPECT_EQ(scenery.texture_numbers.at(319), "textures/numbered/319/00.png");
  // Every picture the stage and "battle" packs hold was tried (refused here).
  EXPECT_TRUE(scenery.textures.ids.count("textures/numbered/15570/01.png"));
  EXPECT_TRUE(scenery.textures.ids.count("textures/numbered/319/00.png"));
  // The load closes its packs, so a pack pointer kept here would dangle.
  EXPECT_EQ(scenery.textures.pack, nullptr);
  // A refused upload leaves -1 and isn't a failure of the load, which has returned true above.
  for (int32_t id : scenery.effect_textures) EXPECT_EQ(id, -1);
  // Nothing the load opened stays open.
  EXPECT_TRUE(packs.packs.empty());
}

TEST_F(SceneryLoad, ANightStageLoadsTheNightSetsAndTheSkyShipFliesItsRoute) {
  std::string error;
  ASSERT_TRUE(load(1, error)) << error;
  const fixtures::StageAssetNumbers n = fixtures::stage_asset_numbers();
  ASSERT_EQ(scenery.stage_models.sets.size(), 4u);
  // The number lists are indexed by day or night: stage 0 took entry 0, and stage 1 takes entry 1.
  EXPECT_EQ(scenery.stage_models.sets[0].models.asset, n.props[1]);
  EXPECT_EQ(scenery.stage_models.sets[1].models.asset, n.craft[1]);
  EXPECT_EQ(scenery.stage_models.night, 1);
  EXPECT_EQ(scenery.stage_models.sky.flying, 1);
  EXPECT_EQ(scenery.stage_scene.models.asset, 510);
}

TEST_F(SceneryLoad, FailuresStopTheLoadWithTheStepsMessage) {
  std::string error;
  EXPECT_FALSE(load(8, error));
  EXPECT_EQ(error, "no stage selector 8");
  // A failed load doesn't clear the Scenery, so callers must go by the return value and not by
  // whether fields are filled.
  EXPECT_EQ(scenery.manifest.count(214), 1u);  // the core tables were read first
  EXPECT_FLOAT_EQ(scenery.lighting.records[1].fog_end, 300.0f);
  EXPECT_FALSE(load(-1, error));
  EXPECT_EQ(error, "no stage selector -1");
  // Selector 0 is valid here, so the message comes from the build row. The nullptr is needed to
  // reach the build argument.
  EXPECT_FALSE(load(0, error, nullptr, 9999));
  EXPECT_EQ(error, "no build row 9999");
}

TEST_F(SceneryLoad, AMissingBattlePackFailsTheLoadAfterTheStage) {
  // This edits the opened plan in memory and leaves the shared folder whole for the other tests.
  // remove_if moves the kept packs to the front and erase cuts off the rest.
  packs.plan.packs.erase(std::remove_if(packs.plan.packs.begin(), packs.plan.packs.end(),
                                        [](const PlanPack& p) { return p.name == "battle"; }),
                         packs.plan.packs.end());
  std::string error;
  EXPECT_FALSE(load(0, error));
  EXPECT_EQ(error, "no pack battle in the plan");
  // The stage parts are already filled, which shows that the stage step comes before the battle
  // pack is needed.
  EXPECT_EQ(scenery.stage_scene.models.asset, 500);
  EXPECT_EQ(scenery.stage_models.sets.size(), 4u);
}

TEST_F(SceneryLoad, ReplacingAMachineTakesSlotsOneToFiveOnly) {
  std::string error;
  ASSERT_TRUE(load(0, error)) << error;
  ::testing::internal::CaptureStdout();
  // Slots 0 and 6 lie just outside the range. The checks are EXPECT until the capture is released,
  // because an ASSERT returning early would leave stdout captured for the next test.
  EXPECT_FALSE(scene_replace_fighter_model(scenery, renderer, packs, 0, 7, error));
  EXPECT_FALSE(scene_replace_fighter_model(scenery, renderer, packs, 6, 7, error));
  EXPECT_EQ(scenery.fighter_models[0].build, 0);
  EXPECT_TRUE(scene_replace_fighter_model(scenery, renderer, packs, 2, 7, error)) << error;
  // The whole output is compared, so the two refused calls must have printed nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "build 7 frame: body class 2, leg class 0, weapon classes -1 -1 30 30, colour 2\n");
  EXPECT_EQ(scenery.fighter_models[2].part_sets[kMachineBackB].asset, 131);
  EXPECT_EQ(&scene_fighter_model_slot(scenery, 2), &scenery.fighter_models[2]);
  // An index out of range gives slot 0 and not a null or a read past the array.
  EXPECT_EQ(&scene_fighter_model_slot(scenery, 9), &scenery.fighter_models[0]);
  EXPECT_TRUE(packs.packs.empty());
}

TEST(SceneryRecord, AConstructedRecordIsEmptyAndSafeToDestroy) {
  auto s = std::make_unique<Scenery>();
  // Zero is a real stage selector, so an unloaded record holds the largest unsigned value instead.
  EXPECT_EQ(s->stage_scene.selector, 0xFFFFFFFFu);
  EXPECT_EQ(s->stage_scene.texture_set, -1);
  EXPECT_FLOAT_EQ(s->stages.lod_mid, 120.0f);
  EXPECT_EQ(s->fighter_models[3].build, -1);
  EXPECT_EQ(s->effect_textures[2], -1);
  EXPECT_FLOAT_EQ(s->fighter_start[0], 0.0f);
  // Destroying the record here, with nothing loaded and no renderer at hand, keeps a crash in the
  // destructor inside this test.
  s.reset();
}

}  // namespace
