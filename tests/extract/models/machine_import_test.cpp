// The four machine families through the extract driver over one source:
// their summary lines, their manifests joined into manifest.sexp, and the
// cook's and the battle loader's readers finding what they need.
#include <gtest/gtest.h>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/pack_plan.h"
#include "src/cook/plan/plan_readers.h"
#include "tests/extract/models/machine_test_util.h"

namespace {

using fixtures::AssetBytes;
using fixtures::MachineXbe;
using machine_tests::MachineRun;

TEST(MachineImport, WritesAllFourFamilies) {
  MachineXbe x;
  x.put_s32(0x25ABC0, 1);         // leg class 0's model
  x.put_s32(0x25AD28, 3);         // arm A class 0's weapon block
  x.put_u32(0x2415D0, 0x200000);  // leg class 0's graph root
  for (uint32_t i = 0; i < 21; ++i) {
    x.put_s32(0x259218 + 4 * i, 2);  // every leg class's motion set
    x.put_f32(0x22F338 + 8 * i + 4, 0.5f + static_cast<float>(i));
    x.put_f32(0x232470 + 8 * i, 1.5f);
  }
  std::vector<fixtures::MachineAsset> assets(4);
  assets[1] = {0, {0, 0, -1}, fixtures::machine_model_set_bytes(), "legs"};
  assets[2] = {4, {0, 0, 0}, fixtures::machine_motion_set_bytes(), "motion"};
  assets[3] = {1, {}, AssetBytes{}.u32(0, 1).u32(4, 16).u32(20, 1).u32(32, 32).f32(48, 2).size(64).bytes, "blocks"};
  MachineRun r("machine_import", x, assets);
  ExtractOutput output;
  output.root = r.out.root;
  std::string error;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool ok =
      import_run_extract(r.source, output, {"models", "fighters", "skeletons", "motion"}, &r.progress, error);
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok) << error;
  for (const char* line : {"models: 1 sets written, 0 unread\n", "fighters: written\n", "skeletons: 1 nodes\n",
                           "motion: 1 sets, 2 warnings\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  const std::string manifest = read_text(r.out.path("manifest.sexp"));
  for (const char* form :
       {"(model-set (asset 1)", "(table (name fighter-assets)", "(table (name vt-graphs)", "(motion-set (asset 2)"})
    EXPECT_NE(manifest.find(form), std::string::npos) << form;
  ModelSet model;
  ASSERT_TRUE(read_gltf_model(r.out.root, "models/mechs/0001_legs.gltf", model, error)) << error;
  MotionSet motion;
  ASSERT_TRUE(pack_cook_read_motion_sexp(r.out.path("motion/0002_motion.sexp"), motion, error)) << error;
  EXPECT_EQ(motion.clips.size(), 2u);
  FighterTable table;
  CookSettings settings;
  settings.data_dir = r.out.root;
  ASSERT_TRUE(catalog_load_fighter_assets(table, settings, error)) << error;
  EXPECT_EQ(table.leg_models[0], 1);
  ASSERT_EQ(table.weapon_blocks.size(), 1u);
  EXPECT_EQ(table.weapon_blocks[0].streams[0].size(), 1u);
  ASSERT_EQ(table.graph_nodes.size(), 1u);
  EXPECT_EQ(table.leg_graphs[0], 0);
  // The battle loader's leg forms: a row per class, the class where it
  // looks for it, and the values it takes.
  lsexp::SexpDocument doc = lsexp::sexp_parse(read_text(r.out.path("tables/fighter_assets.sexp")));
  struct Leg {
    const char* head;
    uint32_t class_at, rows_at;
  } legs[] = {{"motion-timing", 1, 2}, {"leg-radius", 0, 1}, {"leg-root-motion", 0, 1}, {"leg-attachments", 1, 3}};
  for (const Leg& leg : legs) {
    SCOPED_TRACE(leg.head);
    lsexp::SexpRef form;
    for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i)
      if (lsexp::sexp_atom_is(lsexp::sexp_head(lsexp::sexp_doc_form(doc, i)), leg.head))
        form = lsexp::sexp_doc_form(doc, i);
    ASSERT_TRUE(lsexp::sexp_is_valid(form));
    ASSERT_EQ(lsexp::sexp_child_count(form), 22u);
    for (uint32_t c = 0; c < 21; ++c)
      EXPECT_EQ(lsexp::sexp_text(lsexp::sexp_child(lsexp::sexp_child(form, c + 1), leg.class_at)), std::to_string(c));
  }
  EXPECT_NE(read_text(r.out.path("tables/fighter_assets.sexp")).find("  (20 0 20.5)\n"), std::string::npos);
  // The pack cook's plan places every asset, with the stage table and
  // picture registry that families of their own write.
  r.out.write("tables/stage_scene.sexp", fixtures::stage_scene_text(StageTable{}));
  r.out.write("ui/images.sexp", "");
  PackPlan plan;
  ASSERT_TRUE(build_pack_plan(settings, plan, error)) << error;
  EXPECT_EQ(plan.fighters.leg_models, table.leg_models);
  ASSERT_EQ(plan.manifest.count(1), 1u);
  EXPECT_EQ(plan.manifest.at(1).kind, "model-set");
  EXPECT_EQ(plan.manifest.at(1).file, "models/mechs/0001_legs.gltf");
  ASSERT_EQ(plan.manifest.count(2), 1u);
  EXPECT_EQ(plan.manifest.at(2).kind, "motion-set");
}

}  // namespace
