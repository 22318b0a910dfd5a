// Change polling over temporary mods: the half-second rhythm of frame time,
// changed, new and removed files sorted into the two lists, the attribution
// of a path to a mod, and the disabled script host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/lumek/context.h"
#include "framework/mods/mods.h"
#include "tests/framework/lumek_fixture.h"

namespace lumek {
namespace {

class ModWatch : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    mods_ = (root_ / "mods").string();
    lumek_test::write_file(mods_ + "/a/manifest.json", "{\"id\": \"a\"}");
    lumek_test::write_file(mods_ + "/a/graphics/walk.png", "p");
    lumek_test::write_file(mods_ + "/a/scripts/main.lua", "s");
    lumek_test::write_file(mods_ + "/b/info.toml", "name = b\n");
    create_mods_state(ctx_, mods_);
    testing::internal::CaptureStdout();
    rebuild_enabled_mods(ctx_);
    testing::internal::GetCapturedStdout();
  }
  // Sets the file's time with touch -d, as an editor saving it would.
  void touch(const std::string& rel, const char* when) const {
    const std::string cmd = "touch -d '" + std::string(when) + "' '" + mods_ + "/" + rel + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  bool collect(std::vector<std::string>& g, std::vector<std::string>& s) {
    g.clear();
    s.clear();
    const bool changed = mod_collect_changes(*mod_state(ctx_), g, s);
    std::sort(g.begin(), g.end());
    std::sort(s.begin(), s.end());
    return changed;
  }
  FrameworkContext ctx_;
  std::string mods_;
};

TEST_F(ModWatch, ChecksEveryHalfSecondOfFrameTime) {
  // Steps of 0.2 s: the checks run on calls 3 (0.6 s) and 6; a touched
  // graphics file is in the watch table after the first of them.
  touch("a/graphics/walk.png", "2001-02-03 04:05:06");
  const std::string file = mods_ + "/a/graphics/walk.png";
  ModsState& st = *mod_state(ctx_);
  const auto before = st.watch_times.at(file);
  const std::string script = mods_ + "/a/scripts/main.lua";
  const auto script_before = st.watch_times.at(script);
  ctx_.frame_dt = 0.2f;
  for (int call = 1; call <= 6; ++call) {
    if (call == 4) touch("a/scripts/main.lua", "2002-02-03 04:05:06");
    EXPECT_FALSE(poll_mod_changes(ctx_));  // the disabled host never reloads
    const bool checked = call == 3 || call == 6;
    EXPECT_EQ(st.poll_elapsed == 0.0f, checked) << call;
    EXPECT_EQ(st.watch_times.at(file) != before, call >= 3) << call;
    EXPECT_EQ(st.watch_times.at(script) != script_before, call >= 6) << call;
  }
  EXPECT_EQ(st.watch_times.at(file), std::filesystem::last_write_time(file));
  // Without a mods state nothing happens.
  FrameworkContext none;
  none.frame_dt = 1.0f;
  EXPECT_FALSE(poll_mod_changes(none));
}

TEST_F(ModWatch, ChangesSortedIntoTheTwoLists) {
  std::vector<std::string> g, s;
  EXPECT_FALSE(collect(g, s));
  touch("a/graphics/walk.png", "2001-02-03 04:05:06");
  lumek_test::write_file(mods_ + "/a/graphics/new.png", "n");
  std::filesystem::remove(mods_ + "/a/scripts/main.lua");
  touch("a/manifest.json", "2001-02-03 04:05:06");
  touch("b/info.toml", "2003-02-03 04:05:06");
  EXPECT_TRUE(collect(g, s));
  EXPECT_EQ(g, (std::vector<std::string>{mods_ + "/a/graphics/new.png", mods_ + "/a/graphics/walk.png"}));
  EXPECT_EQ(
      s, (std::vector<std::string>{mods_ + "/a/manifest.json", mods_ + "/a/scripts/main.lua", mods_ + "/b/info.toml"}));
  EXPECT_FALSE(collect(g, s)) << "the fresh table replaced the old one";
  // A mod without a manifest gaining one is not noticed: only its info.toml is watched.
  lumek_test::write_file(mods_ + "/b/manifest.json", "{}");
  EXPECT_FALSE(collect(g, s));
  // A file outside graphics and scripts changes the result but no list.
  ModsState& st = *mod_state(ctx_);
  st.watch_times[mods_ + "/a/elsewhere.txt"] = {};
  EXPECT_TRUE(collect(g, s));
  EXPECT_TRUE(g.empty());
  EXPECT_TRUE(s.empty());
}

TEST_F(ModWatch, PathsGoToTheFirstMatchingFolder) {
  // With no mod loaded by the host, no id is ever collected.
  ModsState st;
  st.mods.push_back(mod_record_for_folder("/m/a"));
  st.mods.back().id = "a";
  st.mods.push_back(mod_record_for_folder("/m/ab"));
  st.mods.back().id = "ab";
  std::unordered_set<std::string> ids;
  mod_note_changed_path(st, ids, "/m/ab/graphics/x.png");
  EXPECT_TRUE(ids.empty());
  mod_host_table()["ab"] = ModHostEntry{};
  mod_note_changed_path(st, ids, "/m/ab/graphics/x.png");
  EXPECT_TRUE(ids.empty()) << "the path is attributed to a, listed first";
  mod_host_table()["a"] = ModHostEntry{};
  mod_note_changed_path(st, ids, "/m/ab/graphics/x.png");
  EXPECT_EQ(ids, (std::unordered_set<std::string>{"a"}));
  mod_host_table().clear();
}

TEST(ModHost, DisabledWithOneNotice) {
  FrameworkContext ctx;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(mod_host_loaded_ids(ctx).empty());
  EXPECT_FALSE(mod_host_unload(ctx, "a"));
  EXPECT_FALSE(mod_host_apply(ctx, {"a"}));
  EXPECT_FALSE(mod_host_reload(ctx, {"a"}));
  EXPECT_FALSE(mod_host_apply(ctx, {}));
  EXPECT_TRUE(mod_host_table().empty());
  const std::string err = testing::internal::GetCapturedStderr();
  // Printed at most once per process: another test may have printed it first.
  EXPECT_TRUE(err.empty() || err == "[mod_host] Lua mod host disabled at build time.\n") << err;
  testing::internal::CaptureStderr();
  mod_host_apply(ctx, {"b"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace lumek
