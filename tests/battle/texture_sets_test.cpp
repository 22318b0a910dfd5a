// Texture caches and numbers on a renderer without a device: every upload
// is refused, so what is stored and printed shows the lookups' rules.
#include "src/battle/texture_sets.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <utility>

#include "src/render/render.h"
#include "tests/fixtures/scene_packs.h"

namespace {

// Follows a picture from a manifest row to a renderer id. Rows of kind texture-set expand into a
// table from number to picture name, and a lookup by number goes through that name to the cache,
// which asks its current pack and stores the result. Because the renderer has no device, a picture
// that is found still ends as -1, so the stored names and the text on stderr are what tell a try
// from a skip. The last test uploads whole model sets through the same cache.
AssetManifestRow set_row(const std::string& file, int32_t first, int32_t count) {
  AssetManifestRow r;
  r.kind = "texture-set";
  r.file = file;
  r.slot_a = first;
  r.slot_b = count;
  return r;
}

TEST(TextureNumbers, RowsNameTheirPicturesByFirstSlotAndIndex) {
  TextureNumbers n;
  scene_add_texture_set_names(n, set_row("textures/12", 300, 3));
  EXPECT_EQ(n, (TextureNumbers{{300, "textures/12/00.png"}, {301, "textures/12/01.png"}, {302, "textures/12/02.png"}}));
  n.clear();
  // A count of 101 reaches index 100, where the two-digit padding has to widen instead of cutting
  // the number.
  scene_add_texture_set_names(n, set_row("t", 0, 101));
  EXPECT_EQ(n[100], "t/100.png");
  n.clear();
  // A count of zero or less adds nothing, even with a valid first slot.
  scene_add_texture_set_names(n, set_row("t", 5, 0));
  scene_add_texture_set_names(n, set_row("t", 5, -2));
  EXPECT_TRUE(n.empty());
}

TEST(TextureNumbers, PictureNamesTakeTwoDigitsAtLeast) {
  // Padding applies to 0 through 9 only: -1 keeps its sign and gets no zero. INT32_MIN is here
  // because its magnitude does not fit in an int32_t.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "t/00.png"},
      {7, "t/07.png"},
      {99, "t/99.png"},
      {1999, "t/1999.png"},
      {-1, "t/-1.png"},
      {-42, "t/-42.png"},
      {INT32_MAX, "t/2147483647.png"},
      {INT32_MIN, "t/-2147483648.png"},
  };
  for (const auto& [index, name] : cases) EXPECT_EQ(scene_texture_picture_name("t", index), name) << index;
}

TEST(TextureNumbers, NumbersPastTheThirtyTwoBitRangeAreNotAdded) {
  TextureNumbers n;
  // Of five numbers only two fit. Adding the index in 32 bits would overflow at the third.
  scene_add_texture_set_names(n, set_row("top", INT32_MAX - 1, 5));
  EXPECT_EQ(n, (TextureNumbers{{INT32_MAX - 1, "top/00.png"}, {INT32_MAX, "top/01.png"}}));
}

// The listed row takes 102 and 103 from asset 10, although that id is lower, and 104 and 105 from
// asset 30. Asset 30 therefore first shows at 106, with its picture index 2, as indices still
// count from its own first slot.
TEST(TextureNumbers, ListedRowsWinThenLowerAssetIds) {
  AssetManifest m;
  m[10] = set_row("low", 100, 4);     // 100..103
  m[20] = set_row("listed", 102, 4);  // 102..105, listed
  m[30] = set_row("high", 104, 4);    // 104..107
  m[40] = set_row("negative", -3, 2);
  m[50] = set_row("negative_listed", -8, 2);
  AssetManifestRow model;
  model.kind = "model-set";
  model.slot_a = 200;
  model.slot_b = 2;
  m[60] = model;
  TextureNumbers n;
  n[999] = "stale";
  // 60 is a model set and 77 is not in the manifest; listing either has no effect. Listing 50 is
  // what lets its negative numbers in.
  scene_load_texture_sets(n, m, {20, 50, 60, 77});
  EXPECT_FALSE(n.count(999));
  EXPECT_EQ(n[100], "low/00.png");
  EXPECT_EQ(n[102], "listed/00.png");
  EXPECT_EQ(n[105], "listed/03.png");
  EXPECT_EQ(n[106], "high/02.png");
  EXPECT_EQ(n[-8], "negative_listed/00.png");
  // count is used for absent numbers because operator[] would insert them.
  EXPECT_FALSE(n.count(-3));   // unlisted with a negative first slot
  EXPECT_FALSE(n.count(200));  // not a texture set
}

