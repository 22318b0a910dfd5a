// The UI family driver with the built-in catalogue over a synthetic game:
// the writers' order and summaries, the folders, the index written last and
// read back by the pack plan, and a failing layout file stopping the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/cook/cook_settings.h"
#include "src/cook/plan/plan_readers.h"
#include "src/ui/talk_images.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/family_run.h"
#include "tests/fixtures/ui_game.h"
#include "tools/extract/ui/ui_family.h"

namespace ui_family_test {

namespace fs = std::filesystem;

// One game serves both tests and gives two routes from a sprite row to its texture. Sprite 857
// sits on slot 10, which set 1557 covers through its {10, 1} range. Sprite 900 sits on slot 534,
// which neither set's range covers, so it resolves through actor 0, whose portrait 0 lists 900 and
// whose set is 1700.
struct FamilyTest : ::testing::Test {
  fixtures::DataFolder work{"extract_ui_family"};
  ExtractSource source;
  ExtractOutput output;
  void SetUp() override {
    fixtures::UiGame g;
    g.sets.push_back({1557, "d:\\media\\ui\\menu_tex.xpr", {10, 1}, fixtures::ui_texture_set({{16, 16}}, 3)});
    g.sets.push_back({1700, "d:\\media\\talk\\face.xpr", {}, fixtures::ui_texture_set({{16, 16}}, 4)});
    g.put_sprite(857, 10, 0, 0, 8, 8);
    g.put_sprite(900, 534, 0, 0, 16, 16);
    g.put_actor(0, 1700, {0});
    g.put_portrait_sprite(0, {900, -1, -1, -1, -1});
    // adjust_sprites: row 0 draws sprite 857.
    g.x.put_u32(0x1D6E00, 857);
    std::string error;
    ASSERT_TRUE(fixtures::open_ui_game(g, work.root + "/game", source, error)) << error;
    output.root = work.root + "/out";
  }
};

TEST_F(FamilyTest, WritesLayoutsTimelinesThenImages) {
  const FamilyRun r = capture_family_run(write_ui_family, source, output);
  ASSERT_TRUE(r.ok) << r.err;
  // The image counts cover the whole registry: 2 resolved and 3761 unresolved rows make the 3763
  // that the portrait loader finds further down.
  EXPECT_EQ(r.out,
            "ui: 24 layout tables in 15 screen files\n"
            "ui: 2 sprite player timelines\n"
            "ui: 2 sprite images from 2 texture sets, 3761 registry rows unresolved\n");
  for (const char* d :
       {"ui/layouts", "ui/timelines", "ui/images", "ui/images/standard", "ui/images/menu", "ui/images/portraits/face"})
    EXPECT_TRUE(fs::is_directory(output.root + "/" + d)) << d;
  // Forms follow the writers' order: 0 to 14 are the layout files, 15 and 16 the timelines, 17 and
  // 18 the image sets, and 19 the index form. Another built-in screen would shift the later
  // positions used here.
  ASSERT_EQ(r.manifest.forms.size(), 15u + 2 + 2 + 1);
  EXPECT_EQ(r.manifest.forms[0], "(ui-layouts (screen adjust) (file \"ui/layouts/adjust.sexp\") (tables 4))");
  EXPECT_TRUE(r.manifest.forms[15].starts_with("(ui-timeline (name level_meter_a)")) << r.manifest.forms[15];
  EXPECT_TRUE(r.manifest.forms[17].starts_with("(ui-image-set (asset 1557) ")) << r.manifest.forms[17];
  EXPECT_EQ(r.manifest.forms.back(), "(ui-images (index \"ui/images.sexp\") (sprites 2) (unresolved 3761))");
  const auto index_time = fs::last_write_time(output.root + "/ui/images.sexp");
  // The walk also meets the index itself, and files may share a timestamp, so the check is "not
  // later" and not "strictly earlier".
  for (const auto& e : fs::recursive_directory_iterator(output.root))
    if (e.is_regular_file()) EXPECT_LE(e.last_write_time(), index_time) << e.path();
  // The layout table's sprite and the code's draw of it both reach the index.
  const std::string doc = read_text(output.root + "/ui/images.sexp");
  // The game plants 857 in the adjust table alone; the area_select and job users come from the
  // catalogue's code uses.
  EXPECT_NE(doc.find("(screens adjust area_select job) (used-by (adjust adjust_sprites) (area_select "
                     "code:area_select_draw) (job code:job_menu_draw)))\n"),
            std::string::npos)
      << doc.substr(0, 2000);
  // The dash stands for a loader recorded with no screen.
  EXPECT_NE(doc.find("(loaded-by (- battle_task_begin) (model_viewer model_viewer_start)))\n"), std::string::npos);

  CookSettings settings;
  settings.data_dir = output.root;
  std::vector<UiImageEntry> images;
  std::string error;
  ASSERT_TRUE(catalog_load_ui_images(settings, images, error)) << error;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].file, "menu/857.png");
  EXPECT_EQ(images[0].screens, (std::vector<std::string>{"adjust", "area_select", "job"}));
  EXPECT_EQ(images[1].file, "portraits/face/900.png");

  // The talk code's image table and portrait tables, through the joined manifest.
  ASSERT_TRUE(import_write_family_manifest(output, r.manifest));
  // Joining needs the family manifest written by the call before it, and the portrait loader needs
  // the joined result, so the order matters.
  ASSERT_TRUE(import_join_manifests(output));
  ImageRegistry registry;
  ASSERT_TRUE(talk_load_portraits(registry, output.root, error)) << error;
  // Unresolved rows are loaded too, which keeps a sprite's id usable as its index into images.
  ASSERT_EQ(registry.images.size(), 3763u);
  EXPECT_EQ(registry.images[857].slot, 10);
  EXPECT_EQ(registry.images[857].asset, 1557);
  EXPECT_EQ(registry.images[857].x1, 8);
  EXPECT_EQ(registry.images[900].sheet_width, 512);
  EXPECT_EQ(registry.actors.size(), 28u);
  EXPECT_EQ(registry.actors[0].texture, 1700);
  ASSERT_EQ(registry.portrait_sprites.size(), 180u);
  EXPECT_EQ(registry.portrait_sprites[0].base, 900);
}

TEST_F(FamilyTest, AFailedLayoutFileStopsTheFamily) {
  // A folder standing at the file's path makes opening it for writing fail. adjust is the first
  // screen, so nothing else gets written.
  fs::create_directories(output.root + "/ui/layouts/adjust.sexp");
  const FamilyRun r = capture_family_run(write_ui_family, source, output);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err, "ui: can't write " + output.root + "/ui/layouts/adjust.sexp\n");
  // is_empty throws on a missing path, so this also holds the driver to making the folders before
  // the first writer runs.
  EXPECT_TRUE(fs::is_empty(output.root + "/ui/timelines"));
  EXPECT_TRUE(fs::is_empty(output.root + "/ui/images"));
}

}  // namespace ui_family_test
