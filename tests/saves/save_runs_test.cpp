// The save menu in the real program under Xvfb, on the sample data folder:
// a new game saved into a save folder that does not exist yet, a fresh run
// that loads it at start and saves it again into the next slot, a damaged
// slot's report, and the panel of a loaded slot against its golden capture
// (ImageMagick's compare, no pixel apart).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "tests/fixtures/sample_data_folder.h"
#include "tests/fixtures/run_command.h"

namespace {

namespace fs = std::filesystem;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kSmall = " --size 640x480";

struct SaveRuns : ::testing::Test {
  // One data folder and one cook of it for the cases: the sample folder's
  // first-start cook is most of a run's time, and no case here checks it.
  static inline std::unique_ptr<fixtures::DataFolder> data;
  static inline std::string cooked;
  static void SetUpTestSuite() {
    data = std::make_unique<fixtures::DataFolder>("save_runs_data");
    fixtures::write_sample_data_folder(*data);
    cooked = data->root + "_cooked";
  }
  static void TearDownTestSuite() {
    fs::remove_all(cooked);
    data.reset();
  }

  std::string home = data->root + "_home";
  std::string saves = home + "/not/yet/saves";
  std::string out, err;

  void SetUp() override { fs::create_directories(home); }
  void TearDown() override { fs::remove_all(home); }

  // The program in state 31 at eight updates a frame; `env` goes first.
  // Runs whose pixels nobody compares add kSmall: the menu's scene at the
  // screen's own 640 x 480 costs a quarter of the default window's.
  int run(const std::string& env, const std::string& args) {
    const std::string out_path = home + "/out.txt", err_path = home + "/err.txt";
    const std::string cmd = "env HOME=" + home + " XDG_DATA_HOME=" + home + "/data SDL_AUDIODRIVER=dummy TZ=UTC " +
                            "KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_DEV_FAST=8 KESTRELGRIND_LUMEK_ROOT=" + home +
                            "/lumek KESTRELGRIND_SAVE_DIR=" + saves + " " + env + " " +
                            std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/duskmantle --data " + data->root +
                            " --cooked " + cooked + " --state 0x1f " + args + " >" + out_path + " 2>" + err_path;
    const int status = std::system(cmd.c_str());
    out = read(out_path);
    err = read(err_path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string slot(int n) const { return saves + "/slot" + std::to_string(n) + ".sexp"; }
};

// The text without its written time and saves count.
std::string without_stamps(const std::string& text) {
  return std::regex_replace(std::regex_replace(text, std::regex("\\(written \"[^\"]*\"\\)"), "(written)"),
                            std::regex("\\(saves [0-9]+\\)"), "(saves)");
}

TEST_F(SaveRuns, SaveLoadAtStartAndSaveAgain) {
  // The fade-in is over by update 30; accept on the empty slot 0 saves it.
  ASSERT_EQ(run("", "--press 80:a --frames 24" + kSmall), 0) << err;
  ASSERT_TRUE(fs::exists(slot(0))) << out << err;
  for (const auto& e : fs::directory_iterator(saves)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  const std::string first = read(slot(0));
  EXPECT_NE(first.find("(saves 1)"), std::string::npos);

  ASSERT_EQ(run("KESTRELGRIND_LOAD_SLOT=0", "--press 80:right,96:a --frames 24" + kSmall), 0) << err;
  EXPECT_NE(out.find("loaded slot 0\n"), std::string::npos) << out;
  ASSERT_TRUE(fs::exists(slot(1))) << out << err;
  const std::string second = read(slot(1));
  EXPECT_NE(second.find("(saves 2)"), std::string::npos);
  EXPECT_EQ(without_stamps(second), without_stamps(first));
  EXPECT_EQ(read(slot(0)), first);

  std::ofstream(slot(1)) << "hello";
  ASSERT_EQ(run("", "--press 80:right --frames 24" + kSmall), 0) << err;
  EXPECT_NE(err.find("save: slot 1: " + slot(1) + ": the save is missing forms\n"), std::string::npos) << err;
}

TEST_F(SaveRuns, TheLoadedSlotsPanelMatchesItsGoldenCapture) {
  ASSERT_EQ(run("", "--press 80:a --frames 24" + kSmall), 0) << err;
  std::string text = read(slot(0));
  text = std::regex_replace(text, std::regex("\\(written \"[^\"]*\"\\)"), "(written \"2024-05-06T07:08:09Z\")");
  std::ofstream(slot(0), std::ios::binary) << text;
  const std::string shot = home + "/panel.png";
  ASSERT_EQ(run("KESTRELGRIND_LOAD_SLOT=0", "--frames 24 --capture " + shot), 0) << err;
  const std::string golden = fixtures::source_path(DUSK_SAVES_GOLDEN) + "/loaded_slot_panel.png";
  const std::string kept = std::string(std::getenv("DUSK_BINARY_DIR")) + "/tests/loaded_slot_panel.png";
  fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(fs::exists(golden)) << "no golden capture; this run's is " << kept;
  const std::string ae = fixtures::command_output("compare -metric AE " + shot + " " + golden + " null: 2>&1");
  EXPECT_EQ(ae, "0") << "pixels apart; this run's capture is " << kept;
}

}  // namespace
