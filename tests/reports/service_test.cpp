// The report thread's pieces against a server on 127.0.0.1: what each
// status does, the outbox's tries, limits and age, markers of live and dead
// runs, crash files, and a held run's thread.
#include <sys/wait.h>

#include <chrono>

#include "tests/fixtures/report_server.h"
#include "tests/fixtures/run_command.h"
#include "tests/reports/report_test_util.h"

namespace {

using nlohmann::json;
using report_test::LogCapture;
using report_test::write_text;
namespace fs = std::filesystem;

// Most tests here call the steps of the report code directly, in the test's own thread, and judge
// them by three things: the requests the local server recorded, the files left in a fresh folder,
// and the captured log lines. The fixture first points the process-wide report settings at that
// folder and server, then names ffffffffffffffff as the current session, the same name the tests
// pass to report_settle_earlier_runs. Files written beforehand play the part of earlier runs. The
// held-run test is the one that starts the real thread, so it has to wait for its request.
constexpr const char* kUnclean =
    "unclean exit: the last session ended with no crash file and no clean exit (ended on the spot, killed, or a "
    "crash no handler saw)";

struct ServiceTest : testing::Test {
  fixtures::ReportServer server;
  std::string folder;
  void SetUp() override {
    folder = report_test::fresh_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
    report_test::point_reports_at(folder, server.url());
    report_settings_state().session_id = "ffffffffffffffff";
  }
  // Bare file names, without the folder. Tests compare them with fixed lists, so they rely on
  // list_report_files returning names in sorted order.
  std::vector<std::string> outbox() {
    std::vector<std::string> names;
    for (const std::string& p : list_report_files(folder + "outbox/", "", ".json")) {
      names.push_back(fs::path(p).filename().string());
    }
    return names;
  }
  QueuedReport report(const std::string& kind) {
    QueuedReport r;
    report_make(r, kind, "test " + kind);
    return r;
  }
};

TEST_F(ServiceTest, RetryableStatusesGoToTheOutbox) {
  // The expected split is taken from report_status_retryable itself, so this checks that
  // send_or_requeue agrees with it. Clearing the outbox for each status keeps one status's file
  // from being counted for the next.
  for (int status : {201, 404, 301, 408, 429, 502}) {
    SCOPED_TRACE(status);
    clear_outbox();
    server.answer(status);
    send_or_requeue(report("startup"));
    const std::vector<std::string> kept = outbox();
    if (report_status_retryable(status)) {
      ASSERT_EQ(kept.size(), 1u);
      // A name is the 16-character id, then the tries made so far. The post that just failed
      // counts as the first, hence .1.
      EXPECT_EQ(kept[0].substr(16), ".1.json");
      const json body = json::parse(report_test::read_text(folder + "outbox/" + kept[0]));
      EXPECT_EQ(body["id"], kept[0].substr(0, 16));
      // The token travels in a request header, so it must not end up in the file on disk.
      EXPECT_EQ(body.dump().find("test-token"), std::string::npos);
    } else {
      EXPECT_TRUE(kept.empty());
    }
  }
  // Status 0 means that no HTTP answer came, as with a refused connection or a time-out.
  EXPECT_TRUE(report_status_retryable(0));
}

TEST_F(ServiceTest, OutboxTriesAndTheirLines) {
  struct Case {
    const char* name;
    const char* after;  // the file left, or the dropped line
  };
  server.answer(503);
  // The number in the name counts past tries, and this post adds one: .0 becomes .1, .1 becomes
  // .2, and .2 reaches the third try and is dropped. A name with no number counts as the fourth
  // try, so it gets one post and goes. An unreadable number such as x starts again at 1.
  for (const Case& c : {Case{"0123456789abcdef.0.json", "0123456789abcdef.1.json"},
                        Case{"0123456789abcdef.1.json", "0123456789abcdef.2.json"},
                        Case{"0123456789abcdef.2.json", "report: tried 3 times; dropped"},
                        Case{"0123456789abcdef.json", "report: tried 4 times; dropped"},
                        Case{"0123456789abcdef.x.json", "0123456789abcdef.1.json"}}) {
    SCOPED_TRACE(c.name);
    clear_outbox();
    write_text(folder + "outbox/" + c.name, "{\"kind\":\"kept\"}");
    LogCapture log;
    report_settle_earlier_runs("ffffffffffffffff");
    EXPECT_TRUE(log.has("report: kept report not sent: HTTP 503"));
    if (std::string(c.after).rfind("report: ", 0) == 0) {
      EXPECT_TRUE(outbox().empty());
      EXPECT_TRUE(log.has(c.after));
    } else {
      EXPECT_EQ(outbox(), std::vector<std::string>{c.after});
      // The stored text stays byte for byte the same; the count of tries lives in the name alone.
      EXPECT_EQ(report_test::read_text(folder + "outbox/" + c.after), "{\"kind\":\"kept\"}");
    }
  }
}

TEST_F(ServiceTest, ARetryableFailureStopsTheOutboxStep) {
  server.answer(503);
  write_text(folder + "outbox/aaaaaaaaaaaaaaaa.0.json", "{}");
  write_text(folder + "outbox/bbbbbbbbbbbbbbbb.0.json", "{}");
  report_settle_earlier_runs("ffffffffffffffff");
  EXPECT_EQ(server.hits().size(), 1u);
  // The 503 for the first file ends the step, so the second is not posted and keeps its .0. A
  // server that is down then costs one request per call and uses up no tries of the files behind.
  EXPECT_EQ(outbox(), (std::vector<std::string>{"aaaaaaaaaaaaaaaa.1.json", "bbbbbbbbbbbbbbbb.0.json"}));
  server.answer(201);
  report_settle_earlier_runs("ffffffffffffffff");
  EXPECT_TRUE(outbox().empty());
}

TEST_F(ServiceTest, OldEmptyAndFullOutboxes) {
  write_text(folder + "outbox/aaaaaaaaaaaaaaaa.0.json", "{}");
  write_text(folder + "outbox/bbbbbbbbbbbbbbbb.0.json", "");
  // Neither the name nor the text holds a date, so age is judged by the file's own time, which
  // touch moves back. The echo proves that touch worked; if it had failed, the file would count as
  // new.
  ASSERT_EQ(
      fixtures::command_output("touch -d '31 days ago' '" + folder + "outbox/aaaaaaaaaaaaaaaa.0.json' && echo ok"),
      "ok\n");
  write_text(folder + "outbox/cccccccccccccccc.1.json", "{\"fresh\":1}");
  report_settle_earlier_runs("ffffffffffffffff");
  // The old file and the empty one are both deleted without a post, so the fresh one is the single
  // request.
  ASSERT_EQ(server.hits().size(), 1u);
  EXPECT_EQ(server.hits()[0].body, "{\"fresh\":1}");
  EXPECT_TRUE(outbox().empty());

  // Ten files, with ids ending in 0 to 9, fill the outbox. The eleventh is refused and none of the
  // ten is pushed out; once one is removed, the same report fits.
  for (int i = 0; i < 10; ++i) write_text(folder + "outbox/" + std::string(15, 'a') + char('0' + i) + ".1.json", "{}");
  LogCapture log;
  store_in_outbox("{}", "dddddddddddddddd", 1);
  EXPECT_TRUE(log.has("report: the outbox is full; this one is dropped"));
  EXPECT_EQ(outbox().size(), 10u);
  fs::remove(folder + "outbox/" + std::string(15, 'a') + "0.1.json");
  store_in_outbox("{}", "dddddddddddddddd", 1);
  EXPECT_EQ(outbox().size(), 10u);
}

// Text of a marker file as an earlier run would leave it. An empty session leaves out the whole
// line, which gives a marker with no session at all.
std::string marker(unsigned long long pid, const std::string& session) {
  // A log outside the runs' log folder is never read.
  return "duskmantle-session 1\npid " + std::to_string(pid) + "\n" +
         (session.empty() ? "" : "session " + session + "\n") + "log /etc/passwd\n";
}

TEST_F(ServiceTest, MarkersOfLiveAndGoneRuns) {
  // This child must stay alive until the settling is over, because its marker may be kept just as
  // long as its pid exists. Both children leave through _exit, so the test framework's cleanup
  // does not run a second time in the copies.
  const pid_t live = fork();
  if (live == 0) {
    ::pause();
    _exit(0);
  }
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  // Reaping matters: until it is waited for, an ended child is a zombie that still holds its pid
  // and could pass for a live run.
  waitpid(dead, nullptr, 0);
  write_text(folder + "running-1111111111111111.txt", marker(live, "1111111111111111"));
  write_text(folder + "running-2222222222222222.txt", marker(dead, "2222222222222222"));
  // Pid 0 and 4294967295 name no single process. To kill(), 0 means the caller's own group, and
  // 4294967295 narrowed to pid_t is -1, meaning every process it may signal, so a plain probe
  // would find both alive. They must count as gone.
  write_text(folder + "running-3333333333333333.txt", marker(0, "3333333333333333"));
  write_text(folder + "running-4444444444444444.txt", marker(4294967295ull, "4444444444444444"));
  write_text(folder + "running-5555555555555555.txt", marker(dead, ""));
  write_text(folder + "running-ffffffffffffffff.txt", marker(dead, "ffffffffffffffff"));
  write_text(folder + "running-6666666666666666.txt", marker(dead, "../../escape"));
  // A gone run with a crash file leaves the report to the crash step.
  write_text(folder + "running-7777777777777777.txt", marker(dead, "7777777777777777"));
  write_text(folder + "crash-7777777777777777.txt", "not a crash file\n");
  write_text(folder + "crash-2222222222222222.fight", "KGFIGHT1 fixture bytes");
  // The markers hold no game state, so the 160 in the reports below comes from this process.
  report_set_game_state(160, false, "retail");

  report_settle_earlier_runs("ffffffffffffffff");
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);

