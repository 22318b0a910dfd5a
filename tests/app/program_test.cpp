// The real program under Xvfb: a generated data folder, an automated run of a
// few frames, and what it leaves in its run log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/run_command.h"
#include "tests/fixtures/whole_data_folder.h"

namespace program_test {

std::string binary() { return std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/duskmantle"; }

struct Program : ::testing::Test {
  fixtures::DataFolder data{"program_test_data"};
  std::string home, cooked, err_path;

  void SetUp() override {
    home = data.root + "_home";
    cooked = data.root + "_cooked";
    err_path = data.root + "_stderr.txt";
    std::filesystem::create_directories(home);
  }
  void TearDown() override {
    std::filesystem::remove_all(home);
    std::filesystem::remove_all(cooked);
    std::filesystem::remove(err_path);
    std::filesystem::remove(err_path + ".out");
  }

  void write_game_data() { fixtures::write_whole_data_folder(data); }

  std::string command(const std::string& args) const {
    return "env HOME=" + home + " XDG_DATA_HOME=" + home + "/data SDL_AUDIODRIVER=dummy " +
           "KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_LUMEK_ROOT=" + home + "/lumek " + binary() + " --data " +
           data.root + " --cooked " + cooked + " " + args + " 2>" + err_path + " >" + err_path + ".out";
  }

  int run(const std::string& args) {
    std::string cmd = command(args);
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string stderr_text() const {
    std::ifstream in(err_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string stdout_text() const {
    std::ifstream in(err_path + ".out");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The only run log written under the test's per-user folder.
  std::string run_log() const {
    std::string found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home)) {
      if (e.is_regular_file() && e.path().extension() == ".log") {
        EXPECT_TRUE(found.empty()) << "more than one run log";
        found = e.path().string();
      }
    }
    std::ifstream in(found);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(Program, AnAutomatedRunDrawsItsFramesAndEndsTheLog) {
  write_game_data();
  ASSERT_EQ(run("--frames 5"), 0) << stderr_text();
  std::string log = run_log();
  EXPECT_NE(log.find("Duskmantle 0.2.0 "), std::string::npos) << log;
  size_t end = log.rfind("run: the end\n");
  ASSERT_NE(end, std::string::npos) << log;
  EXPECT_EQ(end + std::string("run: the end\n").size(), log.size());
}

TEST_F(Program, TheWindowIsATopLevelWindowWhileItRuns) {
  write_game_data();
  std::string script = command("--frames 100000") + " & pid=$!; found=0; " +
                       "for i in $(seq 300); do if xwininfo -root -tree | grep -q '\"Duskmantle\": (' ; " +
                       "then found=1; break; fi; sleep 0.1; done; kill $pid; wait $pid; echo found=$found";
  const std::string text = fixtures::command_output(script);
  EXPECT_NE(text.find("found=1"), std::string::npos) << text << stderr_text();
}

TEST_F(Program, ARouteQuitEndsAnInteractiveRun) {
  write_game_data();
  data.write("quit.route", "* 2 a\n* 3 quit\n");
  ASSERT_EQ(run("--route " + data.root + "/quit.route"), 0) << stderr_text();
  std::ifstream in(err_path + ".out");
  std::stringstream out;
  out << in.rdbuf();
  // The cook's and data hash lines come first; the studio logo plays on.
  EXPECT_NE(out.str().find("\nstate 0x9e quillmere_logo (update 1)\nroute: quit.route:1 in state 0x9e: a\n"
                           "route: quit.route:2 in state 0x9e: quit\n"),
            std::string::npos)
      << out.str();
  EXPECT_NE(run_log().find("run: the end\n"), std::string::npos);
}

// With the fixture folder (its movies missing) the boot runs the logos in
// order to the start prompt, whose screen is the placeholder.
// ImageMagick's mean brightness (0..1) of a w x h crop at (x, y); -1 when
// it cannot be read.
double mean_of(const std::string& png, int w, int h, int x, int y) {
  return fixtures::image_mean_grey(png, w, h, x, y);
}

TEST_F(Program, TheCapturedPlaceholderShowsItsThreeLines) {
  write_game_data();  // its glyph atlas holds white letters on a clear ground
  setenv("KESTRELGRIND_DEV_FAST", "8", 1);
  const std::string shot = data.root + "_shot.png";
  // 0x28 is the title now: start in a state whose screen is still a
  // placeholder. Its fade-in is over by frame 8 at eight updates a frame;
  // each frame more costs a software-rendered 1280 x 960 picture.
  const int code = run("--state 7 --frames 24 --capture " + shot);
  unsetenv("KESTRELGRIND_DEV_FAST");
  ASSERT_EQ(code, 0) << stderr_text();
  std::ifstream in(err_path + ".out");
  std::stringstream out;
  out << in.rdbuf();
  ASSERT_NE(out.str().find("state 0x7 unused_battle"), std::string::npos) << out.str();
  // At scale 2 in 1280 x 960 the lines start at (64, 180 + 24 i) of the
  // 640 x 480 screen, 18-pixel cells advancing 16: lines 36 high, 12 apart,
  // whose letters cover a tenth of their cells. The crops keep 4 pixels off
  // the edges, where the anchors round.
  const int lengths[3] = {static_cast<int>(std::string("State 0x7 unused_battle").size()),
                          static_cast<int>(std::string("is not ported yet.").size()),
                          static_cast<int>(std::string("Any button goes on to 0x28.").size())};
  for (int i = 0; i < 3; ++i) {
    const int y = 2 * (180 + 24 * i), end = 128 + 32 * lengths[i];
    EXPECT_GT(mean_of(shot, end - 128 - 8, 28, 132, y + 4), 0.04) << "line " << i;
    EXPECT_LT(mean_of(shot, 1280, 6, 0, y + 41), 0.01) << "below line " << i;
    EXPECT_LT(mean_of(shot, 1280 - end - 4, 28, end + 4, y + 4), 0.01) << "after line " << i;
  }
  EXPECT_LT(mean_of(shot, 1280, 340, 0, 0), 0.01) << "above the lines";
  std::filesystem::remove(shot);
}

TEST_F(Program, TheBootRunsTheLogosToTheStartPrompt) {
  write_game_data();
  setenv("KESTRELGRIND_DEV_FAST", "8", 1);  // eight steps a frame
  const int code = run("--frames 190");
  unsetenv("KESTRELGRIND_DEV_FAST");
  ASSERT_EQ(code, 0) << stderr_text();
  std::ifstream in(err_path + ".out");
  std::stringstream out;
  out << in.rdbuf();
  const std::string text = out.str();
  size_t at = 0;
  for (const char* line : {"state 0x9e quillmere_logo (update 1)\n", "state 0x12 logo (update ",
                           "state 0x2d dolby_logo", "state 0x2 attract_movie", "state 0x28 title_return"}) {
    size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << text;
    at = found;
  }
}

TEST_F(Program, ABadRouteExitsWithTwoAfterStartUp) {
  write_game_data();
  EXPECT_EQ(run("--frames 5 --route " + data.root + "/no-such.route"), 2);
  EXPECT_NE(stderr_text().find("\nroute: can't read " + data.root + "/no-such.route\n"), std::string::npos)
      << stderr_text();
}

TEST_F(Program, ABrokenRandomTableIsAStartFailure) {
  write_game_data();
  data.write("tables/rand_table.sexp", "(rand-table 1 2 3)\n");
  EXPECT_EQ(run("--frames 5"), 1);
  EXPECT_NE(stderr_text().find("start: rand_table.sexp: not 0x7FF values\n"), std::string::npos) << stderr_text();
}

// A picture asked for and not written is a failed run, not a finished one.
TEST_F(Program, ACaptureThatCannotBeWrittenExitsWithTheWritersMessage) {
  write_game_data();
  const std::string shot = data.root + "_no_such_folder/last.png";
  EXPECT_EQ(run("--frames 2 --capture " + shot), 1);
  EXPECT_NE(stderr_text().find("capture: can't write " + shot + ": "), std::string::npos) << stderr_text();
  EXPECT_EQ(stderr_text().find("draw: "), std::string::npos) << stderr_text();
}

// With no game data the setup window opens instead of the game; the player
// quitting it ends the run with 0 and a whole log.
TEST_F(Program, NoGameDataEndsWithZeroAfterTheLogsLastLine) {
  setenv("KESTRELGRIND_DEV_SETUP_QUIT", "5", 1);
  const int code = run("--frames 5");
  unsetenv("KESTRELGRIND_DEV_SETUP_QUIT");
  EXPECT_EQ(code, 0) << stderr_text();
  std::string log = run_log();
  EXPECT_NE(log.find("setup: quit"), std::string::npos) << log;
  EXPECT_NE(log.find("run: the end\n"), std::string::npos) << log;
}

TEST_F(Program, ABadCommandLineExitsWithTwoAndWritesNoLog) {
  EXPECT_EQ(run("--no-such-option"), 2);
  EXPECT_EQ(run_log(), "");
}

// A viewer option hands the run to the developer viewer, which steps one
// fight without the front end; --vs above 0 runs the game whatever else is
// given.
TEST_F(Program, ViewerOptionsRunTheViewerUnlessVersusSeatsAreAsked) {
  write_game_data();
  const std::string shot = data.root + "_viewer.png";
  struct Case {
    std::string args;
    bool viewer;
  } cases[] = {
      {"--viewer --frames 3 --capture " + shot, true},
      {"--viewer --vs 1 --frames 3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), 0) << c.args << "\n" << stderr_text();
    EXPECT_EQ(stdout_text().find("fighter: leg class ") != std::string::npos, c.viewer) << c.args << stdout_text();
    // Either way main shuts down in order and ends the log.
    std::string log = run_log();
    EXPECT_NE(log.find("run: the end\n"), std::string::npos) << c.args << "\n" << log;
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
  }
  EXPECT_TRUE(std::filesystem::exists(shot));
  std::filesystem::remove(shot);
}

// Bad files named on the command line end the viewer with 2 and the reader's
// message; a dance needs the free camera.
TEST_F(Program, TheViewersBadFilesExitWithTwo) {
  write_game_data();
  data.write("scene.txt", "stage 0\n");
  data.write("dance.txt", "ticks 1\nchannels legs.1.rx\n0 1\n");
  data.write("short.txt", "ticks 2\nchannels legs.1.rx\n0 1\n");
  struct Case {
    std::string args, message;
  } cases[] = {
      {"--pose " + data.path("scene.txt"), "pose: " + data.path("scene.txt") + ": no fighter\n"},
      {"--pose " + data.path("none.txt"), "pose: can't open " + data.path("none.txt") + "\n"},
      {"--script " + data.path("none.txt"), "script: can't open " + data.path("none.txt") + "\n"},
      {"--dance " + data.path("dance.txt"), "dance: needs --camera\n"},
      {"--camera 0,5,-10,0,0 --dance " + data.path("short.txt"),
       "dance: " + data.path("short.txt") + ": want ticks, channels and 3 values, read 2\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run("--viewer --frames 3 " + c.args), 2) << c.args << "\n" << stderr_text();
    EXPECT_NE(stderr_text().find(c.message), std::string::npos) << c.args << "\n" << stderr_text();
  }
}

// A scene file's fight: its placement lines, its steps + 1 frames with a
// capture, and the hurt items applied before their steps.
TEST_F(Program, AViewerSceneRunsItsStepsAndTakesItsHurtItems) {
  write_game_data();
  data.write("scene.txt",
             "steps 120\nseed 5000\nfighter 0 0 0 90\nfighter 0 10 0 0 still 5.0\n"
             "pad 0 60 0 1 0 0 0\n");
  const std::string shot = data.root + "_scene.png";
  setenv("KESTRELGRIND_HURT", "120:1:50,100:7:50", 1);
  const int code = run("--pose " + data.path("scene.txt") + " --capture " + shot + " --trace 60");
  unsetenv("KESTRELGRIND_HURT");
  ASSERT_EQ(code, 0) << stderr_text();
  const std::string out = stdout_text();
  EXPECT_NE(out.find("pose: slot 0 build 0 at 0.00 "), std::string::npos) << out;
  EXPECT_NE(out.find("pose: slot 1 build 0 at 10.00 5.00 0.00 heading 0.0 seat -2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("hurt step 120 slot 1 damage 50 controller -2 phase "), std::string::npos) << out;
  EXPECT_EQ(out.find("slot 7"), std::string::npos);
  // 121 frames, one step each: the status lines of steps 60 and 120 only.
  EXPECT_NE(out.find("step 60 combat: shots "), std::string::npos) << out;
  EXPECT_NE(out.find("step 120 combat: shots "), std::string::npos) << out;
  EXPECT_EQ(out.find("step 180 combat:"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(shot));
  std::filesystem::remove(shot);
}

// The free camera with a dance: no fight, the dance's counts printed.
TEST_F(Program, TheFreeCameraDancesFromADanceFile) {
  write_game_data();
  data.write("dance.txt", "ticks 2\nchannels legs.1.rx root.ty\n0 1\n2 3\n4 5\n");
  const std::string shot = data.root + "_dance.png";
  ASSERT_EQ(run("--camera 0,5,-10,0,0 --dance " + data.path("dance.txt") + " --dance-white --capture " + shot), 0)
      << stderr_text();
  EXPECT_NE(stdout_text().find("dance: 2 ticks, 2 channels\n"), std::string::npos) << stdout_text();
  EXPECT_EQ(stdout_text().find("fighter: "), std::string::npos);
  // The white backdrop fills the frame behind the danced machine: the four
  // corners are white, and are not without the flag.
  const int corners[4][2] = {{0, 0}, {1216, 0}, {0, 896}, {1216, 896}};
  for (const auto& c : corners) EXPECT_GT(mean_of(shot, 64, 64, c[0], c[1]), 0.99) << c[0] << "," << c[1];
  ASSERT_EQ(run("--camera 0,5,-10,0,0 --dance " + data.path("dance.txt") + " --capture " + shot), 0) << stderr_text();
  EXPECT_LT(mean_of(shot, 64, 64, 0, 0), 0.9);
  std::filesystem::remove(shot);
}

// --pose-compare sets up the fight, prints the fighter line and the report
// and ends with 0 before the frame loop.
TEST_F(Program, ThePoseComparisonPrintsItsReportAndExits) {
  write_game_data();
  ASSERT_EQ(run("--viewer --pose-compare"), 0) << stderr_text();
  std::istringstream out(stdout_text());
  std::vector<std::string> report;
  bool fighter_first = false;
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("fighter: ", 0) == 0) fighter_first = report.empty();
    if (line.rfind("pose-compare", 0) == 0) report.push_back(line);
  }
  EXPECT_TRUE(fighter_first) << stdout_text();
  ASSERT_EQ(report.size(), 11u) << stdout_text();
  EXPECT_EQ(report[0].rfind("pose-compare IK against doubles (reference legs): reach under 2.1 fixed ", 0), 0u);
  EXPECT_EQ(report[1].rfind("pose-compare data: ", 0), 0u);
  const char* names[4] = {"idle", "walk", "run ", "jump"};
  for (int p = 0; p < 4; ++p) {
    const std::string head = std::string("pose-compare build 0 ") + names[p] + ": ";
    EXPECT_EQ(report[2 + 2 * p].rfind(head, 0), 0u) << report[2 + 2 * p];
    EXPECT_NE(report[2 + 2 * p].find(" poses, largest node error "), std::string::npos) << report[2 + 2 * p];
    EXPECT_EQ(report[3 + 2 * p].rfind(head + "off the IK chains ", 0), 0u) << report[3 + 2 * p];
  }
  EXPECT_EQ(report[10].rfind("pose-compare build 0: largest ", 0), 0u) << report[10];
}

// The free camera through the X server: xdotool holds W on the viewer's
// window while it runs, and its last frame differs from a run left alone,
// which keeps the sample folder's stage triangle in view. A 640 x 480
// window: each of the 600 frames is drawn by the software device.
TEST_F(Program, TheFreeCameraFliesForwardWhileWIsHeld) {
  const std::string maker = std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/dusk_make_data_folder";
  ASSERT_EQ(std::system((maker + " " + data.root + " >/dev/null").c_str()), 0);
  const auto fly = [&](const std::string& name, const std::string& during, const std::string& after) {
    const std::string shot = data.root + "_" + name + ".png";
    const std::string script = command("--camera 0,5,-10,0,0 --size 640x480 --frames 300 --capture " + shot) +
                               " & pid=$!; wid=$(xdotool search --sync --name '^Duskmantle$' | head -1); "
                               "xdotool windowfocus --sync $wid; " +
                               during + "; wait $pid; echo rc=$?; " + after;
    const std::string text = fixtures::command_output(script);
    EXPECT_NE(text.find("rc=0"), std::string::npos) << name << ": " << text << stderr_text();
    return shot;
  };
  const std::string still = fly("still", "true", "");
  const std::string forward = fly("forward", "xdotool keydown w", "xdotool keyup w");
  EXPECT_GT(mean_of(still, 640, 480, 0, 0), 0.0) << "the triangle is in view";
  EXPECT_GT(fixtures::image_differing_pixels(still, forward), 0);
  for (const std::string& f : {still, forward}) std::filesystem::remove(f);
}

// The roster and story tables load at start; a missing or empty one ends
// the start with the loader's text. Each leaves the manifest without the
// table's form, which would name its rows (and refuse the empty one on its
// count).
TEST_F(Program, AMissingOrEmptyRosterTableIsAStartFailure) {
  const auto unlist = [&](const std::string& file) {
    std::ifstream in(data.path("manifest.sexp"));
    std::string manifest, line;
    while (std::getline(in, line))
      if (line.find("\"" + file + "\"") == std::string::npos) manifest += line + "\n";
    data.write("manifest.sexp", manifest);
  };
  write_game_data();
  unlist("tables/chips.sexp");
  std::filesystem::remove(data.path("tables/chips.sexp"));
  EXPECT_EQ(run("--frames 5"), 1);
  EXPECT_NE(stderr_text().find("start: can't open " + data.path("tables/chips.sexp") + "\n"), std::string::npos)
      << stderr_text();

  write_game_data();
  unlist("tables/opponents.sexp");
  data.write("tables/opponents.sexp", ";; opponents: no rows\n;; see docs/tables.md.\n");
  EXPECT_EQ(run("--frames 5"), 1);
  EXPECT_NE(stderr_text().find("start: roster tables empty (kg_extract --only tables)\n"), std::string::npos)
      << stderr_text();
}

// The program finds its own anchors file beside it and dumps frame 0's
// anchors, once, when asked.
TEST_F(Program, TheAnchorsDumpPrintsFrameZeroOnly) {
  write_game_data();
  setenv("KESTRELGRIND_DEV_ANCHORS", "0", 1);
  int code = run("--frames 5");
  unsetenv("KESTRELGRIND_DEV_ANCHORS");
  ASSERT_EQ(code, 0) << stderr_text();
  std::string err = stderr_text();
  EXPECT_EQ(err.find("ui: anchors:"), std::string::npos) << err;
  size_t first = err.find("anchors: screen ");
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find("anchors: screen ", first + 1), std::string::npos) << err;
}

// The folder that the builder command writes is one the program runs on.
TEST_F(Program, RunsOnTheFolderTheBuilderCommandWrites) {
  const std::string maker = std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/dusk_make_data_folder";
  ASSERT_EQ(std::system((maker + " " + data.root).c_str()), 0);
  ASSERT_EQ(run("--frames 5"), 0) << stderr_text();
  // Its machine has a pose graph and clips for every clip number: a fight
  // poses the body and legs and the arm weapon on its mount.
  setenv("KESTRELGRIND_POSE", "1", 1);
  const int code = run("--viewer --frames 3");
  unsetenv("KESTRELGRIND_POSE");
  ASSERT_EQ(code, 0) << stderr_text();
  EXPECT_NE(stdout_text().find("pose: 3 fighter items, "), std::string::npos) << stdout_text();
  EXPECT_NE(stdout_text().find("  mount 2 set at "), std::string::npos) << stdout_text();
  // The attract demo's tournaments fill all six places, and its fighters
  // stand posed.
  setenv("KESTRELGRIND_POSE", "1", 1);
  const int demo = run("--state 0x1 --frames 3");
  unsetenv("KESTRELGRIND_POSE");
  ASSERT_EQ(demo, 0) << stderr_text();
  EXPECT_NE(stdout_text().find(", 6 entrants, "), std::string::npos) << stdout_text();
  EXPECT_NE(stdout_text().find("pose: 3 fighter items, "), std::string::npos) << stdout_text();
}

// A story fight on the builder's folder, reached as the story seats the
// player: the fighter walks out of its gate, the fighting starts and the
// HUD's meters show at the layout's lower left. The entry keeps them hidden.
TEST_F(Program, AStoryFightOnTheBuildersFolderShowsItsHud) {
  const std::string maker = std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/dusk_make_data_folder";
  ASSERT_EQ(std::system((maker + " " + data.root + " >/dev/null").c_str()), 0);
  const std::string shot = data.root + "_fight.png", entry = data.root + "_fight_36.png";
  setenv("KESTRELGRIND_DEV_FAST", "8", 1);
  setenv("KESTRELGRIND_DEV_ENTRY", "1", 1);
  setenv("KESTRELGRIND_DEV_SHOTS", "36", 1);
  const int code = run("--state 6 --frames 80 --capture " + shot);
  for (const char* name : {"KESTRELGRIND_DEV_FAST", "KESTRELGRIND_DEV_ENTRY", "KESTRELGRIND_DEV_SHOTS"}) unsetenv(name);
  ASSERT_EQ(code, 0) << stderr_text();
  EXPECT_NE(stdout_text().find("battle: selector 0 tournament 20, "), std::string::npos) << stdout_text();
  EXPECT_EQ(stdout_text().find("state 0x1e"), std::string::npos) << "the fight ended early: " << stdout_text();
  // The crop keeps below the entry's letterbox edge (row 804), over which
  // the stage's floor shows.
  EXPECT_LT(mean_of(entry, 200, 80, 200, 808), 0.001) << "the entry's frame shows the meters";
  EXPECT_GT(mean_of(shot, 200, 80, 200, 808), 0.05) << "the meters";
  for (const std::string& f : {shot, entry}) std::filesystem::remove(f);
}

}  // namespace program_test
