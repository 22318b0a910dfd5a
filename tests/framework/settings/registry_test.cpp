// The registry is process-wide and never shrinks: every test registers keys
// of its own and looks only at those; the files live in a fresh data root.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/lumek/context.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

constexpr const char* kRegistryTestGame = "settings_profiles/game_settings.lisp";
constexpr const char* kRegistryTestTop = "settings_profiles/top_level_game_settings.lisp";

SettingDef number(const std::string& key, float def, SettingScope scope = SettingScope::top_level) {
  SettingDef d;
  d.scope = scope;
  d.key = key;
  d.kind = SettingKind::number;
  d.default_value = def;
  return d;
}

// Sets neither scope nor kind, so it rests on SettingDef's defaults for both; r2.vsync landing in
// top_level_settings shows that the default scope is the top level.
SettingDef toggle(const std::string& key, int32_t def) {
  SettingDef d;
  d.key = key;
  d.default_value = def;
  return d;
}

size_t index_of(const std::string& key) {
  const auto& reg = lumek_settings_registry();
  for (size_t i = 0; i < reg.size(); ++i)
    if (reg[i].key == key) return i;
  return reg.size();
}

class Registry : public lumek_test::DataRoot {};

// Registering a known key must swap the row where it stands: the size stays the same, r1.b keeps
// its index and r1.c still follows it directly. Appending instead would change the order in which
// ties are listed.
TEST_F(Registry, SameKeyReplacesInPlace) {
  FrameworkContext ctx;
  lumek_register_settings(ctx, {toggle("r1.a", 0), toggle("r1.b", 0), toggle("r1.c", 0)});
  const size_t n = lumek_settings_registry().size();
  const size_t at = index_of("r1.b");
  SettingDef b = toggle("r1.b", 1);
  b.label = "New";
  lumek_register_settings(ctx, {b});
  EXPECT_EQ(lumek_settings_registry().size(), n);
  ASSERT_EQ(index_of("r1.b"), at);
  EXPECT_EQ(lumek_settings_registry()[at].label, "New");
  EXPECT_EQ(index_of("r1.c"), at + 1);
}

// A stored value is judged by its type and not by its range. r2.vsync holds the string "1" where
// an int belongs and gets the default 1; r2.vol is a float, so 7.5 stays although the range is 0
// to 1; r2.other has no row here and is left as it is.
TEST_F(Registry, WrongAlternativeIsReplacedRightOneKeptEvenOutOfRange) {
  write(kRegistryTestTop,
        "(top_level_game_settings (values (key \"r2.vsync\" \"1\") (key \"r2.vol\" 7.5)"
        " (key \"r2.other\" \"kept\")))");
  FrameworkContext ctx;
  SettingDef vol = number("r2.vol", 0.5f);
  vol.min = 0;
  vol.max = 1;
  lumek_register_settings(ctx, {toggle("r2.vsync", 1), vol});
  EXPECT_EQ(ctx.top_level_settings.at("r2.vsync"), SettingValue(int32_t{1}));
  EXPECT_EQ(ctx.top_level_settings.at("r2.vol"), SettingValue(7.5f));
  EXPECT_EQ(ctx.top_level_settings.at("r2.other"), SettingValue(std::string("kept")));
  // The input had these keys on one line, so finding them on indented lines of their own proves
  // that registration wrote the repaired map back.
  const std::string text = read(kRegistryTestTop);
  EXPECT_NE(text.find("    (key \"r2.vsync\" 1)\n"), std::string::npos);
  EXPECT_NE(text.find("    (key \"r2.vol\" 7.5)\n"), std::string::npos);
}

// A float such as 0.0 is written as 0, and 0 reads back as an int. Registration must turn it into
// a float because the row's kind is number; treated as a wrong type it would be replaced, and a
// master of 0 would jump back to the default 1.0.
TEST_F(Registry, WholeNumberFloatSurvivesARestart) {
  {
    FrameworkContext ctx;
    lumek_register_settings(ctx, {number("r3.master", 1.0f), number("r3.music", 0.8f)});
    EXPECT_EQ(lumek_settings_get_float(ctx.top_level_settings, "r3.music", -1), 0.8f);
    lumek_settings_set_float(ctx.top_level_settings, "r3.master", 0.0f);
    lumek_settings_set_float(ctx.top_level_settings, "r3.music", 1.0f);
    ASSERT_TRUE(profile_save_top_level_settings(ctx.top_level_settings));
  }
  const std::string saved = read(kRegistryTestTop);
  // The file keeps the written form: whole numbers without a point.
  EXPECT_NE(saved.find("    (key \"r3.master\" 0)\n"), std::string::npos);
  EXPECT_NE(saved.find("    (key \"r3.music\" 1)\n"), std::string::npos);

  FrameworkContext next;  // the next run
  lumek_register_settings(next, {number("r3.master", 1.0f), number("r3.music", 0.8f)});
  EXPECT_EQ(next.top_level_settings.at("r3.master"), SettingValue(0.0f));
  EXPECT_EQ(next.top_level_settings.at("r3.music"), SettingValue(1.0f));
  // Turning whole ints into floats does not alter the written text, so the second run leaves the
  // file as it was.
  EXPECT_EQ(read(kRegistryTestTop), saved);
  // Reloading must convert too: with an int 1 in the map, get_float would return its fallback -1.
  next.reload_top_level_settings();
  EXPECT_EQ(lumek_settings_get_float(next.top_level_settings, "r3.music", -1), 1.0f);
}

