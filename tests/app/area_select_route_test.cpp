// The area select in the real program under Xvfb: from state 3 the route
// chooses area 0, the own machine and gate 1, pays the fee and enters the
// fight; a second run enters a rule-4 tournament with a rented machine, whose
// build is one of loadout rows 84 to 87 in the story dump. A third takes the
// first run's way with the fixture's solid pictures and checks shots of the
// area choice, the command menu and the gate layer against references
// painted with ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "src/story/story.h"
#include "tests/app/program_route.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/capture_checks.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/screen_pictures.h"
#include "tests/fixtures/start_tables.h"
#include "tests/fixtures/whole_data_folder.h"

namespace area_select_route_test {

using fixtures::state_lines;

struct AreaRoute : program_route::ProgramRoute {
  StoryTables story = fixtures::sample_story_tables();
  RosterTables roster = fixtures::sample_roster_tables();

  AreaRoute() : ProgramRoute("area_select_route_data") { frames = 3000; }
  // Day 0's area 0 holds tournament 20 (rule 17, fee 1014); no loadout of
  // the fixture passes rule 17, so the rule lets any machine in and the legs
  // carry any load; garage 0 holds loadout 1.
  TournamentRule& open_area_zero() {
    const int32_t t = story.days[0].tournament[0];
    TournamentRule& r = story.rules[static_cast<size_t>(story.tournaments[static_cast<size_t>(t)].rule)];
    r.body_class = 7;
    r.leg_classes[0] = 8;
    r.extra = -1;
    for (PartRow& leg : roster.legs) leg.capacity.base = 1e7f;
    fixtures::write_start_tables(data, roster, story);
    return r;
  }
  // Runs from state 3 to the end, eight updates a frame, with the story
  // dumped; stdout and stderr together. The runs whose pixels nobody
  // compares take small(): the screen's own 640 x 480, a quarter of the
  // default window's pixels to draw.
  void small() { args = " --size 640x480"; }
  std::string run(const std::string& route, const std::string& env, int& code) {
    return ProgramRoute::run(route, "3",
                             "KESTRELGRIND_DEV_FAST=8 KESTRELGRIND_STORY_DUMP=" + out_dir + "/story.dump " + env, code);
  }
};

// Waits are updates of the state since the last step: the intro runs 59,
// the slide to the command menu 9.
TEST_F(AreaRoute, TheOwnMachineEntersAtGateOneAndPaysTheFee) {
  const int32_t t = story.days[0].tournament[0];
  const TournamentRule& r = open_area_zero();
  small();
  int code = -1;
  const std::string text = run("3 70 a\n3 20 a\n3 10 right\n3 5 a\n6 30 quit\n", "KESTRELGRIND_DEV_BUILDS=1", code);
  ASSERT_EQ(code, 0) << text;
  char line[80];
  std::snprintf(line, sizeof line, "area select: tournament %d area 0 gate 1 entry\n", t);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(state_lines(text), (std::vector<int>{0x3, 0x6})) << text;
  const std::string dump = fixture_read_file(out_dir + "/story.dump");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(dump, m, std::regex("\\(money (-?[0-9]+)\\)"))) << dump;
  EXPECT_EQ(std::stol(m[1].str()), kStartMoney - r.entry_fee);
}

TEST_F(AreaRoute, ARentedMachineComesFromLoadoutsEightyFourToEightySeven) {
  // Day 15's area 0 holds tournament 27 under rule 4, which rents machines.
  ASSERT_EQ(story.tournaments[static_cast<size_t>(story.days[15].tournament[0])].rule, 4);
  small();
  int code = -1;
  const std::string text = run("3 70 a\n3 20 down\n3 5 a\n3 10 a\n6 30 quit\n", "KESTRELGRIND_DEV_DAY=15", code);
  ASSERT_EQ(code, 0) << text;
  char line[80];
  std::snprintf(line, sizeof line, "area select: tournament %d area 0 gate 0 rental\n", story.days[15].tournament[0]);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(state_lines(text).back(), 0x6) << text;
  const std::string dump = fixture_read_file(out_dir + "/story.dump");
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(dump, m,
                        std::regex("\\(rumble 0[^]*?\\(roster 0 \\(player 0\\)[^]*?\\(build \\(f_00 -?[0-9]+\\) "
                                   "\\(body (-?[0-9]+) (-?[0-9]+)\\) \\(leg (-?[0-9]+) (-?[0-9]+)\\)")))
      << dump;
  int found = -1;
  for (int row = 84; row <= 87; ++row) {
    const BuildRecord& b = roster.loadouts[static_cast<size_t>(row)];
    if (b.body.id == std::stoi(m[1].str()) && b.body.tune == std::stoi(m[2].str()) &&
        b.leg.id == std::stoi(m[3].str()) && b.leg.tune == std::stoi(m[4].str()))
      found = row;
  }
  EXPECT_GE(found, 84) << m[0].str();
}

using fixtures::ScreenBox;
using fixtures::solid_box;

constexpr uint32_t kMark = 0x808080, kMapTint = 0x6DFFF1;
constexpr uint32_t kMaskColour = 0xFF00FF;

