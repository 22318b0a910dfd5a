// A run of the real program on a whole data folder the test writes, with a
// route file, its shots and end capture in the test's output folder, and a
// home folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fixtures/capture_checks.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/whole_data_folder.h"

namespace program_route {

// The Vulkan validation layer on for the programs a test starts while this
// lives, logging into `log` (render_test::validation_errors reads it).
struct ValidationOn {
  std::string log;
  explicit ValidationOn(const std::string& dir) : log(render_test::enable_validation(dir)) {}
  ~ValidationOn() { unsetenv("KESTRELGRIND_VK_VALIDATION"); }
  ValidationOn(const ValidationOn&) = delete;
  ValidationOn& operator=(const ValidationOn&) = delete;
};

inline std::string binary() { return std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/duskmantle"; }

struct ProgramRoute : ::testing::Test {
  fixtures::DataFolder data;
  std::string home = data.root + "_home", cooked = data.root + "_cooked", out_dir = data.root + "_out";
  int frames = 20000;  // the run ends after these at the latest
  std::string args;    // more of the program's options, such as a window size
  bool armed = false;  // the folder of write_armed_whole_data_folder
  // At the player's 60 updates a second, as a player runs it, instead of as
  // fast as the frames go: no frame count and no end capture. For runs that
  // wait on something outside the program (a mouse moved by xdotool).
  bool paced = false;

  explicit ProgramRoute(const std::string& tag) : data(tag) {}
  void SetUp() override {
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(out_dir);
    if (armed) {
      fixtures::write_armed_whole_data_folder(data);
    } else {
      fixtures::write_whole_data_folder(data);
    }
  }
  void TearDown() override {
    if (HasFailure()) return;  // what the run left stays to look at
    for (const std::string& d : {home, cooked, out_dir}) std::filesystem::remove_all(d);
  }
  // The command line of a run from `state` (hexadecimal) with `env` set.
  std::string command(const std::string& route, const std::string& state, const std::string& env) {
    data.write("program.route", route);
    return "env HOME=" + home + " XDG_DATA_HOME=" + home +
           "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_LUMEK_ROOT=" + home + "/lumek " + env +
           " " + binary() + args + " --data " + data.root + " --cooked " + cooked + " --state " + state + " --route " +
           data.path("program.route") +
           (paced ? "" : " --frames " + std::to_string(frames) + " --capture " + out_dir + "/end.png");
  }
  // Runs to the end; stdout and stderr together.
  std::string run(const std::string& route, const std::string& state, const std::string& env, int& code) {
    const std::string cmd = command(route, state, env) + " >" + out_dir + "/stdout.txt 2>" + out_dir + "/stderr.txt";
    const int status = std::system(cmd.c_str());
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return fixture_read_file(out_dir + "/stdout.txt") + fixture_read_file(out_dir + "/stderr.txt");
  }
};

}  // namespace program_route
