// Every framework writer under libfiu's POSIX faults, in process: the test
// runs with fiu_posix_preload.so preloaded and turns the failure points on and
// off around the saves. Whatever fails, each file must end with its old bytes
// or with a new text that still holds every old entry.
#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/lumek/context.h"
#include "framework/core/safe_file.h"
#include "framework/input/binds.h"
#include "framework/layouts/layouts.h"
#include "framework/profiles/profiles.h"
#include "framework/settings/settings.h"
#include "tests/framework/lumek_fixture.h"

namespace fs = std::filesystem;
using namespace lumek;

namespace {

constexpr const char* kUsers = "player_profiles/user_profiles.lisp";
constexpr const char* kGame = "settings_profiles/game_settings.lisp";
constexpr const char* kInput = "settings_profiles/input_settings_profiles.lisp";
constexpr const char* kTop = "settings_profiles/top_level_game_settings.lisp";
constexpr const char* kAudio = "settings_profiles/audio.lisp";
constexpr const char* kBinds = "binds_profiles/default.lisp";
constexpr const char* kLayouts = "ui_layouts/layouts.lisp";

const char* const kPoints[] = {"posix/stdio/oc/fopen", "posix/stdio/rw/fread", "posix/io/oc/open", "posix/io/rw/write",
                               "posix/io/sync/fsync",  "posix/io/dir/rename",  "posix/io/oc/close"};

// Names of the failure points checked while a spy is on, in call order.
std::vector<std::string> g_calls;
int g_rename_to_fail = 0;

int spy(const char* name, int*, void**, unsigned int*) {
  g_calls.emplace_back(name);
  return 0;
}

int fail_nth_rename(const char*, int*, void**, unsigned int*) { return --g_rename_to_fail == 0; }

class SafeWriteFiu : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    if (fiu_init(0) != 0) GTEST_SKIP() << "libfiu did not start";
  }

  // Two entries in each list; the users file may be cut short.
  void seed(bool users_unparsable) {
    write(kUsers, users_unparsable ? "(user_profiles\n  (profile\n    (id 22222222)\n    (name \"Kee"
                                   : "(user_profiles\n  (profile (id 22222222) (name \"Keep\"))\n"
                                     "  (profile (id 22222223) (name \"Also\"))\n)\n");
    write(kGame,
          "(game_settings_list\n  (settings (id 11111111) (name \"Keep\") (values))\n"
          "  (settings (id 11111112) (name \"Also\") (values))\n)\n");
    write(kInput,
          "(input_settings_profiles\n  (profile (id 33333333) (name \"Keep\"))\n"
          "  (profile (id 33333334) (name \"Also\"))\n)\n");
    write(kTop, "(top_level_game_settings\n  (values\n    (key \"keep\" 1)\n    (key \"also\" 2)\n  )\n)\n");
    write(kAudio, "(audio_settings\n  (master 0.5)\n  (music 1)\n  (sfx 0)\n)\n");
    write(kBinds,
          "(binds_profiles\n  (profile (id 44444444) (name \"Keep\"))\n"
          "  (profile (id 44444445) (name \"Also\"))\n)\n");
    write(kLayouts,
          "(ui_layouts\n  (layout (id 5) (label \"Keep\") (resolution (width 640) (height 480)))\n"
          "  (layout (id 6) (label \"Also\") (resolution (width 640) (height 480)))\n)\n");
  }

  // Every file under the data root, by relative path.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root_))
      if (e.is_regular_file()) out[fs::relative(e.path(), root_).string()] = lumek_test::read_file(e.path());
    return out;
  }

  // One save into each file, each adding an entry; their results in file order.
  std::map<std::string, bool> save_each() const {
    std::map<std::string, bool> ok;
    UserProfile u;
    u.id = 12345678;
    u.name = "New";
    ok[kUsers] = profile_save_user_profile(u);
    SettingsProfile g;
    g.id = 23456789;
    g.name = "New";
    ok[kGame] = profile_save_game_settings(g);
    InputSettingsProfile in;
    in.id = 34567890;
    in.name = "New";
    ok[kInput] = profile_save_input_settings(in);
    SettingsMap top;
    lumek_settings_set_int(top, "keep", 1);
    lumek_settings_set_int(top, "also", 2);
    lumek_settings_set_int(top, "new", 3);
    ok[kTop] = profile_save_top_level_settings(top);
    FrameworkContext ctx;
    ok[kAudio] = lumek_save_audio_settings(ctx, path(kAudio).string());
    BindsProfile b;
    b.id = 45678901;
    b.name = "New";
    ok[kBinds] = binds_save_profile(b);
    ok[kLayouts] = lumek_save_ui_layout(lumek_make_layout(7, "New", 640, 480));
    return ok;
  }

  // The ids (keys for the top-level map) each file holds now, read back.
  std::vector<int64_t> held(const std::string& file) const {
    std::vector<int64_t> ids;
    if (file == kUsers)
      for (const UserProfile& u : load_user_profiles()) ids.push_back(u.id);
    if (file == kGame)
      for (const SettingsProfile& p : load_game_settings()) ids.push_back(p.id);
    if (file == kInput)
      for (const InputSettingsProfile& p : load_input_settings()) ids.push_back(p.id);
    if (file == kTop)
      for (const auto& [key, value] : load_top_level_settings()) ids.push_back(std::get<int32_t>(value));
    if (file == kBinds)
      for (const BindsProfile& p : binds_load_all()) ids.push_back(p.id);
    if (file == kLayouts)
      for (const UiLayout& l : lumek_load_ui_layouts()) ids.push_back(l.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  static std::vector<int64_t> expected_after_save(const std::string& file) {
    if (file == kUsers) return {12345678, 22222222, 22222223};
    if (file == kGame) return {11111111, 11111112, 23456789};
    if (file == kInput) return {33333333, 33333334, 34567890};
    if (file == kTop) return {1, 2, 3};
    if (file == kBinds) return {44444444, 44444445, 45678901};
    if (file == kLayouts) return {5, 6, 7};
    return {};
  }
};

// A file that is there but cannot be read fails the save and changes nothing.
TEST_F(SafeWriteFiu, UnreadableFilesFailEverySaveAndStayWhole) {
  for (const char* point : {"posix/io/oc/open", "posix/io/rw/read"}) {
    SCOPED_TRACE(point);
    seed(false);
    const auto before = snapshot();
    fiu_enable(point, 1, nullptr, 0);
    const auto ok = save_each();
    fiu_disable(point);
    for (const auto& [file, saved] : ok) EXPECT_FALSE(saved) << file;
    EXPECT_EQ(snapshot(), before);
  }
}

// The final rename fails after the unparsable file was kept aside: the path
// still holds the old bytes.
TEST_F(SafeWriteFiu, FailedFinalRenameLeavesTheOldFileInPlace) {
  seed(true);
  const std::string old = read(kUsers);
  UserProfile u;
  u.id = 12345678;
  u.name = "New";
  g_rename_to_fail = 2;
  fiu_enable_external("posix/io/dir/rename", 1, nullptr, 0, fail_nth_rename);
  testing::internal::CaptureStderr();
  const bool saved = profile_save_user_profile(u);
  testing::internal::GetCapturedStderr();
  fiu_disable("posix/io/dir/rename");
  EXPECT_FALSE(saved);
  ASSERT_TRUE(exists(kUsers));
  EXPECT_EQ(read(kUsers), old);
  EXPECT_FALSE(exists(std::string(kUsers) + ".tmp"));
}

// The file reaches the disk before the rename, and the folder after it.
TEST_F(SafeWriteFiu, SyncsTheFileBeforeTheRenameAndTheFolderAfter) {
  fiu_enable_external("posix/io/sync/fsync", 1, nullptr, 0, spy);
  fiu_enable_external("posix/io/dir/rename", 1, nullptr, 0, spy);
  g_calls.clear();
  const bool saved = lumek_write_file_safely(path("f.lisp").string(), "(a)\n", "t");
  fiu_disable("posix/io/sync/fsync");
  fiu_disable("posix/io/dir/rename");
  EXPECT_TRUE(saved);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"posix/io/sync/fsync", "posix/io/dir/rename", "posix/io/sync/fsync"}));
}

