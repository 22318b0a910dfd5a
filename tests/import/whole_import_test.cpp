// The first-run import of a whole synthetic disc with the families' own
// writers: every family takes it, the cook packs the result, and the
// readers of the cooked packs find the machines, models, pictures and UI
// images the disc holds. One import and cook for the whole program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/plan/plan_readers.h"
#include "src/packs/pack_library.h"
#include "src/tables/battle_assets.h"
#include "src/ui/layouts.h"
#include "src/ui/ui_kit.h"
#include "tests/extract/models/writer_test_tools.h"
#include "tests/import/whole_import.h"
#include "tools/extract/driver/extract_driver.h"

namespace fs = std::filesystem;

namespace whole_import_test {

// Runs one import and cook of the synthetic disc before the first test and keeps the result in a
// static pointer that the tests share. Each test then checks that the setup worker reached its
// done phase before its body starts. The bodies look at three kinds of result: the captured
// output, the files in the data folder, and the packs in the cooked folder opened through a
// PackLibrary. They only read the shared run, so they don't depend on each other's order.
class WholeImport : public ::testing::Test {
 protected:
  // A failed ASSERT inside the helper returns from the helper alone, so the pointer is set
  // whatever happens and SetUp can still look at the phase.
  static void SetUpTestSuite() {
    run = new whole_import::Imported("whole_import");
    whole_import::import_whole_disc(*run);
  }
  // The helper has already joined the worker thread, so nothing is still using the state when it
  // is deleted.
  static void TearDownTestSuite() { delete run; }
  // A fatal failure here makes gtest skip the test body, which lets the bodies use both folders
  // without checking the run again. The captured stderr goes into the message because the capture
  // kept it off the console.
  void SetUp() override {
    ASSERT_EQ(setup_phase(run->state), SetupPhase::done) << setup_copy_message(run->state).text << "\n" << run->err;
  }
  // Searches the cook plan and opens the first pack listing an item of this kind and asset; an
  // empty name accepts any item name. Failures are recorded without stopping the test, since a
  // fatal ASSERT can't be used in a function that returns a value. Callers must therefore check
  // for null themselves.
  static PackFile* pack_of(PackLibrary& lib, int32_t kind, int32_t asset, const std::string& name) {
    for (const PlanPack& p : lib.plan.packs)
      for (const PlanItem& item : p.items)
        if (item.kind == kind && item.asset == asset && (name.empty() || item.name == name)) {
          std::string error;
          PackFile* f = lib.get(p.name, error);
          EXPECT_NE(f, nullptr) << error;
          return f;
        }
    ADD_FAILURE() << "no pack holds " << asset << " " << name;
    return nullptr;
  }

