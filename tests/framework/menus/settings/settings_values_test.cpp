#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/profiles/profiles.h"
#include "tests/framework/menus/settings/settings_run.h"

using namespace lumek;

namespace {

class SettingsValues : public lumek_test::SettingsRun {
 protected:
  SettingValue stored(const std::string& key) {
    const SettingsMap m = load_top_level_settings();
    auto it = m.find(key);
    return it == m.end() ? SettingValue{} : it->second;
  }
  // A second user profile beside the first, in memory and in its file.
  void second_profile() {
    UserProfile u;
    u.id = profile_new_user_profile_id();
    u.name = "Second";
    ASSERT_TRUE(profile_save_user_profile(u));
    ctx().user_profiles.push_back(u);
  }
  // Opens the category with only the row found by the search.
  // Opens the category searched; answers the slot of the row labelled so.
  uint32_t open_row(const std::string& category, const std::string& search, const std::string& row_label) {
    open_category(category);
    list().search = search;
    frame();
    return slot_of(row_label);
  }
};

TEST_F(SettingsValues, FivePressesDeleteTheProfile) {
  second_profile();
  const int32_t first = ctx().user_profiles.front().id;
  open_category("Profiles");
  list().search = "this profile";
  frame();
  ASSERT_EQ(label(500), "Delete Profile (5)");
  ASSERT_EQ(label(501), "Reset Profile (5)");
  for (int n = 4; n >= 2; --n) {
    press_on(500);
    EXPECT_EQ(last_toast(), "Delete profile (" + std::to_string(n) + " presses remaining)");
    EXPECT_EQ(label(500), "Delete Profile (" + std::to_string(n) + ")");
  }
  press_on(501);  // a reset press puts the delete count back
  EXPECT_EQ(label(500), "Delete Profile (5)");
  EXPECT_EQ(label(501), "Reset Profile (4)");
  for (int n = 4; n >= 1; --n) {
    press_on(500);
    EXPECT_EQ(last_toast(), "Delete profile (" + std::to_string(n) + " presses remaining)");
  }
  EXPECT_EQ(label(501), "Reset Profile (5)");
  const size_t before = depth();
  press_on(500);
  EXPECT_EQ(last_toast(), "Profile deleted.");
  EXPECT_EQ(depth(), before - 1);
  ASSERT_EQ(ctx().user_profiles.size(), 1u);
  EXPECT_NE(ctx().user_profiles.front().id, first);
  for (const UserProfile& u : load_user_profiles()) EXPECT_NE(u.id, first);
  // The player moved to the profile that remains.
  EXPECT_EQ(ctx().player_views.front().user_profile_id, ctx().user_profiles.front().id);
}

TEST_F(SettingsValues, TheLastProfileIsKept) {
  ASSERT_EQ(ctx().user_profiles.size(), 1u);
  open_category("Profiles");
  list().search = "this profile";
  frame();
  EXPECT_EQ(item(500).confirm_sound, 0);
  for (int i = 0; i < 6; ++i) {
    press_on(500);
    EXPECT_EQ(last_toast(), "Cannot delete the last profile.");
    EXPECT_EQ(label(500), "Delete Profile (5)");
  }
  EXPECT_EQ(ctx().user_profiles.size(), 1u);
}

TEST_F(SettingsValues, SliderSteps) {
  SettingDef picks = menu_setting_float(SettingScope::top_level, "t.picks", "Picks", "", {"Sliders"}, 0, 100, 1, 45);
  picks.choices = {{"30", ""}, {"60", ""}, {"Off", ""}};
  SettingDef plain = menu_setting_float(SettingScope::top_level, "t.plain", "Plain", "", {"Sliders"}, 0, 2, 0, 1.95f);
  add({picks, plain});
  open_category("Sliders");
  ASSERT_EQ(label(500), "Picks");
  ASSERT_EQ(label(501), "Plain");
  press_on(500, kNavRight);  // 45 is nearest 30 (first of the ties 30 and 60): up to 60
  EXPECT_FLOAT_EQ(number(stored("t.picks")), 60.0f);
  // Stepping left from 30, the first entry, changes and saves nothing.
  ctx().top_level_settings["t.picks"] = 30.0f;  // in memory only
  press_on(500, kNavLeft);
  EXPECT_EQ(ctx().top_level_settings["t.picks"], SettingValue(30.0f));
  EXPECT_FLOAT_EQ(number(stored("t.picks")), 60.0f);

  // 5 % of the range per press, held at the end and saved there too.
  press_on(501, kNavRight);
  EXPECT_FLOAT_EQ(number(stored("t.plain")), 2.0f);
  write("settings_profiles/top_level_game_settings.lisp", "(top_level_game_settings)");
  press_on(501, kNavRight);
  EXPECT_FLOAT_EQ(number(stored("t.plain")), 2.0f);
  press_on(501, kNavLeft);
  EXPECT_NEAR(number(stored("t.plain")), 1.9f, 1e-5);
}

TEST_F(SettingsValues, ChoicesWrapAndTogglesFlip) {
  SettingDef pick =
      menu_setting_choice_list("t.pick", "Pick", "", {"Choices"}, {{"a", "A"}, {"b", ""}, {"c", "C"}}, "zzz");
  SettingDef on_int = row("t.on_int", "On Int", "Choices", 1);
  SettingDef on_float = row("t.on_float", "On Float", "Choices", 2);
  on_float.default_value = 0.0f;
  add({pick, on_int, on_float});
  ctx().top_level_settings["t.on_int"] = 5;
  ctx().top_level_settings["t.on_float"] = 0.4f;
  open_category("Choices");
  ASSERT_EQ(label(500), "Pick");
  EXPECT_EQ(value(500), "zzz");  // none of its choices: shown as it is
  press_on(500, kNavRight);
  EXPECT_EQ(stored("t.pick"), SettingValue(std::string("b")));
  EXPECT_EQ(value(500), "b");  // an empty label shows the value
  ctx().top_level_settings["t.pick"] = std::string("zzz");
  press_on(500, kNavLeft);
  EXPECT_EQ(stored("t.pick"), SettingValue(std::string("c")));
  EXPECT_EQ(value(500), "C");
  press_on(500, kNavRight);
  EXPECT_EQ(stored("t.pick"), SettingValue(std::string("a")));

  EXPECT_EQ(text(item(501).detail), "On");
  press_on(501);
  EXPECT_EQ(stored("t.on_int"), SettingValue(0));
  EXPECT_EQ(text(item(502).detail), "Off");
  press_on(502);
  EXPECT_FLOAT_EQ(number(stored("t.on_float")), 1.0f);
  EXPECT_EQ(text(item(502).detail), "On");
}

TEST_F(SettingsValues, WindowModeAndRenderResolutionWithoutVideo) {
  ctx().top_level_settings["lumek.video.window_mode"] = std::string("Windowed");
  const uint32_t mode = open_row("Video", "display mode", "Display Mode");
  ASSERT_NE(mode, 0u);
  press_on(mode);
  EXPECT_EQ(last_toast(), "Unknown display mode");
  ctx().top_level_settings["lumek.video.window_mode"] = std::string("borderless");
  press_on(mode);
  EXPECT_EQ(last_toast(), "Failed to apply display mode");  // no window to change

  press(kNavBack);
  const uint32_t res = open_row("Video", "render resolution", "Render Resolution");
  ASSERT_NE(res, 0u);
  ASSERT_NE(item(res).text, nullptr);
  EXPECT_EQ(item(res).edit_on_confirm, 0);
  // Typed as a player types: into the width box, then the height box, then Return.
  MenuRuntime& rt = ctx().menu_runtime;
  rt.focus = res;
  for (bool second : {false, true}) {
    menu_begin_text_edit(rt, item(res), second);
    menu_edit_backspace(rt, true);
    menu_edit_append(rt, second ? "abc" : "99999");
    frame();
  }
  EXPECT_EQ(list().width_text, "99999");
  press(kNavConfirm);
  EXPECT_EQ(stored("lumek.video.render_resolution"), SettingValue(std::string("16384x16")));
  EXPECT_EQ(stored("lumek.video.match_render_to_window"), SettingValue(0));
  EXPECT_EQ(last_toast(), "Failed to set render resolution");
  // The guile reader agrees with ours on the saved file.
  const std::string g = guile_read("settings_profiles/top_level_game_settings.lisp");
  EXPECT_NE(g.find("\"lumek.video.render_resolution\" \"16384x16\""), std::string::npos) << g;
}

TEST_F(SettingsValues, TypedNumbersAndNames) {
  ASSERT_EQ(open_row("Audio", "master volume", "Master Volume"), 500u);
  ASSERT_NE(item(500).text, nullptr);
  type(500, "", false);
  menu_edit_backspace(ctx().menu_runtime, true);
  menu_edit_append(ctx().menu_runtime, "7");
  frame();
  EXPECT_EQ(*item(500).text, "7");  // kept while typing
  press(kNavConfirm);               // clamped to 1, equal to the stored 1: saved all the same
  EXPECT_FLOAT_EQ(number(stored("lumek.audio.master_volume")), 1.0f);
  press_on(500, kNavLeft);
  EXPECT_FLOAT_EQ(number(stored("lumek.audio.master_volume")), 0.99f);

  press(kNavBack);
  ctx().user_profiles.front().name = "Old";
  ctx().rebuild_player_views();
  open_category("Profiles");
  ASSERT_EQ(label(500), "Player Name");
  type(500, "", false);
  menu_edit_backspace(ctx().menu_runtime, true);
  menu_edit_append(ctx().menu_runtime, "Neo");
  frame();
  press(kNavConfirm);
  EXPECT_EQ(last_toast(), "Updated player name");
  EXPECT_EQ(ctx().user_profiles.front().name, "Neo");  // the context's record too, not only the view's copy
  EXPECT_EQ(load_user_profiles().front().name, "Neo");
  ctx().rebuild_player_views();
  frame();
  EXPECT_EQ(*item(500).text, "Neo");
}

}  // namespace