  std::vector<std::string> left;
  for (const std::string& p : list_report_files(folder, "running-", ".txt")) left.push_back(fs::path(p).filename());
  // What stays: the live run, the marker without a session, the one whose session is a path rather
  // than an id, and this run's own, although its pid is dead.
  EXPECT_EQ(left, (std::vector<std::string>{"running-1111111111111111.txt", "running-5555555555555555.txt",
                                            "running-6666666666666666.txt", "running-ffffffffffffffff.txt"}));
  const std::vector<fixtures::ReportHit> hits = server.hits();
  ASSERT_EQ(hits.size(), 3u);  // the dead child and pids 0 and 4294967295
  // A set, because the order of these posts is not part of what is checked.
  std::set<std::string> sessions;
  for (const fixtures::ReportHit& h : hits) {
    const json b = json::parse(h.body);
    EXPECT_EQ(b["kind"], "crash");
    EXPECT_EQ(b["message"], kUnclean);
    EXPECT_EQ(b["game"]["state"], 160);
    EXPECT_EQ(b["build"]["version"], "0.2.0");
    EXPECT_EQ(b["log"], json::array({"(no run log)"}));
    sessions.insert(b["session"]);
    if (b["session"] == "2222222222222222") {
      // The size of the replay file lying beside the marker: 8 + 1 + 7 + 1 + 5 characters make 22.
      EXPECT_EQ(b["replay_bytes"], 22);
    }
  }
  EXPECT_EQ(sessions, (std::set<std::string>{"2222222222222222", "3333333333333333", "4444444444444444"}));
  EXPECT_FALSE(fs::exists(folder + "crash-2222222222222222.fight"));
  EXPECT_FALSE(fs::exists(folder + "crash-7777777777777777.txt"));  // unreadable: deleted unsent
}

