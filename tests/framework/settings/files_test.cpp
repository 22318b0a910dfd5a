/*
 * Checks how the settings files are written and read back, down to the exact bytes. The tests put
 * text under the fixture's data root with write(), load or save it through the library, and
 * compare the resulting structures, the text from read() and what reached stderr or SDL's log. The
 * two failure tests run several loaders through one table, where a load that fails counts as zero
 * entries whatever its return type.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/lumek/context.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

constexpr const char* kGame = "settings_profiles/game_settings.lisp";
constexpr const char* kTop = "settings_profiles/top_level_game_settings.lisp";
constexpr const char* kAudio = "settings_profiles/audio.lisp";

class SettingsFiles : public lumek_test::DataRoot {};

TEST_F(SettingsFiles, GameSettingsExactTextAndRoundTrip) {
  SettingsProfile p;
  p.id = 12345678;
  // The name carries a quote, a backslash, a newline and a three-byte UTF-8 character: the first
  // three must come out escaped, while the UTF-8 bytes pass through unchanged.
  p.name = "Quote\" back\\ line\nhigh\xE2\x82\xAC";
  // Keys are set in the order b, B, a, c, but the file lists them in byte order: B (0x42) before a
  // (0x61), then b and c.
  p.set_float("b", 0.25f);
  p.set_int("B", -3);
  p.set_string("a", "t\"x");
  p.set_vec2("c", 0.5f, -2.0f);
  ASSERT_TRUE(profile_save_game_settings(p));
  EXPECT_EQ(read(kGame),
            "(game_settings_list\n"
            "  (settings\n"
            "    (id 12345678)\n"
            "    (name \"Quote\\\" back\\\\ line\\nhigh\xE2\x82\xAC\")\n"
            "    (values\n"
            "      (key \"B\" -3)\n"
            "      (key \"a\" \"t\\\"x\")\n"
            "      (key \"b\" 0.25)\n"
            "      (key \"c\" (vec2 0.5 -2))\n"
            "    )\n"
            "  )\n"
            ")\n");
  SettingsProfile back = profile_find_game_settings(12345678);
  EXPECT_EQ(back.name, p.name);
  EXPECT_EQ(back.values, p.values);
  // An unknown id yields a profile whose id is -1.
  EXPECT_EQ(profile_find_game_settings(5).id, -1);
}

TEST_F(SettingsFiles, GameSettingsReadingSkipsBadEntries) {
  write(kGame,
        "(other)\n(game_settings_list\n"
        "  (settings (id 1) (name \"A\") (values (key \"k\" 1) (key \"k\" 2)))\n"
        "  (settings (id 2))\n"
        "  (settings (name \"NoId\"))\n"
        "  (settings (id x) (name \"BadId\"))\n"
        "  (settings (name Atom) (id 3.9))\n"
        "  (profile (id 4) (name \"WrongWord\"))\n"
        "  (settings (id 5) (name \"A\"))\n"
        "  junk)\n");
  // Three entries survive, with ids 1, 3 and 5. Id 2 lacks a name, NoId lacks an id, x is no
  // number, and the head profile is not settings; a bare atom serves as a name, and 3.9 is cut to
  // 3.
  std::vector<SettingsProfile> all = load_game_settings();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].values.at("k"), SettingValue(int32_t{2}));
  EXPECT_EQ(all[1].id, 3);
  EXPECT_EQ(all[1].name, "Atom");
  EXPECT_TRUE(all[2].values.empty());
  // Two ids hold the name "A": neither can be saved under it.
  EXPECT_FALSE(profile_save_game_settings(all[0]));
}

TEST_F(SettingsFiles, EmptyValuesAndTopLevelForms) {
  SettingsProfile p;
  p.id = 20000000;
  p.name = "NewGameSettings";
  EXPECT_EQ(write_game_settings({p}),
            "(game_settings_list\n  (settings\n    (id 20000000)\n    (name \"NewGameSettings\")\n"
            "    (values\n    )\n  )\n)\n");
  ASSERT_TRUE(profile_save_top_level_settings({}));
  EXPECT_EQ(read(kTop), "(top_level_game_settings\n  (values\n  )\n)\n");
  SettingsMap m;
  lumek_settings_set_int(m, "b", 1);
  lumek_settings_set_int(m, "a", 2);
  lumek_settings_set_int(m, "B", 3);
  lumek_settings_set_int(m, "\xC3\xA9", 4);  // above 127: after every ASCII key
  ASSERT_TRUE(profile_save_top_level_settings(m));
  EXPECT_EQ(read(kTop),
            "(top_level_game_settings\n  (values\n    (key \"B\" 3)\n    (key \"a\" 2)\n"
            "    (key \"b\" 1)\n    (key \"\xC3\xA9\" 4)\n  )\n)\n");
  EXPECT_EQ(load_top_level_settings(), m);

  // The file parses but has no values list, which counts as no settings rather than as a parse
  // failure, so stderr stays empty.
  write(kTop, "(top_level_game_settings (other (key \"a\" 1)))");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(load_top_level_settings().empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SettingsFiles, ParseFailurePrintsItsTagOnceAndGivesNothing) {
  struct Case {
    const char* file;
    const char* tag;
    std::function<size_t()> load;
  };
  const Case cases[] = {
      {kGame, "game_settings", [] { return load_game_settings().size(); }},
      {kTop, "top_level_settings", [] { return load_top_level_settings().size(); }},
      {"settings_profiles/input_settings_profiles.lisp", "input_settings", [] { return load_input_settings().size(); }},
      {"player_profiles/user_profiles.lisp", "profiles", [] { return load_user_profiles().size(); }},
  };
  for (const Case& c : cases) {
    write(c.file, "(broken \"unterminated");
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.load(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("[") + c.tag + "] Failed to parse " + path(c.file).string() + "\n");
  }
}

// A file that is there but cannot be read is kept for the player and the
// run goes on without it; SDL's log, which feeds the run log, names it and
// says why.
TEST_F(SettingsFiles, AnUnreadableFileIsNamedInTheLogWithWhy) {
  // SDL takes a plain function pointer, so the lambda below cannot capture; a static vector is
  // reachable without a capture.
  static std::vector<std::string> lines;
  SDL_LogOutputFunction old_fn = nullptr;
  void* old_user = nullptr;
  // The log hook is process-wide, so the previous one is stored here and put back at the end for
  // the tests that run later.
  SDL_LogGetOutputFunction(&old_fn, &old_user);
  SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char* m) { lines.emplace_back(m); }, nullptr);
  const struct {
    const char* file;
    std::function<size_t()> load;
  } cases[] = {
      {kGame, [] { return load_game_settings().size(); }},
      {kTop, [] { return load_top_level_settings().size(); }},
      {"settings_profiles/input_settings_profiles.lisp", [] { return load_input_settings().size(); }},
      {"player_profiles/user_profiles.lisp", [] { return load_user_profiles().size(); }},
      {kAudio,
       [this] {
         FrameworkContext ctx;
         return static_cast<size_t>(lumek_load_audio_settings(ctx, path(kAudio).string()));
       }},
  };
  for (const auto& c : cases) {
    // A directory at the file's path exists but cannot be read as a file. Its child in_the_way
    // shows afterwards that the loader neither removed nor replaced it.
    std::filesystem::create_directories(path(c.file) / "in_the_way");
    lines.clear();
    EXPECT_EQ(c.load(), 0u) << c.file;
    EXPECT_EQ(lines, std::vector<std::string>{"settings: can't read " + path(c.file).string() +
                                              " (Is a directory); it is kept as it is"})
        << c.file;
    EXPECT_TRUE(exists(std::string(c.file) + "/in_the_way")) << c.file;
  }
  SDL_LogSetOutputFunction(old_fn, old_user);
}

TEST_F(SettingsFiles, AudioLevelsClampAndWrite) {
  FrameworkContext ctx;
  EXPECT_FALSE(lumek_load_audio_settings(ctx, path(kAudio).string()));
  // Levels are held to 0..1: 1.5 becomes 1, -0.2 becomes 0, and 0.25 is kept.
  write(kAudio, "(audio_settings (master 1.5) (music -0.2) (sfx 0.25))");
  ASSERT_TRUE(lumek_load_audio_settings(ctx, path(kAudio).string()));
  EXPECT_EQ(ctx.master_volume, 1.0f);
  EXPECT_EQ(ctx.music_volume, 0.0f);
  EXPECT_EQ(ctx.sfx_volume, 0.25f);

  // master is absent and sfx is a string, so both keep the values from the load before, 1 and
  // 0.25; only music changes.
  write(kAudio, "(audio_settings (music 0.5) (sfx \"loud\"))");
  ASSERT_TRUE(lumek_load_audio_settings(ctx, path(kAudio).string()));
  EXPECT_EQ(ctx.master_volume, 1.0f);
  EXPECT_EQ(ctx.music_volume, 0.5f);
  EXPECT_EQ(ctx.sfx_volume, 0.25f);

  // One closing parenthesis is missing. This loader reports that through its false result alone
  // and, unlike those in the parse failure table, prints nothing.
  write(kAudio, "(audio_settings (music 0.5)");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(lumek_load_audio_settings(ctx, path(kAudio).string()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Saving clamps as well: 2.0 is written as 1.
  ctx.master_volume = 2.0f;
  ctx.music_volume = 0.0f;
  ctx.sfx_volume = 0.3f;
  ASSERT_TRUE(lumek_save_audio_settings(ctx, path(kAudio).string()));
  EXPECT_EQ(read(kAudio), "(audio_settings\n  (master 1)\n  (music 0)\n  (sfx 0.3)\n)\n");
  // The unparsable file it replaced is kept.
  EXPECT_EQ(read(std::string(kAudio) + ".bad"), "(audio_settings (music 0.5)");
}

}  // namespace
