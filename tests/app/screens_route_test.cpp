// The front door and a new game's first screens in the real program under
// Xvfb: a route from the start prompt through the demo, the title menu and
// NEW GAME to the name entry, its state lines, and shots of the prompt, the
// title's two menus and the name entry against references painted with
// ImageMagick from the fixture's solid-colour pictures at their places.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/run_command.h"
#include "tests/fixtures/screen_pictures.h"
#include "tests/fixtures/whole_data_folder.h"

namespace screens_route_test {

using fixtures::screen_solid_image;

std::string binary() { return std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/duskmantle"; }

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string shell(const std::string& cmd) { return fixtures::command_output(cmd + " 2>&1"); }

using Box = fixtures::ScreenBox;

Box image_at(int32_t id, float x, float y) { return fixtures::solid_box(id, x, y); }

// The title's picture behind both menus and the prompt: the backdrop row,
// the strips (20 of them 24 apart, so they meet whatever the scroll) and the
// two bands stretched to 640 x 54 above everything of class 0.
std::vector<Box> title_behind() {
  const fixtures::BackdropRow b = fixtures::title_backdrop_row();
  const fixtures::SolidImage& strip = screen_solid_image(2644);
  return {image_at(b.image, float(b.x), float(b.y)), {320.0f - strip.w / 2.0f, 0, float(strip.w), 480, strip.rgb}};
}
std::vector<Box> title_bands() {
  const uint32_t band = screen_solid_image(2645).rgb;
  return {{0, 0, 640, 54, band}, {0, 427, 640, 54, band}};
}

Box item_box(int32_t i, bool lit) {
  const fixtures::TitleItem& it = fixtures::title_item(i);
  return image_at(lit ? it.lit : it.plain, float(it.x), float(it.y));
}

struct Shot {
  const char* name;
  std::vector<Box> boxes;  // in drawing order
  std::vector<Box> masks;  // blinking, pulsing and glyphs: left out of the count
  int32_t lit_item = -1;   // the title item under the cursor, checked apart
};

std::vector<Shot> shots() {
  const uint32_t kMask = 0xFF00FF;
  std::vector<Shot> out;

  Shot prompt{"prompt.png", title_behind(), {}, -1};
  for (const Box& b : title_bands()) prompt.boxes.push_back(b);
  prompt.masks.push_back(image_at(3729, 225, 335));  // the blinking prompt
  out.push_back(prompt);

  Shot main{"title_main.png", title_behind(), {}, 0};
  for (int32_t i = 0; i < 3; ++i) {
    Box b = item_box(i, false);
    if (i == 1) b.rgb = fixtures::rgb_times(b.rgb, 0x404040);  // versus grey with one pad
    main.boxes.push_back(b);
  }
  for (const Box& b : title_bands()) main.boxes.push_back(b);
  main.masks.push_back(item_box(0, true));
  out.push_back(main);

  Shot sub{"title_sub.png", title_behind(), {}, 3};
  sub.boxes.push_back(image_at(3122, 284, 375));
  sub.boxes.push_back(image_at(3133, 304, 377));
  sub.boxes.push_back(item_box(3, false));
  sub.boxes.push_back(item_box(4, false));
  for (const Box& b : title_bands()) sub.boxes.push_back(b);
  sub.masks.push_back(item_box(3, true));
  out.push_back(sub);

  const fixtures::BackdropRow nb = fixtures::name_entry_backdrop_row();
  const fixtures::SolidImage& plate = screen_solid_image(2094);
  Shot name{"name_entry.png", {}, {}, -1};
  name.boxes = {image_at(nb.image, float(nb.x), float(nb.y)), image_at(2098, 64, 173),
                image_at(plate.id, 171.0f - plate.w / 2.0f, 135.0f - plate.h / 2.0f),  // centred, grown to full size
                image_at(2099, 64, 331), image_at(2088, 289, 107)};                    // slid in to its stop
  for (const auto& h : {std::array<int, 3>{3129, 314, 115},
                        {3131, 334, 117},
                        {3130, 432, 115},
                        {3153, 450, 117},
                        {3125, 394, 139},
                        {3126, 420, 139},
                        {3138, 446, 141}})
    name.boxes.push_back(image_at(h[0], float(h[1]), float(h[2])));
  // The grid's glyphs (15 x 6 cells), the name's eight and the help line's
  // (the fixture font's glyphs draw as solid cells).
  name.masks = {{72, 180, 15.0f * fixtures::kNameGridStepX, 6.0f * fixtures::kNameGridStepY, kMask},
                {95, 131, 8 * 18, 18, kMask},
                {30, 418, 370, 22, kMask}};
  out.push_back(name);

  for (Shot& s : out)
    for (Box& m : s.masks) m.rgb = kMask;
  return out;
}

struct ScreensRoute : ::testing::Test {
  fixtures::DataFolder data{"screens_route_data"};
  std::string home = data.root + "_home", cooked = data.root + "_cooked", shots_dir = data.root + "_shots";

  void SetUp() override {
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(shots_dir);
  }
  void TearDown() override {
    if (HasFailure()) return;  // the shots and references stay to look at
    for (const std::string& d : {home, cooked, shots_dir}) std::filesystem::remove_all(d);
  }

  // Runs the route, eight updates a frame; stdout's text.
  std::string run(const std::string& route, int& code) {
    data.write("screens.route", route);
    const std::string out = shots_dir + "/stdout.txt", err = shots_dir + "/stderr.txt";
    const std::string cmd = "env HOME=" + home + " XDG_DATA_HOME=" + home +
                            "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_DEV_FAST=8"
                            " KESTRELGRIND_LUMEK_ROOT=" +
                            home + "/lumek " + binary() + " --data " + data.root + " --cooked " + cooked +
                            " --frames 4000 --capture " + shots_dir + "/end.png --route " + data.path("screens.route") +
                            " >" + out + " 2>" + err;
    const int status = std::system(cmd.c_str());
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return read_text(out) + read_text(err);
  }
};

// States as hexadecimal route numbers: 0x28 the prompt, 0x1 the demo, 0x15
// the title, 0x16 the name entry. A shot is taken at the end of the frame
// its step runs in, so the step after it waits out the frame.
const char* kRoute =
    "28 60 shot:prompt.png\n"
    "1 120 a       # the demo goes back to the prompt on a press\n"
    "28 60 a\n"
    "15 30 shot:title_main.png\n"
    "15 30 a       # START\n"
    "15 30 shot:title_sub.png\n"
    "15 30 a       # NEW GAME\n"
    "16 120 shot:name_entry.png\n"
    "16 30 quit\n";

TEST_F(ScreensRoute, FrontDoorToTheNameEntryWithItsShots) {
  fixtures::write_whole_data_folder(data);
  fixtures::add_screen_pictures(data);
  int code = -1;
  const std::string text = run(kRoute, code);
  ASSERT_EQ(code, 0) << text;

  // The state lines from the first prompt on.
  std::vector<int> states;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    unsigned s = 0;
    if (std::sscanf(line.c_str(), "state 0x%x ", &s) == 1 && (!states.empty() || s == 40)) states.push_back(int(s));
  }
  EXPECT_EQ(states, (std::vector<int>{40, 1, 40, 21, 28, 9, 46, 25, 22})) << text;

  // Pulsing and blinking pictures and glyphs are masked in both pictures;
  // -fuzz takes up the texture compression's rounding of the colours.
  constexpr long kAllowedPixels = 0;
  for (const Shot& s : shots()) {
    SCOPED_TRACE(s.name);
    const std::string shot = shots_dir + "/" + s.name;
    ASSERT_TRUE(std::filesystem::exists(shot)) << text;
    EXPECT_EQ(shell("identify -format '%wx%h' " + shot), "1280x960");
    const long differing = fixtures::screen_shot_differing_pixels(shot, s.boxes, s.masks);
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, kAllowedPixels) << shot << " against " << shots_dir << "/ref_" << s.name;

    // The item under the cursor: its lit picture over the plain one at 30% to
    // 100%, so redder than the plain one everywhere.
    if (s.lit_item >= 0) {
      int x0, y0, x1, y1;
      ASSERT_TRUE(fixtures::screen_box_pixels(item_box(s.lit_item, true), x0, y0, x1, y1));
      const std::string px = shell("convert " + shot + " -format '%[fx:int(255*p{" + std::to_string((x0 + x1) / 2) +
                                   "," + std::to_string((y0 + y1) / 2) + "}.r)]' info:");
      const int red = std::atoi(px.c_str());
      const int plain = int(item_box(s.lit_item, false).rgb >> 16), lit = int(item_box(s.lit_item, true).rgb >> 16);
      EXPECT_GE(red, plain + (lit - plain) * 3 / 10 - 4) << px;
    }
  }
}

}  // namespace screens_route_test
