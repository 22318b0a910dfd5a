// The load menu, the new game's slot check and the pass-through: the slot
// chosen by written time, loading from the title without a question and
// from the system menu with one, the notices, back and the exits.
#include <gtest/gtest.h>

#include "src/frontend/save_load.h"
#include "tests/frontend/screens_fixture.h"

namespace save_load_test {

using screens_test::ScreenFixture;

// Checks how the save screens choose a slot, which notice or question they show and with which
// exit code they leave. A test opens a state as if entered from another, sends single button
// presses and reads the screen record, the box, the cue counts and the exit code. The state it
// came from matters: 21 is the title and 39 the system menu, and the same press can lead to
// different boxes and exits. Runs of 40 updates give a closing screen time to set its exit code.
constexpr uint16_t kLeft = 0x4, kBack = 0x20, kA = 0x100;

// Written times of unused slots are ignored, so 9, 9, 9 with nothing used gives -1. A used slot
// written at 0 still counts, as the last case shows, so 0 cannot stand for "no save".
TEST(SaveLoadChoice, LatestWrittenWinsTiesToTheLowerSlot) {
  struct Case {
    bool used[3];
    int64_t written[3];
    int32_t want;
  } cases[] = {
      {{true, false, true}, {100, 0, 200}, 2}, {{true, false, true}, {200, 0, 200}, 0},
      {{false, true, true}, {0, 300, 300}, 1}, {{true, true, true}, {5, 9, 7}, 1},
      {{false, false, false}, {9, 9, 9}, -1},  {{false, false, true}, {0, 0, 0}, 2},
  };
  auto slots = std::make_unique<SaveSlots>();
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      // As a scan leaves them: a slot that did not load holds the base image.
      slots->status[i] = c.used[i] ? kSaveLoaded : kSaveNoFile;
      slots->images[i].valid = c.used[i] ? 1 : 0;
      slots->images[i].written = c.written[i];
    }
    EXPECT_EQ(save_load_choose_slot(*slots), c.want);
  }
  // Loaded but not valid does not count.
  slots->status[0] = kSaveLoaded;
  slots->images[0].valid = 0;
  // The loop's last case left slot 2 loaded and valid; it has to be ruled out so that slot 0 is
  // the only one that could be picked.
  slots->status[1] = slots->status[2] = kSaveNoFile;
  slots->images[1].valid = slots->images[2].valid = 0;
  EXPECT_EQ(save_load_choose_slot(*slots), -1);
}

struct SaveLoadTest : ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    // Lies under the fixture's root, so TearDown removes the saves with it.
    fe.save_store.folder = root + "/saves";
    // Rows told apart by their x.
    for (const auto& [name, x] : {std::pair{"save_load_boxes", 200}, std::pair{"save_dialogs", 100}}) {
      // Row i gets x 200 + i or 100 + i, so a box at 203 is row 3 of save_load_boxes and one at
      // 102 is row 2 of save_dialogs. The reference holds only until the next table() call for the
      // same file, which may move the tables.
      LayoutTable& t = table("save", name);
      for (int32_t i = 0; i < 4; ++i) t.text_layers.emplace_back().x = x + i;
    }
  }
  void open(int32_t state, int32_t from) {
    // Clears a fade left by an earlier screen of the same test; a test that wants a black screen
    // has to set it after open().
    ui.fade_state = 0;
    enter_as(state, from);
    save_screens_enter(fe, ui);
  }
  // Opens the load menu and makes the slots in `used` loadable saves.
  void open_list(int32_t from, std::initializer_list<int> used) {
    // No save file is written, so after two updates the slots are marked by hand, with the list
    // mode and the cursor set to match; the third update must then reach phase 3. A failed ASSERT
    // here ends only this helper, not the test that called it.
    open(17, from);
    steps(2, save_load_update);
    for (int i : used) {
      fe.save_slots.status[i] = kSaveLoaded;
      fe.save_slots.images[i].valid = 1;
    }
    fe.screen.record<LoadMenuScreen>().mode = 2;
    fe.save_slots.cursor = save_load_choose_slot(fe.save_slots);
    step(save_load_update);
    ASSERT_EQ(fe.screen.phase, 3);
  }
  // step() clears the pad after its update, so two calls in a row are two separate presses with no
  // release between them.
  void input(uint16_t buttons) {
    press(buttons);
    step(save_load_update);
  }
  // The file exists but its text never closes the parenthesis, so the slot counts as damaged
  // rather than empty.
  void damage_slot(int slot) { audio_test::write_text(save_slot_path(fe.save_store, slot), "(damaged"); }
};

