/*
 * Builds pack plans from five small text inputs and checks which packs come out, in what order,
 * with which items, and how their hashes behave. Each test fills an Inputs, writes it into a
 * temporary data folder with write_inputs and runs build, which only plans and cooks nothing.
 * describe() turns a plan into one string per pack, so a whole plan can be compared at once. The
 * hash test also stores a plan through PackBuilder to compare the bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "src/cook/pack_plan.h"
#include "src/cook/plan/plan_readers.h"
#include "src/packs/pack_file.h"
#include "tests/fixtures/data_folder.h"

namespace {

// A default Inputs is valid: the three texts are empty files, and the two tables are written out
// with their default values.
struct Inputs {
  std::string manifest;
  std::string images;
  StageTable stages;
  std::string graphs;
  FighterTable fighters;
};

// All five files are written even when empty, because the builder fails if one of them can't be
// opened.
void write_inputs(const fixtures::DataFolder& d, const Inputs& in) {
  d.write("manifest.sexp", in.manifest);
  d.write("ui/images.sexp", in.images);
  d.write("tables/stage_scene.sexp", fixtures::stage_scene_text(in.stages));
  d.write("tables/vt_graphs.sexp", in.graphs);
  d.write("tables/fighter_assets.sexp", fixtures::fighter_assets_text(in.fighters));
}

// One line per pack: its name, then kind/asset/name/untextured of each item.
std::vector<std::string> describe(const PackPlan& plan) {
  std::vector<std::string> out;
  for (const PlanPack& p : plan.packs) {
    std::string s = p.name + ":";
    for (const PlanItem& it : p.items) {
      // An item without an asset shows -1, and one without a name ends at its slash, so "6/-1/" is
      // a complete item.
      s += " " + std::to_string(it.kind) + "/" + std::to_string(it.asset) + "/" + it.name + (it.untextured ? "/u" : "");
    }
    out.push_back(s);
  }
  return out;
}

bool build(const fixtures::DataFolder& d, PackPlan& plan, std::string& err) {
  CookSettings s;
  s.data_dir = d.root;
  return build_pack_plan(s, plan, err);
}

// No picture is written to this folder, yet the battle pack lists four: the plan names its
// textures without needing the files.
TEST(PackPlan, EmptyDataFolder) {
  fixtures::DataFolder d("plan-empty");
  write_inputs(d, Inputs{});
  PackPlan plan;
  std::string err;
  ASSERT_TRUE(build(d, plan, err)) << err;
  EXPECT_EQ(describe(plan), (std::vector<std::string>{
                                "core: 6/-1/ 7/-1/ 8/-1/ 9/-1/ 5/-1/ui/images.sexp 10/-1/pc_art.sexp",
                                "battle: 0/-1/textures/systemdata/bump_light.png 0/-1/textures/systemdata/"
                                "yurayuraTest.png 0/-1/textures/systemdata/wave02.png "
                                "0/-1/textures/systemdata/muteki01.png",
                            }));
  EXPECT_EQ(plan.sources,
            (std::vector<std::string>{"manifest.sexp", "tables/stage_scene.sexp", "tables/fighter_assets.sexp",
                                      "tables/vt_graphs.sexp", "ui/images.sexp"}));
  EXPECT_TRUE(plan.manifest.empty());
  // These defaults went out through the table text and came back through the reader. A model_set
  // of -1 marks a stage without a model.
  EXPECT_EQ(plan.stages.lod_mid, 120.0f);
  EXPECT_EQ(plan.stages.stages[3].model_set, -1);
}

// The ids overlap on purpose. Texture set 40 serves three models, model 100 is used by both a
// stage and a body, and sets 200 and 201 point at the same picture, so the expected plan shows how
// shared assets are placed.
Inputs full_inputs() {
  Inputs in;
  in.manifest =
      "(table (name a) (file \"tables/a.sexp\"))\n"
      "(model-set (asset 194) (file \"models/misc/0194.gltf\"))\n"
      "(texture-set (asset 40) (dir \"textures/0040_t\") (texture (file \"01.png\") (format dxt1) (size 8 8))"
      " (texture (file \"00.png\") (format dxt5) (size 16 8)))\n"
      "(model-set (asset 500) (texture-set 40) (file \"models/stages/0500.gltf\"))\n"
      "(collision-grid (asset 501) (file \"collision/0501.sexp\"))\n"
      "(model-set (asset 100) (texture-set 40) (file \"models/mechs/0100.gltf\"))\n"
      "(model-set (asset 120) (texture-set 40) (file \"models/mechs/0120.gltf\"))\n"
      "(motion-set (asset 160) (file \"motion/0160.sexp\"))\n"
      "(motion-set (asset 150) (file \"motion/0150.sexp\"))\n"
      "(motion-set (asset 170) (file \"motion/0170.sexp\"))\n"
      "(motion-set (asset 171) (file \"motion/0171.sexp\"))\n"
      "(motion-set (asset 172) (file \"motion/0172.sexp\"))\n"
      "(texture-set (asset 200) (dir \"textures/0200_p\") (texture (file \"00.png\")))\n"
      "(texture-set (asset 201) (dir \"textures/0200_p\") (texture (file \"00.png\")))\n"
      "(motion-set (asset 999) (source \"DATA/X/CAB.MOT+0x4\") (file \"motion/0999.sexp\"))\n"
      "(motion-set (asset 998) (file \"motion/0998.sexp\"))\n"
      "(ui-layouts (file \"ui/layouts/title.sexp\")) (ui-layouts (file readme)) (ui-layouts (file \"a.b/c\"))\n"
      "(scripts (file \"scripts/s.sexp\"))\n"
      "(nav-graph (selectors 0 9) (file \"tables/nav.sexp\"))\n"
      "(font (file \"ui/font.png\"))\n";
  in.images =
      "(standard-image (file \"std.png\") (screens title))\n"
      "(image (file \"shop/icon.png\"))\n"
      "(image (file \"logo.png\"))\n";
  in.stages.stages[0].model_set = 500;
  in.stages.stages[0].collision = 501;
  in.stages.stages[1].model_set = 100;
  in.fighters.body_models = {100};
  in.fighters.body_motions = {160};
  in.fighters.leg_models = {120};
  in.fighters.leg_motions = {150};
  // The two arm lists differ in length, which shows how they are interleaved: the leg pack takes
  // 170, then 172, then 171.
  in.fighters.arm_a_motions = {170, 171};
  in.fighters.arm_b_motions = {172};
  in.fighters.part_paints = {{200, 201}};
  return in;
}

TEST(PackPlan, NamingRulesAndCreationOrder) {
  fixtures::DataFolder d("plan-full");
  write_inputs(d, full_inputs());
  PackPlan plan;
  std::string err;
  ASSERT_TRUE(build(d, plan, err)) << err;
  // Inside a pack the textures keep the manifest's order, here 01 before 00, unlike plan.textures
  // below, which is sorted by file.
  const std::string t40 = " 0/40/textures/0040_t/01.png 0/40/textures/0040_t/00.png";
  // Shared assets are repeated where needed: stage_1 lists set 40 again after stage_0. body_0 and
  // leg_0 take their models untextured, so they list no textures. The one picture of sets 200 and
  // 201 appears once in paint_0. Screen packs are named by the layout's file name without folder
  // or extension, ui packs by the first folder or else the whole file name, and leftover motions
  // by the source's file name in lower case, as CAB.MOT gives cab_cab; without a source the name
  // is just cab_.
  EXPECT_EQ(describe(plan),
            (std::vector<std::string>{
                "core: 6/-1/ 7/-1/ 8/-1/ 9/-1/ 5/-1/tables/a.sexp 5/-1/ui/images.sexp 10/-1/pc_art.sexp "
                "1/-1/ui/font.png 5/-1/ 0/-1/ui/images/std.png",
                "battle: 2/194/models/misc/0194.gltf 0/-1/textures/systemdata/bump_light.png "
                "0/-1/textures/systemdata/yurayuraTest.png 0/-1/textures/systemdata/wave02.png "
                "0/-1/textures/systemdata/muteki01.png",
                "stage_0: 2/500/models/stages/0500.gltf" + t40 + " 4/501/collision/0501.sexp 5/-1/tables/nav.sexp",
                "stage_1: 2/100/models/mechs/0100.gltf" + t40,
                "body_0: 2/100/models/mechs/0100.gltf/u 3/160/motion/0160.sexp",
                "leg_0: 2/120/models/mechs/0120.gltf/u 3/150/motion/0150.sexp 3/170/motion/0170.sexp "
                "3/172/motion/0172.sexp 3/171/motion/0171.sexp",
                "paint_0: 0/200/textures/0200_p/00.png",
                "screen_title: 5/-1/ui/layouts/title.sexp 1/-1/ui/images/std.png",
                "screen_readme: 5/-1/readme",
                "screen_c: 5/-1/a.b/c",
                "ui_shop: 1/-1/ui/images/shop/icon.png",
                "ui_logo.png: 1/-1/ui/images/logo.png",
                "text: 5/-1/scripts/s.sexp",
                "cab_cab: 3/999/motion/0999.sexp",
                "cab_: 3/998/motion/0998.sexp",
            }));
  // A row's pack is the first one that took the asset: model 100 is also in body_0, but stage_1
  // was made earlier.
  EXPECT_EQ(plan.manifest.at(100).pack, "stage_1");
  EXPECT_EQ(plan.manifest.at(40).pack, "stage_0");
  EXPECT_EQ(plan.manifest.at(201).pack, "paint_0");
  EXPECT_EQ(plan.manifest.at(100).texture_set, 40);
  EXPECT_EQ(plan.manifest.at(100).file, "models/mechs/0100.gltf");
  for (const auto& [id, row] : plan.manifest) EXPECT_FALSE(row.pack.empty()) << id;
  // Two from set 40 and one each from 200 and 201. The same path listed by two sets is kept twice
  // here, although the paint pack holds it once.
  ASSERT_EQ(plan.textures.size(), 4u);
  EXPECT_EQ(plan.textures[0].file, "textures/0040_t/00.png");
  EXPECT_EQ(plan.textures[0].format, "dxt5");
  EXPECT_EQ(plan.textures[1].file, "textures/0040_t/01.png");
  const PlanTexture* t = pack_plan_find_texture(plan, "textures/0040_t/01.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 8);
  EXPECT_EQ(pack_plan_find_texture(plan, "textures/0040_t/02.png"), nullptr);
  // The lookup needs the whole path, so a prefix of two existing names finds nothing.
  EXPECT_EQ(pack_plan_find_texture(plan, "textures/0040_t/0"), nullptr);
  ASSERT_NE(pack_plan_find_pack(plan, "leg_0"), nullptr);
  EXPECT_EQ(pack_plan_find_pack(plan, "leg_1"), nullptr);
}

TEST(PackPlan, DuplicateIdsLaterWins) {
  fixtures::DataFolder d("plan-dup");
  Inputs in;
  in.manifest =
      "(texture-set (asset 5) (dir \"textures/a\") (texture (file \"00.png\")))\n"
      "(motion-set (asset 5) (slots 3 4) (file \"motion/5.sexp\"))\n";
  write_inputs(d, in);
  PackPlan plan;
  std::string err;
  ASSERT_TRUE(build(d, plan, err)) << err;
  EXPECT_EQ(plan.manifest.at(5).kind, "motion-set");
  EXPECT_EQ(plan.manifest.at(5).slot_a, 3);
  EXPECT_EQ(plan.manifest.at(5).pack, "cab_");
  // The replaced texture-set row still leaves its texture in this list, though no pack takes it.
  EXPECT_EQ(plan.textures.size(), 1u);
  // The index holds the later asset: the texture-set leftover pass finds 5 placed.
  EXPECT_EQ(describe(plan).back(), "cab_: 3/5/motion/5.sexp");
}

TEST(PackPlan, HashMatchesTheStoredPlanAndMovesOnlyWithItsPack) {
  fixtures::DataFolder d("plan-hash");
  write_inputs(d, full_inputs());
  PackPlan plan;
  std::string err;
  ASSERT_TRUE(build(d, plan, err)) << err;
  PackBuilder pb;
  pb.add_plan(PACK_PLAN, -1, "", plan);
  const std::vector<uint8_t>& stored = pb.entries.back().data;
  std::string payload = pack_plan_payload(plan);
  ASSERT_EQ(payload, std::string(stored.begin(), stored.end()));
  const PlanPack& core = *pack_plan_find_pack(plan, "core");
  // The core pack's hash covers the entire stored plan, so it moves with a change to any pack's
  // items. The other packs hash only their own entry.
  EXPECT_EQ(pack_plan_hash(plan, core), pack_hash64(stored.data(), stored.size()));

  std::vector<uint64_t> before;
  for (const PlanPack& p : plan.packs) before.push_back(pack_plan_hash(plan, p));
  PackPlan changed = plan;
  for (PlanPack& p : changed.packs) {
    // Item 1 of body_0 is motion 160. Changing its asset in a copy leaves the pack order alone, so
    // the hashes can be compared by index.
    if (p.name == "body_0") p.items[1].asset = 161;
  }
  for (size_t i = 0; i < plan.packs.size(); ++i) {
    bool moved = pack_plan_hash(changed, changed.packs[i]) != before[i];
    const std::string& name = plan.packs[i].name;
    EXPECT_EQ(moved, name == "core" || name == "body_0") << name;
  }
  // A pack's hash covers its name and items only.
  std::string bytes = pack_plan_hash_bytes(plan, *pack_plan_find_pack(plan, "cab_"));
  // Numbers are four bytes, low byte first: name length 4, "cab_", one item, kind 3, asset 998
  // (0x3e6, stored as e6 03 00 00), name length 16, the file name, then four zero bytes. That is 4
  // + 4 + 4 + 4 + 4 + 4 + 16 + 4 = 44. The length must be passed, since the string would otherwise
  // end at its first zero byte.
  EXPECT_EQ(bytes, std::string("\x04\0\0\0cab_\x01\0\0\0\x03\0\0\0\xe6\x03\0\0\x10\0\0\0motion/0998.sexp\0\0\0\0", 44));
}

TEST(PackPlan, ReaderFailuresStopTheBuild) {
  const char* files[] = {"manifest.sexp", "tables/stage_scene.sexp", "tables/vt_graphs.sexp",
                         "tables/fighter_assets.sexp", "ui/images.sexp"};
  for (const char* missing : files) {
    // A new folder in each pass starts with all five files, so exactly one is missing and the
    // error must begin with its path.
    fixtures::DataFolder d("plan-fail");
    write_inputs(d, Inputs{});
    std::filesystem::remove(d.path(missing));
    PackPlan plan;
    std::string err;
    EXPECT_FALSE(build(d, plan, err)) << missing;
    EXPECT_EQ(err.rfind("can't open " + d.path(missing), 0), 0u) << err;
  }
}

}  // namespace