TEST_F(ServiceTest, OfFiveCrashFilesTheLastThreeGo) {
  // Five complete crash files, each with an empty replay beside it. The log line is left blank,
  // and everything after the stack line is a frame.
  for (char c : std::string("abcde")) {
    const std::string session(16, c);
    write_text(folder + "crash-" + session + ".txt", "duskmantle-crash 1\nreason crash " + session +
                                                         "\nlog \ncontext {\"session\":\"" + session +
                                                         "\",\"game\":{\"state\":7}}\nstack\n0x10 prog+0x10\n");
    write_text(folder + "crash-" + session + ".fight", "");
  }
  LogCapture log;
  report_settle_earlier_runs("ffffffffffffffff");
  const std::vector<fixtures::ReportHit> hits = server.hits();
  ASSERT_EQ(hits.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Sessions c, d and e in that order, so the oldest of the three goes first; a and b are passed
    // over.
    const std::string session(16, char('c' + i));
    const json b = json::parse(hits[i].body);
    EXPECT_EQ(b["message"], "crash " + session);
    EXPECT_EQ(b["session"], session);
    // The game part comes from the crash file's context line, not from the state of the process
    // that sends it.
    EXPECT_EQ(b["game"], json({{"state", 7}}));
    EXPECT_EQ(b["stack"], json::array({"0x10 prog+0x10"}));
    EXPECT_TRUE(log.has("report: last time's crash (crash " + session + ") goes now"));
  }
  // All five pairs are deleted, including the two that were not sent, so they cannot come back at
  // the next start.
  EXPECT_TRUE(list_report_files(folder, "crash-", ".txt").empty());
  EXPECT_TRUE(list_report_files(folder, "crash-", ".fight").empty());
  // This run's own crash file is never touched.
  write_text(folder + "crash-ffffffffffffffff.txt", "duskmantle-crash 1\nreason this run\n");
  report_settle_earlier_runs("ffffffffffffffff");
  EXPECT_TRUE(fs::exists(folder + "crash-ffffffffffffffff.txt"));
  EXPECT_EQ(server.hits().size(), 3u);
}