// The area choice at rest on area 0, in drawing order: the backdrop, the
// area's day picture, the bands, the side picture and the tabs, the panel,
// the frame band and the view. Masked: the lit tab (it pulses), the
// tournament's and rule's names and the garage plate's name (glyphs).
std::vector<ScreenBox> area_choice() {
  return {solid_box(840, 0, 0),     solid_box(930, 71, 115),  solid_box(876, 0, 0),     solid_box(841, 0, 376),
          solid_box(857, 0, 385),   solid_box(933, 316, 111), solid_box(984, 50, 371),  solid_box(985, 152, 371),
          solid_box(986, 254, 371), solid_box(987, 356, 371), solid_box(850, 316, 219), solid_box(852, 21, 97),
          solid_box(932, 41, 250)};
}
const std::vector<ScreenBox> kChoiceMasks = {
    {50, 371, 96, 28, kMaskColour}, {200, 233, 376, 22, kMaskColour}, {200, 269, 376, 22, kMaskColour}};
const ScreenBox kPlateName{440, 339, 176, 24, kMaskColour};

// Area 0's command menu at rest with the cursor on ENTER: the map frame, its
// last overlay (drawn untextured: the overlay's size in the map's tint), the bands, the three route marks, the six
// commands (RENT grey: rule 17 rents nothing) and the side picture moved
// left. Masked: the lit command; the walkers are keyed out by colour.
std::vector<ScreenBox> command_menu() {
  std::vector<ScreenBox> b = {
      solid_box(840, 0, 0),
      solid_box(903, 263, 96),
      {234, 73, float(fixtures::solid_image(967).w), float(fixtures::solid_image(967).h), kMapTint},
      solid_box(876, 0, 0),
      solid_box(841, 0, 376),
      solid_box(857, 0, 385)};
  for (float x : {290.0f, 360.0f, 430.0f}) b.push_back(solid_box(897, x, 300, kMark));
  for (int32_t j = 0; j < 6; ++j)
    b.push_back(solid_box(950 + 2 * j, 30, float(236 + 24 * j), j == 1 ? 0x404040 : 0xFFFFFF));
  b.push_back(solid_box(933, 24, 111));
  return b;
}
const ScreenBox kLitCommand{30, 236, 180, 20, kMaskColour};

// The gate layer over the command menu, the cursor on gate 0: the bar again,
// the two other gates' points, the panel, the entry icon in its frame and
// the three gate buttons in grey. Masked: gate 0's button and point (they
// pulse, and its halo turns).
std::vector<ScreenBox> gate_layer() {
  std::vector<ScreenBox> b = command_menu();
  b.push_back(solid_box(857, 0, 385));
  for (float x : {370.0f, 440.0f}) b.push_back(solid_box(896, x - 8, 322, kMark));
  b.push_back(solid_box(892, 60, 159));
  b.push_back(solid_box(3122, 167, 229));
  b.push_back(solid_box(3134, 193, 231));
  for (int32_t i = 0; i < 3; ++i) b.push_back(solid_box(893 + i, float(81 + 59 * i), 193, kMark));
  return b;
}
const std::vector<ScreenBox> kGateMasks = {{81, 193, 56, 28, kMaskColour}, {282, 312, 36, 36, kMaskColour}};

// Pictures of the area select at rest, taken on the first run's way into
// the fight, against references painted from the solid pictures' places.
TEST_F(AreaRoute, ItsShotsMatchTheirSolidPictures) {
  open_area_zero();
  fixtures::add_screen_pictures(data);
  const program_route::ValidationOn validation(out_dir);
  fixtures::add_area_select_pictures(data);
  int code = -1;
  const std::string text =
      run("3 70 shot:area_choice.png\n3 10 a\n3 60 shot:command_menu.png\n3 10 a\n3 30 shot:gate_layer.png\n"
          "3 10 right\n3 5 a\n6 30 quit\n",
          "KESTRELGRIND_DEV_BUILDS=1", code);
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(render_test::validation_errors(validation.log), "");
  EXPECT_EQ(state_lines(text), (std::vector<int>{0x3, 0x6})) << text;

  const uint32_t walker = fixtures::rgb_times(fixtures::solid_image(976).rgb, kMapTint);
  std::vector<ScreenBox> choice_masks = kChoiceMasks, menu_masks = {kLitCommand}, gate_masks = kGateMasks;
  for (std::vector<ScreenBox>* m : {&choice_masks, &menu_masks, &gate_masks}) m->push_back(kPlateName);
  gate_masks.push_back(kLitCommand);
  const struct {
    const char* name;
    std::vector<ScreenBox> boxes, masks;
    std::vector<uint32_t> keyed;
  } shots[] = {{"area_choice.png", area_choice(), choice_masks, {}},
               {"command_menu.png", command_menu(), menu_masks, {walker}},
               {"gate_layer.png", gate_layer(), gate_masks, {walker}}};
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.name);
    const std::string file = out_dir + "/" + shot.name;
    ASSERT_TRUE(std::filesystem::exists(file)) << text;
    const long differing = fixtures::screen_shot_differing_pixels(file, shot.boxes, shot.masks, shot.keyed);
    EXPECT_EQ(differing, 0) << file << " against " << out_dir << "/ref_" << shot.name;
  }
}

}  // namespace area_select_route_test