namespace {

// Stored values of another kind than the row's are shown and left alone.
TEST_F(SettingsValues, ValuesOfAnotherKindStayAsTheyAre) {
  SettingDef slider = menu_setting_float(SettingScope::top_level, "t.w.slider", "A Slider", "", {"Wrong"}, 0, 1, 0, 0);
  slider.order = 1;
  SettingDef choice = menu_setting_choice_list("t.w.choice", "B Choice", "", {"Wrong"}, {{"a", ""}, {"b", ""}}, "a");
  choice.order = 2;
  SettingDef toggle = row("t.w.toggle", "C Toggle", "Wrong", 3);
  SettingDef typed = row("t.w.text", "D Text", "Wrong", 4);
  typed.kind = SettingKind::text;
  typed.default_value = std::string();
  add({slider, choice, toggle, typed});
  SettingsMap& m = ctx().top_level_settings;
  m["t.w.slider"] = std::string("abc");
  m["t.w.choice"] = 0.5f;
  m["t.w.toggle"] = std::string("yes");
  m["t.w.text"] = 7;
  open_category("Wrong");
  EXPECT_EQ(item(500).value, nullptr);  // never read as a float
  EXPECT_EQ(*item(500).text, "abc");
  EXPECT_EQ(value(501), "0.50");
  EXPECT_EQ(text(item(502).detail), "Off");
  for (uint32_t id = 500; id < 504; ++id)
    for (int button : {kNavLeft, kNavRight, kNavConfirm}) press_on(id, button);
  if (menu_editing_item(ctx().menu_runtime) != 0) press(kNavConfirm);
  EXPECT_EQ(m["t.w.slider"], SettingValue(std::string("abc")));
  EXPECT_EQ(m["t.w.choice"], SettingValue(0.5f));
  EXPECT_EQ(m["t.w.toggle"], SettingValue(std::string("yes")));
  EXPECT_EQ(m["t.w.text"], SettingValue(7));
}

}  // namespace
