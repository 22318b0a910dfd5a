// The whole synthetic disc imported and cooked, then the program under Xvfb
// drawing the adjust screen from the cooked packs alone: each of its sprites
// against the crop the import made of it, by ImageMagick's PSNR, with the
// validation layer silent.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fixtures/capture_checks.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/screen_pictures.h"
#include "tests/import/whole_import.h"

namespace whole_import_shot_test {

std::string binary() { return std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/duskmantle"; }

TEST(WholeImportShot, TheAdjustScreenDrawsEachSpriteAsItsCrop) {
  whole_import::Imported run("whole_import_shot");
  whole_import::import_whole_disc(run);
  ASSERT_EQ(setup_phase(run.state), SetupPhase::done) << setup_copy_message(run.state).text << "\n" << run.err;

  const std::string dir = run.folder.path("shot"), home = run.folder.path("home");
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(home);
  const std::string log = render_test::enable_validation(dir);
  const std::string shot = dir + "/adjust.png";
  // State 0 is the adjust screen; its fade-in is over well before frame 30.
  const std::string cmd = "env HOME=" + home + " XDG_DATA_HOME=" + home +
                          "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_LUMEK_ROOT=" + home +
                          "/lumek " + binary() + " --data " + run.state.data_dir + " --cooked " + run.state.cooked_dir +
                          " --state 0 --frames 30 --capture " + shot + " >" + dir + "/out.txt 2>&1";
  const int status = std::system(cmd.c_str());
  unsetenv("KESTRELGRIND_VK_VALIDATION");
  const std::string text = fixture_read_file(dir + "/out.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  ASSERT_TRUE(std::filesystem::exists(shot)) << text;
  EXPECT_NE(text.find("state 0x0 adjust"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::exists(log)) << "the validation layer did not run";
  EXPECT_EQ(render_test::validation_errors(log), "");

  for (int32_t id = 0; id < 3; ++id) {
    SCOPED_TRACE(id);
    const fixtures::WholeDiscSprite& s = fixtures::WHOLE_DISC_ADJUST_SPRITES[id];
    const float* rect = fixtures::WHOLE_DISC_UI_RECTS[id];
    const int w = static_cast<int>(rect[2] - rect[0]), h = static_cast<int>(rect[3] - rect[1]);
    int x0, y0, x1, y1;
    ASSERT_TRUE(fixtures::screen_box_pixels({s.x, s.y, float(w), float(h), 0}, x0, y0, x1, y1));
    // The window's pixels of the sprite, boxed back down to the crop's size.
    const std::string drawn = dir + "/drawn_" + std::to_string(id) + ".png";
    const std::string crop = run.data("ui/images/arc01/" + std::to_string(id) + ".png");
    int code = -1;
    fixtures::command_output("convert " + shot + " -crop " + std::to_string(x1 - x0 + 1) + "x" +
                                 std::to_string(y1 - y0 + 1) + "+" + std::to_string(x0) + "+" + std::to_string(y0) +
                                 " +repage -filter box -resize " + std::to_string(w) + "x" + std::to_string(h) +
                                 "! -alpha off " + drawn + " 2>&1",
                             &code);
    ASSERT_EQ(code, 0);
    const std::string psnr =
        fixtures::command_output("compare -metric PSNR " + drawn + " \\( " + crop + " -alpha off \\) null: 2>&1");
    const double db = psnr.rfind("inf", 0) == 0 ? 99.0 : std::atof(psnr.c_str());
    EXPECT_GE(db, 30.0) << psnr << " " << drawn << " against " << crop;
  }
}

}  // namespace whole_import_shot_test
