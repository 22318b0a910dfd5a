// The garage side's screens in the real program under Xvfb, each entered
// by its state and driven by a route to the page shown: the hangar with
// five garages filled (their machines loaded on the model stand), the hub's part card, the machine details' first page
// and the parts stock, against golden captures beside this file
// (tests/app/golden/garage_*.png; DUSK_UPDATE_GOLDENS=1 writes them again).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/program_route.h"
#include "tests/fixtures/capture_checks.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/screen_pictures.h"

namespace garage_shots_test {

using fixtures::state_lines;

struct GarageShots : program_route::ProgramRoute {
  GarageShots() : ProgramRoute("garage_shots_data") {}
};

// Golden captures may differ in this many pixels (colour distance above 3 %):
// the software device's rounding at sprite edges.
constexpr long kAllowedPixels = 200;

TEST_F(GarageShots, EachScreenMatchesItsGoldenCapture) {
  fixtures::add_garage_pictures(data);
  // The state (hexadecimal) each run starts in, its route and the shot it takes.
  const struct {
    const char* state;
    const char* route;
    const char* shot;
    int shot_state;
  } runs[] = {
      // Five garages hold machines; the stand loads them behind the cards.
      {"e", "e 80 shot:hangar.png\ne 5 quit\n", "hangar.png", 0xe},
      // The hub through the hangar's assemble item, on garage 0: the body
      // list (the first cell) and the card of its first body, the garage's
      // own, which fits.
      {"e", "e 80 a\ne 20 down\ne 5 down\ne 5 down\ne 5 a\n4 60 a\n4 30 a\n4 40 shot:hub_card.png\n4 5 quit\n",
       "hub_card.png", 0x4},
      {"24", "24 80 shot:details.png\n24 5 quit\n", "details.png", 0x24},
      {"26", "26 80 shot:stock.png\n26 5 quit\n", "stock.png", 0x26},
  };
  const program_route::ValidationOn validation(out_dir);
  for (const auto& r : runs) {
    SCOPED_TRACE(r.shot);
    int code = -1;
    const std::string text = run(r.route, r.state, "KESTRELGRIND_DEV_FAST=8 KESTRELGRIND_DEV_BUILDS=0,1,2,3,4", code);
    ASSERT_EQ(code, 0) << text;
    EXPECT_EQ(render_test::validation_errors(validation.log), "");
    ASSERT_FALSE(state_lines(text).empty()) << text;
    EXPECT_EQ(state_lines(text).back(), r.shot_state) << text;
    if (r.shot_state == 0xe) {
      EXPECT_NE(text.find("load: stand machine "), std::string::npos) << text;
    }
    const std::string shot = out_dir + "/" + r.shot, golden = fixtures::source_path(GOLDEN_DIR) + "/garage_" + r.shot;
    ASSERT_TRUE(std::filesystem::exists(shot)) << text;
    if (std::getenv("DUSK_UPDATE_GOLDENS")) {
      std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
      continue;
    }
    const long differing = render_test::compare_ae(shot, golden, "3%");
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, kAllowedPixels) << shot << " against " << golden;
  }
}

}  // namespace garage_shots_test
