// Trophy models: the set lookup of a model id, the model matrix against GLM,
// and, over the whole fixture folder on a renderer without a device, one
// manifest read and one set load per visit, items for the second scene pass
// by layer, and the two failure reports told once.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <string>

#include "src/battle/trophy_scene.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/story/town_trophies.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/trophy_assets.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

AssetManifestRow row(const char* kind, int32_t first, int32_t count) {
  AssetManifestRow r;
  r.kind = kind;
  r.slot_a = first;
  r.slot_b = count;
  return r;
}

TEST(TrophySet, ModelIdsFindTheFirstModelSetRowThatHoldsThem) {
  AssetManifest m;
  m[7] = row("texture-set", 100, 50);
  m[9] = row("model-set", 100, 10);
  m[12] = row("model-set", 105, 10);            // overlaps 9: the lower asset id wins
  m[20] = row("model-set", -5, 100);            // no first slot: never matches
  m[30] = row("model-set", INT32_MAX - 5, 10);  // first + count past the 32-bit range
  const struct {
    int32_t model, asset;
  } cases[] = {
      {99, -1},        {100, 9},        {109, 9}, {110, 12},           {114, 12},
      {115, -1},       {0, -1},         {-1, -1}, {INT32_MAX - 6, -1}, {INT32_MAX - 5, 30},
      {INT32_MAX, 30}, {INT32_MIN, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(town_trophy_set_of_model(m, c.model), c.asset) << c.model;
}

TEST(TrophySet, TheModelMatrixIsGlmsProductOfTheTurnsAndTheMove) {
  const struct {
    float position[3], rotation[3], spin;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 0},
      {{0, -2, -3}, {-0.39f, 0, 0}, 0.5f},
      {{4.6f, 0.1f, 3.6f}, {-0.4f, 0.3f, 0.11f}, 7.25f},
      {{-1, 2, 0.5f}, {1.2f, -2.0f, -0.7f}, -3.0f},
  };
  for (const auto& c : cases) {
    const Mat4 m = town_trophy_model_matrix(c.position, c.rotation, c.spin);
    glm::mat4 g = glm::translate(glm::mat4(1), glm::vec3(c.position[0], c.position[1], -c.position[2]));
    g = glm::rotate(g, c.rotation[2], glm::vec3(0, 0, 1));
    g = glm::rotate(g, -c.rotation[1], glm::vec3(0, 1, 0));
    g = glm::rotate(g, -c.rotation[0], glm::vec3(1, 0, 0));
    g = glm::rotate(g, -c.spin, glm::vec3(0, 1, 0));
    for (int col = 0; col < 4; ++col)
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(m.m[4 * col + r], g[col][r], 1e-5f) << col << " " << r;
  }
}

int uploads = 0;
bool counting_upload(Renderer& r, TrophyModels& t, int32_t asset, TrophyModelSet& set, const PackFile& pack,
                     int32_t texture_set) {
  ++uploads;
  return battle_trophy_scene_calls().upload(r, t, asset, set, pack, texture_set);
}
const TrophySceneCalls kCounting = {counting_upload, battle_trophy_scene_calls().draw};

struct TrophyDraw : ::testing::Test {
  static inline fixtures::DataFolder* folder = nullptr;
  PackLibrary packs;
  Renderer renderer;  // no device: uploads give -1, the passes still build items
  Ui ui;
  TrophyModels t;
  const float at[3] = {0, -0.5f, -3};
  const float turn[3] = {-0.3f, 0, 0};

  static void SetUpTestSuite() {
    folder = new fixtures::DataFolder("town_trophies");
    fixtures::write_whole_data_folder(*folder);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(packs.open(folder->root, folder->root + "/cache", error)) << error;
    ui.packs = &packs;
    ui.renderer = &renderer;
    t.calls = &kCounting;
    uploads = 0;
  }
  // The items one draw adds, with how many of them go to the late pass.
  std::pair<size_t, size_t> draw(int32_t model, int32_t layer) {
    const size_t before = ui.arena.items.size();
    town_trophy_draw(ui, t, model, at, turn, 0.25f, layer);
    size_t late = 0;
    for (size_t i = before; i < ui.arena.items.size(); ++i) late += ui.arena.items[i].late;
    return {ui.arena.items.size() - before, late};
  }
};

TEST_F(TrophyDraw, OneManifestReadAndSetLoadPerVisitWithLateItemsOnlyOnLayer13) {
  constexpr int32_t first = fixtures::kTrophyFirstModel;
  EXPECT_EQ(t.manifest_read, 0);  // nothing read before the first draw
  const auto [items, late] = draw(first, kTrophyLateLayer);
  EXPECT_EQ(t.manifest_read, 1);
  EXPECT_GT(items, 0u);
  EXPECT_EQ(late, items);
  EXPECT_TRUE(ui.arena_used);
  const auto [items2, late2] = draw(first + 7, 2);  // the same set's last model
  EXPECT_GT(items2, 0u);
  EXPECT_EQ(late2, 0u);
  EXPECT_EQ(draw(first + fixtures::kTrophyCount, kTrophyLateLayer).first, 0u);  // first + count is outside
  EXPECT_EQ(draw(first - 1, kTrophyLateLayer).first, 0u);
  EXPECT_EQ(uploads, 1);
  ASSERT_EQ(t.models.size(), 1u);
  EXPECT_EQ(t.models.begin()->first, fixtures::kTrophySetAsset);
  EXPECT_EQ(t.models.begin()->second.first, first);
  ASSERT_NE(t.scene, nullptr);
  EXPECT_EQ(t.scene->meshes.at(fixtures::kTrophySetAsset).mesh_ids.size(), size_t{fixtures::kTrophyCount});

  // Leaving empties the set, keeping its wiring; the next visit reads again.
  town_trophy_release(ui, t);
  EXPECT_EQ(t.manifest_read, 0);
  EXPECT_TRUE(t.models.empty());
  EXPECT_EQ(t.scene, nullptr);
  EXPECT_EQ(t.calls, &kCounting);
  EXPECT_GT(draw(first + 3, 2).first, 0u);
  EXPECT_EQ(t.manifest_read, 1);
  EXPECT_EQ(uploads, 2);
}

TEST_F(TrophyDraw, NothingWithoutARendererOrAfterAFailedManifest) {
  ui.renderer = nullptr;
  EXPECT_EQ(draw(fixtures::kTrophyFirstModel, 13).first, 0u);
  EXPECT_EQ(t.manifest_read, 0);

  ui.renderer = &renderer;
  ui.packs = nullptr;
  ::testing::internal::CaptureStderr();
  draw(fixtures::kTrophyFirstModel, 13);
  draw(fixtures::kTrophyFirstModel, 13);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "trophies: no pack library\n");
  EXPECT_EQ(t.manifest_failed, 1);
  ui.packs = &packs;  // failed for good until the release
  EXPECT_EQ(draw(fixtures::kTrophyFirstModel, 13).first, 0u);
  town_trophy_release(ui, t);
  EXPECT_GT(draw(fixtures::kTrophyFirstModel, 13).first, 0u);
}

TEST_F(TrophyDraw, ASetThatCannotBeReadIsToldOnceAndNeverTriedAgain) {
  town_trophy_release(ui, t);
  std::string error;
  ASSERT_TRUE(packs.core.read_manifest(t.manifest, error)) << error;
  t.manifest_read = 1;
  AssetManifestRow& set = t.manifest.at(fixtures::kTrophySetAsset);
  const struct {
    const char* pack;
    const char* told;
  } cases[] = {
      {"", "trophy 3100: the set names no pack\n"},
      {"core", "trophy 3100: "},  // a pack without the set: the read's own message follows
  };
  for (const auto& c : cases) {
    t.models.clear();
    set.pack = c.pack;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(draw(fixtures::kTrophyFirstModel, 13).first, 0u);
    EXPECT_EQ(draw(fixtures::kTrophyFirstModel + 1, 13).first, 0u);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told.rfind(c.told, 0), 0u) << told;
    EXPECT_EQ(told.find('\n'), told.size() - 1) << told;  // one line
    ASSERT_EQ(t.models.size(), 1u);
    EXPECT_EQ(t.models.begin()->second.loaded, 0);
  }
  EXPECT_EQ(uploads, 0);
}

}  // namespace
