#include "src/app/run_log.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

fs::path scratch(const char* name) {
  fs::path p = fs::temp_directory_path() / ("dusk_runlog_" + std::to_string(getpid()) + "_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

// Runs in a child process, before this process opens its own log.
TEST(RunLogDeathTest, SwitchedOffWritesNoFileAndPrunesNothing) {
  const fs::path dir = scratch("off");
  for (int i = 0; i < 12; ++i)
    std::ofstream(dir / ("run-2000010" + std::to_string(i % 10) + "-00000" + std::to_string(i / 10) + ".log"));
  EXPECT_EXIT(
      {
        setenv("KESTRELGRIND_RUN_LOG", "0", 1);
        char arg0[] = "duskmantle";
        char* argv[] = {arg0};
        open_run_log_in(dir.string(), 1, argv, 10);
        SDL_Log("a line");
        close_run_log();
        size_t n = 0;
        for (auto& e : fs::directory_iterator(dir)) n += e.is_regular_file();
        std::exit(app_run_log().empty() && n == 12 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(RunLog, OpensPrunesFormatsAndCloses) {
  unsetenv("KESTRELGRIND_RUN_LOG");
  const fs::path dir = scratch("on");
  // Twelve earlier logs: the three oldest by name go, nine stay, the new one makes ten.
  std::vector<std::string> old;
  for (int i = 0; i < 12; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "run-19990101-0000%02d.log", i);
    old.push_back(name);
    std::ofstream(dir / name) << "old\n";
  }
  std::ofstream(dir / "notes.txt") << "kept\n";

  char arg0[] = "duskmantle";
  char arg1[] = "--seed";
  char arg2[] = "5";
  char* argv[] = {arg0, arg1, arg2};
  open_run_log_in(dir.string(), 3, argv, 10);
  const std::string path = app_run_log();
  ASSERT_FALSE(path.empty());
  const std::string name = fs::path(path).filename().string();
  ASSERT_EQ(name.size(), 23u);
  EXPECT_EQ(name.substr(0, 4), "run-");
  EXPECT_EQ(name[12], '-');
  EXPECT_EQ(name.substr(19), ".log");
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(fs::exists(dir / old[static_cast<size_t>(i)])) << old[static_cast<size_t>(i)];
  for (int i = 3; i < 12; ++i) EXPECT_TRUE(fs::exists(dir / old[static_cast<size_t>(i)]));
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));

  SDL_Log("plain info");
  SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "careful %d", 3);
  SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "broken");
  SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "worse");
  std::thread worker([] {
    for (int i = 0; i < 200; ++i) SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "worker line %d", i);
  });
  for (int i = 0; i < 200; ++i) SDL_Log("main line %d", i);
  worker.join();

  // A second open changes nothing.
  open_run_log_in(scratch("again").string(), 3, argv, 10);
  EXPECT_EQ(app_run_log(), path);

  close_run_log();
  SDL_Log("after the close");  // no longer reaches the file

  const std::string text = slurp(path);
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_GE(lines.size(), 6u);
  // "%9.3f " : a right-aligned seconds field with three decimals, then a space.
  for (const auto& l : lines) {
    ASSERT_GE(l.size(), 10u) << l;
    EXPECT_EQ(l[5], '.') << l;
    EXPECT_EQ(l[9], ' ') << l;
  }
  EXPECT_EQ(lines[0].substr(10, 5), "run: ");
  EXPECT_NE(lines[0].find(", SDL 2."), std::string::npos);
  EXPECT_NE(lines[0].find(", duskmantle --seed 5"), std::string::npos);
  EXPECT_EQ(lines[1].substr(10), "run: this log is " + path);
  auto has = [&](const std::string& tail) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.substr(10) == tail; });
  };
  EXPECT_TRUE(has("plain info"));
  EXPECT_TRUE(has("warn: careful 3"));
  EXPECT_TRUE(has("error: broken"));
  EXPECT_TRUE(has("critical: worse"));
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(has("error: worker line " + std::to_string(i)));
    EXPECT_TRUE(has("main line " + std::to_string(i)));
  }
  EXPECT_EQ(lines.back().substr(10), "run: the end");
  EXPECT_FALSE(has("after the close"));

  size_t logs = 0;
  for (auto& e : fs::directory_iterator(dir)) logs += e.path().extension() == ".log";
  EXPECT_EQ(logs, 10u);
  fs::remove_all(dir);
}
