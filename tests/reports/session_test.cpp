// Whole runs in children against a server on 127.0.0.1: a crash and a
// killed run reported by the next start, a server answering 503 across
// three starts, and the shutdown's deadline with reports still queued.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>

#include "tests/fixtures/report_server.h"
#include "tests/fixtures/run_command.h"
#include "tests/reports/report_test_util.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Each test runs the report_child program through the shell, because a crash, a kill or a shutdown
// needs a process of its own. One start hands its state to the next through the reports folder
// alone: consent.txt, markers, crash files and the outbox. A test therefore prepares that folder,
// runs one or more starts in order, and then reads the files, the child's output and the server's
// hits. SetUp writes a consent that counts as yes, so tests about other answers must replace or
// remove it.
struct SessionTest : testing::Test {
  fixtures::ReportServer server;
  std::string home;
  std::string reports;
  void SetUp() override {
    home = report_test::fresh_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
    reports = home + "Duskmantle/Duskmantle/reports/";
    fs::create_directories(reports);
    report_test::write_text(reports + "consent.txt", "yes please\n");
  }
  std::string child() const { return std::string(std::getenv("DUSK_BINARY_DIR")) + "/tests/report_child"; }
  // Assignments placed before a command in the shell reach that command alone. The trailing space
  // lets the child's path follow directly.
  std::string env() const {
    return "XDG_DATA_HOME='" + home + "' KESTRELGRIND_REPORT_URL='" + server.url() +
           "' KESTRELGRIND_REPORT_TOKEN=tok-0123456789abcdefg REPORT_CHILD_LOGS='" + home + "logs' ";
  }
  // One start of the program; its log.
  std::string start(const std::string& action) {
    // The two outputs are joined so that the log lines land in the returned text, whichever stream
    // they use.
    return fixtures::command_output(env() + "'" + child() + "' session " + action + " 2>&1");
  }
  std::vector<std::string> files(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    std::vector<std::string> names;
    for (const std::string& p : list_report_files(folder, prefix, suffix)) names.push_back(fs::path(p).filename());
    return names;
  }
};

TEST_F(SessionTest, ACrashIsReportedByTheNextStart) {
  int status = 0;
  const std::string log = fixtures::command_output(env() + "'" + child() + "' session crash 2>&1", &status);
  EXPECT_NE(log.find("report: crashing on purpose (KESTRELGRIND_DEV_CRASH)"), std::string::npos) << log;
  ASSERT_EQ(files(reports, "crash-", ".txt").size(), 1u);
  // A crash never reaches the clean exit that removes the marker, so both files wait for the next
  // start. They describe one run and must give one report, which the single hit below confirms.
  ASSERT_EQ(files(reports, "running-", ".txt").size(), 1u);
  // The name is "crash-", 6 characters, then the 16 of the session.
  const std::string session = files(reports, "crash-", ".txt")[0].substr(6, 16);

  const std::string next = start("idle");
  EXPECT_NE(next.find("report: last time's crash (EXCEPTION_ACCESS_VIOLATION 0xc0000005 writing 0x10) goes now"),
            std::string::npos)
      << next;
  ASSERT_EQ(server.hits().size(), 1u);
  const fixtures::ReportHit hit = server.hits()[0];
  EXPECT_EQ(hit.token, "tok-0123456789abcdefg");
  // The token belongs in the header and must not be repeated in the body.
  EXPECT_EQ(hit.body.find("tok-0123456789abcdefg"), std::string::npos);
  const json body = json::parse(hit.body);
  EXPECT_EQ(body["kind"], "crash");
  EXPECT_EQ(body["message"], "EXCEPTION_ACCESS_VIOLATION 0xc0000005 writing 0x10");
  EXPECT_EQ(body["session"], session);
  ASSERT_GE(body["stack"].size(), 2u);
  const std::string pc = body["stack"][0];
  const size_t plus = pc.find(" report_child+0x");
  ASSERT_NE(plus, std::string::npos) << pc;
  // A frame ends in the module's name and an offset. The text searched for has 14 characters
  // before its 0x, so plus + 14 starts at the 0x that addr2line takes. The offset is relative to
  // the module, so it holds wherever the child was loaded. With -f the function's name is the
  // first line.
  const std::string named =
      fixtures::command_output("addr2line -f -C -e '" + child() + "' " + pc.substr(plus + 14) + " | head -1");
  EXPECT_NE(named.find("report_crash_on_purpose"), std::string::npos) << named;
  EXPECT_TRUE(files(reports, "crash-", ".txt").empty());
  EXPECT_TRUE(files(reports, "running-", ".txt").empty()) << "both markers gone";
  // The crashed run's own log, from the folder of the runs' logs.
  const std::string log_text = body["log"].dump();
  EXPECT_NE(log_text.find("report: crashing on purpose (KESTRELGRIND_DEV_CRASH)"), std::string::npos) << log_text;
}