TEST_F(SaveLoadTest, NoticesWhenNoSlotLoads) {
  struct Case {
    bool damaged;
    int32_t from, mode, box_x, exit;
  } cases[] = {{false, 21, 0, 202, 1}, {false, 39, 0, 202, 0}, {true, 21, 1, 102, 1}, {true, 39, 1, 103, 0}};
  for (const Case& c : cases) {
    // Takes away the damaged file of an earlier case; a folder that does not exist is no error.
    std::filesystem::remove_all(fe.save_store.folder);
    if (c.damaged) damage_slot(1);
    open(17, c.from);
    steps(3, save_load_update);
    EXPECT_EQ(fe.screen.record<LoadMenuScreen>().mode, c.mode) << c.from;
    EXPECT_EQ(fe.save_slots.box.x, c.box_x) << c.from;
    input(kA);
    steps(40, save_load_update);
    EXPECT_EQ(fe.exit_code, c.exit);
  }
}

TEST_F(SaveLoadTest, FromTheTitleLoadsWithoutAQuestion) {
  open_list(21, {0});
  input(kA);
  EXPECT_EQ(fe.screen.record<LoadMenuScreen>().focus, 2) << "loaded notice at once";
  EXPECT_EQ(fe.save_slots.box.x, 200);
  EXPECT_EQ(fe.current_slot, 0);
  input(kA);
  steps(40, save_load_update);
  EXPECT_EQ(fe.exit_code, 2) << "to save_files";
  // One accept cue for choosing the slot and one for closing the notice.
  EXPECT_EQ(plays(5), 2);
}

TEST_F(SaveLoadTest, FromTheSystemMenuAsksWithNoPreselected) {
  open_list(39, {2});
  EXPECT_EQ(fe.save_slots.cursor, 2);
  input(kA);
  EXPECT_EQ(fe.screen.record<LoadMenuScreen>().focus, 4);
  EXPECT_EQ(fe.save_slots.choice, 1);
  EXPECT_EQ(fe.save_slots.box.x, 203);
  input(kLeft);
  EXPECT_EQ(fe.save_slots.choice, 0);
  EXPECT_EQ(plays(4), 1);
  input(kBack);
  EXPECT_EQ(fe.save_slots.choice, 1) << "back in the question moves to NO";
  EXPECT_EQ(plays(4), 2);
  input(kA);  // NO
  EXPECT_EQ(fe.screen.record<LoadMenuScreen>().focus, 0);
  // The question opens on NO again, so YES needs another step to the left.
  input(kA);
  input(kLeft);
  input(kA);  // YES
  EXPECT_EQ(fe.screen.record<LoadMenuScreen>().focus, 2);
  EXPECT_EQ(fe.current_slot, 2);
  input(kA);
  steps(40, save_load_update);
  EXPECT_EQ(fe.exit_code, 0) << "back to the system menu";
}

TEST_F(SaveLoadTest, EmptySlotBackAndExitButton) {
  open_list(21, {1});
  input(kLeft);  // slot 0, empty
  EXPECT_EQ(fe.save_slots.cursor, 0);
  input(kA);
  // The accept cue sounds even though the slot is empty and nothing loads.
  EXPECT_EQ(plays(5), 1);
  EXPECT_EQ(fe.screen.record<LoadMenuScreen>().focus, 0) << "an empty slot does nothing more";
  input(kBack);
  EXPECT_EQ(fe.screen.record<LoadMenuScreen>().focus, 1);
  EXPECT_EQ(plays(3), 1);
  input(kBack);
  EXPECT_EQ(fe.screen.record<LoadMenuScreen>().focus, 1);
  EXPECT_EQ(plays(3), 1) << "a second back does nothing";
  input(kA);
  steps(40, save_load_update);
  EXPECT_EQ(fe.exit_code, 1) << "left to the title";
}

TEST_F(SaveLoadTest, NewGameCheckStopsOnDamagedSlot) {
  ui.fade_state = 2;  // the title's closing fade holds the screen black
  open(9, 28);
  ui.fade_state = 2;
  steps(3, records_check_update);
  EXPECT_EQ(fe.exit_code, 0) << "nothing to warn of: straight on";

  damage_slot(0);
  // open() also puts exit_code back to -1, so the 0 from the first part cannot pass for an answer
  // here.
  open(9, 28);
  ui.fade_state = 2;
  steps(40, records_check_update);
  EXPECT_EQ(fe.exit_code, -1) << "waits on the damaged-data notice";
  EXPECT_EQ(fe.save_slots.box.x, 101);
  press(kA);
  step(records_check_update);
  EXPECT_EQ(plays(5), 1);
  steps(40, records_check_update);
  EXPECT_EQ(fe.exit_code, 0);
}

TEST_F(SaveLoadTest, PassThroughGoesOnByWhereItCameFrom) {
  struct Case {
    int32_t from, exit, next;
  } cases[] = {{17, 1, 39}, {9, 0, 25}};
  for (const Case& c : cases) {
    open(46, c.from);
    steps(40, save_files_update);
    EXPECT_EQ(fe.exit_code, c.exit);
    int32_t next = -1;
    // `next` means something only when a rule matches, hence the ASSERT before it is compared.
    ASSERT_TRUE(state_next_rule(fe, 46, fe.exit_code, next));
    EXPECT_EQ(next, c.next);
  }
}

}  // namespace save_load_test
