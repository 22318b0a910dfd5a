#include "src/app/build_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include "tests/fixtures/run_command.h"

namespace build_info_test {

// git's output in the source tree, without the final line feed; "" when it fails.
std::string git(const std::string& args) {
  const char* root = std::getenv("DUSK_SOURCE_DIR");
  if (!root) return {};
  int status = -1;
  std::string out = fixtures::command_output("git -C '" + std::string(root) + "' " + args + " 2>/dev/null", &status);
  if (status != 0) return {};
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(BuildInfo, BannerJoinsNameVersionDateCommit) {
  const BuildInfo& b = app_build_info();
  EXPECT_EQ(app_build_banner(), std::string("Duskmantle 0.2.0 ") + b.date + " " + b.commit);
  EXPECT_TRUE(std::regex_match(b.commit, std::regex("[0-9a-f]{7}"))) << b.commit;
  EXPECT_TRUE(std::regex_match(b.date, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}"))) << b.date;
  EXPECT_EQ(&app_build_info(), &b);
  EXPECT_TRUE(b.release);
}

// The build names the revision it was built from; only a tree with no
// readable revision gives the release's own.
TEST(BuildInfo, CommitAndDateAreTheSourceTreesHead) {
  const BuildInfo& b = app_build_info();
  const std::string head = git("rev-parse HEAD");
  if (head.empty()) {
    EXPECT_STREQ(b.commit, "98a98c7");
    EXPECT_STREQ(b.date, "2026-11-13");
    return;
  }
  EXPECT_EQ(b.commit, head.substr(0, 7));
  EXPECT_EQ(b.date, git("log -1 --format=%cd --date=short"));
}

}  // namespace build_info_test