TEST_F(SessionTest, AKilledRunIsReportedWithItsOwnSession) {
  // The exec puts the child in the shell's place, so pclose waits for the child itself. The error
  // stream is not joined in here, which leaves "ready" as the first line read.
  FILE* p = ::popen((env() + "exec '" + child() + "' session hang").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[64] = {};
  // Blocks until the child speaks; looking for its marker any earlier would be a race.
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  ASSERT_STREQ(line, "ready\n");
  const std::vector<std::string> markers = files(reports, "running-", ".txt");
  ASSERT_EQ(markers.size(), 1u);
  const std::string marker = report_test::read_text(reports + markers[0]);
  SessionMarkerInfo m;
  ASSERT_TRUE(read_session_marker(marker, m));
  EXPECT_EQ(marker.rfind("duskmantle-session 1\npid ", 0), 0u);
  // SIGKILL cannot be caught, so no crash file is written and the marker is all that remains. The
  // pclose after it reaps the child; as a zombie it would still hold its pid and could look alive
  // to the next start.
  ASSERT_EQ(::kill(static_cast<pid_t>(m.pid), SIGKILL), 0);
  ::pclose(p);

  start("idle");
  ASSERT_EQ(server.hits().size(), 1u);
  const json body = json::parse(server.hits()[0].body);
  EXPECT_EQ(body["kind"], "crash");
  EXPECT_EQ(body["message"].get<std::string>().rfind("unclean exit: the last session ended", 0), 0u);
  EXPECT_EQ(body["session"], m.session);
  EXPECT_TRUE(files(reports, "running-", ".txt").empty());
}

TEST_F(SessionTest, AFailingServerGetsThreeTries) {
  server.answer(503);
  // Each start makes one try: this one leaves .1, the next .2, and the third drops the file. The
  // id stays the same through the renames, and three hits in all show that no start tries twice.
  start("queue 1");
  std::vector<std::string> kept = files(reports + "outbox/", "", ".json");
  ASSERT_EQ(kept.size(), 1u);
  const std::string id = kept[0].substr(0, 16);
  EXPECT_EQ(kept[0], id + ".1.json");
  start("idle");
  EXPECT_EQ(files(reports + "outbox/", "", ".json"), std::vector<std::string>{id + ".2.json"});
  const std::string last = start("idle");
  EXPECT_NE(last.find("report: tried 3 times; dropped"), std::string::npos) << last;
  EXPECT_TRUE(files(reports + "outbox/", "", ".json").empty());
  EXPECT_EQ(server.hits().size(), 3u);
}

TEST_F(SessionTest, ExitWaitsAtMostTwoAndAHalfSeconds) {
  // The server holds its answer for ten seconds, far beyond the deadline, so the first post cannot
  // finish and the other two reports stay queued.
  server.answer(201, 10000);
  const std::string log = start("queue 3");
  const size_t at = log.find("shutdown took ");
  ASSERT_NE(at, std::string::npos) << log;
  // The label "shutdown took " is 14 characters long, so the number starts right behind it.
  const long ms = std::strtol(log.c_str() + at + 14, nullptr, 10);
  EXPECT_GE(ms, 2000) << log;  // the first report is still in its post
  EXPECT_LE(ms, 2550) << log;
  const std::vector<std::string> kept = files(reports + "outbox/", "", ".json");
  ASSERT_EQ(kept.size(), 2u) << log;
  // The two that never started are stored with no try used. The one still in its post is not among
  // them.
  for (const std::string& name : kept) EXPECT_EQ(name.substr(16), ".0.json");
  std::set<std::string> kinds;
  for (const std::string& name : kept)
    kinds.insert(json::parse(report_test::read_text(reports + "outbox/" + name))["kind"]);
  EXPECT_EQ(kinds, (std::set<std::string>{"renderer", "hang"}));
}

TEST_F(SessionTest, ConsentWords) {
  struct Case {
    const char* file;
    const char* line;
  };
  // The first word decides, whole and in lower case: "yes please" is yes and leading spaces are
  // skipped, while "Yes" and "yess" count as no answer yet.
  for (const Case& c :
       {Case{"yes", "report: bug reports on"}, Case{"yes please\n", "report: bug reports on"},
        Case{"  no\n", "report: bug reports off"}, Case{"Yes\n", "report: bug reports not asked yet"},
        Case{"yess", "report: bug reports not asked yet"}, Case{"", "report: bug reports not asked yet"}}) {
    SCOPED_TRACE(c.file);
    report_test::write_text(reports + "consent.txt", c.file);
    const std::string log = start("idle");
    EXPECT_NE(log.find(std::string(c.line) + "\n"), std::string::npos) << log;
    // Just a start with consent on makes the outbox folder. It is removed after each case, or the
    // next one would find it there whatever its answer.
    EXPECT_EQ(std::string(c.line) == "report: bug reports on", fs::exists(reports + "outbox")) << log;
    fs::remove_all(reports + "outbox");
  }
  // No endpoint at all: nothing is said, nothing is made.
  fs::remove(reports + "consent.txt");
  const std::string quiet = fixtures::command_output("XDG_DATA_HOME='" + home + "' KESTRELGRIND_REPORT_URL= '" +
                                                     child() + "' session idle 2>&1");
  EXPECT_EQ(quiet.find("report: "), std::string::npos) << quiet;
}

TEST_F(SessionTest, TurningReportsOnTwiceStartsOneSessionAndOffEmptiesTheOutbox) {
  std::filesystem::remove(reports + "consent.txt");
  fs::create_directories(reports + "outbox");
  for (const char* name : {"aaaaaaaaaaaaaaaa.1.json", "bbbbbbbbbbbbbbbb.0.json"}) {
    report_test::write_text(reports + "outbox/" + name, "{}");
  }
  const std::string log = start("toggle");
  EXPECT_NE(log.find("report: bug reports not asked yet\n"), std::string::npos) << log;
  // Turning reports on a second time must find the session already running; a second one would
  // leave two markers.
  EXPECT_NE(log.find("markers 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("report: bug reports off\n"), std::string::npos) << log;
  EXPECT_EQ(report_test::read_text(reports + "consent.txt"), "no\n");
  EXPECT_TRUE(files(reports + "outbox/", "", ".json").empty());
  EXPECT_TRUE(files(reports, "running-", ".txt").empty());
  // The two old reports were deleted when reports went off, not sent, even though reports were on
  // for a while in between.
  EXPECT_TRUE(server.hits().empty());
}

}  // namespace