// Random failures of every call a save makes, over many runs: a save that
// reports success holds every old entry and the new one; one that fails left
// the old bytes; an unparsable file replaced is kept whole as .bad.
TEST_F(SafeWriteFiu, RandomFaultsNeverLoseAnEntry) {
  int failed = 0, succeeded = 0;
  for (unsigned run = 0; run < 120; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_);
    const bool unparsable = run % 2 == 1;
    seed(unparsable);
    const auto before = snapshot();
    fiu_set_prng_seed(run + 1);
    const float p = 0.05f + 0.05f * static_cast<float>(run % 5);
    testing::internal::CaptureStderr();
    for (const char* point : kPoints) fiu_enable_random(point, 1, nullptr, 0, p);
    const auto ok = save_each();
    for (const char* point : kPoints) fiu_disable(point);
    testing::internal::GetCapturedStderr();

    const auto after = snapshot();
    for (const auto& [file, saved] : ok) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(after.count(file)) << "the path holds no file";
      if (!saved) {
        ++failed;
        EXPECT_EQ(after.at(file), before.at(file));
        continue;
      }
      ++succeeded;
      if (file == kAudio) continue;  // no entries: the levels are rewritten whole
      std::vector<int64_t> want = expected_after_save(file);
      if (file == kUsers && unparsable) want = {12345678};
      EXPECT_EQ(held(file), want);
      if (file == kUsers && unparsable) {
        EXPECT_EQ(after.at(std::string(kUsers) + ".bad"), before.at(kUsers));
      }
    }
    for (const auto& [file, bytes] : after) EXPECT_EQ(file.find(".tmp"), std::string::npos) << file << " left behind";
  }
  // Both outcomes were met, so the faults really fired.
  EXPECT_GT(failed, 0);
  EXPECT_GT(succeeded, 0);
}

}  // namespace
