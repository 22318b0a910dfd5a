// The shops' screens driven to their pages and captured on the software
// Vulkan device under Xvfb: the tuning level editor, the market's parts page,
// chip carousel and used page with six machines, and the dealer's main menu.
// Every image is a 12 x 12 white picture, so the captures show where each
// screen puts its sprites and in which colours; they are compared with the
// golden pictures beside this file (ImageMagick's compare -metric AE). Each
// run logs its longest update.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "src/frontend/frontend.h"
#include "src/garage/dealer.h"
#include "src/garage/scrap_yard.h"
#include "src/garage/tune_works.h"
#include "src/world/pad.h"
#include "src/world/world.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/states_table.h"
#include "tests/fixtures/ui_text_files.h"
#include "tests/render/gpu_fixture.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

using Update = void (*)(FrontEnd&, Ui&);

// A few of each screen's places and sprite numbers, so that the pages show
// their lists, tabs and buttons where the screens put them.
const char* kMarketTables =
    "(table scrap_yard_used_places (va 0x1000) (layout int) (count 14)"
    " (values 40 120 120 150 200 180 280 210 360 240 440 270 520 300))\n"
    "(table scrap_yard_part_sprites (va 0x1100) (layout int) (count 92) (values 0 0 3001 0 3003 0 3005))\n"
    "(table scrap_yard_frame_top (va 0x1200) (layout int) (count 4) (values 2900 2901 2902 2903))\n"
    "(table scrap_yard_frame_bottom (va 0x1300) (layout int) (count 4) (values 2940 2941 2942 2943))\n"
    "(table scrap_yard_class_marks (va 0x1400) (layout int) (count 8) (values 3100 3101 3102 3103 3104 3105 3106 "
    "3107))\n";
const char* kTuneTables =
    "(table tune_works_frame_ids (va 0x1000) (layout int) (count 5) (values 1130 1131 1132 1133 1134))\n"
    "(table tune_works_class_marks (va 0x1100) (layout int) (count 8) (values 3100 3101 3102 3103 3104 3105 3106 "
    "3107))\n";
const char* kDealerTables =
    "(table dealer_menu_button_x (va 0x1000) (layout int) (count 10) (values 60 100 60 140 60 180 60 220 60 260))\n"
    "(table dealer_menu_button_start (va 0x1100) (layout int) (count 10) (values -300 100 -300 140 -300 180 -300 220 "
    "-300 260))\n";

// A small catalogue whose indexes all stay in range. Stock items are pairs of a part and its tune
// level, and the parts and chip lists end at part -1.
PartsCatalog shop_catalogue() {
  PartsCatalog c;
  c.bodies.resize(2);
  for (auto& b : c.bodies) {
    b.price.base = 1000;
    b.price.at_max = 990;
    b.sockets.base = 3;
    b.name.glyphs = {30, 31, 30, -1};
  }
  c.legs.resize(3);
  c.chips.resize(3);
  for (auto& ch : c.chips) {
    ch.price.base = 50;
    ch.price.at_max = 198;
    ch.lock_range_a.base = 500;
    ch.lock_range_b.base = 300;
    ch.name.glyphs = {31, 30, -1};
  }
  c.chips[1].lock_kind_a = 1;
  c.chips[2].lock_kind_a = -1;  // a bad table's kind still finds its icon
  c.arm_weapons.resize(1);
  c.identity_sprites = {2800, 2801, 2802};
  c.parts_stock = {{{0, 5}, {1, 0}, {-1, 0}}};
  c.chip_stock = {{{0, 0}, {1, 10}, {2, 40}, {-1, 0}}};
  c.vantoors.resize(6);
  for (int i = 0; i < 6; ++i) {
    BuildRow& b = c.vantoors[static_cast<size_t>(i)];
    // The legs cycle 0, 1, 2, 0, 1, 2 over the six presets, as the catalogue has only three.
    b.body = 0, b.leg = i % 3, b.chip = 0, b.arm_a = 0;
    b.name.glyphs = {30, 30, 31, -1};
  }
  // Six presets fill the used page exactly, since its list stops at six offers.
  c.vantoor_stock = {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}};
  return c;
}

