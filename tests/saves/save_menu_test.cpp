// The save menu (state 31) through the front end's tick, on tables laid
// out as the sample data folder's save layout: an empty slot saves at once,
// a used one asks first ("no" writes nothing, "yes" overwrites), a failed
// write shows its box, and the current slot moves only on the saved box's
// confirm. The draw list tells the panel and the focus apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "src/saves/save_menu.h"
#include "src/saves/save_slots.h"
#include "src/saves/saves.h"
#include "tests/frontend/screen_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kRight = 0x8, kLeft = 0x4, kA = 0x100, kB = 0x200;
// The sample layout's sprites: the slot panel, its lit frame, exit lit, exit,
// the empty slot's panel and the screen's own picture.
constexpr int32_t kPanel = 2313, kPanelLit = 2314, kExitLit = 2324, kExit = 2323, kNoData = 2315, kPicture = 2300;

struct SaveMenuTest : fixtures::ScreenFixture {
  fs::path root = fs::path(::testing::TempDir()) / ("save_menu_" + std::to_string(::getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string err;

  void SetUp() override {
    ScreenFixture::SetUp();
    fs::remove_all(root);
    fe.save_store.folder = (root / "saves").string();
    ui.images.images.resize(4000);
    for (UiImage& im : ui.images.images) {
      im.slot = 0;
      im.x1 = 10;
      im.y1 = 10;
    }
    auto slots = [&](const char* name, std::initializer_list<std::array<int32_t, 3>> rows) {
      LayoutTable& t = table("save", name);
      t.layout = "SpriteSlot";
      for (const auto& r : rows) t.sprite_slots.push_back(SpriteSlot{r[0], float(r[1]), float(r[2])});
    };
    slots("save_menu_sprites", {{kPicture, 0, 0}, {-1, 0, 0}});
    slots("save_menu_slot_sprites",
          {{kPanel, 256, 107}, {kPanelLit, 256, 107}, {kExitLit, 400, 318}, {kExit, 400, 318}});
    slots("save_slot_draw_details_sprites", {{kNoData, 224, 286}, {-1, 0, 0}});
    table("save", "save_menu_help_lines").strings = {"Choose the file to save to."};
    // The question, the failed box and the saved box, told apart by x.
    LayoutTable& boxes = table("save", "save_menu_boxes");
    for (int32_t i = 0; i < 3; ++i) boxes.text_layers.emplace_back().x = 300 + i;
  }
  void TearDown() override { fs::remove_all(root); }

  SaveSlots& slots() { return fe.save_slots; }
  int drawn(int32_t image) const {
    return static_cast<int>(std::count_if(ui.sprites.begin(), ui.sprites.end(),
                                          [&](const SpriteQuad& q) { return q.texture_ref == kUiImageBase + image; }));
  }
  // One tick of the front end with these buttons pressed; stdout's state
  // lines are dropped, standard error is kept in err.
  void tick(uint16_t pressed = 0) {
    ui.clear_draw_list();
    ui.pad = PadState{};
    ui.pad.pressed = ui.pad.repeat = ui.pad.buttons = pressed;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    frontend_tick(fe, ui);
    // The kit's lines about the packs a bare Ui lacks are not the menu's.
    std::istringstream lines(testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("save: ", 0) == 0) err += line + "\n";
    testing::internal::GetCapturedStdout();
  }
  // Enters state 31 from the system menu and ticks until the player chooses.
  void open() {
    fe.current = 39;
    fe.pending = 31;
    for (int i = 0; i < 200 && !(fe.current == 31 && fe.screen.phase == 2); ++i) tick();
    ASSERT_EQ(fe.current, 31);
    ASSERT_EQ(fe.screen.phase, 2);
    tick();  // the first choosing tick draws the panel
  }
  std::string slot_text(int n) const {
    std::ifstream in(save_slot_path(fe.save_store, n), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool has(int n, const std::string& part) const { return slot_text(n).find(part) != std::string::npos; }
};

TEST_F(SaveMenuTest, EmptySlotSavesAtOnceAndTheCurrentSlotMovesOnConfirm) {
  world->story.money = 1234;
  open();
  EXPECT_EQ(slots().cursor, 0);
  EXPECT_EQ(drawn(kPicture), 1);
  EXPECT_EQ(drawn(kNoData), 1);  // an empty slot's panel
  EXPECT_EQ(drawn(kPanelLit), 1);
  EXPECT_EQ(drawn(kExitLit), 0);
  tick(kRight);
  EXPECT_EQ(slots().cursor, 1);
  tick(kA);
  EXPECT_EQ(slots().mode, 3);
  EXPECT_EQ(slots().box.x, 302);  // the saved box
  EXPECT_TRUE(has(1, "(money 1234)"));
  EXPECT_FALSE(fs::exists(save_slot_path(fe.save_store, 1) + ".tmp"));
  EXPECT_EQ(slots().status[1], kSaveLoaded);  // scanned again: the panel shows the save at once
  EXPECT_EQ(drawn(kNoData), 0);
  EXPECT_EQ(fe.current_slot, 0);
  tick(kA);
  EXPECT_EQ(slots().mode, 0);
  EXPECT_EQ(fe.current_slot, 1);
  EXPECT_EQ(world->profile.saves, 1);
  EXPECT_EQ(err, "");
}

TEST_F(SaveMenuTest, AUsedSlotAsksFirst) {
  std::string error;
  world->story.money = 5;
  ASSERT_TRUE(save_write_slot(fe.save_store, 0, *world, options, error)) << error;
  const std::string old = slot_text(0);
  world->story.money = 6;
  open();
  EXPECT_EQ(drawn(kNoData), 0);
  tick(kA);
  ASSERT_EQ(slots().mode, 2);
  EXPECT_EQ(slots().box.x, 300);  // the question
  EXPECT_EQ(slots().choice, 1);
  tick(kA);  // no
  EXPECT_EQ(slots().mode, 0);
  EXPECT_EQ(slot_text(0), old);

  tick(kA);
  tick(kLeft);
  EXPECT_EQ(slots().choice, 0);
  tick(kA);  // yes
  EXPECT_EQ(slots().mode, 3);
  EXPECT_TRUE(has(0, "(money 6)"));
  EXPECT_TRUE(has(0, "(saves 2)"));
}

TEST_F(SaveMenuTest, ADamagedSlotShowsAndCanBeOverwritten) {
  fs::create_directories(fe.save_store.folder);
  std::ofstream(save_slot_path(fe.save_store, 1)) << "hello";
  open();
  EXPECT_EQ(err, "save: slot 1: " + save_slot_path(fe.save_store, 1) + ": the save is missing forms\n");
  EXPECT_EQ(slots().status[1], kSaveUnreadable);
  tick(kRight);
  EXPECT_EQ(drawn(kNoData), 0);  // "DAMAGED" in place of the empty panel
  tick(kA);
  ASSERT_EQ(slots().mode, 2);
  tick(kLeft);
  tick(kA);
  EXPECT_EQ(slots().mode, 3);
  EXPECT_TRUE(has(1, "(save (version 1)"));
}

TEST_F(SaveMenuTest, AFailedWriteShowsItsBoxAndKeepsTheCurrentSlot) {
  fs::create_directories(root);
  std::ofstream(root / "plain") << "not a folder";
  fe.save_store.folder = (root / "plain" / "saves").string();
  fe.current_slot = 2;
  open();
  EXPECT_EQ(slots().cursor, 2);
  tick(kA);
  EXPECT_EQ(slots().mode, 4);
  EXPECT_EQ(slots().box.x, 301);  // the failed box
  EXPECT_EQ(err, "save: slot 2: can't write " + save_slot_path(fe.save_store, 2) + "\n");
  EXPECT_EQ(world->profile.saves, 0);
  tick(kA);
  EXPECT_EQ(slots().mode, 0);
  EXPECT_EQ(fe.current_slot, 2);
}

TEST_F(SaveMenuTest, BackThenExitLeavesForTheSystemMenu) {
  fe.current_slot = 7;  // a start-up load may make any slot current
  open();
  EXPECT_EQ(slots().cursor, 0);
  tick(kB);
  EXPECT_EQ(slots().mode, 1);
  EXPECT_EQ(drawn(kExitLit), 1);
  EXPECT_EQ(drawn(kPanelLit), 0);
  EXPECT_EQ(drawn(kNoData), 0);  // no panel while the exit has focus
  tick(kA);
  EXPECT_EQ(fe.screen.phase, 3);
  for (int i = 0; i < 200 && fe.current == 31; ++i) tick();
  EXPECT_EQ(fe.current, 39);
  EXPECT_FALSE(fs::exists(fe.save_store.folder));
}

}  // namespace
