#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/menus/settings/settings_run.h"

using namespace lumek;

namespace {

class SettingsList : public lumek_test::SettingsRun {};

TEST_F(SettingsList, PagesCountsAndSearch) {
  std::vector<SettingDef> nine;
  for (int i = 1; i <= 9; ++i)
    nine.push_back(row("t.nine." + std::to_string(i), "Row " + std::to_string(i), "Nine", i,
                       i == 9 ? "Turns the volume of nothing." : "A row."));
  add(nine);
  open_category("Nine");
  EXPECT_EQ(label(400), "Nine");
  EXPECT_EQ(label(401), "9 items");
  EXPECT_EQ(label(403), "Page 1 / 3");
  EXPECT_EQ(item(404).activate.kind, 0);
  EXPECT_NE(item(405).activate.kind, 0);
  EXPECT_EQ(row_labels(), (std::vector<std::string>{"Row 1", "Row 2", "Row 3", "Row 4"}));
  EXPECT_EQ(focus(), 500u);
  EXPECT_EQ(item(500).nav_up, 402u);
  EXPECT_EQ(item(503).nav_down, 430u);
  press(kNavNextTab);
  press(kNavNextTab);
  press(kNavNextTab);  // past the end stays on the last page
  EXPECT_EQ(label(403), "Page 3 / 3");
  EXPECT_EQ(row_labels(), (std::vector<std::string>{"Row 9", "", "", ""}));
  EXPECT_EQ(item(501).kind, static_cast<uint8_t>(MenuItemKind::label));
  EXPECT_EQ(item(405).activate.kind, 0);
  EXPECT_EQ(item(430).nav_up, 500u);

  // Search: label and help, any case; keys never.
  list().search = "VOL";
  frame();
  EXPECT_EQ(label(401), "1 item");
  EXPECT_EQ(label(403), "Page 1 / 1");
  EXPECT_EQ(label(500), "Row 9");
  list().search = "9 TURNS";  // across the blank between label and help
  frame();
  EXPECT_EQ(label(401), "1 item");
  list().search = "t.nine";
  frame();
  EXPECT_EQ(label(401), "0 items");
  EXPECT_EQ(label(403), "Page 0 / 0");
  EXPECT_EQ(row_labels(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(focus(), 430u);
  EXPECT_EQ(item(430).nav_up, 402u);
}

TEST_F(SettingsList, AudioSearchFindsTheVolumes) {
  open_category("Audio");
  list().search = "VOL";
  frame();
  std::vector<std::string> found;
  for (int p = 0; p < 3; ++p) {
    for (const std::string& l : row_labels())
      if (!l.empty()) found.push_back(l);
    press(kNavNextTab);
  }
  // Every framework audio row whose label or help holds "vol".
  EXPECT_EQ(found.front(), "Master Volume");
  for (const std::string& l : found) EXPECT_NE(l, "Output Device");
  EXPECT_GE(found.size(), 4u);
}

TEST_F(SettingsList, ProfilesRowsSortAndScopeNote) {
  SettingDef same_a = row("t.p.b", "Beta", "Profiles", 5);
  SettingDef same_b = row("t.p.a", "Alpha", "Profiles", 5);
  SettingDef per = menu_setting_bool(SettingScope::profile, "t.p.per", "Per Profile", "", {"Profiles"}, true);
  per.order = 1000;
  add({same_a, same_b, per});
  ctx().user_profiles.front().name = "P1";
  ctx().rebuild_player_views();
  open_category("Profiles");
  list().settings_profile->name = "Main";
  frame();
  // The framework's own "Language" (order 0) stands in this category too.
  EXPECT_EQ(label(401), "8 items");
  EXPECT_EQ(row_labels(), (std::vector<std::string>{"Player Name", "Settings Profile Name", "Language", "Alpha"}));
  EXPECT_EQ(text(item(500).detail), "For: P1 | Main");
  EXPECT_EQ(item(500).detail_right, 1);
  EXPECT_EQ(text(item(502).detail), "");  // top-level: no note
  list().settings_profile->name.clear();
  frame();
  EXPECT_EQ(text(item(500).detail), "For: P1");
  press(kNavNextTab);
  EXPECT_EQ(row_labels(), (std::vector<std::string>{"Beta", "Delete Profile (5)", "Reset Profile (5)", "Per Profile"}));
  EXPECT_EQ(text(item(501).detail), "");    // the action rows carry none
  EXPECT_EQ(text(item(503).detail), "On");  // a toggle shows On/Off in place of the note
  EXPECT_EQ(item(503).detail_right, 0);

  // In game: no reset or delete rows.
  press(kNavBack);
  ctx().menu_mode = 3;
  open_category("Profiles");
  EXPECT_EQ(label(401), "6 items");
  EXPECT_EQ(slot_of("Delete Profile (5)") + slot_of("Reset Profile (5)"), 0u);
}

TEST_F(SettingsList, FrameCapAtZero) {
  ctx().top_level_settings["lumek.video.frame_cap"] = std::string("0");
  open_category("Video");
  list().search = "rate limit";
  frame();
  ASSERT_EQ(label(500), "Render Rate Limit");
  EXPECT_EQ(sublabel(500), "No frame cap");
}

// Typing into a row while a search narrows the list keeps what was typed:
// the edited row is the visible one, not the row of that index.
TEST_F(SettingsList, TypingWithASearchActiveKeepsTheText) {
  std::vector<SettingDef> defs;
  for (int i = 0; i < 3; ++i) {
    SettingDef d = row("t.text." + std::to_string(i), "Name " + std::to_string(i), "Texts", i);
    d.kind = SettingKind::text;
    d.entry_length = 16;
    d.default_value = std::string("v") + std::to_string(i);
    defs.push_back(d);
  }
  add(defs);
  open_category("Texts");
  list().search = "name 2";
  frame();
  ASSERT_EQ(label(500), "Name 2");
  type(500, "xy");
  frame();
  EXPECT_EQ(*item(500).text, "v2xy");
  press(kNavConfirm);
  EXPECT_EQ(load_top_level_settings().at("t.text.2"), SettingValue(std::string("v2xy")));
  EXPECT_EQ(last_toast(), "Updated Name 2");
}

}  // namespace
