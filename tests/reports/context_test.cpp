// The report context: the user-name scrub against Node's RegExp, the home
// prefix, the context's members and cuts, the crash-context buffers, the
// game-state refresh and the consent question.
#include "tests/fixtures/run_command.h"
#include "tests/reports/report_test_util.h"

namespace {

using nlohmann::json;

// Node is the reference: one script applies the pattern to the whole table, and the scrub must
// give the same text row by row. The rows mix both slash kinds, several matches in one string,
// names ended by a tab, newline or colon, wrong-case folder words, non-ASCII names, a 30000-letter
// name and the empty string.
TEST(ReportScrub, MatchesNodesRegExpOverATableOfPaths) {
  const std::vector<std::string> table = {
      "/home/bob/data",
      "D:\\Users\\bob\\y",
      "C:\\users\\ann\\saves",
      "/media/usb0/disc.iso and /run/media/kim/DISC/default.xbe",
      "/run/media/kim",
      "C:\\Documents and Settings\\joe\\x:/home/\\home\\a:b",
      "/home/ann\tnext /home/bob\nline /Users/cat:x /home//double /home/",
      "nohome/home /homer/x /home",
      "/HOME/x /home/a\\b /Users/\xc3\xa9l\xc3\xa8ve/dir",
      "\\media\\x /media\\y \\run/media/z /run\\media\\w",
      std::string("/home/") + std::string(30000, 'u') + "/tail",
      "",
  };
  json cases = json::array();
  for (const std::string& t : table) cases.push_back(t);
  const std::string folder = report_test::fresh_folder("scrub");
  report_test::write_text(folder + "cases.json", cases.dump());
  // The pattern keeps the folder with its slashes and turns the name after it into ~, up to the
  // next slash, backslash, whitespace or colon. "/home/bob/data" becomes "/home/~/data", while
  // "/home//double" stays as it is because a name needs at least one character. Backslashes are
  // doubled once more here for the C++ literal.
  report_test::write_text(
      folder + "scrub.js",
      "const fs=require('fs');const c=JSON.parse(fs.readFileSync(process.argv[2],'utf8'));"
      "const re=/([/\\\\](?:home|Users|users|Documents and Settings|media|run\\/media)[/\\\\])[^/\\\\\\s:]+/g;"
      "process.stdout.write(JSON.stringify(c.map(t=>t.replace(re,'$1~'))));");
  const json expected =
      json::parse(fixtures::command_output("node '" + folder + "scrub.js' '" + folder + "cases.json'"));
  // A shorter answer would make expected[i] below read past the array.
  ASSERT_EQ(expected.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].substr(0, 80));
    EXPECT_EQ(scrub_user_paths(table[i]), expected[i].get<std::string>());
  }
}

// Run with HOME set in a fresh process (the prefix is computed once).
TEST(ReportScrub, HomePrefix) {
  const char* home = std::getenv("HOME");
  if (!home || std::string(home) != "/srv/ann/") GTEST_SKIP() << "runs with HOME=/srv/ann/";
  // HOME ends in a slash here, yet a bare "/srv/ann" at the end of the text must become ~ as well.
  EXPECT_EQ(scrub_user_paths("/srv/ann/saves/x and /srv/ann"), "~/saves/x and ~");
  // "/srv/an" is only the start of the home path and must stay; two homes back to back give two
  // tildes.
  EXPECT_EQ(scrub_user_paths("/srv/an/x /srv/ann/srv/ann/"), "/srv/an/x ~~/");
  EXPECT_EQ(scrub_user_paths("/home/bob/data"), "/home/~/data");
}

// Without its trailing slashes this HOME is "/a", which occurs twice in the text, and neither may
// turn into ~.
TEST(ReportScrub, AShortHomeIsNeverReplacedWhole) {
  const char* home = std::getenv("HOME");
  if (!home || std::string(home) != "/a//") GTEST_SKIP() << "runs with HOME=/a//";
  EXPECT_EQ(scrub_user_paths("/a/b /a"), "/a/b /a");
}