TEST_F(ServiceTest, MarkerReaderAndOutboxNames) {
  SessionMarkerInfo m;
  // A repeated field takes its last value, so session is b, and a value runs to the end of its
  // line, which keeps the space in the path.
  EXPECT_TRUE(read_session_marker("duskmantle-session 1\npid 12\nsession a\nlog /x y\nsession b\n", m));
  EXPECT_EQ(m.pid, 12u);
  EXPECT_EQ(m.session, "b");
  EXPECT_EQ(m.log_path, "/x y");
  SessionMarkerInfo none;
  // Without the header line the result is false, yet pid is still filled in. Callers must go by
  // the result, not by the fields.
  EXPECT_FALSE(read_session_marker("pid 5\n", none));
  EXPECT_EQ(none.pid, 5u);
  std::string id;
  int tries = 0;
  // The number handed back is the try about to be made: 2 in the name gives 3, and no number gives
  // 4. The last dot splits the name, so a.b stays whole as the id, and a number too large to read
  // gives 1.
  parse_outbox_name("abc.2", id, tries);
  EXPECT_EQ(id + "/" + std::to_string(tries), "abc/3");
  parse_outbox_name("abc", id, tries);
  EXPECT_EQ(id + "/" + std::to_string(tries), "abc/4");
  parse_outbox_name("a.b.99999999999", id, tries);
  EXPECT_EQ(id + "/" + std::to_string(tries), "a.b/1");
}

// The one thread of this process: held, it touches no earlier file and the
// queue refuses automatic reports, but the player's own still goes.
TEST_F(ServiceTest, AHeldRunsThread) {
  ReportSettings& s = report_settings_state();
  // Has to be set before the thread starts, since the thread would otherwise settle the three
  // files written below.
  s.held = true;
  // Far in the past, so that the gap between reports cannot be what refuses the first ones.
  s.last_report_time = -1e9;
  write_text(folder + "running-1111111111111111.txt", marker(0, "1111111111111111"));
  write_text(folder + "crash-2222222222222222.txt", "duskmantle-crash 1\nreason x\n");
  write_text(folder + "outbox/3333333333333333.1.json", "{}");
  start_report_thread();
  EXPECT_FALSE(report_queue("startup", "held", {}, {}));
  std::string refusal;
  report_player_report(refusal, "the door sticks", "", {});
  EXPECT_EQ(refusal, "");
  // The post happens on the report thread, so reading the hits without waiting could find none.
  ASSERT_TRUE(server.wait_hits(1, 10));
  EXPECT_EQ(json::parse(server.hits()[0].body)["note"], "the door sticks");
  report_player_report(refusal, "again", "", {});
  EXPECT_EQ(refusal, "A report just went. Try again in a few seconds.");
  const auto start = std::chrono::steady_clock::now();
  wait_reports_idle(2.0);
  // With nothing queued the wait ends early instead of using up its two seconds.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
  EXPECT_TRUE(fs::exists(folder + "running-1111111111111111.txt"));
  EXPECT_TRUE(fs::exists(folder + "crash-2222222222222222.txt"));
  EXPECT_TRUE(fs::exists(folder + "outbox/3333333333333333.1.json"));
  s.held = false;

  s.consent.store(kConsentOff);
  // A report went moments ago, so the gap would refuse this one too; the answer names consent,
  // which shows that consent is looked at first. The next SetUp turns it on again.
  report_player_report(refusal, "off", "", {});
  EXPECT_EQ(refusal, "Bug reports are off. Turn them on in PC CONFIG, GAME.");
}

TEST(ReportQueue, RateLimits) {
  ReportSettings s;
  std::string refusal;
  // A local settings object, so the process-wide one keeps its state. Eleven seconds is enough of
  // a gap. An allowed report sets the time anew, and the gap is shared by all kinds, so startup
  // right after renderer is refused.
  s.last_report_time = report_uptime() - 11;
  EXPECT_TRUE(report_allowed(s, "renderer", refusal));
  EXPECT_FALSE(report_allowed(s, "startup", refusal));
  EXPECT_EQ(refusal, "A report just went. Try again in a few seconds.");
  // Moving the time back stands in for waiting. Renderer was the first, then startup, hang, a, b
  // and c make six, and d as the seventh is refused. The startup refused above did not count, or c
  // would fail already.
  for (const char* kind : {"startup", "hang", "a", "b", "c", "d"}) {
    s.last_report_time -= 11;
    refusal.clear();
    EXPECT_EQ(report_allowed(s, kind, refusal), std::string(kind) != "d") << kind;
  }
  EXPECT_EQ(refusal, "already sent one");
  s.last_report_time -= 11;
  EXPECT_FALSE(report_allowed(s, "hang", refusal));
  EXPECT_EQ(refusal, "already sent one");
  EXPECT_EQ(s.reports_counted, 6);
}

TEST(ReportRecord, MessageCut) {
  QueuedReport r;
  report_make(r, "startup", std::string(700, 'x'));
  EXPECT_EQ(r.message.size(), 500u);
  // Exactly 500 is kept whole. The record is used a second time, so report_make must replace the
  // message, not add to it.
  report_make(r, "startup", std::string(500, 'x'));
  EXPECT_EQ(r.message.size(), 500u);
  EXPECT_TRUE(r.context.is_object());
}

}  // namespace
