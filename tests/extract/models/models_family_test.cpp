// The models family over a small source: which folder each model set goes
// to, which texture set and preview paint it takes, its manifest form, and
// that every model reads back through the cook and passes the validator.
#include <gtest/gtest.h>

#include <filesystem>

#include "src/cook/plan/plan_readers.h"
#include "tests/extract/models/machine_test_util.h"
#include "tests/extract/models/writer_test_tools.h"
#include "tests/fixtures/model_set_bytes.h"
#include "tools/extract/models/models_family.h"

namespace {

using fixtures::MachineAsset;
using fixtures::MachineXbe;
using machine_tests::MachineRun;

constexpr uint32_t kBodyModels = 0x25AB88;
constexpr uint32_t kLegModels = 0x25ABC0;
constexpr uint32_t kArmAModels = 0x25ACA0;
constexpr uint32_t kStageModels = 0x2211C4;
constexpr uint32_t kPartColours = 0x25AAE0;
constexpr uint32_t kPaintLists = 0x200000;  // free space of the data section

MachineAsset model(int32_t p2, const std::string& archive = "parts", int32_t p0 = 7) {
  return {0, {p0, 0, p2}, fixtures::machine_model_set_bytes(), archive};
}

// Leg class `cls` is model `key` with part colours starting at `paint`.
void put_leg(MachineXbe& x, uint32_t cls, int32_t key, int32_t paint) {
  x.put_s32(kLegModels + 4 * cls, key);
  x.put_u32(kPartColours + 8 * cls, kPaintLists + 0x100 * cls);
  x.put_s32(kPaintLists + 0x100 * cls, paint);
}

struct Expected {
  int32_t asset;
  std::string form;     // whole manifest form
  std::string texture;  // the first section's picture as the cook reads it back
};

TEST(ModelsFamily, SortsPaintsAndFormsEverySet) {
  MachineXbe x;
  x.put_s32(kBodyModels, 0);  // asset 0 in a table counts for nothing
  x.put_s32(kBodyModels + 4, 3);
  x.put_s32(kStageModels, 3);  // machine and stage: a stage
  put_leg(x, 0, 2, 5);
  put_leg(x, 1, 7, 6);   // the same archive: the first class's paint wins it
  put_leg(x, 2, 8, -1);  // a negative paint is no paint
  x.put_s32(kArmAModels, 4);
  x.put_s32(kArmAModels + 4, 9);
  std::vector<MachineAsset> assets(15);
  assets[0] = model(-1);
  assets[1] = model(-1);          // in no table: misc, no pictures
  assets[2] = model(-1, "legs");  // a leg model: its own class's paint
  assets[3] = model(-1);          // stage
  assets[4] = model(-1, "legs");  // the archive's first paint
  assets[5] = {3, {0, 0}, fixtures::AssetBytes{}.u32(0, 1).u32(4, 3).size(64).bytes, "tex"};
  assets[6] = {3, {0, 0}, {1, 2, 3, 4}, "tex"};  // under 8 bytes: no count
  assets[7] = model(-1, "legs");
  assets[8] = model(-1, "other");  // a machine part whose archive has no paint
  assets[9] = model(5);            // its own texture set
  assets[10] = model(6);
  assets[11] = {0, {1, 2, 3}, {}, "parts"};  // unreadable
  assets[12] = {0, {1, 2, 3}, fixtures::AssetBytes{}.u32(0, MODEL_SET_FORMAT_PLAIN).u32(4, 0).bytes, "parts"};
  assets[13] = {0, {1, 2, 3}, {1, 2, 3, 4, 5, 6, 7, 8}, "parts"};
  assets[14] = {0, {1, 2}, fixtures::machine_model_set_bytes(), "parts"};  // two parameters: not a model set
  MachineRun r("models_family", x, assets);
  const auto run = r.run(write_models_family);
  ASSERT_TRUE(run.ok) << run.err;
  EXPECT_EQ(run.out, "models: 9 sets written, 3 unread\n");
  EXPECT_EQ(run.err,
            "models: asset 11: unreadable\n"
            "models: asset 12: \n"
            "models: asset 13: not a model set\n");
  EXPECT_EQ(run.asked, 12);
  auto form = [&](int32_t m, int32_t p2, const std::string& preview, const std::string& file) {
    return "(model-set (asset " + std::to_string(m) + ") (source \"" + import_asset_source(r.source, m) +
           "\") (slots 7 0) (texture-set " + std::to_string(p2) + ")" + preview + " (objects 2) (file \"" + file +
           "\"))";
  };
  const std::vector<Expected> expected = {
      {0, form(0, -1, "", "models/misc/0000_parts.gltf"), ""},
      {1, form(1, -1, "", "models/misc/0001_parts.gltf"), ""},
      {2, form(2, -1, " (preview-paint 5)", "models/mechs/0002_legs.gltf"), "textures/0005_tex/00.png"},
      {3, form(3, -1, "", "models/stages/0003_parts.gltf"), ""},
      {4, form(4, -1, " (preview-paint 5)", "models/mechs/0004_legs.gltf"), "textures/0005_tex/00.png"},
      {7, form(7, -1, " (preview-paint 6)", "models/mechs/0007_legs.gltf"), ""},
      {8, form(8, -1, "", "models/mechs/0008_other.gltf"), ""},
      {9, form(9, 5, "", "models/mechs/0009_parts.gltf"), "textures/0005_tex/01.png"},
      // A texture set too short for its count names no pictures.
      {10, form(10, 6, "", "models/misc/0010_parts.gltf"), ""},
  };
  ASSERT_EQ(run.manifest.forms.size(), expected.size());
  std::string files;
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.asset);
    EXPECT_EQ(run.manifest.forms[i], e.form);
    const std::string rel = e.form.substr(e.form.find("(file \"") + 7, e.form.size() - e.form.find("(file \"") - 10);
    ModelSet set;
    std::string error;
    ASSERT_TRUE(read_gltf_model(r.out.root, rel, set, error)) << error;
    EXPECT_EQ(set.asset, e.asset);
    EXPECT_EQ(set.first_slot, 7);
    ASSERT_EQ(set.models.size(), 2u);
    ASSERT_FALSE(set.models[0].sections.empty());
    EXPECT_EQ(set.models[0].sections[0].texture, e.texture);
    files += " '" + r.out.path(rel) + "'";
  }
  int status = 0;
  const std::string report = writer_tests::validate_gltf(files, &status);
  EXPECT_EQ(status, 0) << report;
}

TEST(ModelsFamily, HonoursSelectionAndStop) {
  MachineXbe x;
  MachineRun r("models_select", x, {model(-1), model(-1), model(-1)});
  auto run = r.run(write_models_family, {1});
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.manifest.forms.size(), 1u);
  EXPECT_NE(run.manifest.forms[0].find("(asset 1)"), std::string::npos);
  r.progress.asked = 0;
  r.progress.stop = true;
  run = r.run(write_models_family);
  EXPECT_TRUE(run.ok);
  EXPECT_TRUE(run.manifest.forms.empty());
  EXPECT_EQ(run.asked, 3);
  EXPECT_EQ(run.out, "models: 0 sets written, 0 unread\n");
}

TEST(ModelsFamily, AFailedWriteEndsTheFamily) {
  MachineXbe x;
  MachineRun r("models_fail", x, {model(-1), model(-1)});
  r.out.write("models/misc", "a file where the folder goes");
  const auto run = r.run(write_models_family);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.err, "models: can't write " + r.out.path("models/misc/0000_parts.gltf") + "\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.manifest.forms.empty());
}

}  // namespace
