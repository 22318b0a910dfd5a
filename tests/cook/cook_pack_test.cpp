// One pack's items: model sets with their pictures and companion buffer,
// shared pictures, untextured parts, skipped items.
#include <gtest/gtest.h>

#include <filesystem>

#include "src/cook/pack_cook.h"
#include "src/cook/pack_plan.h"
#include "src/packs/pack_file.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/data_folder.h"

namespace {

// Builds the smallest model these tests need: one slot, one node and one opaque section that names
// the given picture by its path within the data folder. The corners are (0,0), (1,1) and (2,0), so
// the triangle has an area.
ModelSet one_triangle(const std::string& texture) {
  ModelSet set;
  set.asset = 7;
  set.first_slot = 0;
  SlotModel m;
  m.slot = 0;
  for (int i = 0; i < 3; ++i) {
    ModelVertex v;
    v.position[0] = static_cast<float>(i);
    v.position[1] = static_cast<float>(i % 2);
    v.normal[1] = 1.0f;
    v.colour[3] = 255;
    m.vertices.push_back(v);
  }
  m.indices = {0, 1, 2};
  ModelSection s;
  s.tex[0] = 0;
  s.triangle_count = 1;
  s.texture = texture;
  m.sections = {s};
  ModelNode n;
  n.section_count = 1;
  n.opaque_count = 1;
  m.nodes = {n};
  set.models.push_back(m);
  return set;
}

PlanItem item(int32_t kind, const std::string& name, int32_t asset = -1, int32_t untextured = 0) {
  PlanItem it;
  it.kind = kind;
  it.asset = asset;
  it.name = name;
  it.untextured = untextured;
  return it;
}

// What one cook leaves behind. The pack is loaded only when ok is true; error is the cook's own
// message and err_out is what it printed to stderr.
struct Cooked {
  bool ok = false;
  std::string error;
  std::string err_out;
  PackFile pack;
};

// Cooks one pack of data folder d into d's sibling cache folder.
Cooked cook_one(const fixtures::DataFolder& d, const PlanPack& pack) {
  PackPlan plan;
  plan.packs.push_back(pack);
  CookSettings s;
  s.data_dir = d.root;
  s.cache_dir = d.root + ".cache";
  s.threads = 2;
  s.quiet = true;
  CookStats stats;
  Cooked c;
  testing::internal::CaptureStderr();
  // The last pack argument points into plan's own list, so nothing may be added to plan.packs
  // between taking that address and the end of the cook.
  c.ok = cook_packs(s, plan, &plan, {&plan.packs[0]}, stats, c.error);
  c.err_out = testing::internal::GetCapturedStderr();
  std::string load_error;
  if (c.ok) {
    EXPECT_TRUE(load_pack_file(pack_path(s.cache_dir, pack.name), c.pack, load_error)) << load_error;
  }
  // Removing the cache makes the next cook_one start without earlier packs. Callers go on reading
  // c.pack after this, so it must not need its file by path any more.
  std::filesystem::remove_all(s.cache_dir);
  return c;
}

// Looks up each stamp's path through the pack and copies it, keeping the stored order, so that
// comparisons check the order too.
std::vector<std::string> stamp_paths(const PackFile& p) {
  std::vector<std::string> out;
  for (const SourceStamp& s : p.stamps) out.emplace_back(p.string_at(s.path));
  return out;
}

}  // namespace