TEST(ReportContext, MembersAndCuts) {
  report_set_gpu(std::string(400, 'g'));
  // The key k comes twice to show that the later value wins.
  report_set_settings({{"video.mode", std::string(100, 'v')}, {"k", "1"}, {"k", "2"}});
  report_set_game_state(31, true, std::string(250, 'r'));
  const json c = report_build_context();
  EXPECT_EQ(c["system"]["gpu"], std::string(300, 'g'));
  EXPECT_EQ(c["system"]["platform"], "Linux");
  EXPECT_EQ(c["system"]["os"].get<std::string>().rfind("Linux ", 0), 0u);
  EXPECT_GT(c["system"]["cores"].get<int>(), 0);
  EXPECT_EQ(c["settings"]["video.mode"], std::string(64, 'v'));
  EXPECT_EQ(c["settings"]["k"], "2");
  EXPECT_EQ(c["game"], (json{{"state", 31}, {"fighting", true}, {"rules", std::string(200, 'r')}}));
  EXPECT_EQ(c["build"]["version"], "0.2.0");
  EXPECT_EQ(c["build"]["label"].get<std::string>().rfind("Duskmantle 0.2.0 ", 0), 0u);
}

TEST(ReportContext, CrashContextBuffersAndGameStateRefresh) {
  const char* text = nullptr;
  size_t length = 0;
  // 70000 characters must be cut to 65535; the short text published next must come back with its
  // own length and no rest of the long one.
  report_publish_crash_context(std::string(70000, 'c'));
  report_crash_context_text(&text, &length);
  EXPECT_EQ(length, 65535u);
  report_publish_crash_context("{\"a\":1}");
  report_crash_context_text(&text, &length);
  EXPECT_EQ(std::string(text, length), "{\"a\":1}");

  ReportSettings& s = report_settings_state();
  // The refresh is checked with a session marked active; the flag sits in shared settings and is
  // put back at the end.
  s.session_active = true;
  report_set_game_state(5, false, "retail");
  report_crash_context_text(&text, &length);
  const std::string after_change(text, length);
  EXPECT_EQ(json::parse(after_change)["game"]["state"], 5);
  // The same values again refresh nothing: a marker text stays in place.
  report_publish_crash_context("marker");
  report_set_game_state(5, false, "retail");
  report_crash_context_text(&text, &length);
  EXPECT_EQ(std::string(text, length), "marker");
  for (int change = 0; change < 3; ++change) {
    report_publish_crash_context("marker");
    // Each pass changes one value from 5, false, "retail": first the state, then the fighting
    // flag, then the rules. The last call of the pass goes back to those base values.
    report_set_game_state(change == 0 ? 6 : 5, change == 1, change == 2 ? "house" : "retail");
    report_crash_context_text(&text, &length);
    EXPECT_NE(std::string(text, length), "marker") << change;
    report_set_game_state(5, false, "retail");
  }
  s.session_active = false;
}

TEST(ReportContext, HexAndIds) {
  // The longest result is "0x" and 16 digits, 19 bytes with the terminator.
  char hex[24];
  for (auto [v, t] : std::vector<std::pair<uint64_t, const char*>>{
           {0, "0x0"}, {0x10, "0x10"}, {0xc0000005u, "0xc0000005"}, {UINT64_MAX, "0xffffffffffffffff"}}) {
    report_format_hex(hex, v);
    EXPECT_STREQ(hex, t);
  }
  const std::string a = report_new_id(), b = report_new_id();
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(ReportContext, TheConsentQuestion) {
  ReportSettings& s = report_settings_state();
  s.endpoint = "http://127.0.0.1:9/r";
  s.reports_folder = "/tmp/x/reports/";
  s.consent.store(kConsentNotAsked);
  s.held = false;
  // A value inherited from the shell could otherwise decide the first check.
  unsetenv("KESTRELGRIND_DEV_REPORT_ASK");
  EXPECT_TRUE(report_should_ask());
  s.held = true;
  EXPECT_FALSE(report_should_ask());
  // The value 1 makes the question come up even while held is set.
  setenv("KESTRELGRIND_DEV_REPORT_ASK", "1", 1);
  EXPECT_TRUE(report_should_ask());
  setenv("KESTRELGRIND_DEV_REPORT_ASK", "0", 1);
  EXPECT_FALSE(report_should_ask());
  s.held = false;
  s.consent.store(kConsentOff);
  EXPECT_FALSE(report_should_ask());
  s.consent.store(kConsentNotAsked);
  s.reports_folder.clear();
  EXPECT_FALSE(report_should_ask());
  unsetenv("KESTRELGRIND_DEV_REPORT_ASK");
  s.endpoint.clear();
}

}  // namespace
