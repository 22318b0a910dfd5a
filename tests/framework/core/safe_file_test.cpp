/*
 * Checks that lumek_write_file_safely() replaces a file whole, keeps an unparsable one beside it
 * as .bad, and returns false when it cannot write. The SafeWrite cases work under their fixture's
 * root_. The last case drives the framework's own savers instead, on a data root taken from
 * LUMEK_FIU_DATA_ROOT.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "framework/lumek/context.h"
#include "framework/core/safe_file.h"
#include "tests/framework/lumek_fixture.h"

namespace fs = std::filesystem;
using namespace lumek;
using lumek_test::read_file;
using lumek_test::write_file;

namespace {

class SafeWrite : public lumek_test::DataRoot {};

TEST_F(SafeWrite, WritesThroughTemporaryNameAndReplaces) {
  // The test does not make a or b itself, so the first write has to create them.
  const fs::path p = root_ / "a" / "b" / "f.lisp";
  ASSERT_TRUE(lumek_write_file_safely(p.string(), "(one)\n", "t"));
  EXPECT_EQ(read_file(p), "(one)\n");
  ASSERT_TRUE(lumek_write_file_safely(p.string(), "(two)\n", "t"));
  EXPECT_EQ(read_file(p), "(two)\n");
  EXPECT_FALSE(fs::exists(p.string() + ".tmp"));
  EXPECT_FALSE(fs::exists(p.string() + ".bad"));
}

TEST_F(SafeWrite, UnparsableFileIsKeptAsideOnceWithItsTag) {
  const fs::path p = root_ / "f.lisp";
  // Two brackets stay open, so the text cannot parse.
  write_file(p, "(cut (off");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(lumek_write_file_safely(p.string(), "(new)\n", "profiles"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(p.string() + ".bad"), "(cut (off");
  EXPECT_EQ(read_file(p), "(new)\n");
  EXPECT_EQ(err, "[profiles] Kept unparsable " + p.string() + " as " + p.string() + ".bad\n");

  // The file parses now: the next write keeps nothing aside.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(lumek_write_file_safely(p.string(), "(newer)\n", "profiles"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Still the first cut text: the second write replaced "(new)", which parses, and left the kept
  // copy alone.
  EXPECT_EQ(read_file(p.string() + ".bad"), "(cut (off");
}

TEST_F(SafeWrite, FolderThatCannotBeMadeFailsAndWritesNothing) {
  // A plain file stands where the parent folder would have to be, so it cannot be made.
  write_file(root_ / "plain", "x");
  EXPECT_FALSE(lumek_write_file_safely((root_ / "plain" / "f.lisp").string(), "(a)\n", "t"));
  EXPECT_FALSE(lumek_write_file_safely("", "(a)\n", "t"));
}

// Run by fiu_check.sh with write() or rename() failing under fiu-run: every
// framework writer must report the failure. Skipped in ordinary runs.
TEST(SafeWriteUnderFault, EveryWriterReportsFailure) {
  const char* dir = getenv("LUMEK_FIU_DATA_ROOT");
  if (!dir) GTEST_SKIP() << "run by fiu_check.sh";
  FrameworkConfig c;
  c.data_root = dir;
  lumek_resolve_roots(c);

  SettingsMap top;
  lumek_settings_set_float(top, "lumek.audio.master_volume", 0.25f);
  // EXPECT_ rather than ASSERT_, so one saver that wrongly succeeds does not keep the others from
  // being tried.
  EXPECT_FALSE(profile_save_top_level_settings(top));

  UserProfile u;
  u.id = 12345678;
  u.name = "Fault";
  EXPECT_FALSE(profile_save_user_profile(u));

  SettingsProfile g;
  g.id = 23456789;
  g.name = "Fault";
  EXPECT_FALSE(profile_save_game_settings(g));

  FrameworkContext ctx;
  // This saver is given its path; the others here take only the data to save and rely on the root
  // resolved above.
  EXPECT_FALSE(lumek_save_audio_settings(ctx, lumek_data_path("settings_profiles/audio.lisp").string()));

  EXPECT_FALSE(lumek_save_ui_layout(lumek_make_layout(34567890, "Fault", 640, 480)));
}

}  // namespace