TEST(CookPack, ModelPicturesAreSharedOnceAndTheCompanionBufferIsASource) {
  fixtures::DataFolder d("cook_pack_model");
  const std::string& data = d.root;
  fixtures::write_gltf_model(d, "models/m.gltf", one_triangle("textures/m/skin.png"));
  fixture_write_png(d.root, "textures/m/skin.png", 8, 3);

  // A kind-0 item names the picture first: one texture job, required, with mips.
  PlanPack pack{"cab_m",
                {item(PLAN_TEXTURE, "textures/m/skin.png"), item(PLAN_MODEL_SET, "models/m.gltf", 7),
                 item(PLAN_TEXTURE, ""), item(42, "ignored")}};
  Cooked c = cook_one(d, pack);
  ASSERT_TRUE(c.ok) << c.error;
  // Four items give two entries: the picture is named by its own item and by the model but stored
  // once, while the empty name and the unknown kind 42 are passed over. The model set comes first
  // although its item came second.
  ASSERT_EQ(c.pack.entries.size(), 2u);
  EXPECT_EQ(c.pack.entries[0].kind, PACK_MODEL_SET);
  EXPECT_EQ(c.pack.entries[0].id, 7);
  EXPECT_EQ(c.pack.entries[1].kind, PACK_TEXTURE);
  // The side halves from 8 to 4, 2 and 1, which makes four levels.
  EXPECT_EQ(c.pack.entries[1].kind_word3, 4);  // 8 x 8 with a full chain
  // The plan names only the glTF file; its .bin must be stamped as well, because the model is
  // cooked from both.
  EXPECT_EQ(stamp_paths(c.pack), (std::vector<std::string>{"models/m.bin", "models/m.gltf", "textures/m/skin.png"}));
  ModelSet back;
  std::string error;
  ASSERT_TRUE(c.pack.read_model_set(7, back, error)) << error;
  EXPECT_EQ(back.models.at(0).sections.at(0).texture, "textures/m/skin.png");

  // An untextured part stores empty names and pulls in no pictures.
  Cooked u = cook_one(d, PlanPack{"body_0", {item(PLAN_MODEL_SET, "models/m.gltf", 7, 1)}});
  ASSERT_TRUE(u.ok) << u.error;
  ASSERT_EQ(u.pack.entries.size(), 1u);
  ASSERT_TRUE(u.pack.read_model_set(7, back, error)) << error;
  EXPECT_EQ(back.models.at(0).sections.at(0).texture, "");

  // A model's missing picture is skipped; a texture item's missing picture fails the pack.
  std::filesystem::remove(data + "/textures/m/skin.png");
  Cooked skipped = cook_one(d, PlanPack{"cab_n", {item(PLAN_MODEL_SET, "models/m.gltf", 7)}});
  ASSERT_TRUE(skipped.ok) << skipped.error;
  EXPECT_EQ(skipped.pack.entries.size(), 1u);
  // The warning reaches stderr although cook_one sets quiet, and it names the pack and the full
  // path.
  EXPECT_EQ(skipped.err_out.rfind("cook: cab_n: can't load " + data + "/textures/m/skin.png", 0), 0u)
      << skipped.err_out;
  EXPECT_NE(skipped.err_out.find(" (skipped)\n"), std::string::npos);
  // The same missing file is fatal here because the plan asks for it directly, and the message
  // arrives in error.
  Cooked failed = cook_one(d, PlanPack{"cab_o", {item(PLAN_TEXTURE, "textures/m/skin.png")}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error.rfind("cab_o: can't load ", 0), 0u) << failed.error;
}

TEST(CookPack, ReaderFailureStopsThePackWithItsMessage) {
  fixtures::DataFolder d("cook_pack_bad");
  // Both texts break off inside an open list, and the glTF file of the third case is never
  // written, so each of the three readers has to fail.
  fixture_write_file(d.root, "motion/bad.sexp", "(motion-set (");
  fixture_write_file(d.root, "collision/bad.sexp", "(collision-grid (cells");
  for (const PlanItem& it :
       {item(PLAN_MOTION_SET, "motion/bad.sexp", 3), item(PLAN_COLLISION_GRID, "collision/bad.sexp", 4),
        item(PLAN_MODEL_SET, "models/none.gltf", 5)}) {
    // Each item gets a pack of its own, so a failure can only come from that item's reader.
    Cooked c = cook_one(d, PlanPack{"cab_bad", {it}});
    EXPECT_FALSE(c.ok) << it.name;
    EXPECT_EQ(c.error.rfind("cab_bad: ", 0), 0u) << c.error;
    // The prefix "cab_bad: " is 9 characters long, so a longer text proves that the reader's
    // reason follows it.
    EXPECT_GT(c.error.size(), 9u);
  }
}
