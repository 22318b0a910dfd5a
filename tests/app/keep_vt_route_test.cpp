// The keep-VT screen in the real program under Xvfb: from the system menu
// through the hangar, garage 0 is kept as "<machine name> for VS" in the
// save folder's vs folder, whose bytes match the python writer's for that
// garage (tests/versus/vs_save_model.py, fed by tests/app/keep_vt_model.py
// from the story dump); a second visit deletes it and the strip is empty.
// Shots of the strip with the kept card and of the emptied strip match
// references painted from the keep_vt layout's solid pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/program_route.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/screen_pictures.h"
#include "tests/fixtures/start_tables.h"

namespace keep_vt_route_test {

using fixtures::ScreenBox;
using fixtures::state_lines;

constexpr uint32_t kMask = 0xFF00FF;

struct KeepVtRoute : program_route::ProgramRoute {
  std::string saves = data.root + "_saves";
  KeepVtRoute() : ProgramRoute("keep_vt_route_data") { frames = 3000; }
  void SetUp() override {
    ProgramRoute::SetUp();
    std::filesystem::remove_all(saves);
    fixtures::add_keep_vt_pictures(data);
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(saves);
    ProgramRoute::TearDown();
  }
  // From the system menu (0x27), eight updates a frame, garage 0 holding
  // preset 0; the story dumped.
  std::string run(const std::string& route, int& code) {
    return ProgramRoute::run(route, "27",
                             "TZ=UTC KESTRELGRIND_DEV_FAST=8 KESTRELGRIND_DEV_BUILDS=0 KESTRELGRIND_SAVE_DIR=" + saves +
                                 " KESTRELGRIND_STORY_DUMP=" + out_dir + "/story.dump",
                             code);
  }
  std::vector<std::string> kept() const {
    std::vector<std::string> names;
    if (std::filesystem::exists(saves + "/vs"))
      for (const auto& e : std::filesystem::directory_iterator(saves + "/vs")) names.push_back(e.path().filename());
    return names;
  }
};

// States in hexadecimal: 0x27 the system menu, 0x2b the keep-VT screen,
// 0xe the hangar. Waits are the state's updates since the last step.
constexpr const char* kToKeepVt =
    "27 40 down     # item 2, keep the machine\n"
    "27 5 down\n"
    "27 5 a\n";

// The strip's fixed parts in drawing order (the backdrop, the title, the
// bands, the garage plate), then the cards at places 1 to 5: `first` at
// place 1, empty cards after it.
std::vector<ScreenBox> strip(int32_t first) {
  auto row = [](int32_t r, float x, float y) { return fixtures::solid_box(fixtures::keep_vt_row(r).image, x, y); };
  auto placed = [&](int32_t r) {
    const fixtures::VsModeRow v = fixtures::keep_vt_row(r);
    return row(r, float(v.x), float(v.y));
  };
  std::vector<ScreenBox> b = {placed(0),  placed(4),  placed(5),
                              placed(23), placed(25), fixtures::solid_box(fixtures::kKeepVt.plate, 0, 103)};
  for (int32_t p = 1; p <= 5; ++p) b.push_back(row(p == 1 ? first : 6, fixtures::keep_vt_place_x(p), 190));
  return b;
}
// Glyphs: the help line, the music line and the plate's machine name.
const std::vector<ScreenBox> kGlyphs = {{0, 68, 640, 32, kMask}, {0, 414, 640, 34, kMask}, {100, 104, 200, 24, kMask}};

long differing(const std::string& shot, const std::vector<ScreenBox>& boxes, const std::vector<ScreenBox>& masks) {
  EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
  return fixtures::screen_shot_differing_pixels(shot, boxes, masks);
}

TEST_F(KeepVtRoute, GarageZeroIsKeptThroughTheHangarAndDeletedAgain) {
  int code = -1;
  const int64_t before = std::time(nullptr);
  std::string text = run(std::string(kToKeepVt) +
                             "2b 80 a        # the keep button: to the hangar?\n"
                             "2b 30 a        # yes\n"
                             "e 80 a         # garage 0\n"
                             "e 20 a         # keep this one\n"
                             "2b 60 a        # the kept box's confirm button\n"
                             "2b 30 shot:strip.png\n"
                             "2b 5 quit\n",
                         code);
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(state_lines(text), (std::vector<int>{0x27, 0x2b, 0xe, 0x2b})) << text;
  // Preset 0's name in the fixture font: "Vantoor" and an ideographic space.
  ASSERT_EQ(kept(), (std::vector<std::string>{"Vantoor  for VS.sexp"})) << text;
  const std::string file = fixture_read_file(saves + "/vs/Vantoor  for VS.sexp");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(file, m, std::regex("\\(written (-?[0-9]+)\\)"))) << file;
  EXPECT_GE(std::stoll(m[1].str()), before) << "the time it was kept";
  EXPECT_LE(std::stoll(m[1].str()), static_cast<int64_t>(std::time(nullptr)));
  const std::string line = fixtures::checked_output(fixtures::python_script("tests/app/keep_vt_model.py") + " " +
                                                    out_dir + "/story.dump 0 " + m[1].str());
  EXPECT_EQ(fixtures::checked_output(fixtures::python_script("tests/versus/vs_save_model.py"), line), file);

  // The kept card by its body's class (rows 10, 12, 8, 16, 18, 14 for
  // classes 0 to 5), the keep button lit: its halo under it.
  std::smatch body;
  ASSERT_TRUE(std::regex_search(file, body, std::regex("\\(body ([0-9]+) "))) << file;
  const RosterTables roster = fixtures::sample_roster_tables();
  const size_t id = std::stoul(body[1].str());
  ASSERT_LT(id, roster.bodies.size());
  const int32_t cls = roster.bodies[id].class_id;
  ASSERT_TRUE(cls >= 0 && cls <= 5) << cls;
  const int32_t card_rows[6] = {10, 12, 8, 16, 18, 14};
  std::vector<ScreenBox> kept_strip = strip(card_rows[cls]);
  for (int32_t r : {28, 27}) {
    const fixtures::VsModeRow v = fixtures::keep_vt_row(r);
    kept_strip.push_back(fixtures::solid_box(v.image, float(v.x), float(v.y)));
  }
  EXPECT_EQ(differing(out_dir + "/strip.png", kept_strip, kGlyphs), 0) << out_dir << "/ref_strip.png";

  // Again from the system menu: up to the cards, the kept build's box,
  // delete, yes.
  text = run(std::string(kToKeepVt) +
                 "2b 80 up       # the cards\n"
                 "2b 10 a\n"
                 "2b 30 right    # delete\n"
                 "2b 5 a\n"
                 "2b 30 left     # yes\n"
                 "2b 5 a\n"
                 "2b 30 shot:empty.png\n"
                 "2b 5 quit\n",
             code);
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(kept(), std::vector<std::string>{}) << text;
  // Five empty cards, the first selected: its lit card blinks (masked) and
  // the cursor frame stands on it, reaching past its right edge.
  std::vector<ScreenBox> empty = strip(6), masks = kGlyphs;
  masks.push_back({fixtures::keep_vt_place_x(1), 190, 90, 66, kMask});
  empty.push_back(fixtures::solid_box(fixtures::keep_vt_row(22).image, fixtures::keep_vt_place_x(1), 190));
  EXPECT_EQ(differing(out_dir + "/empty.png", empty, masks), 0) << out_dir << "/ref_empty.png";
}

}  // namespace keep_vt_route_test