  static whole_import::Imported* run;
};
whole_import::Imported* WholeImport::run = nullptr;

TEST_F(WholeImport, EveryFamilyTakesTheDisc) {
  // The match stops after "in ", so whatever a family prints behind it may vary between runs.
  for (size_t i = 0; i < import_family_count(); ++i)
    EXPECT_NE(run->out.find(std::string("extract: ") + import_family_name(i) + " in "), std::string::npos)
        << import_family_name(i);
  // The unread, unresolved and warning counts are part of the expected result for this disc, so a
  // change to the synthetic disc can change these lines. The closing newline makes each match run
  // to the end of its line.
  for (const char* line : {
           "textures: 319 sets, 321 pictures, 0 sets unread\n",
           "systemdata: 8 pictures\n",
           "models: 2 sets written, 165 unread\n",
           "fighters: written\n",
           "skeletons: 1 nodes\n",
           "motion: 1 sets, 321 warnings\n",
           "audio: 4 SE cues decoded, 0 unread\n",
           "ui: 3 sprite images from 1 texture sets, 3760 registry rows unresolved\n",
       })
    EXPECT_NE(run->out.find(line), std::string::npos) << line;
  EXPECT_TRUE(fs::exists(run->data("manifest.sexp")));
  // Here npos is the passing result: the message must be absent from stderr.
  EXPECT_EQ(run->err.find("ui: can't read"), std::string::npos) << "a standard image is missing";
}

TEST_F(WholeImport, MachinesAndModelsThroughTheCookedPacks) {
  // This table comes from the imported data folder and serves as the reference for the cooked one
  // below.
  CookSettings settings;
  settings.data_dir = run->state.data_dir;
  FighterTable table;
  std::string error;
  ASSERT_TRUE(catalog_load_fighter_assets(table, settings, error)) << error;
  EXPECT_EQ(table.leg_models[0], fixtures::WHOLE_DISC_LEG_MODEL);
  // Comparing whole vectors checks the length as well as each of the 21 entries.
  EXPECT_EQ(table.leg_motions, std::vector<int32_t>(21, fixtures::WHOLE_DISC_MOTION));
  ASSERT_EQ(table.weapon_blocks.size(), 1u);
  EXPECT_EQ(table.weapon_blocks[0].streams[0].size(), 1u);
  ASSERT_EQ(table.graph_nodes.size(), 1u);
  EXPECT_EQ(table.leg_graphs[0], 0);

  PackLibrary lib;
  ASSERT_TRUE(lib.open(run->state.data_dir, run->state.cooked_dir, error)) << error;
  FighterTable cooked;
  ASSERT_TRUE(lib.core.read_fighter_table(cooked, error)) << error;
  // Compared with the table read before the cook, not with constants, so a value lost or changed
  // in packing shows up. Weapon blocks and graph nodes are compared by count only.
  EXPECT_EQ(cooked.leg_models, table.leg_models);
  EXPECT_EQ(cooked.leg_motions, table.leg_motions);
  EXPECT_EQ(cooked.leg_graphs, table.leg_graphs);
  EXPECT_EQ(cooked.arm_a_blocks, table.arm_a_blocks);
  EXPECT_EQ(cooked.weapon_blocks.size(), 1u);
  EXPECT_EQ(cooked.graph_nodes.size(), 1u);

  // The battle loader's leg forms, from the core pack: a row per class with
  // the disc's radius, and leg class 0's motions from its pack.
  lsexp::SexpDocument doc;
  ASSERT_TRUE(lib.core.read_sexp_table("tables/fighter_assets.sexp", doc, error)) << error;
  for (const char* head : {"motion-timing", "leg-radius", "leg-root-motion", "leg-attachments"}) {
    lsexp::SexpRef form;
    // The form stays invalid if no top-level head matches, which the ASSERT after the loop
    // catches.
    for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i)
      if (lsexp::sexp_atom_is(lsexp::sexp_head(lsexp::sexp_doc_form(doc, i)), head))
        form = lsexp::sexp_doc_form(doc, i);
    ASSERT_TRUE(lsexp::sexp_is_valid(form)) << head;
    // The head counts as a child: 22 is the head plus 21 rows. Class c is therefore child c + 1,
    // so class 0 is read from child 1.
    EXPECT_EQ(lsexp::sexp_child_count(form), 22u) << head;
    if (std::string(head) != "leg-radius") continue;
    for (uint32_t c = 0; c < fixtures::WHOLE_DISC_LEG_CLASSES; ++c) {
      char want[32];
      // The radius is compared as text, so the expected value has to be printed with the same nine
      // significant digits as the stored one.
      std::snprintf(want, sizeof want, "%.9g", static_cast<double>(fixtures::whole_disc_leg_radius(c)));
      EXPECT_EQ(lsexp::sexp_text(lsexp::sexp_child(lsexp::sexp_child(form, c + 1), 2)), want) << c;
    }
  }
  AssetManifest manifest;
  ASSERT_TRUE(lib.core.read_manifest(manifest, error)) << error;
  BattleData battle;
  ASSERT_TRUE(tables_load_leg_class_motions(battle, lib, manifest, 0, fixtures::WHOLE_DISC_MOTION, error)) << error;
  EXPECT_EQ(battle.leg_classes[0].motions_loaded, 1);

