/*
 * Checks the run log from outside: each log test opens it on a scratch folder, sends messages
 * through the platform's report call or SDL's logging, closes it and then inspects the files left
 * on disk. The log opens once a process, so the death tests open it in child processes and hand
 * results back through the exit code, standard error and the folder. The last test opens it in the
 * test process itself. One further test covers the system's reasons for unreadable paths, the same
 * texts that the log's cause lines carry.
 */
#include "src/app/run_log.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "platform/fs.h"
#include "src/packs/pack_file.h"

namespace fs = std::filesystem;

namespace run_log_test {

// The process id keeps test programs running side by side apart. A second call with the same name
// empties the folder, so leftovers of an aborted run can't upset the file counts.
fs::path scratch(const char* name) {
  fs::path p = fs::temp_directory_path() / ("dusk_runlog_" + std::to_string(getpid()) + "_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// A file that can't be opened reads as empty text, which the callers' minimum line counts then
// catch.
std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A newline at the end adds no empty last line: "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ReadFailure, TheSystemsReasonForEachKindOfPath) {
  const fs::path dir = scratch("why");
  // The unnamed stream closes at the end of the statement, so the byte is on disk before the path
  // is read.
  std::ofstream(dir / "file") << "x";
  fs::create_directories(dir / "folder");
  struct Case {
    std::string path;
    const char* reason;
  } const cases[] = {
      {(dir / "absent").string(), "No such file or directory"},
      {(dir / "folder").string(), "Is a directory"},
      {(dir / "file/below").string(), "Not a directory"},
      {(dir / "file").string(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform_read_failure(c.path), c.reason) << c.path;
  fs::remove_all(dir);
}

// Own process: the run log opens once a process. Messages that name only the
// file get the cause on the log's next line, never on standard error; a
// message with no noted cause gets none, and a cause is written once.
TEST(RunLogDeathTest, TheCauseOfAFailureFollowsItsMessage) {
  // The log gets a folder apart from the data, so that every file found there afterwards must come
  // from the child.
  const fs::path dir = scratch("cause");
  const fs::path data = scratch("cause_data");
  std::ofstream(data / "file.sexp") << "(a)";
  fs::create_directories(data / "folder");
  const std::string pack_path = (data / "core.pack").string();
  {
    PackBuilder b;
    const std::string broken = "(a)\n(b)\n)\n";
    b.add_entry(PACK_SEXP_TABLE, -1, "tables/states.sexp", std::vector<uint8_t>(broken.begin(), broken.end()));
    std::string error;
    uint64_t size = 0;
    ASSERT_TRUE(b.write(pack_path, data.string(), 0, size, error)) << error;
  }
  const std::string missing = (data / "missing.sexp").string(), folder = (data / "folder").string(),
                    below = (data / "file.sexp/x").string();
  // Exit codes 3 and 4 tell a pack that didn't load from a broken table that was accepted. The
  // pattern's lines follow each other directly, so a cause printed between two messages on
  // standard error would break the match.
  EXPECT_EXIT(
      {
        unsetenv("KESTRELGRIND_RUN_LOG");
        char arg0[] = "duskmantle";
        char* argv[] = {arg0};
        open_run_log_in(dir.string(), 1, argv, 10);
        lsexp::SexpDocument doc;
        std::string error;
        for (const std::string& path : {missing, folder, below}) {
          // The result is ignored because the error text is what counts; it goes into the report
          // before the next path is tried, which pairs each cause with its own message.
          lsexp::sexp_load_file(path, doc, error);
          platform_report("tables: " + error + " (kg_extract --only tables)");
        }
        PackFile pack;
        if (!load_pack_file(pack_path, pack, error)) std::exit(3);
        if (pack.read_sexp_table("tables/states.sexp", doc, error)) std::exit(4);
        platform_report("start: " + error);
        platform_report("start: " + error);  // told again: the cause was written
        platform_report("ui: no table x in layouts/y.sexp");
        close_run_log();
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "tables: can't open [^\n]*/missing.sexp [(]kg_extract --only tables[)]\n"
      "tables: can't open [^\n]*/folder [(]kg_extract --only tables[)]\n"
      "tables: can't open [^\n]*/file.sexp/x [(]kg_extract --only tables[)]\n"
      "start: can't parse tables/states.sexp\n"
      "start: can't parse tables/states.sexp\n"
      "ui: no table x in layouts/y.sexp\n");

  std::vector<std::string> logs;
  for (auto& e : fs::directory_iterator(dir)) logs.push_back(e.path().string());
  ASSERT_EQ(logs.size(), 1u);
  std::vector<std::string> got;
  for (const std::string& l : lines_of(slurp(logs[0]))) {
    // Guards the cut below: substr throws when its start lies past the end of the string. The ten
    // characters are the time stamp, which differs from run to run.
    ASSERT_GE(l.size(), 10u) << l;
    got.push_back(l.substr(10));
  }
  ASSERT_GE(got.size(), 3u);
  got.erase(got.begin(), got.begin() + 2);  // the log's opening lines
  const std::vector<std::string> want = {
      "tables: can't open " + missing + " (kg_extract --only tables)",
      "cause: " + missing + ": No such file or directory",
      "tables: can't open " + folder + " (kg_extract --only tables)",
      "cause: " + folder + ": Is a directory",
      "tables: can't open " + below + " (kg_extract --only tables)",
      "cause: " + below + ": Not a directory",
      "start: can't parse tables/states.sexp",
      "cause: tables/states.sexp in " + pack_path + " line 3: unexpected ')'",
      "start: can't parse tables/states.sexp",
      "ui: no table x in layouts/y.sexp",
      "run: the end",
  };
  // Comparing the whole list also proves what is absent: no cause after the repeated start message
  // or after the ui one.
  EXPECT_EQ(got, want);
  fs::remove_all(dir);
  fs::remove_all(data);
}

// Runs in a child process, before this process opens its own log.
TEST(RunLogDeathTest, SwitchedOffWritesNoFileAndPrunesNothing) {
  const fs::path dir = scratch("off");
  // Gives twelve distinct names, two more than the limit of 10: i = 3 makes
  // run-20000103-000000.log and i = 11 makes run-20000101-000001.log. Pruning would lower the
  // count of 12 and a new log would raise it.
  for (int i = 0; i < 12; ++i)
    std::ofstream(dir / ("run-2000010" + std::to_string(i % 10) + "-00000" + std::to_string(i / 10) + ".log"));
  // The child folds its checks into the exit code, and its change to the environment ends with it.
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
  // A setting inherited from the caller's shell could switch the log off. GoogleTest runs suites
  // named DeathTest first, so the children above start before this process has a log.
  unsetenv("KESTRELGRIND_RUN_LOG");
  const fs::path dir = scratch("on");
  // Twelve earlier logs: the three oldest by name go, nine stay, the new one makes ten.
  std::vector<std::string> old;
  for (int i = 0; i < 12; ++i) {
    char name[64];
    // Two padded digits make the order by name the order of i, so 00, 01 and 02 are the oldest.
    std::snprintf(name, sizeof name, "run-19990101-0000%02d.log", i);
    old.push_back(name);
    std::ofstream(dir / name) << "old\n";
  }
  // Not a log by its name, so pruning must pass it over.
  std::ofstream(dir / "notes.txt") << "kept\n";

  char arg0[] = "duskmantle";
  char arg1[] = "--seed";
  char arg2[] = "5";
  char* argv[] = {arg0, arg1, arg2};
  open_run_log_in(dir.string(), 3, argv, 10);
  const std::string path = app_run_log();
  ASSERT_FALSE(path.empty());
  const std::string name = fs::path(path).filename().string();
  // 4 for "run-", 8 digits, a dash, 6 digits and 4 for ".log" make 23. The assert stops the test
  // before the fixed positions below are read.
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
  // Two threads log at once; the later checks compare whole lines, so text torn or mixed between
  // them would be missed there and fail.
  std::thread worker([] {
    for (int i = 0; i < 200; ++i) SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "worker line %d", i);
  });
  for (int i = 0; i < 200; ++i) SDL_Log("main line %d", i);
  // The worker must finish before the close, or its last lines might not reach the file.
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
    // For example, 12.345 seconds prints as three spaces, "12.345" and a space: the point at index
    // 5, the space at 9. This holds up to 99999.999 seconds.
    EXPECT_EQ(l[5], '.') << l;
    EXPECT_EQ(l[9], ' ') << l;
  }
  EXPECT_EQ(lines[0].substr(10, 5), "run: ");
  EXPECT_NE(lines[0].find(", SDL 2."), std::string::npos);
  EXPECT_NE(lines[0].find(", duskmantle --seed 5"), std::string::npos);
  EXPECT_EQ(lines[1].substr(10), "run: this log is " + path);
  // Compares everything after the time stamp, so a message with a wrong or extra prefix doesn't
  // count.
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
  // The nine old logs that stayed and the new one; notes.txt has another extension.
  EXPECT_EQ(logs, 10u);
  fs::remove_all(dir);
}

}  // namespace run_log_test