// Members are destroyed in reverse order, so the pack goes before the folder that holds its file.
// The two entries hold one 4 by 4 block each: 8 bytes for code 1 and 16 for code 2.
struct CachePack : ::testing::Test {
  fixtures::DataFolder dir{"texture_cache"};
  Renderer renderer;  // no device: uploads give -1
  std::unique_ptr<PackFile> pack;
  void SetUp() override {
    PackBuilder b;
    fixtures::add_scene_texture(b, "a/00.png", 1, 4, 4, 8);
    fixtures::add_scene_texture(b, "a/01.png", 2, 4, 4, 16);
    pack = fixtures::make_scene_pack(dir, "stage_9", b);
    ASSERT_TRUE(pack);
  }
};

// The first failure is stored as -1 under its name, and the second call answers from that without
// printing. An empty name is neither stored nor printed.
TEST_F(CachePack, AMissingNamePrintsOnceAndStaysMinusOne) {
  TextureCache cache;
  cache.pack = pack.get();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(scene_texture_by_name(renderer, cache, "b/00.png"), -1);
  EXPECT_EQ(scene_texture_by_name(renderer, cache, "b/00.png"), -1);
  EXPECT_EQ(scene_texture_by_name(renderer, cache, ""), -1);
  // Without a pack the lookup still stores its failure, and the message puts (none) in place of
  // the pack's name.
  cache.pack = nullptr;
  EXPECT_EQ(scene_texture_by_name(renderer, cache, "c/00.png"), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "texture: no b/00.png in pack stage_9\ntexture: no c/00.png in pack (none)\n");
  EXPECT_EQ(cache.ids, (std::map<std::string, int32_t>{{"b/00.png", -1}, {"c/00.png", -1}}));
}

TEST_F(CachePack, NumbersLookUpTheirNamesAndUnknownNumbersStaySilent) {
  TextureCache cache;
  cache.pack = pack.get();
  const TextureNumbers numbers = {{7, "a/00.png"}};
  ::testing::internal::CaptureStderr();
  // A number missing from the table stops before the cache, so no name is stored.
  EXPECT_EQ(scene_texture_by_number(renderer, cache, numbers, 8), -1);
  EXPECT_TRUE(cache.ids.empty());
  EXPECT_EQ(scene_texture_by_number(renderer, cache, numbers, 7), -1);  // the upload is refused
  // A refused upload prints the same message as a missing entry, so this text alone does not prove
  // that the pack lacks the picture.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "texture: no a/00.png in pack stage_9\n");
  EXPECT_TRUE(cache.ids.count("a/00.png"));
}

// The cache starts on another pack, so the test can see both that the given pack is used during
// the call and that the old pointer is restored afterwards.
TEST_F(CachePack, IdsForNamesTriesOnlyWhatThePackHoldsAndPutsThePackBack) {
  TextureCache cache;
  PackFile other;
  other.name = "other";
  cache.pack = &other;
  TextureNumbers none = {{1, "x/00.png"}, {2, "y/00.png"}};
  ::testing::internal::CaptureStderr();
  scene_texture_ids_for_names(renderer, cache, none, pack.get());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(cache.ids.empty());
  EXPECT_EQ(cache.pack, &other);

  cache.ids["a/01.png"] = 5;  // known names are not asked again
  // One name of each sort: a/00.png is held and unknown, so it is tried; a/01.png is already
  // cached; x/00.png is not in the pack and leaves no entry.
  TextureNumbers some = {{1, "a/00.png"}, {2, "a/01.png"}, {3, "x/00.png"}};
  ::testing::internal::CaptureStderr();
  scene_texture_ids_for_names(renderer, cache, some, pack.get());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "texture: no a/00.png in pack stage_9\n");
  EXPECT_EQ(cache.ids, (std::map<std::string, int32_t>{{"a/00.png", -1}, {"a/01.png", 5}}));
  EXPECT_EQ(cache.pack, &other);
}

