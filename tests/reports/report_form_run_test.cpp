// The bug form in the real program under Xvfb: a story fight paused, the
// form opened from the pause with a picture, and SEND pressed; a report
// server on 127.0.0.1 receives the "manual" report with its picture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/fixtures/report_server.h"
#include "tests/fixtures/states_table.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Start pauses the fight, the pause's back button opens the form, whose
// picture is taken on the next frame; then Start sends.
constexpr const char* kRoute =
    "6 100 start   # pause\n"
    "6 20 back     # the bug form\n"
    "6 20 start    # SEND\n"
    "6 100 quit\n";

// A quiet run takes seconds and a loaded one well under a minute.
constexpr int kRunSeconds = 300;

TEST(ReportFormRun, APausedFightsFormPostsTheNoteAndThePicture) {
  fixtures::ReportServer server;
  fixtures::DataFolder data{"report_form_run_data"};
  fixtures::write_whole_data_folder(data);
  const std::string home = data.root + "_home", cooked = data.root + "_cooked";
  const std::string reports = home + "/data/Duskmantle/Duskmantle/reports/";
  std::filesystem::create_directories(reports);
  std::ofstream(reports + "consent.txt") << "yes\n";
  ASSERT_TRUE(fixtures::let_state_pause(data, 6));  // the story battle's row
  data.write("form.route", kRoute);
  const std::string out = data.root + "_stdout.txt", err = data.root + "_stderr.txt";
  // A hung program fails the test with what it printed, well inside ctest's
  // time-out; timeout stops the program's whole process group. The picture's
  // pixels are not compared: the screen's own 640 x 480 window draws a
  // quarter of the default's.
  const std::string cmd =
      "timeout -k 10 " + std::to_string(kRunSeconds) + " env HOME=" + home + " XDG_DATA_HOME=" + home +
      "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_DEV_ENTRY=1"
      " KESTRELGRIND_REPORTS=1 KESTRELGRIND_REPORT_URL=" +
      server.url() + " KESTRELGRIND_LUMEK_ROOT=" + home + "/lumek " + std::getenv("DUSK_BINARY_DIR") +
      "/bin/duskmantle --data " + data.root + " --cooked " + cooked +
      " --state 6 --frames 3000 --size 640x480 --route " + data.path("form.route") + " >" + out + " 2>" + err;
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  const int code = WEXITSTATUS(status);
  // 137: still running after the TERM, it was killed along with timeout.
  ASSERT_TRUE(code != 124 && code != 137) << "duskmantle ran past " << kRunSeconds << " s and was stopped\n"
                                          << read_text(out) << read_text(err);
  ASSERT_EQ(code, 0) << read_text(out) << read_text(err);
  ASSERT_TRUE(server.wait_hits(1, 10)) << read_text(out) << read_text(err);
  bool manual = false;
  for (const fixtures::ReportHit& hit : server.hits()) {
    const nlohmann::json body = nlohmann::json::parse(hit.body, nullptr, false);
    if (!body.is_object() || body.value("kind", "") != "manual") continue;
    manual = true;
    EXPECT_TRUE(body.contains("shot")) << hit.body.substr(0, 400);
  }
  EXPECT_TRUE(manual) << read_text(out) << read_text(err);
  for (const std::string& d : {home, cooked, out, err}) std::filesystem::remove_all(d);
}

}  // namespace
