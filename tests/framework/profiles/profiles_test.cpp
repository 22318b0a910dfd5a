/*
 * Checks how user profiles and input settings are kept in Lisp-style text files: reading, saving,
 * deleting, defaults and the exact text written. Tests work in the fixture's data root, usually
 * writing a seed file, calling the profile functions and then comparing the file's text or loading
 * it again. The functions work on the file itself, so an already loaded context does not follow a
 * save.
 */
#include <gtest/gtest.h>

#include <functional>

#include "framework/lumek/context.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

// Both paths are relative to the data root; the fixture's path() turns them into full ones.
constexpr const char* kUsers = "player_profiles/user_profiles.lisp";
constexpr const char* kInput = "settings_profiles/input_settings_profiles.lisp";

class Profiles : public lumek_test::DataRoot {};

// Builds a profile in memory only. A binds value of -1 means that no binds profile is linked.
UserProfile user(int32_t id, const std::string& name, int32_t binds = -1) {
  UserProfile u;
  u.id = id;
  u.name = name;
  u.last_binds_profile = binds;
  return u;
}

// Three entries, two of which share id 11111111 on purpose. That lets the tests tell work on the
// first match from work on every match.
const char* kTwoUsers =
    "(user_profiles\n"
    "  (profile (id 11111111) (name \"Ann\") (last_binds_profile 5))\n"
    "  (profile (id 22222222) (name \"Bob\"))\n"
    "  (profile (id 11111111) (name \"Ann2\"))\n"
    ")\n";

TEST_F(Profiles, SaveProtocol) {
  struct Case {
    const char* what;
    UserProfile u;
    bool ok;
    std::vector<std::pair<int32_t, std::string>> after;  // empty: file unchanged
  };
  // A name is compared exactly and against every entry with another id, so Ann2 is refused for
  // 22222222 because of the third entry, while bob may stand beside Bob. Saving an existing id
  // replaces its first entry in place and leaves a later duplicate alone.
  const Case cases[] = {
      {"id 0", user(0, "New"), false, {}},
      {"negative id", user(-4, "New"), false, {}},
      {"empty name", user(33333333, ""), false, {}},
      {"name another id holds", user(33333333, "Bob"), false, {}},
      {"name of a later duplicate", user(22222222, "Ann2"), false, {}},
      {"name differing in case",
       user(33333333, "bob"),
       true,
       {{11111111, "Ann"}, {22222222, "Bob"}, {11111111, "Ann2"}, {33333333, "bob"}}},
      {"same id replaces the first",
       user(11111111, "Anna", 9),
       true,
       {{11111111, "Anna"}, {22222222, "Bob"}, {11111111, "Ann2"}}},
      {"own name kept", user(22222222, "Bob", 3), true, {{11111111, "Ann"}, {22222222, "Bob"}, {11111111, "Ann2"}}},
  };
  for (const Case& c : cases) {
    // Written anew for each case, because an accepted save rewrites the file.
    write(kUsers, kTwoUsers);
    FrameworkContext ctx;
    ctx.reload_user_profiles();
    EXPECT_EQ(profile_save_user_profile(c.u), c.ok) << c.what;
    EXPECT_EQ(ctx.user_profiles.size(), 3u) << c.what;  // memory stays as it was
    if (c.after.empty()) {
      // Byte for byte: a refused save must not even reformat the file.
      EXPECT_EQ(read(kUsers), kTwoUsers) << c.what;
      continue;
    }
    std::vector<UserProfile> got = load_user_profiles();
    // Has to stop the test on a mismatch, since the loop indexes c.after by the size of got.
    ASSERT_EQ(got.size(), c.after.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].id, c.after[i].first) << c.what;
      EXPECT_EQ(got[i].name, c.after[i].second) << c.what;
    }
    // The lookup returns the first entry with the id. For 11111111 that is Anna with binds 9, not
    // the later Ann2.
    UserProfile saved = profile_find_user_profile(c.u.id);
    EXPECT_EQ(saved.last_binds_profile, c.u.last_binds_profile) << c.what;
  }
}

TEST_F(Profiles, UserFileTextLinksAndDelete) {
  // The quote, backslash and newline must be escaped in the file, while the two UTF-8 bytes go out
  // unchanged.
  UserProfile u = user(12345678, "Na\"me\\with\nbreak \xC3\xBF");
  u.last_input_settings_profile_id = 7;
  ASSERT_TRUE(profile_write_user_profiles({u}));
  EXPECT_EQ(read(kUsers),
            "(user_profiles\n  (profile\n    (id 12345678)\n"
            "    (name \"Na\\\"me\\\\with\\nbreak \xC3\xBF\")\n"
            "    (last_binds_profile -1)\n    (last_input_settings_profile_id 7)\n"
            "    (last_game_settings -1)\n  )\n)\n");
  EXPECT_EQ(profile_find_user_profile(12345678).name, u.name);
  // An unknown id gives a blank profile with id -1, so callers have to test the id.
  UserProfile none = profile_find_user_profile(1);
  EXPECT_EQ(none.id, -1);
  EXPECT_EQ(none.name, "");
  EXPECT_EQ(none.last_game_settings, -1);

  write(kUsers, kTwoUsers);
  // A link missing from the file reads as -1, the same as one written as unset.
  EXPECT_EQ(load_user_profiles()[1].last_game_settings, -1);
  EXPECT_FALSE(profile_delete_user_profile(0));
  EXPECT_FALSE(profile_delete_user_profile(99999999));
  EXPECT_EQ(read(kUsers), kTwoUsers);  // not rewritten
  // Deleting removes both entries with this id, unlike saving, which touches the first one only.
  ASSERT_TRUE(profile_delete_user_profile(11111111));
  std::vector<UserProfile> left = load_user_profiles();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "Bob");
}

