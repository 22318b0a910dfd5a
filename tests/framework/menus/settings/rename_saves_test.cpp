// Typed profile renames and what they write: run whole here, and counted by
// strace (rename_saves_test.sh) against the opening alone.
#include <gtest/gtest.h>

#include <string>

#include "framework/profiles/profiles.h"
#include "tests/framework/menus/settings/settings_run.h"

using namespace lumek;

namespace {

class RenameSaves : public lumek_test::SettingsRun {
 protected:
  // The "Profiles" page with "Player Name" being edited.
  void begin() {
    ctx().user_profiles.front().name = "Old";
    ctx().rebuild_player_views();
    open_category("Profiles");
    ASSERT_EQ(label(500), "Player Name");
    press_on(500);
    ASSERT_TRUE(menu_is_editing_item(ctx().menu_runtime, 500));
  }
  void keys(const std::string& typed) {
    for (char c : typed) {
      const char one[2] = {c, 0};
      menu_edit_append(ctx().menu_runtime, one);
      frame();
    }
  }
};

TEST_F(RenameSaves, Opening) { begin(); }

TEST_F(RenameSaves, Keystrokes) {
  begin();
  keys("abcde");
  EXPECT_EQ(*item(500).text, "Oldabcde");
}

TEST_F(RenameSaves, ChangedCommit) {
  begin();
  keys("ab");
  press(kNavConfirm);
  EXPECT_EQ(load_user_profiles().front().name, "Oldab");
}

TEST_F(RenameSaves, UnchangedCommit) {
  begin();
  keys("x");
  menu_edit_backspace(ctx().menu_runtime, false);
  frame();
  press(kNavConfirm);
  EXPECT_FALSE(menu_is_editing_item(ctx().menu_runtime, 500));
  EXPECT_EQ(ctx().user_profiles.front().name, "Old");
}

}  // namespace
