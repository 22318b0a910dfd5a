// Crash hooks in children of their own: the crash file's reason, its "pc "
// line and frames (named by addr2line), no allocation inside the hook (an
// LD_PRELOAD guard), the fight file; and the crash file's reader.
#include <sys/wait.h>

#include "tests/fixtures/run_command.h"
#include "tests/reports/report_test_util.h"

namespace {

std::string binary_dir() {
  const char* dir = std::getenv("DUSK_BINARY_DIR");
  return dir ? dir : ".";
}
std::string child_program() { return binary_dir() + "/tests/report_child"; }

// Runs the child with args and extra environment; returns its wait status.
int run_child(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    // putenv keeps the pointer itself, and env stays alive in the child until execv takes over the
    // environment.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    const std::string program = child_program();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit leaves without running the test program's exit handlers
    // in the forked copy. The caller then sees a normal exit and its WIFSIGNALED check fails.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// g++ names its sanitizers with macros, clang with features.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DUSK_SANITIZED 1
#endif
#endif
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(DUSK_SANITIZED)
  return true;
#else
  return false;
#endif
}

struct CrashCase {
  const char* kind;
  int signal;
  const char* reason;
  const char* function;  // names the "pc " frame; "" for the hooks without one
};

// Each kind must be a word that crash_mode in report_child.cpp handles; for an unknown one the
// child returns 4 and the signal check fails.
const CrashCase kCases[] = {
    {"write", SIGSEGV, "EXCEPTION_ACCESS_VIOLATION 0xc0000005 writing 0x10", "crash_write_0x10"},
    {"read", SIGSEGV, "EXCEPTION_ACCESS_VIOLATION 0xc0000005 reading 0x0", "crash_read_0"},
    {"ud2", SIGILL, "EXCEPTION_ILLEGAL_INSTRUCTION 0xc000001d", "crash_ud2"},
    {"divide", SIGFPE, "EXCEPTION_INT_DIVIDE_BY_ZERO 0xc0000094", "crash_divide"},
    {"recurse", SIGSEGV, "EXCEPTION_STACK_OVERFLOW 0xc00000fd", "crash_recurse"},
    {"abort", SIGABRT, "abort()", ""},
    {"runtime_error", SIGABRT, "abort(): boom in the child", ""},
    {"int", SIGABRT, "abort(): an exception that isn't a std::exception", ""},
    {"terminate", SIGABRT, "abort(): std::terminate", ""},
    {"pure", SIGABRT, "a pure virtual call", ""},
};

TEST(ReportCrash, EachWayToDieLeavesItsCrashFile) {
  const std::string folder = report_test::fresh_folder("crash");
  for (const CrashCase& c : kCases) {
    SCOPED_TRACE(c.kind);
    const std::string crash = folder + "crash-" + c.kind + ".txt";
    const std::string fight = folder + "crash-" + c.kind + ".fight";
    const int status = run_child({"crash", c.kind, crash, fight});
    // The hooks must let the process die by its signal after writing the file, so a plain exit
    // fails here.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    CrashFileInfo info;
    ASSERT_TRUE(read_crash_file(crash, info));
    EXPECT_EQ(info.reason, c.reason);
    EXPECT_EQ(info.context, "{\"session\":\"00000000000000aa\"}");
    ASSERT_FALSE(info.stack.empty());
    EXPECT_FALSE(std::filesystem::exists(fight)) << "no fight ran, so its file goes";
    // The kinds that end in SIGABRT have no pc line, so their stack starts directly with an
    // address.
    if (!*c.function) {
      EXPECT_EQ(info.stack[0].rfind("0x", 0), 0u);
      continue;
    }
    // "pc 0xADDR report_child+0xOFFSET", and the first frame is that pc.
    const std::string& pc = info.stack[0];
    ASSERT_EQ(pc.rfind("pc 0x", 0), 0u) << pc;
    const size_t plus = pc.find(" report_child+0x");
    ASSERT_NE(plus, std::string::npos) << pc;
    EXPECT_EQ(info.stack[1], pc.substr(3));
    // Adding 14 skips " report_child+" and leaves the offset with its 0x for addr2line, whose -f
    // prints the function name on the first line. The name is searched for, not compared, since -C
    // can add its namespace and parameters.
    const std::string named =
        fixtures::command_output("addr2line -f -C -e '" + child_program() + "' " + pc.substr(plus + 14) + " | head -1");
    EXPECT_NE(named.find(c.function), std::string::npos) << named;
  }
}

// The kinds that throw, terminate or call the pure virtual handler are left out: the child runs
// them before it arms the guard.
TEST(ReportCrash, NothingAllocatesInsideTheHook) {
  if (sanitized()) GTEST_SKIP() << "the sanitizers' allocator stands in the guard's place";
  const std::string guard = binary_dir() + "/tests/libdusk_malloc_guard.so";
  ASSERT_TRUE(std::filesystem::exists(guard));
  const std::string folder = report_test::fresh_folder("guard");
  for (const char* kind : {"write", "read", "ud2", "divide", "recurse", "abort"}) {
    SCOPED_TRACE(kind);
    const std::string crash = folder + "crash-" + kind + ".txt";
    // The added fight argument gives the hook a fight file to write, so that path runs under the
    // guard too.
    const int status = run_child({"crash", kind, crash, folder + "f.fight", "fight"}, {"LD_PRELOAD=" + guard});
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << " (97: an allocation in the hook)";
    CrashFileInfo info;
    EXPECT_TRUE(read_crash_file(crash, info));
  }
}

TEST(ReportCrash, TheFightInProgressIsWrittenBeside) {
  const std::string folder = report_test::fresh_folder("crashfight");
  // The child records 30 steps and notes the input of the next one before it dies, so a fight is
  // in progress.
  const int status = run_child({"crash", "write", folder + "c.txt", folder + "c.fight", "fight"});
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string fight = report_test::read_text(folder + "c.fight");
  EXPECT_EQ(fight.rfind("KGFIGHT1", 0), 0u);
  EXPECT_NE(fight.find("STEP"), std::string::npos);
}

TEST(ReportCrash, Reader) {
  CrashFileInfo info;
  EXPECT_FALSE(read_crash_text("duskmantle-crash 2\nreason x\n", info));
  EXPECT_FALSE(read_crash_text("", info));
  // Of two reason lines the last one counts, the unknown line "other" is skipped, and an empty
  // context is allowed.
  std::string text = "duskmantle-crash 1\nreason first\nother\nreason second\nlog /l\ncontext \nstack\n";
  text += std::string(300, 's') + "\n";
  // With the long line before it this makes 70 stack lines, of which 64 are kept; the
  // 300-character one is cut to 200.
  for (int i = 1; i < 70; ++i) text += "0x" + std::to_string(i) + "\n";
  ASSERT_TRUE(read_crash_text(text, info));
  EXPECT_EQ(info.reason, "second");
  EXPECT_EQ(info.log_path, "/l");
  EXPECT_EQ(info.context, "");
  ASSERT_EQ(info.stack.size(), 64u);
  EXPECT_EQ(info.stack[0], std::string(200, 's'));
  CrashFileInfo cut;
  // A file that breaks off without a final newline or a stack is still read, as a crash may stop
  // the writing anywhere.
  EXPECT_TRUE(read_crash_text("duskmantle-crash 1\nreason half", cut));
  EXPECT_EQ(cut.reason, "half");
  EXPECT_FALSE(read_crash_file("/nonexistent/crash.txt", cut));
}

}  // namespace