TEST_F(Profiles, DefaultUserOverCorruptFileKeepsItAside) {
  // Valid entries followed by an unclosed list and string, so the file as a whole cannot be
  // parsed.
  write(kUsers, kTwoUsers + std::string("(garbage \""));
  testing::internal::CaptureStderr();
  UserProfile u = profile_make_default_user();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(u.name, "DefaultProfile");
  // Generated user ids have eight digits.
  EXPECT_GE(u.id, 10000000);
  EXPECT_LE(u.id, 99999999);
  const std::string full = path(kUsers).string();
  EXPECT_NE(err.find("[profiles] Failed to parse " + full), std::string::npos);
  EXPECT_NE(err.find("[profiles] Kept unparsable " + full + " as " + full + ".bad"), std::string::npos);
  // The kept copy holds the old bytes in full, so the profiles in it can still be recovered by
  // hand.
  EXPECT_EQ(read(std::string(kUsers) + ".bad"), kTwoUsers + std::string("(garbage \""));
  // The new file starts over with the default user; Ann and Bob are not carried across.
  ASSERT_EQ(load_user_profiles().size(), 1u);
}

TEST_F(Profiles, InputSettingsReadingRules) {
  // Flags are numbers: 0 and 0.9 read as false, -1 and 2 as true, as if cut to a whole number
  // first.
  write(kInput,
        "(input_settings_profiles\n"
        "  (profile (id 1) (name \"NoVib\"))\n"
        "  (profile (id 2) (name \"Off\") (vibration_enabled 0) (mouse_invert_x 0.9)"
        " (mouse_invert_y -1) (stick_deadzone 5))\n"
        "  (profile (id 3) (name \"Two\") (vibration_enabled 2) (controller_invert_x 1)"
        " (trigger_threshold \"x\") (vibration_strength 0.5))\n"
        ")\n");
  std::vector<InputSettingsProfile> all = load_input_settings();
  ASSERT_EQ(all.size(), 3u);
  // A profile without the field has vibration on.
  EXPECT_TRUE(all[0].vibration_enabled);
  EXPECT_FALSE(all[1].vibration_enabled);
  EXPECT_FALSE(all[1].mouse_invert_x);
  EXPECT_TRUE(all[1].mouse_invert_y);
  EXPECT_EQ(all[1].stick_deadzone, 5.0f);
  EXPECT_TRUE(all[2].vibration_enabled);
  EXPECT_TRUE(all[2].controller_invert_x);
  // A string where a number belongs leaves the default of 0.1.
  EXPECT_EQ(all[2].trigger_threshold, 0.1f);
  EXPECT_EQ(all[2].vibration_strength, 0.5f);
  EXPECT_NE(write_input_settings({all[1]}).find("    (stick_deadzone 5)\n"), std::string::npos);

  // Not found gives zeros and vibration off, which differs from a stored profile with missing
  // fields.
  InputSettingsProfile none = profile_find_input_settings(42);
  EXPECT_EQ(none.id, -1);
  EXPECT_EQ(none.mouse_sensitivity, 0.0f);
  EXPECT_FALSE(none.vibration_enabled);
}

TEST_F(Profiles, DefaultInputSettingsText) {
  // Making the default also writes it to the file, which the next check reads.
  InputSettingsProfile p = profile_make_default_input_settings();
  EXPECT_EQ(read(kInput), "(input_settings_profiles\n  (profile\n    (id " + std::to_string(p.id) +
                              ")\n"
                              "    (name \"DefaultInputSettings\")\n    (mouse_sensitivity 1)\n    (mouse_invert_x 0)\n"
                              "    (mouse_invert_y 0)\n    (controller_sensitivity 1)\n    (stick_deadzone 0.15)\n"
                              "    (trigger_threshold 0.1)\n    (controller_invert_x 0)\n    (controller_invert_y 0)\n"
                              "    (vibration_enabled 1)\n    (vibration_strength 1)\n  )\n)\n");
  // A new id never repeats one in the file.
  for (int i = 0; i < 50; ++i) EXPECT_NE(profile_new_input_settings_id(), p.id);
  // The copy keeps p's id, so saving it replaces the stored profile and the file still holds one
  // entry.
  InputSettingsProfile q = p;
  q.name = "Other";
  q.mouse_invert_y = true;
  ASSERT_TRUE(profile_save_input_settings(q));
  ASSERT_EQ(load_input_settings().size(), 1u);
  EXPECT_TRUE(load_input_settings()[0].mouse_invert_y);
}

}  // namespace
