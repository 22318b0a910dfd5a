/*
 * Checks what lumek_build_settings_view repairs in a context and what it hands back. Both tests
 * register settings, empty or break the player's profile lists and links, build a view, then
 * compare the returned view, the context it points into and the stored profile found by id.
 * Building a view is not a read-only step: it creates missing profiles and converts stored setting
 * values in the context.
 */
#include <gtest/gtest.h>

#include "framework/lumek/framework.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

// An empty category list is a case of its own: such a setting is expected under "General".
SettingDef number_def(const std::string& key, SettingScope scope, std::vector<std::string> categories) {
  SettingDef d;
  d.scope = scope;
  d.key = key;
  d.label = key;
  d.kind = SettingKind::number;
  d.max = 100.0f;
  d.categories = std::move(categories);
  d.default_value = 1.0f;
  return d;
}

class SettingsViewTest : public lumek_test::DataRoot {};

}  // namespace

TEST_F(SettingsViewTest, RepairsThePlayerModelAndConvertsValues) {
  FrameworkContext ctx;
  menu_register_settings(ctx);
  lumek_register_settings(ctx, {number_def("test.view.speed", SettingScope::profile, {"Video", "Debug"}),
                                number_def("test.view.rate", SettingScope::top_level, {})});
  ctx.user_profiles.clear();
  ctx.game_settings_profiles.clear();

  SettingsView v = lumek_build_settings_view(ctx, 0);
  ASSERT_EQ(ctx.user_profiles.size(), 1u);
  EXPECT_EQ(ctx.user_profiles[0].name, "DefaultProfile");
  ASSERT_EQ(ctx.game_settings_profiles.size(), 1u);
  EXPECT_EQ(ctx.game_settings_profiles[0].name, "NewGameSettings");
  // The view points into the context's own vectors, so its pointers last only as long as those
  // vectors keep their storage.
  EXPECT_EQ(v.user, &ctx.user_profiles[0]);
  EXPECT_EQ(v.user->last_game_settings, ctx.game_settings_profiles[0].id);
  EXPECT_EQ(profile_find_user_profile(v.user->id).last_game_settings, ctx.game_settings_profiles[0].id);
  EXPECT_EQ(v.profile, &ctx.game_settings_profiles[0]);

  size_t in_video = 0, in_debug = 0, in_general = 0;
  for (const auto& e : v.categories["Video"]) in_video += e.def->key == "test.view.speed";
  for (const auto& e : v.categories["Debug"]) in_debug += e.def->key == "test.view.speed";
  for (const auto& e : v.categories["General"]) in_general += e.def->key == "test.view.rate";
  EXPECT_EQ(in_video, 1u);
  EXPECT_EQ(in_debug, 1u);
  EXPECT_EQ(in_general, 1u);
  size_t in_scope = 0;
  for (const auto& e : v.profile_entries) in_scope += e.def->key == "test.view.speed";
  EXPECT_EQ(in_scope, 1u);
  // The two scope lists together are as long as the registry: test.view.speed sits in two
  // categories, yet its scope lists it once.
  EXPECT_EQ(v.top_level_entries.size() + v.profile_entries.size(), lumek_settings_registry().size());

  // Conversions of stored values, in memory.
  struct Case {
    const char* key;
    SettingValue stored;
    SettingValue expected;
  } cases[] = {{"lumek.video.frame_cap", 59.9f, std::string("59")},
               {"lumek.video.frame_cap", int32_t{144}, std::string("144")},
               {"lumek.video.frame_cap", std::string("x"), std::string("x")},
               {"test.view.rate", std::string("Unlimited"), 0.0f},
               {"test.view.rate", std::string("60fps"), 60.0f},
               {"test.view.rate", std::string(" 2.5"), 2.5f},
               {"test.view.rate", std::string("fast"), std::string("fast")},
               {"test.view.rate", int32_t{3}, 3.0f}};
  // Each build converts the stored value in place. The frame cap is text, and 59.9 is cut to "59",
  // not rounded. A number setting takes the leading number of a string, so "60fps" gives 60, but a
  // string without one, such as "fast", is kept.
  for (const Case& c : cases) {
    ctx.top_level_settings[c.key] = c.stored;
    lumek_build_settings_view(ctx, 0);
    EXPECT_EQ(ctx.top_level_settings[c.key], c.expected) << c.key;
  }
  // The last case left the float 3.0 here, and the integer getter returns its fallback for it
  // instead of converting.
  EXPECT_EQ(lumek_settings_get_int(ctx.top_level_settings, "test.view.rate", -5), -5);
}

TEST_F(SettingsViewTest, MissingProfileAndIndexes) {
  FrameworkContext ctx;
  menu_register_settings(ctx);
  UserProfile u;
  u.id = 11111111;
  u.name = "U";
  u.last_game_settings = 424242;  // neither the context nor the file has it
  ctx.user_profiles.push_back(u);
  ctx.ensure_defaults();
  // Set again after ensure_defaults, so the link is dangling when the first view is built.
  ctx.user_profiles[0].last_game_settings = 424242;
  ctx.rebuild_player_views();
  // With one user, -1 and 1 are out of range and fall back to user 0. The repeated builds must not
  // add a second game settings profile, hence the size of 1 below.
  for (int32_t index : {-1, 1, 0}) {
    SettingsView v = lumek_build_settings_view(ctx, index);
    EXPECT_EQ(v.user->id, 11111111);
  }
  ASSERT_EQ(ctx.game_settings_profiles.size(), 1u);
  EXPECT_EQ(ctx.user_profiles[0].last_game_settings, ctx.game_settings_profiles[0].id);
  EXPECT_EQ(profile_find_user_profile(11111111).last_game_settings, ctx.game_settings_profiles[0].id);
  // A later view finds everything present and writes nothing.
  auto before = read("settings_profiles/top_level_game_settings.lisp");
  lumek_build_settings_view(ctx, 0);
  EXPECT_EQ(read("settings_profiles/top_level_game_settings.lisp"), before);
}