  // The machine's and the stage's model sets, as glTF and as cooked, with
  // the pictures of their texture set.
  for (const auto& [asset, file] : {std::pair{fixtures::WHOLE_DISC_LEG_MODEL, "models/mechs/1501_arc13.gltf"},
                                    std::pair{fixtures::WHOLE_DISC_STAGE_MODEL, "models/stages/1502_arc14.gltf"}}) {
    SCOPED_TRACE(file);
    ModelSet gltf, packed;
    ASSERT_TRUE(read_gltf_model(run->state.data_dir, file, gltf, error)) << error;
    // The empty name leaves the asset number alone to pick the pack.
    PackFile* pack = pack_of(lib, PLAN_MODEL_SET, asset, "");
    ASSERT_NE(pack, nullptr);
    ASSERT_TRUE(pack->read_model_set(asset, packed, error)) << error;
    EXPECT_EQ(packed.models.size(), 2u);
    EXPECT_EQ(gltf.models.size(), packed.models.size());
  }
  // Starts at -1 so that a status the validator never sets can't pass for success.
  int status = -1;
  const std::string report = writer_tests::validate_gltf(
      " '" + run->data("models/mechs/1501_arc13.gltf") + "' '" + run->data("models/stages/1502_arc14.gltf") + "'",
      &status);
  EXPECT_EQ(status, 0) << report;
  for (const char* picture : {"textures/1500_arc12/00.png", "textures/1500_arc12/01.png"}) {
    // Both pictures belong to one texture asset, so the name is needed to tell them apart.
    PackFile* pack = pack_of(lib, PLAN_TEXTURE, fixtures::WHOLE_DISC_MODEL_TEXTURES, picture);
    ASSERT_NE(pack, nullptr);
    const PackEntry* e = pack->find_named(PACK_TEXTURE, picture);
    ASSERT_NE(e, nullptr) << picture;
    EXPECT_EQ(e->kind_word1, 8u);
    EXPECT_EQ(e->kind_word2, 8u);
  }
}

TEST_F(WholeImport, PicturesImagesAndLayoutsThroughTheCookedPacks) {
  PackLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.open(run->state.data_dir, run->state.cooked_dir, error)) << error;
  PackFile* battle = lib.get("battle", error);
  ASSERT_NE(battle, nullptr) << error;
  for (const char* name : {"bump_light", "yurayuraTest", "wave02", "muteki01"}) {
    const PackEntry* e = battle->find_named(PACK_TEXTURE, std::string("textures/systemdata/") + name + ".png");
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->kind_word1, 8u) << name;
    EXPECT_EQ(e->kind_word2, 6u) << name;
  }

  Ui ui;
  ASSERT_TRUE(load_ui_images(ui, run->state.data_dir, lib, error)) << error;
  // Guards the indexing below, where the image id is the position in the file list.
  ASSERT_GE(ui.image_files.size(), 3u);
  for (int32_t id = 0; id < 3; ++id) {
    SCOPED_TRACE(id);
    const float* rect = fixtures::WHOLE_DISC_UI_RECTS[id];
    EXPECT_EQ(ui.image_files[size_t(id)], "ui/images/arc01/" + std::to_string(id) + ".png");
    const TextureRef t = ui_resolve_texture(ui, ui.image_files[size_t(id)]);
    // The rectangle holds left, top, right and bottom, so the expected size is the difference of
    // opposite edges.
    EXPECT_EQ(t.width, static_cast<int32_t>(rect[2] - rect[0]));
    EXPECT_EQ(t.height, static_cast<int32_t>(rect[3] - rect[1]));
  }
  const LayoutTable* sprites = ui_find_table(ui, "adjust", "adjust_sprites");
  ASSERT_NE(sprites, nullptr);
  ASSERT_EQ(sprites->sprite_slots.size(), 6u);
  for (size_t row = 0; row < 3; ++row) {
    const fixtures::WholeDiscSprite& want = fixtures::WHOLE_DISC_ADJUST_SPRITES[row];
    EXPECT_EQ(sprites->sprite_slots[row].sprite, want.image) << row;
    EXPECT_EQ(sprites->sprite_slots[row].x, want.x) << row;
    EXPECT_EQ(sprites->sprite_slots[row].y, want.y) << row;
    EXPECT_EQ(sprites->sprite_slots[row].color, 0xFFFFFFFFu) << row;
  }
  // The first slot after the disc's three sprites holds a negative number, which can't be an index
  // into the image list.
  EXPECT_LT(sprites->sprite_slots[3].sprite, 0);
}

}  // namespace whole_import_test
