/*
 * Walks the profile and key binding pages the way a player would: a list, a profile's editor, one
 * action's mappings, then the input chooser. These pages share binds_editor_selection, which holds
 * the profile id, the input kind and the action id in that order. Tests press rows by item id or
 * write a search into the top page's state and run a frame. Results are checked in the built
 * items, in the context's profiles and in what is loaded back from storage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/input/binds.h"
#include "framework/profiles/profiles.h"
#include "tests/framework/menus/settings/settings_run.h"

using namespace lumek;

namespace {

class ProfilesBinds : public lumek_test::SettingsRun {
 protected:
  void SetUp() override {
    // The base fixture is set up before the actions are registered on its framework. The ids 7, 8
    // and 9 are the ones the binds below refer to.
    SettingsRun::SetUp();
    ActionRegistry r;
    r.add_button_action(7, "Jump", "Move", 0);
    r.add_button_action(8, "Fire", "Attack", 0);
    r.add_axis2d_action(9, "Look", "", 0);
    fw_.register_actions(r);
  }
  // Gives the top page's state as T without a check, so T must match the page that is open at the
  // call.
  template <class T>
  T& state() {
    return *static_cast<T*>(ctx().menu_stack.stack.back().state);
  }
  std::vector<std::string> rows(uint32_t first) {
    std::vector<std::string> out;
    for (uint32_t id = first; id < first + 4; ++id) out.push_back(label(id));
    return out;
  }
  // Finds the profile the editor has selected. The reference points into the context's vector, so
  // adding a profile may leave it dangling. ADD_FAILURE does not stop the test, hence the fallback
  // to the first profile, which needs a non-empty list.
  BindsProfile& edited() {
    for (BindsProfile& p : ctx().binds_profiles)
      if (p.id == ctx().binds_editor_selection[0]) return p;
    ADD_FAILURE() << "no edited profile";
    return ctx().binds_profiles.front();
  }
  // Loads the profiles afresh, so it shows what was saved and not what is in memory. An unknown id
  // gives a default profile.
  BindsProfile stored(int32_t id) {
    for (const BindsProfile& p : binds_load_all())
      if (p.id == id) return p;
    return {};
  }
};

TEST_F(ProfilesBinds, ProfilesListSearchPagesAndCreate) {
  ctx().user_profiles.clear();
  // "Profile 2" is left out on purpose, as the gap that creating a profile must fill later. With
  // the "New Profile" row the five names make six rows, four on the first page and two on the
  // second, while the header counts just the five.
  for (const char* n : {"Profile 1", "Profile 3", "my profile", "Newt", "Zed"}) {
    UserProfile u;
    u.id = profile_new_user_profile_id();
    u.name = n;
    profile_save_user_profile(u);
    ctx().user_profiles.push_back(u);
  }
  open(kPageProfiles);
  EXPECT_EQ(label(1401), "5 profiles");
  EXPECT_EQ(label(1403), "Page 1 / 2");
  EXPECT_EQ(rows(1420), (std::vector<std::string>{"New Profile", "Profile 1", "Profile 3", "my profile"}));
  EXPECT_EQ(item(1404).activate.kind, 0);
  EXPECT_EQ(item(1420).on_left.kind, 0);
  EXPECT_NE(item(1420).on_right.kind, 0);
  press(kNavNextTab);
  // The second press is past the end and stays on page 2.
  press(kNavNextTab);
  EXPECT_EQ(label(1403), "Page 2 / 2");
  EXPECT_EQ(rows(1420), (std::vector<std::string>{"Newt", "Zed", "", ""}));
  EXPECT_EQ(item(1422).kind, static_cast<uint8_t>(MenuItemKind::label));
  EXPECT_EQ(item(1421).on_right.kind, 0);

  struct Case {
    const char* search;
    std::vector<std::string> shown;
  };
  // "PRO" skips the "New Profile" row although its label holds those letters, and "create" finds
  // it although its label does not. That row is matched by words of its own.
  for (const Case& c :
       {Case{"PRO", {"Profile 1", "Profile 3", "my profile", ""}}, Case{"new", {"New Profile", "Newt", "", ""}},
        Case{"create", {"New Profile", "", "", ""}}, Case{"zzz", {"", "", "", ""}}}) {
    state<ProfileListState>().search = c.search;
    frame();
    EXPECT_EQ(rows(1420), c.shown) << c.search;
  }
  // The last search, "zzz", is still in force here, so there are no rows and focus falls to item
  // 430.
  EXPECT_EQ(label(1403), "Page 0 / 0");
  EXPECT_EQ(focus(), 1430u);
  EXPECT_EQ(item(1430).nav_up, 1402u);

  // Create takes the first free "Profile k" and opens the "Profiles" settings.
  state<ProfileListState>().search.clear();
  frame();
  press_on(1420);
  EXPECT_EQ(ctx().user_profiles.back().name, "Profile 2");
  EXPECT_EQ(top(), menu_settings_category_page(ctx(), "Profiles"));
  // The new profile is also put in use by the first player, not just added to the list.
  EXPECT_EQ(ctx().player_views.front().user_profile_id, ctx().user_profiles.back().id);
  bool saved = false;
  for (const UserProfile& u : load_user_profiles()) saved = saved || u.name == "Profile 2";
  EXPECT_TRUE(saved);
  press(kNavBack);
  EXPECT_EQ(top(), kPageProfiles);
  EXPECT_EQ(label(1401), "6 profiles");
}

// The whole road: Binds Profiles, a profile, an action, New Mapping, an input.
TEST_F(ProfilesBinds, BindingAKeyFromTheLists) {
  open(kPageSettingsCategories);
  // The search brings "Binds Profiles" up to row 500, wherever it stands in the full list.
  static_cast<SettingsCategoriesState*>(ctx().menu_stack.stack.back().state)->search = "binds";
  frame();
  press_on(500);
  ASSERT_EQ(top(), kPageBindsProfiles);
  ASSERT_EQ(label(1521), ctx().binds_profiles.front().name);
  press_on(1521);
  ASSERT_EQ(top(), kPageBindsEditor);
  const int32_t id = ctx().binds_profiles.front().id;
  EXPECT_EQ(ctx().binds_editor_selection[0], id);
  EXPECT_EQ(rows(1620), (std::vector<std::string>{"Profile Name", "Reset to Defaults", "Jump", "Fire"}));
  EXPECT_EQ(sublabel(1622), "Unbound");
  EXPECT_TRUE(lumek_test::same_rgb(item(1622).box_colour, 70, 18, 18));
  press_on(1622);
  ASSERT_EQ(top(), kPageActionBinds);
  EXPECT_EQ(label(1700), "Edit Button");
  EXPECT_EQ(label(1701), "Jump | Move");
  EXPECT_EQ(rows(1720), (std::vector<std::string>{"New Mapping", "New Mapping", "New Mapping", "New Mapping"}));
  EXPECT_EQ(focus(), 1720u);
  press_on(1720);
  ASSERT_EQ(top(), kPageChooseInput);
  EXPECT_EQ(label(1801), "Select a Button");
  // 34 pages of four rows mean 133 to 136 rows with "None", so a change to the set of button
  // inputs can move this number.
  EXPECT_EQ(label(1803), "Page 1 / 34");
  EXPECT_EQ(rows(1820), (std::vector<std::string>{"None", "Keyboard A", "Keyboard B", "Keyboard C"}));
  press_on(1821);
  EXPECT_EQ(last_toast(), "Input bound");
  ASSERT_EQ(top(), kPageActionBinds);
  EXPECT_EQ(label(1720), "Input: Keyboard A");
  BindsProfile file = stored(id);
  ASSERT_EQ(file.button_binds.size(), 1u);
  EXPECT_EQ(file.button_binds[0].action, 7);
  // Button 0 is "Keyboard A", the row after "None"; B is 1, C is 2 and so on in the binds added
  // below.
  EXPECT_EQ(file.button_binds[0].device_button, 0);
  const std::string g = guile_read("binds_profiles/default.lisp");
  // rfind from position 0 can match only at the start, so this tests what the file begins with.
  EXPECT_EQ(g.rfind("(binds_profiles", 0), 0u) << g;

  // "None" on the existing bind removes it; on a new mapping it does nothing.
  press_on(1720);
  press_on(1820);
  EXPECT_EQ(last_toast(), "Binding cleared");
  EXPECT_EQ(label(1720), "New Mapping");
  EXPECT_TRUE(stored(id).button_binds.empty());
  // An unchanged toast count shows that "None" on an empty mapping closed the chooser without
  // reporting anything.
  const size_t toasts = ctx().toasts.size();
  press_on(1720);
  press_on(1820);
  EXPECT_EQ(top(), kPageActionBinds);
  EXPECT_EQ(ctx().toasts.size(), toasts);

  // Back on the editor the summary follows the profile.
  edited().add_button_bind({1, 7});
  edited().add_button_bind({2, 7});
  press(kNavBack);
  EXPECT_EQ(sublabel(1622), "Keyboard B, Keyboard C");
}

TEST_F(ProfilesBinds, MappingsPagesReplaceAndReset) {
  open(kPageBindsProfiles);
  press_on(1521);
  BindsProfile& p = edited();
  // Inputs 3 to 6 are Keyboard D to G. Four binds fill the first page, and a second page follows
  // so that there is still room for a new mapping.
  for (int32_t k : {3, 4, 5, 6}) p.add_button_bind({k, 7});
  p.add_button_bind({3, 8});  // the same input for another action
  frame();
  EXPECT_EQ(sublabel(1623), "Keyboard D");
  press_on(1622);
  EXPECT_EQ(label(1702), "Page 1 / 2");
  press(kNavNextTab);
  EXPECT_EQ(rows(1720), (std::vector<std::string>{"New Mapping", "New Mapping", "New Mapping", "New Mapping"}));
  press(kNavPrevTab);
  // Replacing the first bind with one the action already holds removes it only.
  press_on(1720);
  // The search drops "None", so Keyboard E is the first row, 1820, and not further down the list.
  state<InputChooserState>().search = "keyboard e";
  frame();
  ASSERT_EQ(label(1820), "Keyboard E");
  press_on(1820);
  EXPECT_EQ(last_toast(), "Input bound");
  EXPECT_EQ(rows(1720),
            (std::vector<std::string>{"Input: Keyboard E", "Input: Keyboard F", "Input: Keyboard G", "New Mapping"}));
  // Three binds and one "New Mapping" fit on a single page again.
  EXPECT_EQ(label(1702), "Page 1 / 1");
  // A replaced bind goes to the end.
  press_on(1720);
  // The chooser opens without the earlier search, so 1821 is Keyboard A again. It takes the place
  // of Keyboard E, and F and G move up.
  press_on(1821);
  EXPECT_EQ(rows(1720),
            (std::vector<std::string>{"Input: Keyboard F", "Input: Keyboard G", "Input: Keyboard A", "New Mapping"}));
  press_on(1705);
  EXPECT_EQ(last_toast(), "Bindings reset");
  EXPECT_EQ(rows(1720), (std::vector<std::string>{"New Mapping", "New Mapping", "New Mapping", "New Mapping"}));
  const BindsProfile file = stored(p.id);
  ASSERT_EQ(file.button_binds.size(), 1u);  // the other action keeps its bind
  EXPECT_EQ(file.button_binds[0].action, 8);
}

TEST_F(ProfilesBinds, ChooserKindsAndSearch) {
  // The selection is filled in by hand, as the chooser is opened here without the pages that lead
  // to it.
  ctx().binds_editor_selection[0] = ctx().binds_profiles.front().id;
  ctx().binds_editor_selection[1] = INPUT_ANALOG_2D;
  ctx().binds_editor_selection[2] = 9;
  open(kPageChooseInput);
  EXPECT_EQ(label(1801), "Select a Analog 2D");
  EXPECT_EQ(rows(1820), (std::vector<std::string>{"None", "Left Stick", "Right Stick", "Mouse XY"}));
  EXPECT_EQ(label(1803), "Page 1 / 1");
  state<InputChooserState>().search = "stick";
  frame();
  EXPECT_EQ(rows(1820), (std::vector<std::string>{"Left Stick", "Right Stick", "", ""}));
  state<InputChooserState>().search = "zzz";
  frame();
  EXPECT_EQ(label(1803), "Page 0 / 0");
  EXPECT_EQ(focus(), 1830u);
  // Without the profile a choice does nothing and the page stays.
  state<InputChooserState>().search.clear();
  frame();
  // No profile has the id -5. Row 1821 is a real input, "Left Stick", so the missing profile is
  // what stops the choice.
  ctx().binds_editor_selection[0] = -5;
  press_on(1821);
  EXPECT_EQ(top(), kPageChooseInput);
}

TEST_F(ProfilesBinds, EditorRenameResetAndSearch) {
  open(kPageBindsProfiles);
  press_on(1520);  // New Binds Profile
  ASSERT_EQ(top(), kPageBindsEditor);
  const int32_t id = ctx().binds_editor_selection[0];
  EXPECT_EQ(edited().name, "Binds 1");
  EXPECT_EQ(stored(id).name, "Binds 1");
  // Stands in for typing. The next frame copies the field into the profile and saves it, with no
  // confirm needed.
  state<BindsEditorState>().name_edit = "Pads";
  frame();
  EXPECT_EQ(edited().name, "Pads");
  EXPECT_EQ(stored(id).name, "Pads");
  state<BindsEditorState>().name_edit.clear();
  frame();
  // An empty name is not taken: the field fills again with the name the profile has.
  EXPECT_EQ(state<BindsEditorState>().name_edit, "Pads");
  edited().add_button_bind({1, 8});
  press_on(1621);
  EXPECT_EQ(last_toast(), "Binds reset to defaults");
  // The reset drops the bind just added to "Fire" but keeps the new name.
  EXPECT_TRUE(stored(id).button_binds.empty());
  EXPECT_EQ(stored(id).name, "Pads");
  struct Case {
    const char* search;
    std::vector<std::string> shown;
  };
  for (const Case& c :
       {Case{"JUMP", {"Jump", "", "", ""}}, Case{"move", {"Jump", "", "", ""}},
        Case{"reset", {"Reset to Defaults", "", "", ""}}, Case{"profile", {"Profile Name", "", "", ""}}}) {
    state<BindsEditorState>().search = c.search;
    frame();
    EXPECT_EQ(rows(1620), c.shown) << c.search;
  }
}

}  // namespace