TEST_F(Registry, ProfilesGetMissingDefaultsAndCompleteOnesAreNotSaved) {
  FrameworkContext ctx;
  lumek_register_settings(ctx, {number("r4.sens", 1.0f, SettingScope::profile)});

  // A profile holding every profile-scope key, in a layout the writer would
  // change: registration must leave the file alone.
  std::string complete = "(game_settings_list (settings (id 11111111) (name \"Full\") (values";
  // Earlier tests in the same process may have registered profile keys, and a profile missing one
  // of them would be completed and saved. Building the entry from the registry keeps it complete
  // whatever ran before.
  for (const SettingDef& d : lumek_settings_registry()) {
    if (d.scope != SettingScope::profile) continue;
    std::string v;
    profile_write_setting_value(v, d.default_value);
    complete += " (key \"" + d.key + "\" " + v + ")";
  }
  complete += ")))";
  write(kRegistryTestGame, complete);
  lumek_register_settings(ctx, {number("r4.sens", 1.0f, SettingScope::profile)});
  EXPECT_EQ(read(kRegistryTestGame), complete);
  ASSERT_EQ(ctx.game_settings_profiles.size(), 1u);
  EXPECT_EQ(ctx.game_settings_profiles[0].get_float("r4.sens", -1), 1.0f);

  write(kRegistryTestGame, "(game_settings_list (settings (id 22222222) (name \"Lacks\") (values (key \"own\" 3))))");
  lumek_register_settings(ctx, {number("r4.sens", 1.0f, SettingScope::profile)});
  const std::string text = read(kRegistryTestGame);
  EXPECT_NE(text.find("      (key \"r4.sens\" 1)\n"), std::string::npos);
  EXPECT_NE(text.find("      (key \"own\" 3)\n"), std::string::npos);
  ASSERT_EQ(ctx.game_settings_profiles.size(), 1u);
  EXPECT_EQ(ctx.game_settings_profiles[0].values.at("r4.sens"), SettingValue(1.0f));

  SettingsProfile made = profile_make_new_game_settings();
  EXPECT_EQ(made.name, "NewGameSettings");
  EXPECT_EQ(made.values.at("r4.sens"), SettingValue(1.0f));
}

// The text stops inside a key's string, so the whole file fails to parse. The broken text is put
// aside under .bad, so what the player had is not lost when the map with its defaults is saved.
TEST_F(Registry, CutFileIsKeptAsBadAndDefaultsAreUsed) {
  const std::string cut = "(top_level_game_settings\n  (values\n    (key \"r5.keep\" 0.5)\n    (key \"r5";
  write(kRegistryTestTop, cut);
  FrameworkContext ctx;
  testing::internal::CaptureStderr();
  lumek_register_settings(ctx, {number("r5.vol", 0.75f)});
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string full = path(kRegistryTestTop).string();
  EXPECT_NE(err.find("[top_level_settings] Failed to parse " + full + "\n"), std::string::npos);
  EXPECT_NE(err.find("[top_level_settings] Kept unparsable " + full + " as " + full + ".bad\n"), std::string::npos);
  EXPECT_EQ(read(std::string(kRegistryTestTop) + ".bad"), cut);
  EXPECT_EQ(lumek_settings_get_float(ctx.top_level_settings, "r5.vol", -1), 0.75f);
}

TEST(RegistryRows, FrameworkRows) {
  // Rows are addressed by index here and in the tests below, so inserting or moving a row means
  // updating these numbers, including the split at 23 in the last test. Index 25 is the last of
  // the 26.
  std::vector<SettingDef> rows = lumek_framework_setting_defs({{"desktop", "Desktop"}});
  ASSERT_EQ(rows.size(), 26u);
  EXPECT_EQ(rows[0].key, "lumek.localization.language");
  EXPECT_EQ(rows[1].default_value, SettingValue(1.0f));
  EXPECT_EQ(rows[1].order, -100);
  EXPECT_EQ(rows[8].choices.size(), 35u);
  EXPECT_EQ(rows[8].choices[32].value, "1668x2388");
  EXPECT_EQ(rows[8].choices[32].label, "1668x2388 (iPad Pro 11\")");
  EXPECT_EQ(rows[9].choices.size(), 1u);
  EXPECT_EQ(rows[25].key, "lumek.input.invert_y_axis");
  EXPECT_EQ(rows[25].scope, SettingScope::profile);
  EXPECT_EQ(rows[25].default_value, SettingValue(int32_t{0}));
}

