// The setup window under the X server (SDL's software renderer): the first
// screen, a dropped copy read through test writers up to the report
// question and the game's start, a copy the release check refuses, cancel,
// and the keys, clicks and file dialogs that xdotool and a stand-in zenity
// drive. Four frames are compared with reviewed pictures (ImageMagick, AE 0;
// DUSK_UPDATE_GOLDEN=1 writes them).
#include "src/import/setup_window.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/app/options.h"
#include "src/import/setup.h"
#include "src/reports/reports.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/disc_builder.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/whole_data_folder.h"

namespace fs = std::filesystem;

namespace setup_window_test {

// ---- writers the test holds -------------------------------------------------

std::mutex g_gate_lock;
std::condition_variable g_gate_cv;
bool g_gate_on = false;  // the first family waits until released (or stopped)
bool g_gate_entered = false;
bool g_gate_released = false;
std::string g_whole;  // a small whole data folder, for the cook

bool test_writer(const ExtractSource&, ExtractOutput& output, FamilyManifest& manifest) {
  if (manifest.family == import_family_name(0)) {
    std::unique_lock<std::mutex> hold(g_gate_lock);
    if (g_gate_on) {
      g_gate_entered = true;
      g_gate_cv.notify_all();
      // Polled, so a cancel (which only sets stop) ends the wait too.
      for (int i = 0; i < 6000 && !g_gate_released && !output.progress->stop.load(); ++i)
        g_gate_cv.wait_for(hold, std::chrono::milliseconds(10));
    }
  }
  if (manifest.family == "textures") {
    std::error_code ec;
    fs::copy(g_whole, output.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::remove(output.root + "/manifest.sexp");
    manifest.forms.push_back(fixtures::whole_manifest_text());
  }
  return true;
}

void release_gate() {
  std::lock_guard<std::mutex> hold(g_gate_lock);
  g_gate_released = true;
  g_gate_cv.notify_all();
}

// ---- what every frame showed ------------------------------------------------

struct Seen {
  int32_t frame;
  SetupPhase phase;
  int32_t bar;
  int32_t focus;
  bool question;
  size_t buttons;
  std::string status;
};
std::vector<Seen> g_seen;
std::function<void(SetupWindow&, int32_t)> g_on_frame;

void frame_hook(SetupWindow& w, int32_t n) {
  g_seen.push_back(
      {n, setup_phase(w.state), setup_bar_permille(w.state), w.focus, w.question, w.buttons.size(), w.status_line});
  if (g_on_frame) g_on_frame(w, n);
}

// Holds the frame until `done` is true (60 s at most).
bool hold_until(const std::function<bool()>& done) {
  for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// xdotool on the setup window, in the background: `steps` are xdotool
// command lines, each run with the window as %1 after a short pause.
void xdo(const std::vector<std::string>& steps) {
  std::string script = "(";
  for (const std::string& s : steps)
    script += "/bin/sleep 0.4; /usr/bin/xdotool search --sync --name '^Duskmantle$' windowfocus --sync %1 " + s + "; ";
  script += ") >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(script.c_str()), 0);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- the suite ----------------------------------------------------------------

class SetupWindowRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = new fixtures::DataFolder("setup_window_home");
    setenv("HOME", home->root.c_str(), 1);
    setenv("XDG_DATA_HOME", (home->root + "/data").c_str(), 1);
    setenv("KESTRELGRIND_REPORT_URL", "http://127.0.0.1:9/reports", 1);
    setenv("KESTRELGRIND_NO_ERROR_BOX", "1", 1);
    report_startup(false);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    game = new fixtures::SyntheticGame(fixtures::synthetic_game());
    identity = fixtures::synthetic_identity(*game);
    other_release = identity;
    other_release.digest ^= 1;
    copies = new fixtures::DataFolder("setup_window_copies");
    ASSERT_TRUE(fixtures::write_xiso(fixtures::synthetic_disc(*game), copies->path("game.iso")));
    ASSERT_TRUE(fixtures::write_game_folder(fixtures::synthetic_disc(*game), copies->path("folder")));
    whole = new fixtures::DataFolder("setup_window_whole");
    fixtures::write_whole_data_folder(*whole);
    g_whole = whole->root;
  }
  static void TearDownTestSuite() {
    SDL_Quit();
    report_shutdown();
    delete whole;
    delete copies;
    delete game;
    delete home;
  }
  void SetUp() override {
    for (size_t i = 0; i < import_family_count(); ++i) import_set_family_writer_for_test(i, test_writer);
    setup_set_identity_for_test(&identity);
    setup_set_frame_hook_for_test(frame_hook);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("KESTRELGRIND_DEV_SETUP_NEED_GB", "0", 1);
    g_seen.clear();
    g_on_frame = nullptr;
    g_gate_on = g_gate_entered = g_gate_released = false;
    options.data_dir = data.path("data");
    options.cooked_dir = data.path("cooked");
    options.capture = data.path("shots/capture.png");
    fs::create_directories(data.path("shots"));
  }
  void TearDown() override {
    release_gate();
    for (size_t i = 0; i < import_family_count(); ++i) import_set_family_writer_for_test(i, nullptr);
    setup_set_identity_for_test(nullptr);
    setup_set_frame_hook_for_test(nullptr);
    for (const char* v :
         {"KESTRELGRIND_DEV_SETUP_SHOTS", "KESTRELGRIND_DEV_SETUP_QUIT", "KESTRELGRIND_DEV_SETUP_CANCEL",
          "KESTRELGRIND_DEV_SETUP_DROP", "KESTRELGRIND_DEV_SETUP_NEED_GB"})
      unsetenv(v);
  }

  // One window; its log (SDL_Log's standard error) lands in `log`.
  int run() {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int result = setup_run_window(options);
    log = testing::internal::GetCapturedStderr();
    out = testing::internal::GetCapturedStdout();
    return result;
  }
  bool logged(const std::string& line) const { return log.find(line) != std::string::npos; }
  bool gate() const { return fs::is_regular_file(options.data_dir + "/manifest.sexp"); }

  // Frame n's picture against golden/NAME.png, the version footer (which
  // names the commit) painted out of both.
  void expect_picture(int32_t n, const std::string& name) {
    const std::string shot = setup_shot_path(options.capture, n);
    ASSERT_TRUE(fs::exists(shot)) << shot << "\n" << out;
    const std::string masked = data.path("shots/" + name + ".png");
    const std::string mask = " -fill black -draw 'rectangle 880,784 1210,827' ";
    ASSERT_EQ(std::system(("convert " + shot + mask + masked).c_str()), 0);
    const std::string golden = std::string(std::getenv("DUSK_SOURCE_DIR")) + "/tests/import/golden/" + name + ".png";
    if (std::getenv("DUSK_UPDATE_GOLDEN")) fs::copy_file(masked, golden, fs::copy_options::overwrite_existing);
    EXPECT_EQ(fixtures::image_differing_pixels(masked, golden), 0)
        << name << ": " << masked << " differs from " << golden;
  }

  static fixtures::DataFolder* home;
  static fixtures::SyntheticGame* game;
  static ReleaseIdentity identity;
  static ReleaseIdentity other_release;  // the same game, another executable
  static fixtures::DataFolder* copies;
  static fixtures::DataFolder* whole;
  fixtures::DataFolder data{"setup_window"};
  Options options;
  std::string log, out;
};
fixtures::DataFolder* SetupWindowRun::home = nullptr;
fixtures::SyntheticGame* SetupWindowRun::game = nullptr;
ReleaseIdentity SetupWindowRun::identity;
ReleaseIdentity SetupWindowRun::other_release;
fixtures::DataFolder* SetupWindowRun::copies = nullptr;
fixtures::DataFolder* SetupWindowRun::whole = nullptr;

TEST(SetupWindowSettings, FramesNumbersAndShotPaths) {
  struct Case {
    const char* text;
    std::set<int32_t> frames;
  } cases[] = {{"12,,40", {12, 0, 40}}, {"5,", {5}}, {",3", {0, 3}}, {"", {}}, {"x,7", {0, 7}}, {"-2", {-2}}};
  for (const Case& c : cases) EXPECT_EQ(setup_parse_frames(c.text), c.frames) << c.text;
  EXPECT_TRUE(setup_parse_frames(nullptr).empty());
  EXPECT_EQ(setup_parse_number("soon"), 0);
  EXPECT_EQ(setup_parse_number("30 frames"), 30);
  EXPECT_EQ(setup_parse_number("99999999999"), INT32_MAX);
  EXPECT_EQ(setup_shot_path("/tmp/run/cap.png", 3), "/tmp/run/setup_3.png");
  EXPECT_EQ(setup_shot_path("cap.png", 12), "setup_12.png");
  EXPECT_EQ(setup_shot_path("", 0), "setup_0.png");
}

TEST_F(SetupWindowRun, FirstScreenAndTheQuitFrame) {
  setenv("KESTRELGRIND_DEV_SETUP_SHOTS", "3", 1);
  setenv("KESTRELGRIND_DEV_SETUP_QUIT", "6", 1);
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(logged("setup: no game data in " + options.data_dir + " yet; the first-run screen asks for the disc"));
  EXPECT_TRUE(logged("setup: quit"));
  EXPECT_NE(out.find("setup: wrote " + setup_shot_path(options.capture, 3) + "\n"), std::string::npos) << out;
  EXPECT_EQ(g_seen.back().frame, 6);
  expect_picture(3, "first");
}

// Drop, the bar while the families run, the question, YES, the game.
TEST_F(SetupWindowRun, DropReadAskAndStart) {
  setenv("KESTRELGRIND_DEV_SETUP_DROP", copies->path("game.iso").c_str(), 1);
  setenv("KESTRELGRIND_DEV_SETUP_SHOTS", "14,40", 1);
  g_gate_on = true;
  g_on_frame = [](SetupWindow& w, int32_t n) {
    if (n == 14)
      hold_until([] {
        std::lock_guard<std::mutex> hold(g_gate_lock);
        return g_gate_entered;
      });
    if (n == 15) release_gate();
    // Done by frame 39, so frame 40 has the question's buttons.
    if (n == 39) hold_until([&w] { return setup_phase(w.state) == SetupPhase::done || w.question; });
    if (n == 41) xdo({"key Return"});  // YES has the focus
  };
  EXPECT_EQ(run(), 0) << log;
  EXPECT_TRUE(logged("setup: reading " + copies->path("game.iso")));
  EXPECT_TRUE(logged("setup: data ready, starting the game"));
  EXPECT_TRUE(gate());
  EXPECT_EQ(read_file(options.data_dir + "/manifest.sexp").find(";;"), 0u);
  bool packs = false;
  for (const auto& e : fs::directory_iterator(options.cooked_dir)) packs = packs || e.path().extension() == ".pack";
  EXPECT_TRUE(packs);
  EXPECT_EQ(read_file(report_consent_path()), "yes\n");

  bool asked = false, reading = false, full = false;
  int32_t after_answer = 0;
  for (const Seen& s : g_seen) {
    if (s.phase == SetupPhase::reading) {
      reading = true;
      EXPECT_LE(s.bar, 940) << s.frame;
    }
    if (s.phase == SetupPhase::preparing) EXPECT_EQ(s.bar, 960);
    full = full || (s.phase == SetupPhase::done && s.bar == 1000);
    if (s.question) {
      asked = true;
      EXPECT_EQ(s.focus, 0);
    } else if (asked) {
      ++after_answer;
    }
  }
  EXPECT_TRUE(reading);
  EXPECT_TRUE(full);
  EXPECT_TRUE(asked);
  EXPECT_EQ(after_answer, 45);  // 45 frames of "Ready"; the 46th ends the loop undrawn
  EXPECT_EQ(g_seen.back().buttons, 0u);
  expect_picture(14, "reading");
  expect_picture(40, "question");
}

// The release check refuses the copy: the failed panel with the worker's
// title and text, and the reader's own message in the log.
TEST_F(SetupWindowRun, ARefusedCopyShowsTheFailedPanel) {
  setup_set_identity_for_test(&other_release);
  setenv("KESTRELGRIND_DEV_SETUP_DROP", copies->path("game.iso").c_str(), 1);
  setenv("KESTRELGRIND_DEV_SETUP_SHOTS", "30", 1);
  setenv("KESTRELGRIND_DEV_SETUP_QUIT", "32", 1);
  g_on_frame = [](SetupWindow& w, int32_t n) {
    if (n == 30) hold_until([&w] { return setup_phase(w.state) == SetupPhase::failed; });
  };
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(
      logged("setup: This copy of Kestrel Grind can't be read yet: It's Kestrel Grind, but not the North "
             "American (USA) release"))
      << log;
  EXPECT_TRUE(logged("setup: quit"));
  EXPECT_FALSE(gate());
  EXPECT_EQ(g_seen.back().buttons, 3u);  // BROWSE... FOLDER... QUIT again
  expect_picture(30, "failed");
}

// Escape while reading cancels; a second drop meanwhile is ignored without a
// word; Escape on the stopped screen quits. The cancel frame does the same.
TEST_F(SetupWindowRun, CancelWhileReading) {
  setenv("KESTRELGRIND_DEV_SETUP_DROP", copies->path("game.iso").c_str(), 1);
  g_gate_on = true;
  const std::string second = copies->path("folder");
  bool stopped_seen = false;
  g_on_frame = [&second, &stopped_seen](SetupWindow& w, int32_t n) {
    if (n == 14) {
      hold_until([] {
        std::lock_guard<std::mutex> hold(g_gate_lock);
        return g_gate_entered;
      });
      SDL_Event e{};
      e.type = SDL_DROPFILE;
      e.drop.file = SDL_strdup(second.c_str());
      e.drop.windowID = SDL_GetWindowID(w.window);
      SDL_PushEvent(&e);
    }
    if (n == 16) xdo({"key Escape"});
    if (!stopped_seen && setup_phase(w.state) == SetupPhase::stopped) {
      stopped_seen = true;
      xdo({"key Escape"});
    }
  };
  EXPECT_EQ(run(), 1);
  EXPECT_FALSE(logged("setup: reading " + second));
  EXPECT_TRUE(logged("setup: quit"));
  EXPECT_FALSE(gate());
  EXPECT_EQ(g_seen.back().status, "Stopped. Drag the disc in again whenever you like.");
  EXPECT_EQ(g_seen.back().phase, SetupPhase::stopped);

  release_gate();
  g_gate_entered = g_gate_released = false;
  g_seen.clear();
  g_on_frame = nullptr;
  setenv("KESTRELGRIND_DEV_SETUP_CANCEL", "40", 1);
  setenv("KESTRELGRIND_DEV_SETUP_QUIT", "42", 1);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(g_seen.back().status, "Stopped. Drag the disc in again whenever you like.");
  EXPECT_EQ(g_seen.back().phase, SetupPhase::stopped);
  EXPECT_FALSE(gate());
}

// Tab and Shift+Tab wrap around the buttons; Return acts on the focused one.
// Frames sample the focus, so keys that land in one frame show as one step.
// Only QUIT ends the window before the fallback quit frame: Return on the
// other buttons asks for a dialog instead.
TEST_F(SetupWindowRun, KeysMoveTheFocusAndQuit) {
  setenv("KESTRELGRIND_DEV_SETUP_QUIT", "900", 1);
  g_on_frame = [](SetupWindow&, int32_t n) {
    if (n == 5) xdo({"key Tab", "key Tab", "key Tab", "key shift+Tab", "key Return"});
  };
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(logged("setup: quit"));
  EXPECT_LT(g_seen.back().frame, 900);
  EXPECT_EQ(g_seen.back().status, "");
  const std::vector<int32_t> want{0, 1, 2, 0, 2};
  size_t at = 0;
  for (const Seen& s : g_seen) {
    while (at < want.size() && want[at] != s.focus) ++at;
    ASSERT_LT(at, want.size()) << "focus " << s.focus << " on frame " << s.frame << " out of order";
  }
}

// BROWSE... and FOLDER... ask zenity (a stand-in here, which notes its
// arguments and answers a copy); a click between buttons changes nothing;
// without zenity the status line says so.
TEST_F(SetupWindowRun, ClicksAndFileDialogs) {
  setup_set_identity_for_test(&other_release);  // each copy fails fast at the release check
  const std::string bin = data.path("bin");
  const std::string args = data.path("zenity-args.txt");
  // The third call is cancelled (no answer, status 1).
  data.write("bin/zenity", "#!/bin/sh\necho \"$*\" >> " + args + "\n[ $(wc -l < " + args +
                               ") -ge 3 ] && exit 1\ncase \"$*\" in *--directory*) echo " + copies->path("folder") +
                               " ;; *) echo " + copies->path("game.iso") + " ;; esac\n");
  fs::permissions(bin + "/zenity", fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  setenv("KESTRELGRIND_DEV_SETUP_QUIT", "1500", 1);  // should a step go astray
  // Each step waits for the copy before it to fail. The pointer over
  // FOLDER... focuses it; the click between the buttons leaves that focus,
  // so Return asks for a folder again.
  int stage = 0;
  g_on_frame = [&stage, &args](SetupWindow& w, int32_t n) {
    const bool failed = setup_phase(w.state) == SetupPhase::failed;
    if (n == 5 && stage == 0) {
      xdo({"mousemove --window %1 346 697 click 1"});
      stage = 1;
    } else if (stage == 1 && failed && w.state.source_path.find("game.iso") != std::string::npos) {
      xdo({"mousemove --window %1 640 697 click 1"});
      stage = 2;
    } else if (stage == 2 && failed && w.state.source_path.find("folder") != std::string::npos) {
      xdo({"mousemove --window %1 640 690", "mousemove --window %1 493 697 click 1", "key Return"});
      stage = 3;
    } else if (stage == 3 && [&] {
                 const std::string noted = read_file(args);
                 return std::count(noted.begin(), noted.end(), '\n') == 3;
               }()) {
      stage = 4;
      xdo({"sleep 1", "key Escape"});
    }
  };
  EXPECT_EQ(run(), 1);
  EXPECT_LT(g_seen.back().frame, 1500);
  EXPECT_TRUE(logged("setup: reading " + copies->path("game.iso"))) << log;
  EXPECT_TRUE(logged("setup: reading " + copies->path("folder")));
  EXPECT_EQ(read_file(args),
            "--file-selection --file-filter=Xbox disc image (.iso) | *.iso *.xiso --file-filter=All files | *\n"
            "--file-selection --directory\n"
            "--file-selection --directory\n");

  g_seen.clear();
  unsetenv("KESTRELGRIND_DEV_SETUP_QUIT");
  setenv("PATH", bin.c_str(), 1);
  fs::remove(bin + "/zenity");
  g_on_frame = [](SetupWindow&, int32_t n) {
    if (n == 5) xdo({"key Return", "sleep 1", "key Escape"});
  };
  const int result = run();
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(g_seen.back().status,
            "No file browser could open here (zenity: No such file or directory). Drag the image or folder onto "
            "the window instead.");
}

// The program itself on an empty data folder: the setup window, a copy of
// another release named in the log, and the quit frame ending it with status
// 0. The program runs from a folder of its own (a hard link, so its base
// path is that folder) whose release file pins another executable.
TEST_F(SetupWindowRun, TheProgramOpensTheSetupWindow) {
  const std::string bin = std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin";
  const std::string here = data.path("program");
  fs::create_directories(here + "/assets");
  fs::create_hard_link(bin + "/duskmantle", here + "/duskmantle");
  fs::create_directory_symlink(bin + "/assets/fonts", here + "/assets/fonts");
  char pinned[160];
  std::snprintf(pinned, sizeof pinned, "(release (title-id 0x%08x) (size %llu) (fnv1a \"%016llx\"))\n",
                other_release.title_id, static_cast<unsigned long long>(other_release.size),
                static_cast<unsigned long long>(other_release.digest));
  data.write("program/assets/release.sexp", pinned);

  const std::string err = data.path("stderr.txt");
  const std::string cmd = "env SDL_AUDIODRIVER=dummy KESTRELGRIND_LUMEK_ROOT=" + data.path("lumek") +
                          " KESTRELGRIND_DEV_SETUP_DROP=" + copies->path("game.iso") +
                          " KESTRELGRIND_DEV_SETUP_QUIT=90 " + here + "/duskmantle --data " + options.data_dir +
                          " --cooked " + options.cooked_dir + " 2>" + err + " >/dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = read_file(err);
  EXPECT_NE(text.find("setup: no game data in " + options.data_dir + " yet; the first-run screen asks for the disc"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("setup: This copy of Kestrel Grind can't be read yet: "), std::string::npos) << text;
  EXPECT_NE(text.find("setup: quit"), std::string::npos);
  EXPECT_FALSE(gate());
}

}  // namespace setup_window_test