// Runs a screen's update function directly, with one world and one front end per test. Each step
// rebuilds the draw list, and capture submits the list of its own last step, so a picture shows a
// single update and not the sum of the run.
class ShopsCapture : public render_test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // A fatal failure inside a called function only returns from that function, so it has to be
    // asked for here and again after open. Without the checks the set-up would go on with a
    // half-made fixture.
    if (HasFatalFailure()) return;
    open(640, 480);
    if (HasFatalFailure()) return;
    const std::string white = "tex/white.png";
    packed = std::make_unique<ui_test::PackedUi>(
        ui_test::Files{{"ui/layouts/font.sexp", fixtures::number_fonts_text()},
                       {"ui/timelines/level_meter_a.sexp", fixtures::level_meter_text(60)},
                       {"ui/timelines/level_meter_b.sexp", fixtures::level_meter_text(60)},
                       {"ui/layouts/scrap_yard.sexp", kMarketTables},
                       {"ui/layouts/tune_works.sexp", kTuneTables},
                       {"ui/layouts/dealer.sexp", kDealerTables}},
        std::vector<std::string>{white});
    Ui& ui = packed->ui;
    ui.renderer = &r;
    std::string error;
    ASSERT_TRUE(
        load_anchors_text(ui.anchor_screens, "(screen shops (states 15 27 34) (backdrop 0xFF000000))", "shops", error))
        << error;
    // Each sprite number below 4000 gets a size and the same white picture, which covers the
    // sprite numbers in the tables and the catalogue. A table entry of 4000 or more would need
    // both counts raised.
    ui_test::size_images(ui, 4000, 12, 12);
    ui.image_files.assign(4000, white);
    ui.sprite_files[kGlyphAtlasSprite] = white;
    // Forty glyphs, each 18 wide. The catalogue's names use glyphs 30 and 31, so they lie inside
    // these arrays.
    ui.font.left.assign(40, 0);
    ui.font.advance.assign(40, 18);
    fe.world = world.get();
    fe.game_options = &options;
    lsexp::SexpDocument doc = lsexp::sexp_parse(fixtures::states_table_text());
    frontend_read_states(fe, doc);
    fe.parts = shop_catalogue();
    world->story.money = 20000;
    world->story.shop_divisor = 2;
    world->story.tune_divisor = 2;
    fe.dealer_offers.resize(1);
  }

  // Stands in for a state change. The screen record is replaced, so a second visit in the same
  // test starts from nothing, and the previous state matters because a screen may choose its
  // opening page by where the player came from.
  void enter(int32_t state, int32_t from) {
    fe.previous = from;
    fe.current = state;
    fe.exit_code = -1;
    fe.screen = ScreenRecord{};
    packed->ui.set_screen(state);
  }
  // One update with the pad held for that update only: the button is set as pressed, repeating and
  // down together, then the whole pad is cleared, so a following step without a button sees none.
  // The frame counter moves before the update by as many frames as the current cadence gives one
  // update.
  void step(Update update, uint16_t pad = 0) {
    Ui& ui = packed->ui;
    ui.clear_draw_list();
    ui.frame_counter += static_cast<uint32_t>(ui_frames_per_update(ui.cadence));
    ui.pad.pressed = ui.pad.repeat = ui.pad.buttons = pad;
    const auto t0 = std::chrono::steady_clock::now();
    update(fe, ui);
    // Times the update call alone, without the fade drawn after it. The maximum is kept for the
    // whole test, so the figure printed by a later capture also covers the pages before it.
    longest =
        std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    ui.draw_fade();
    ui.pad = PadState{};
  }
  void steps(int n, Update update) {
    for (int i = 0; i < n; ++i) step(update);
  }
  // One more update, submitted and captured, against the golden picture.
  void capture(Update update, const std::string& name) {
    // This step is part of the script: the picture shows the page one update after the last state
    // the test checked.
    step(update);
    Ui& ui = packed->ui;
    ui_submit_frame(ui);
    FrameParams p;
    FrameArena a;
    const std::string file = name + ".png";
    frame(p, a, file);
    std::printf("%s: longest update %.3f ms\n", name.c_str(), longest);
    const std::string golden = fixtures::source_dir() + "/tests/garage/goldens/" + file;
    // With this variable set the new picture replaces the golden one in the source tree and
    // nothing is compared, so such a run cannot fail on a changed picture.
    if (std::getenv("DUSK_UPDATE_GOLDENS")) {
      std::filesystem::copy_file(dir + "/" + file, golden, std::filesystem::copy_options::overwrite_existing);
      return;
    }
    // The AE metric counts differing pixels, so 0 asks for an exact match.
    EXPECT_EQ(render_test::compare_ae(dir + "/" + file, golden), 0) << dir << "/" << file << " against " << golden;
  }

  std::unique_ptr<ui_test::PackedUi> packed;
  std::unique_ptr<World> world = std::make_unique<World>();
  std::unique_ptr<FrontEnd> fe_ptr = std::make_unique<FrontEnd>();
  // Bound to what fe_ptr holds, so it must stay declared after it: members are initialised in the
  // order of their declaration.
  FrontEnd& fe = *fe_ptr;
  GameOptions options;
  double longest = 0;
};