// What a settings page lists under a category: its rows by order, ties in
// registration order.
std::vector<std::string> category_by_order(const std::vector<SettingDef>& rows, const std::string& category) {
  std::vector<const SettingDef*> in;
  for (const SettingDef& d : rows)
    if (std::find(d.categories.begin(), d.categories.end(), category) != d.categories.end()) in.push_back(&d);
  // The sort must be stable, since rows with equal order have to stay in registration order;
  // std::sort gives no such promise.
  std::stable_sort(in.begin(), in.end(), [](const SettingDef* a, const SettingDef* b) { return a->order < b->order; });
  std::vector<std::string> labels;
  for (const SettingDef* d : in) labels.push_back(d->label);
  return labels;
}

TEST(RegistryRows, CategoriesByOrderAndSharedPresets) {
  const std::vector<SettingDef> rows = lumek_framework_setting_defs({{"desktop", "Desktop"}});
  EXPECT_EQ(category_by_order(rows, "Audio"),
            (std::vector<std::string>{"Master Volume", "Music Volume", "SFX Volume", "UI Volume", "Output Device"}));
  EXPECT_EQ(category_by_order(rows, "Debug"), (std::vector<std::string>{"FPS Counter", "Zoom", "Pan X", "Pan Y"}));
  // Rows 8 and 11 offer the same presets, compared here choice by choice so that a change to one
  // list alone is noticed.
  const SettingDef& window = rows[8];
  const SettingDef& render = rows[11];
  ASSERT_EQ(window.choices.size(), 35u);
  ASSERT_EQ(render.choices.size(), 35u);
  for (size_t i = 0; i < 35; ++i) {
    EXPECT_EQ(window.choices[i].value, render.choices[i].value);
    EXPECT_EQ(window.choices[i].label, render.choices[i].label);
  }
  EXPECT_EQ(window.choices[0].value, "1280x720");
  EXPECT_EQ(window.default_value, SettingValue(std::string("1280x720")));
  EXPECT_EQ(render.default_value, SettingValue(std::string("1280x720")));
}

TEST(RegistryRows, ConstructorsFillTheRestWithTheirDefaults) {
  // Of the trailing numbers, 3 lands in display_decimals and the last, 1.0f, in default_value.
  // entry_length, display_scale and order are not passed and take 8, 1 and 0.
  const SettingDef f = menu_setting_float(SettingScope::profile, "k.f", "F", "h", {"A"}, 0.5f, 3, 0.01f, 1.0f);
  EXPECT_EQ(f.kind, SettingKind::number);
  EXPECT_EQ(f.scope, SettingScope::profile);
  EXPECT_EQ(f.entry_length, 8);
  EXPECT_EQ(f.display_decimals, 3);
  EXPECT_EQ(f.display_scale, 1.0f);
  EXPECT_EQ(f.order, 0);
  EXPECT_EQ(f.default_value, SettingValue(1.0f));
  const SettingDef b = menu_setting_bool(SettingScope::top_level, "k.b", "B", "h", {}, true);
  EXPECT_EQ(b.kind, SettingKind::toggle);
  EXPECT_EQ(b.entry_length, 0);
  EXPECT_EQ(b.min, 0.0f);
  EXPECT_EQ(b.max, 1.0f);
  EXPECT_EQ(b.default_value, SettingValue(int32_t{1}));
  const SettingChoice choices[] = {{"a", "A"}, {"b", "B"}};
  SettingDef c = menu_setting_choice("k.c", "C", "h", {"X"}, choices, 2, "b");
  EXPECT_EQ(c.kind, SettingKind::choice);
  EXPECT_EQ(c.scope, SettingScope::top_level);
  ASSERT_EQ(c.choices.size(), 2u);
  EXPECT_EQ(c.choices[1].label, "B");
  const char* const more[] = {"Y", "Z"};
  // New categories go after the one already there, giving X, Y, Z.
  menu_setting_add_categories(c, more, 2);
  EXPECT_EQ(c.categories, (std::vector<std::string>{"X", "Y", "Z"}));
}

TEST_F(Registry, FreshInstallGetsTopLevelDefaultsButNoProfileRows) {
  FrameworkContext ctx;
  menu_register_settings(ctx);
  const std::vector<SettingDef> rows = lumek_framework_setting_defs({{"desktop", "Desktop"}});
  // The context's values as the file reads back (whole floats taken as floats).
  const SettingsMap& top = ctx.top_level_settings;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto it = top.find(rows[i].key);
    // Rows 0 to 22 are top-level and must be present with their defaults. Rows 23 to 25 belong to
    // profiles, and finding them in the top-level map would mean the scopes were mixed.
    if (i < 23) {
      ASSERT_NE(it, top.end()) << rows[i].key;
      EXPECT_EQ(it->second, rows[i].default_value) << rows[i].key;
    } else {
      EXPECT_EQ(it, top.end()) << rows[i].key;
    }
  }
}

}  // namespace
