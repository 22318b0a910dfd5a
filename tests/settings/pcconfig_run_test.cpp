// PC CONFIG in the real program under Xvfb, driven by key presses through
// the X server: from the options screen into state 160, FRAME LIMIT stepped
// to 60 and a key bound on BINDINGS, each checked in the files the program
// writes; a second run reads the binding back and accepts with the new key.
//
// Presses are paced by the program, not by sleeps: the route prints a
// marker every second front-end update while no fade runs, and each key is
// tapped only after a fresh marker and followed by two more. A tap is then
// never lost to a fade, two taps never fall into one update, and no key is
// held long enough to repeat (the server's auto-repeat is off as well).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

constexpr const char* kRunTopFile = "/lumek/data/settings_profiles/top_level_game_settings.lisp";
constexpr const char* kBindsFile = "/lumek/data/binds_profiles/default.lisp";
constexpr const char* kMarker = ": -\n";
constexpr int kOptionsState = 0x1a, kPcConfigState = 0xa0;
// The catalogue's K and the action of BINDINGS' first row (A: jump, accept).
constexpr int kKeyK = 10, kActionA = 8;

std::string read_text(const std::string& path) { return fixture_read_file(path); }

class PcConfigRun : public ::testing::Test {
 protected:
  fixtures::DataFolder data{"pcconfig_run_data"};
  std::string home = data.root + "_home", cooked = data.root + "_cooked";
  std::string out = data.root + "_stdout.txt", err = data.root + "_stderr.txt";
  pid_t pid_ = -1;

  void SetUp() override {
    std::filesystem::create_directories(home);
    fixtures::write_whole_data_folder(data);
    // A marker every other update, for far longer than the run needs.
    std::string route;
    for (int i = 0; i < 6000; ++i) route += "* 2 -\n";
    data.write("keys.route", route);
    ASSERT_EQ(std::system("xset r off"), 0);
  }
  void TearDown() override {
    stop();
    if (HasFailure()) return;  // what the run left stays to look at
    for (const std::string& d : {home, cooked, out, err}) std::filesystem::remove_all(d);
  }

  // The program from `state` (hexadecimal), in the background: scripted
  // frames, or paced by the clock and counting its frames each second.
  void start(const std::string& state, bool paced = false) {
    const std::string cmd = "exec env HOME=" + home + " XDG_DATA_HOME=" + home +
                            "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_LUMEK_ROOT=" + home +
                            "/lumek " + (paced ? "KESTRELGRIND_PERF=1 " : "") + std::getenv("DUSK_BINARY_DIR") +
                            "/bin/duskmantle --data " + data.root + " --cooked " + cooked + " --size 640x480 --state " +
                            state + (paced ? std::string() : std::string(" --frames 1000000")) + " --route " +
                            data.path("keys.route") + " >" + out + " 2>" + err;
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string id = fixtures::command_output("xdotool search --sync --name '^Duskmantle$' | head -1");
    ASSERT_FALSE(id.empty()) << log();
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + id).c_str()), 0);
  }
  // SDL turns the terminate signal into a quit: the run ends as closed.
  int stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string log() { return read_text(out) + read_text(err); }
  int markers() {
    const std::string text = read_text(out);
    int n = 0;
    for (size_t at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, at + 1)) ++n;
    return n;
  }
  // The state the last marker was printed in, or -1.
  int marker_state() {
    const std::string text = read_text(out);
    const size_t end = text.rfind(kMarker);
    const size_t at = end == std::string::npos ? end : text.rfind(" in state 0x", end);
    return at == std::string::npos ? -1 : static_cast<int>(std::strtol(text.c_str() + at + 12, nullptr, 16));
  }
  bool wait_for(const std::function<bool()>& done, int seconds = 120) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {  // the program ended early
        pid_ = -1;
        return done();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  bool wait_markers(int n) {
    return wait_for([&] { return markers() >= n; });
  }
  // The program in `state`, its screen taking input: a few markers there.
  void settle_in(int state) {
    ASSERT_TRUE(wait_for([&] { return marker_state() == state; })) << log();
    ASSERT_TRUE(wait_markers(markers() + 4)) << log();
    ASSERT_EQ(marker_state(), state) << log();
  }
  // One tap of `key` in `state`, seen by exactly one front-end update.
  void tap(const std::string& key, int state) {
    ASSERT_TRUE(wait_markers(markers() + 1)) << log();
    ASSERT_EQ(marker_state(), state) << key << "\n" << log();
    ASSERT_EQ(std::system(("xdotool key --delay 20 " + key).c_str()), 0);
    ASSERT_TRUE(wait_markers(markers() + 2)) << key << "\n" << log();
  }
  void taps(const std::string& key, int count, int state) {
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(key + " " + std::to_string(i + 1));
      tap(key, state);
      if (HasFatalFailure()) return;
    }
  }
  // The frame cap the top-level settings file holds, or -1.
  int stored_frame_cap() {
    static const std::regex kCap(R"(\(key "kestrelgrind\.video\.frame_cap" (-?[0-9]+)\))");
    const std::string text = read_text(home + kRunTopFile);
    std::smatch m;
    return std::regex_search(text, m, kCap) ? std::atoi(m[1].str().c_str()) : -1;
  }
  // The frames a second of each performance line so far.
  std::vector<double> frame_rates() {
    static const std::regex kRate(R"(perf: ([0-9]+) frames in ([0-9.]+)s)");
    const std::string text = read_text(err);
    std::vector<double> rates;
    for (std::sregex_iterator i(text.begin(), text.end(), kRate), end; i != end; ++i)
      rates.push_back(std::stod((*i)[1].str()) / std::stod((*i)[2].str()));
    return rates;
  }
  // The options screen's PC CONFIG row is its sixth.
  void options_to_pcconfig(const std::string& accept) {
    settle_in(kOptionsState);
    if (HasFatalFailure()) return;
    taps("Down", 5, kOptionsState);
    if (HasFatalFailure()) return;
    tap(accept, kOptionsState);
    if (HasFatalFailure()) return;
    settle_in(kPcConfigState);
  }
};