TEST_F(ShopsCapture, TuningLevelEditor) {
  // A body at level 0 in garage 0. The link is kept on both sides: the item names its garage and
  // the garage's body slot names item 0.
  world->garages.items[0] = InventoryItem{0, 0, 0, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}};
  world->garages.garages[0].body = 0;
  enter(27, 41);
  steps(40, garage_tune_works_update);
  step(garage_tune_works_update, kPadA);
  steps(80, garage_tune_works_update);
  step(garage_tune_works_update, kPadA);
  steps(30, garage_tune_works_update);
  step(garage_tune_works_update, kPadA);
  // Each press moves one level, so the editor is captured at level -12 and the meter is off its
  // centre.
  for (int i = 0; i < 12; ++i) step(garage_tune_works_update, kPadLeft);
  steps(30, garage_tune_works_update);
  // Checked before the capture, so a script that stops on another page ends here and cannot store
  // that page as the golden picture.
  ASSERT_EQ(fe.screen.phase, 10);
  capture(garage_tune_works_update, "tune_works_editor");
}

TEST_F(ShopsCapture, MarketPartsPageChipsAndUsedMachines) {
  enter(15, 41);
  steps(40, shop_scrap_yard_update);
  step(shop_scrap_yard_update, kPadA);  // buy parts
  steps(80, shop_scrap_yard_update);
  step(shop_scrap_yard_update, kPadA);  // the body tab
  steps(30, shop_scrap_yard_update);
  ASSERT_EQ(fe.screen.phase, 8);
  capture(shop_scrap_yard_update, "scrap_yard_parts");

  // Entering again drops the parts page without walking back out of it, and the menu starts at its
  // first item again.
  enter(15, 41);
  steps(40, shop_scrap_yard_update);
  step(shop_scrap_yard_update, kPadRight);
  steps(12, shop_scrap_yard_update);
  step(shop_scrap_yard_update, kPadA);  // buy chips
  steps(120, shop_scrap_yard_update);
  ASSERT_EQ(fe.screen.phase, 9);
  capture(shop_scrap_yard_update, "scrap_yard_chips");

  enter(15, 41);
  steps(40, shop_scrap_yard_update);
  for (int i = 0; i < 2; ++i) {
    step(shop_scrap_yard_update, kPadRight);
    // The idle updates let the menu finish its turn before the next press.
    steps(12, shop_scrap_yard_update);
  }
  step(shop_scrap_yard_update, kPadA);  // used machines
  // Long enough for the fade into the page and for the page to slide in.
  steps(120, shop_scrap_yard_update);
  ASSERT_EQ(fe.screen.phase, 11);
  // A shorter list would leave places empty, and the count says so more plainly than a picture
  // difference.
  ASSERT_EQ(fe.screen.record<ScrapYardScreen>().used_offers.size(), 6u);
  capture(shop_scrap_yard_update, "scrap_yard_used");
}

TEST_F(ShopsCapture, DealerMainMenu) {
  enter(34, 41);
  // This test calls the screen's enter function itself before the first update, unlike the market
  // and tuning tests above, which begin with the update function.
  shop_dealer_enter(fe, packed->ui);
  steps(150, shop_dealer_update);
  step(shop_dealer_update, kPadRight);  // offer 0: its picture, plate and price
  steps(30, shop_dealer_update);
  ASSERT_EQ(fe.screen.phase, 3);
  capture(shop_dealer_update, "dealer_menu");
}

}  // namespace
