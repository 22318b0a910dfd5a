// The join of the family manifests under faults: a failed write, sync or
// rename, or a kill in the middle of it, never leaves a manifest.sexp that a
// later start would take for complete data.
#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/fixtures/data_folder.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

namespace fs = std::filesystem;

namespace {

constexpr char kJoinLine[] = ";; every family's manifest/<family>.sexp joined (kg_extract, docs/assets.md)\n";

int failures_left = 0;
int fail_once(const char*, int*, void**, unsigned int*) { return failures_left-- > 0 ? 1 : 0; }
int kill_self(const char*, int*, void**, unsigned int*) {
  ::raise(SIGKILL);
  return 0;
}

// A folder with two family manifests, big enough that the join writes more
// than once.
void fill(const fixtures::DataFolder& data) {
  data.write("manifest/audio.sexp", std::string(1 << 20, 'a') + "\n");
  data.write("manifest/ui.sexp", "(ui)\n");
}

class JoinFault : public testing::TestWithParam<const char*> {};

TEST_P(JoinFault, FailureLeavesNoGate) {
  ASSERT_EQ(fiu_init(0), 0);
  fixtures::DataFolder data("join_fault");
  fill(data);
  ExtractOutput output{data.root, {}, nullptr, {}};
  failures_left = 1;
  ASSERT_EQ(fiu_enable_external(GetParam(), 1, reinterpret_cast<void*>(static_cast<intptr_t>(EIO)), 0, fail_once), 0);
  const bool ok = import_join_manifests(output);
  fiu_disable(GetParam());
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fs::exists(data.path("manifest.sexp")));
  EXPECT_FALSE(fs::exists(data.path("manifest.sexp.tmp")));
  ASSERT_TRUE(import_join_manifests(output));  // and it mends on the next run
  EXPECT_EQ(fs::file_size(data.path("manifest.sexp")),
            fs::file_size(data.path("manifest/audio.sexp")) + 5 + std::string_view(kJoinLine).size());
}

TEST_P(JoinFault, KillLeavesNoGate) {
  ASSERT_EQ(fiu_init(0), 0);
  fixtures::DataFolder data("join_kill");
  fill(data);
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    fiu_enable_external(GetParam(), 1, nullptr, 0, kill_self);
    ExtractOutput output{data.root, {}, nullptr, {}};
    import_join_manifests(output);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_FALSE(fs::exists(data.path("manifest.sexp")));
}

INSTANTIATE_TEST_SUITE_P(Points, JoinFault,
                         testing::Values("posix/io/rw/write", "posix/io/sync/fsync", "posix/io/dir/rename",
                                         "posix/io/dir/opendir", "posix/io/dir/readdir"),
                         [](const testing::TestParamInfo<const char*>& point) {
                           std::string n = point.param;
                           return n.substr(n.rfind('/') + 1);
                         });

// The driver stages the gate from the family manifests in gathered writes.
bool unit_writer(const ExtractSource&, ExtractOutput&, FamilyManifest& manifest) {
  manifest.forms.push_back("(unit)");
  return true;
}

TEST(DriverFault, AFailedGatheredWriteLeavesNoGate) {
  ASSERT_EQ(fiu_init(0), 0);
  fixtures::DataFolder data("driver_fault");
  fill(data);
  for (size_t i = 0; i < import_family_count(); ++i) import_set_family_writer_for_test(i, unit_writer);
  ExtractSource source;
  ExtractOutput output{data.root, {}, nullptr, {}};
  std::string error;
  failures_left = 1;
  ASSERT_EQ(
      fiu_enable_external("posix/io/rw/writev", 1, reinterpret_cast<void*>(static_cast<intptr_t>(EIO)), 0, fail_once),
      0);
  const bool ok = import_run_extract(source, output, {"ui"}, nullptr, error);
  fiu_disable("posix/io/rw/writev");
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "can't write " + data.root + "/manifest.sexp");
  EXPECT_FALSE(fs::exists(data.path("manifest.sexp")));
  EXPECT_FALSE(fs::exists(data.path("manifest.sexp.tmp")));
  // The next run mends it: the leftover audio manifest and this run's ui.
  ASSERT_TRUE(import_run_extract(source, output, {"ui"}, nullptr, error)) << error;
  for (size_t i = 0; i < import_family_count(); ++i) import_set_family_writer_for_test(i, nullptr);
  EXPECT_EQ(fs::file_size(data.path("manifest.sexp")), std::string_view(kJoinLine).size() +
                                                           fs::file_size(data.path("manifest/audio.sexp")) +
                                                           fs::file_size(data.path("manifest/ui.sexp")));
}

}  // namespace
