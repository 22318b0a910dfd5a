// PC CONFIG's screens in the real program under Xvfb, on the whole data
// folder with the PC art pictures: state 160's SCREEN page, the overlay over
// a paused story fight, the pad calibration page on a virtual pad, and the
// bug-report form over the paused fight, each against a golden capture
// beside this file (tests/app/golden/pcconfig_*.png; DUSK_UPDATE_GOLDENS=1
// writes them again). The runs are scripted, so every frame is the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/app/program_route.h"
#include "tests/fixtures/capture_checks.h"
#include "tests/fixtures/pcconfig_pictures.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/states_table.h"

namespace pcconfig_shots_test {

using fixtures::state_lines;

struct PcConfigShots : program_route::ProgramRoute {
  PcConfigShots() : ProgramRoute("pcconfig_shots_data") { args = " --size 640x480"; }
};

TEST_F(PcConfigShots, EachScreenMatchesItsGoldenCapture) {
  fixtures::add_pcconfig_pictures(data);
  ASSERT_TRUE(fixtures::let_state_pause(data, 6));  // the story battle's row
  const struct {
    const char* state;
    const char* route;
    const char* shot;
    int shot_state;
  } runs[] = {
      // The SCREEN page's rows, FRAME LIMIT lit.
      {"a0", "a0 40 right\na0 4 down\na0 4 down\na0 4 down\na0 4 down\na0 30 shot:screen.png\na0 3 quit\n",
       "screen.png", 0xa0},
      // Start pauses the fight; A on the first PC entry opens OPTIONS over it.
      {"6", "6 100 start\n6 20 a\n6 30 shot:overlay.png\n6 3 quit\n", "overlay.png", 6},
      // INPUT's STICK CALIBRATION row on the virtual pad.
      {"a0",
       "a0 40 down\na0 4 down\na0 4 down\na0 4 right\na0 4 up\na0 4 up\na0 4 up\na0 4 start\na0 30 "
       "shot:calibration.png\na0 3 quit\n",
       "calibration.png", 0xa0},
      // The pause's back button opens the form, its picture taken first.
      {"6", "6 100 start\n6 20 back\n6 30 shot:report_form.png\n6 3 quit\n", "report_form.png", 6},
  };
  const program_route::ValidationOn validation(out_dir);
  for (const auto& r : runs) {
    SCOPED_TRACE(r.shot);
    int code = -1;
    const std::string text = run(r.route, r.state,
                                 "KESTRELGRIND_PADS=1 KESTRELGRIND_DEV_ENTRY=1 KESTRELGRIND_REPORTS=1 "
                                 "KESTRELGRIND_REPORT_URL=http://127.0.0.1:9/",
                                 code);
    ASSERT_EQ(code, 0) << text;
    EXPECT_EQ(render_test::validation_errors(validation.log), "");
    ASSERT_FALSE(state_lines(text).empty()) << text;
    EXPECT_EQ(state_lines(text).back(), r.shot_state) << text;
    EXPECT_NE(text.find("pc art: "), std::string::npos) << text;
    const std::string shot = out_dir + "/" + r.shot, golden = fixtures::source_path(GOLDEN_DIR) + "/pcconfig_" + r.shot;
    ASSERT_TRUE(std::filesystem::exists(shot)) << text;
    if (std::getenv("DUSK_UPDATE_GOLDENS")) {
      std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
      continue;
    }
    EXPECT_EQ(render_test::compare_ae(shot, golden), 0) << shot << " against " << golden;
  }
}

}  // namespace pcconfig_shots_test