// Names in and out of name order, across names the cache already holds:
// each picture is tried once, in the numbers' order, and a known name is not.
TEST(TextureIdsForNames, NamesOutOfOrderAndAroundKnownOnesAreEachTriedOnce) {
  fixtures::DataFolder dir{"texture_ids_order"};
  PackBuilder b;
  for (const char* name : {"a/00.png", "a/01.png", "a/02.png", "a/03.png", "b/00.png", "c/00.png", "d/00.png"})
    fixtures::add_scene_texture(b, name, 1, 4, 4, 8);
  std::unique_ptr<PackFile> pack = fixtures::make_scene_pack(dir, "battle", b);
  ASSERT_TRUE(pack);
  Renderer renderer;
  TextureCache cache;
  cache.ids = {{"a/02.png", 5}, {"b/00.png", 6}};
  // Numbers 2 and 8 share a/01.png, which must print once. d/00.png comes before c/00.png, so the
  // messages follow the numbers, while the map of ids sorts by name.
  const TextureNumbers numbers = {{1, "a/00.png"}, {2, "a/01.png"}, {3, "b/00.png"}, {4, "a/02.png"}, {5, "a/03.png"},
                                  {6, "d/00.png"}, {7, "c/00.png"}, {8, "a/01.png"}, {9, "x/00.png"}};
  ::testing::internal::CaptureStderr();
  scene_texture_ids_for_names(renderer, cache, numbers, pack.get());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "texture: no a/00.png in pack battle\ntexture: no a/01.png in pack battle\n"
            "texture: no a/03.png in pack battle\ntexture: no d/00.png in pack battle\n"
            "texture: no c/00.png in pack battle\n");
  EXPECT_EQ(cache.ids, (std::map<std::string, int32_t>{{"a/00.png", -1},
                                                       {"a/01.png", -1},
                                                       {"a/02.png", 5},
                                                       {"a/03.png", -1},
                                                       {"b/00.png", 6},
                                                       {"c/00.png", -1},
                                                       {"d/00.png", -1}}));
}

TEST(TextureFormats, CodesOneAndTwoAreBc1AndBc3AndTheRestBc7) {
  EXPECT_EQ(scene_texture_upload_format(1), kUploadBc1);
  EXPECT_EQ(scene_texture_upload_format(2), kUploadBc3);
  for (uint32_t other : {0u, 3u, 7u}) EXPECT_EQ(scene_texture_upload_format(other), kUploadBc7);
}

TEST(ModelUpload, EveryModelGetsAMeshIdAndOneTextureIdPerPart) {
  Renderer renderer;
  TextureCache cache;
  ModelMeshes meshes;
  // A leftover id, which an empty set has to clear while still returning true.
  meshes.mesh_ids = {4};
  ModelSet empty;
  EXPECT_TRUE(scene_upload_model_set(renderer, cache, empty, meshes));
  EXPECT_TRUE(meshes.mesh_ids.empty());
  EXPECT_TRUE(meshes.texture_ids.empty());

  ModelSet set;
  set.models.resize(2);
  set.models[0].vertices.resize(3);
  set.models[0].sections.resize(2);
  // This model has no vertices but still gets an entry of -1, so mesh_ids stays in step with the
  // models' indices. Refused uploads do not make the call return false.
  set.models[1].sections.resize(1);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(scene_upload_model_set(renderer, cache, set, meshes));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // empty names are silent
  EXPECT_EQ(meshes.mesh_ids, (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(meshes.texture_ids, (std::vector<std::vector<int32_t>>{{-1, -1}, {-1}}));
}

}  // namespace
