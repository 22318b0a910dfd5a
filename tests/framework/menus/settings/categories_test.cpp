/*
 * Drives the settings category list through the shared SettingsRun fixture and checks what the
 * page builds. A test adds setting definitions, opens the page, then reads labels, second lines,
 * focus and actions by item id. Searches go straight into the page state and show once a frame has
 * rebuilt the items. The last test starts a second framework to see that category page ids hold
 * across contexts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/menus/settings/settings_run.h"

using namespace lumek;

namespace {

class Categories : public lumek_test::SettingsRun {
 protected:
  // The labels of every page, from the first.
  std::vector<std::string> all_rows() {
    // Collecting starts at the page now shown, so call this on the first one. It pages forward
    // until item 405 has no action, which leaves the last page on show for the checks that follow.
    std::vector<std::string> out;
    while (true) {
      for (const std::string& l : row_labels())
        if (!l.empty()) out.push_back(l);
      if (item(405).activate.kind == 0) break;
      press(kNavNextTab);
    }
    return out;
  }
  void list_search(const std::string& q) {
    // The cast is unchecked: the category list must be the top page. The frame then rebuilds the
    // rows from the new search.
    static_cast<SettingsCategoriesState*>(ctx().menu_stack.stack.back().state)->search = q;
    frame();
  }
  void extra(int n) {
    std::vector<SettingDef> defs;
    for (int i = 0; i < n; ++i)
      defs.push_back(row("t.extra." + std::to_string(i), std::string(1, char('A' + i)), "Extra"));
    add(defs);
  }
};

// The framework's own rows fill "Video", "Audio", "Controls", "Profiles" and "Debug".
TEST_F(Categories, RankThenNameAndTheAddedEntries) {
  // Four rows, A to D, are one more than the second line names, so the check below sees "A, B, C"
  // and then the ellipsis.
  extra(4);
  add({row("t.saves", "Slot", "Saves")});
  ctx().menu_mode = 1;
  open(kPageSettingsCategories);
  EXPECT_EQ(label(400), "Settings");
  EXPECT_EQ(label(401), "8 categories");
  EXPECT_EQ(label(403), "Page 1 / 2");
  EXPECT_EQ(all_rows(), (std::vector<std::string>{"Video", "Audio", "Controls", "Profiles", "Saves", "Binds Profiles",
                                                  "Debug", "Extra"}));
  // all_rows() has paged to the end, so rows 500 to 503 are now the second four of the eight
  // categories.
  EXPECT_EQ(row_labels(), (std::vector<std::string>{"Saves", "Binds Profiles", "Debug", "Extra"}));
  EXPECT_EQ(item(405).activate.kind, 0);
  EXPECT_EQ(sublabel(503), "A, B, C \u2026 \u00b7 4 settings");
  EXPECT_EQ(sublabel(501), "Manage binds profiles \u00b7 " + std::to_string(ctx().binds_profiles.size()) +
                               (ctx().binds_profiles.size() == 1 ? " setting" : " settings"));
  EXPECT_EQ(item(501).activate.id, static_cast<int32_t>(kPageBindsProfiles));

  // In game: "Local Players" after "Audio"... by rank 9, and no "Saves".
  press(kNavBack);
  ctx().menu_mode = 3;
  open(kPageSettingsCategories);
  EXPECT_EQ(all_rows(), (std::vector<std::string>{"Video", "Audio", "Controls", "Profiles", "Local Players",
                                                  "Binds Profiles", "Debug", "Extra"}));
}

TEST_F(Categories, SecondLinesAndSearch) {
  extra(1);
  open(kPageSettingsCategories);
  list_search("AUD");
  EXPECT_EQ(row_labels(), (std::vector<std::string>{"Audio", "", "", ""}));
  EXPECT_EQ(label(401), "1 category");
  // The expected number is counted from the registry, so a new framework audio row does not break
  // the test.
  size_t audio = 0;
  for (const SettingDef& d : lumek_settings_registry())
    for (const std::string& c : d.categories) audio += c == "Audio";
  EXPECT_EQ(sublabel(500), "Volume / devices \u00b7 " + std::to_string(audio) + " settings");
  const int32_t audio_page = item(500).activate.id;
  EXPECT_EQ(audio_page, static_cast<int32_t>(menu_settings_category_page(ctx(), "Audio")));
  // "Volume" stands in Audio's second line, yet the search finds nothing and focus falls to item
  // 430.
  list_search("volume");  // descriptions are not searched
  EXPECT_EQ(label(401), "0 categories");
  EXPECT_EQ(label(403), "Page 0 / 0");
  EXPECT_EQ(focus(), 430u);
  list_search("extra");
  // The ellipsis follows even a single label, and one setting takes the singular.
  EXPECT_EQ(sublabel(500), "A \u2026 \u00b7 1 setting");
}

TEST_F(Categories, ProfilesCountsUserProfilesAndOpensTheirList) {
  // The added "Profiles" row must not show in the count: the 2 expected below is the user profile
  // pushed here plus the one already there.
  add({row("t.prof", "Something", "Profiles"), row("t.bp", "Own", "Binds Profiles")});
  UserProfile u;
  u.id = 12345678;
  u.name = "Two";
  ctx().user_profiles.push_back(u);
  open(kPageSettingsCategories);
  list_search("profiles");
  EXPECT_EQ(row_labels(), (std::vector<std::string>{"Profiles", "Binds Profiles", "", ""}));
  EXPECT_EQ(sublabel(500), "Profile management \u00b7 2 settings");
  EXPECT_EQ(item(500).activate.id, static_cast<int32_t>(kPageProfiles));
  // A settings category named "Binds Profiles" keeps its own list page.
  EXPECT_EQ(item(501).activate.id, static_cast<int32_t>(menu_settings_category_page(ctx(), "Binds Profiles")));
  press_on(500);
  EXPECT_EQ(top(), kPageProfiles);
}

// The category registry is the process's, the pages each context's: a
// second framework finds its category pages too.
TEST_F(Categories, ASecondContextOpensKnownCategories) {
  const uint32_t audio = menu_settings_category_page(ctx(), "Audio");
  Framework other;
  lumek_create(other);
  ASSERT_TRUE(other.start(data_config()));
  EXPECT_EQ(menu_settings_category_page(other.context(), "Audio"), audio);
  // The push takes the id found through the first context, so it succeeds only if the second
  // context's own stack has that page.
  ASSERT_TRUE(menu_stack_push_arg(other.context().menu_stack, audio, 0));
  menu_update(other.context(), 0.016f, 1280, 640);
  const MenuItem* title = menu_find_item(other.context().menu_runtime, 400);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->label, "Audio");
  other.shutdown();
  lumek_destroy(other);
}

}  // namespace