TEST_F(PcConfigRun, KeysSetTheFrameLimitAndBindAKeyThatTheNextRunReads) {
  start("1a");
  ASSERT_NO_FATAL_FAILURE(options_to_pcconfig("Return"));
  // SCREEN is the first page; FRAME LIMIT its fifth row, stepped MAX, 30, 60.
  ASSERT_NO_FATAL_FAILURE(tap("Right", kPcConfigState));
  ASSERT_NO_FATAL_FAILURE(taps("Down", 4, kPcConfigState));
  ASSERT_NO_FATAL_FAILURE(tap("Right", kPcConfigState));
  ASSERT_TRUE(wait_for([&] { return stored_frame_cap() == 30; }, 30)) << stored_frame_cap() << "\n" << log();
  ASSERT_NO_FATAL_FAILURE(tap("Right", kPcConfigState));
  ASSERT_TRUE(wait_for([&] { return stored_frame_cap() == 60; }, 30)) << stored_frame_cap() << "\n" << log();
  // Back to the page column, down to BINDINGS, its first action row, and K.
  ASSERT_NO_FATAL_FAILURE(tap("Escape", kPcConfigState));
  ASSERT_NO_FATAL_FAILURE(taps("Down", 4, kPcConfigState));
  ASSERT_NO_FATAL_FAILURE(tap("Right", kPcConfigState));
  ASSERT_NO_FATAL_FAILURE(tap("Down", kPcConfigState));
  ASSERT_NO_FATAL_FAILURE(tap("Return", kPcConfigState));
  ASSERT_NO_FATAL_FAILURE(tap("k", kPcConfigState));
  const std::string bound =
      "(bind (device_button " + std::to_string(kKeyK) + ") (action " + std::to_string(kActionA) + "))";
  ASSERT_TRUE(wait_for([&] { return read_text(home + kBindsFile).find(bound) != std::string::npos; }, 30))
      << read_text(home + kBindsFile) << log();
  const std::string binds = read_text(home + kBindsFile);
  EXPECT_NE(binds.find("(name \"Player 1\")"), std::string::npos) << binds;
  EXPECT_EQ(stop(), 0) << log();
  EXPECT_EQ(stored_frame_cap(), 60);

  // The next run starts with the binding: K accepts the options screen's row.
  // It runs on the clock, under the cap it read: no second draws more than
  // 60 frames. (Whether 60 are held is the pacing benchmark's to measure:
  // this build on the software device draws fewer on a loaded machine.)
  start("1a", true);
  ASSERT_NO_FATAL_FAILURE(options_to_pcconfig("k"));
  const size_t before = frame_rates().size();
  ASSERT_TRUE(wait_for([&] { return frame_rates().size() >= before + 3; }, 60)) << log();
  const std::vector<double> rates = frame_rates();
  for (size_t i = before; i < rates.size(); ++i) EXPECT_LE(rates[i], 61.0) << log();
  std::printf("frames a second at the cap of 60:");
  for (size_t i = before; i < rates.size(); ++i) std::printf(" %.1f", rates[i]);
  std::printf("\n");
  EXPECT_EQ(stop(), 0) << log();
  EXPECT_EQ(stored_frame_cap(), 60);
}

}  // namespace
