/*
 * Checks how the framework picks its folders from FrameworkConfig, the LUM_PROJECT_ROOT variable
 * and the working folder. lumek_resolve_roots() sets the roots, and the path calls then read them
 * without being given a config, so each case resolves before it asks. A config field wins over the
 * variable, and the variable over the working folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "framework/core/paths.h"
#include "tests/framework/lumek_fixture.h"

namespace fs = std::filesystem;
using namespace lumek;

namespace {

// Runs with LUM_PROJECT_ROOT set to value (unset for nullptr), restoring it.
class EnvGuard {
 public:
  explicit EnvGuard(const char* value) {
    // The old text is copied before the variable changes, as setenv and unsetenv may invalidate
    // the pointer from getenv. had_ tells a variable set to an empty text from one that was not
    // set.
    if (const char* old = getenv("LUM_PROJECT_ROOT")) old_ = old, had_ = true;
    if (value)
      setenv("LUM_PROJECT_ROOT", value, 1);
    else
      unsetenv("LUM_PROJECT_ROOT");
  }
  // Only the variable is put back; the roots are not resolved again here.
  ~EnvGuard() {
    if (had_)
      setenv("LUM_PROJECT_ROOT", old_.c_str(), 1);
    else
      unsetenv("LUM_PROJECT_ROOT");
  }

 private:
  std::string old_;
  bool had_ = false;
};

// weakly_canonical also takes paths that do not exist, which canonical would reject, and it
// resolves links in the part that does.
fs::path canon(const fs::path& p) { return fs::weakly_canonical(p); }

TEST(LumekPaths, DefaultsFollowWorkingFolderWhenProjectRootUnsetOrEmpty) {
  // The cast gives both list entries one type; a bare nullptr beside a text would not deduce.
  for (const char* env : {static_cast<const char*>(nullptr), ""}) {
    EnvGuard g(env);
    lumek_resolve_roots(FrameworkConfig{});
    const fs::path cwd = fs::current_path();
    EXPECT_EQ(lumek_project_root(), canon(cwd));
    EXPECT_EQ(lumek_data_root(), canon(cwd / "data"));
    fs::path audio = lumek_data_path("settings_profiles/audio.lisp");
    EXPECT_EQ(audio, canon(cwd / "data/settings_profiles/audio.lisp"));
    EXPECT_EQ(lumek_assets_path("fonts"), canon(cwd / "src/assets/fonts"));
    EXPECT_EQ(lumek_data_path(""), lumek_data_root());
  }
}

TEST(LumekPaths, EnvironmentAndOverrides) {
  EnvGuard g("/tmp/./lumek-proj");
  FrameworkConfig c;
  // Moves the data folder and its mods alone: demo, tools and src stay under the project root.
  c.data_root = "/tmp/lumek-data";
  lumek_resolve_roots(c);
  EXPECT_EQ(lumek_project_root(), canon("/tmp/lumek-proj"));
  EXPECT_EQ(lumek_data_root(), canon("/tmp/lumek-data"));
  EXPECT_EQ(lumek_demo_root(), canon("/tmp/lumek-proj/demo"));
  EXPECT_EQ(lumek_tools_root(), canon("/tmp/lumek-proj/tools"));
  EXPECT_EQ(lumek_source_root(), canon("/tmp/lumek-proj/src"));
  EXPECT_EQ(lumek_data_mods_path("a"), canon("/tmp/lumek-data/mods/a"));
  EXPECT_EQ(lumek_demo_mods_path("m"), canon("/tmp/lumek-proj/demo/mods/m"));
  EXPECT_EQ(lumek_demo_assets_path("m"), canon("/tmp/lumek-proj/demo/assets/m"));
  EXPECT_EQ(lumek_tools_mod_repo_path("r"), canon("/tmp/lumek-proj/tools/mod_repo/r"));
  // An absolute relative part replaces the root.
  EXPECT_EQ(lumek_data_path("/etc/../tmp/abs"), canon("/tmp/abs"));

  c.assets_root = "/tmp/lumek-assets";
  // The variable is still set by g, so this shows the config field winning over it.
  c.project_root = "/tmp/lumek-other";
  lumek_resolve_roots(c);
  EXPECT_EQ(lumek_assets_path("f.ttf"), canon("/tmp/lumek-assets/f.ttf"));
  EXPECT_EQ(lumek_project_root(), canon("/tmp/lumek-other"));

  // A second resolve with empty texts drops every override.
  lumek_resolve_roots(FrameworkConfig{});
  // The fallback is the variable's folder, not the working folder, because g is still alive.
  EXPECT_EQ(lumek_data_root(), canon("/tmp/lumek-proj/data"));
  EXPECT_EQ(lumek_assets_path(""), canon("/tmp/lumek-proj/src/assets"));
}

class LumekFolders : public lumek_test::DataRoot {};

TEST_F(LumekFolders, EnsureFoldersMakesTheEightFolders) {
  FrameworkConfig c;
  c.data_root = (root_ / "deep" / "data").string();
  lumek_resolve_roots(c);
  lumek_ensure_folders();
  for (const char* f :
       {"binds_profiles", "cache", "logs", "mods", "player_profiles", "saves", "settings_profiles", "ui_layouts"})
    EXPECT_TRUE(fs::is_directory(root_ / "deep" / "data" / f)) << f;
}

}  // namespace
