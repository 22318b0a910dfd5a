// The town hub in the real program under Xvfb: a walk from the town map
// through the club, the schedule and the host's talk and back, the night
// from state 24 with its line-up and covered screen, and the spin toy
// turned by a real mouse drag (xdotool) through the story dump, and shots of
// the map, the club's wheel and the schedule's detail window against
// references painted with ImageMagick from the fixture's solid pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/program_route.h"
#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/capture_checks.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/screen_pictures.h"
#include "tests/fixtures/start_tables.h"
#include "tests/fixtures/whole_data_folder.h"

namespace town_hub_route_test {

using fixtures::command_output;
using fixtures::state_lines;

// A story dump's number field, -1 when missing.
long dump_field(const std::string& dump, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(dump, m, std::regex("\\(" + key + " (-?[0-9]+)\\)"))) return -1;
  return std::stol(m[1].str());
}

// For the runs whose pixels are not compared (or only all black): the
// screen's own size draws a quarter of the default window's.
const char* const kSmallWindow = " --size 640x480";

struct TownRoute : program_route::ProgramRoute {
  TownRoute() : ProgramRoute("town_hub_route_data") {}
};

// States in hexadecimal: 0x29 the map, 0x8 the club, 0x20 the schedule,
// 0x13 the host's talk. Waits are the state's updates since the last step.
const char* kWalk =
    "29 40 left     # spot 1, the club\n"
    "29 12 a\n"
    "8 40 right\n"
    "8 12 right\n"
    "8 12 right     # item 3, the schedule\n"
    "8 12 a\n"
    "20 40 b        # cancel: the exit button\n"
    "20 5 a\n"
    "8 40 left\n"
    "8 12 left      # item 1, the host's talk\n"
    "8 12 a\n"
    "13 40 b        # its way out\n"
    "13 10 a\n"
    "8 40 b         # cancel to the way back to the map\n"
    "8 12 a\n"
    "29 40 quit\n";

TEST_F(TownRoute, WalksFromTheMapThroughTheClubAndBack) {
  args = kSmallWindow;
  int code = -1;
  const std::string text = run(kWalk, "29", "KESTRELGRIND_DEV_FAST=8", code);
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(state_lines(text), (std::vector<int>{0x29, 0x8, 0x20, 0x8, 0x13, 0x8, 0x29})) << text;
}

using fixtures::kTownHub;
using fixtures::ScreenBox;
using fixtures::solid_box;

constexpr uint32_t kMaskColour = 0xFF00FF;

// The map on spot 1 at rest: the backdrop, the band and spot 1's pop-up
// grown to full size. Masked: spot 1's highlight (it pulses), the marker (it
// bobs) and the spot's label.
std::vector<ScreenBox> map_shot(std::vector<ScreenBox>& masks) {
  const float x = float(kTownHub.spot_x0 + kTownHub.spot_step);
  const fixtures::SolidImage& h = fixtures::solid_image(kTownHub.highlight);
  const fixtures::SolidImage& m = fixtures::solid_image(kTownHub.marker);
  masks = {{x, float(kTownHub.highlight_y), float(h.w), float(h.h), kMaskColour},
           {204 - 6, 146 - 6, float(m.w + 12), float(m.h + 12), kMaskColour},
           {280, 43, 360, 22, kMaskColour}};
  return {solid_box(kTownHub.map_backdrop, 0, 0), solid_box(kTownHub.map_band, 0, 0),
          solid_box(kTownHub.popup, x, float(kTownHub.popup_y))};
}

// The club's wheel at rest on item 3: items 2, 3, 4, 5, 0, 1, 2, 3 turned by
// -1/8 to 6/8 of a turn about the wheel's pivot, the lit item 3 over the
// front one and item 3's header. Masked: the item's line.
std::vector<ScreenBox> club_shot(std::vector<ScreenBox>& masks) {
  masks = {{float(kTownHub.label_at[0]), float(kTownHub.label_at[1]) - 2, 200, 22, kMaskColour}};
  std::vector<ScreenBox> b = {solid_box(kTownHub.club_backdrop, 0, 0)};
  const fixtures::SolidImage& item = fixtures::solid_image(kTownHub.item);
  const float px = 262 + item.w / 2.0f + 159.5f, py = 139 + item.h / 2.0f + 80.5f;
  for (int32_t i = 2; i <= 9; ++i) {
    ScreenBox w = solid_box(kTownHub.item + i % 6, 262, 139);
    w.angle = float(i - 3) * 3.14159265f / 4;
    w.pivot_x = px;
    w.pivot_y = py;
    b.push_back(w);
  }
  b.push_back(solid_box(kTownHub.lit + 3, 262, 139));
  b.push_back(solid_box(kTownHub.header + 3, float(kTownHub.header_at[0]), float(kTownHub.header_at[1])));
  return b;
}

// The schedule on day 1 with the detail window open on row 0 of the first
// column: the backdrop, the header, the week buttons, the exit button, the
// day numbers and the cards of days 1 to 5 with their rule marks (the
// first column's lit), then the window and its panel. Masked: the help
// line, the window's name, rule and fee lines.
std::vector<ScreenBox> schedule_shot(const StoryTables& story, std::vector<ScreenBox>& masks) {
  const fixtures::TownHubLayout& l = kTownHub;
  masks = {{0, 70, 640, 22, kMaskColour}};
  // The window's lines start at x 184; the fee is right-aligned there.
  const float right = float(l.detail_at[0] + fixtures::solid_image(l.detail).w);
  for (float y : {157.0f, 192.0f, 227.0f, 262.0f, 297.0f}) masks.push_back({184, y - 2, right - 184, 22, kMaskColour});
  masks.push_back({float(l.detail_at[0]), 332, 60, 22, kMaskColour});
  std::vector<ScreenBox> b = {solid_box(l.schedule_backdrop, 0, 0),
                              solid_box(l.schedule_header, float(l.header_place[0]), float(l.header_place[1])),
                              solid_box(l.week_back, float(l.week_back_at[0]), float(l.week_back_at[1])),
                              solid_box(l.week_on, float(l.week_on_at[0]), float(l.week_on_at[1])),
                              solid_box(l.exit_button, float(l.exit_at[0]), float(l.exit_at[1]))};
  for (int32_t k = 0; k < 5; ++k) {
    const int32_t n = k + 1;  // day k + 1 of the cycle, one-based
    b.push_back(solid_box(l.digit + n / 10, float(206 + 83 * k), 133));
    b.push_back(solid_box(l.digit + n % 10, float(216 + 83 * k), 133));
  }
  const int32_t cards[3][4] = {{2402, 2403, 2404, 2405}, {2397, 2398, 2399, 2400}, {2393, 2394, 2395, 2396}};
  std::vector<ScreenBox> marks;  // drawn above every card
  for (int32_t k = 0; k < 5; ++k)
    for (int32_t row = 0; row < 3; ++row) {
      const float x = float(158 + 83 * k), y = float(159 + 62 * row);
      const int32_t t = story.days[k].tournament[row];
      const bool lit = k == 0;
      const int32_t rule = t < 0 ? -1 : story.tournaments[size_t(t)].rule;
      if (rule >= 0) {
        const int32_t category = rule == 0    ? 6
                                 : rule == 1  ? 2
                                 : rule == 2  ? 3
                                 : rule == 3  ? 4
                                 : rule == 4  ? 5
                                 : rule == 22 ? 1
                                 : rule == 23 ? 0
                                              : 7;
        marks.push_back(solid_box(l.mark + category, x, y, lit ? 0xFFFFFF : 0x404040));
      }
      const int32_t card =
          t < 0 ? (lit ? 2357 : 2356) : cards[row][2 * (story.tournaments[size_t(t)].night == 1) + lit];
      b.push_back(solid_box(card, x, y));
    }
  b.insert(b.end(), marks.begin(), marks.end());
  b.push_back(solid_box(l.detail, float(l.detail_at[0]), float(l.detail_at[1])));
  b.push_back(solid_box(l.detail_panel, float(l.panel_at[0]), float(l.panel_at[1])));
  return b;
}

TEST_F(TownRoute, ItsShotsMatchTheirSolidPictures) {
  fixtures::add_town_hub_pictures(data);
  const program_route::ValidationOn validation(out_dir);
  int code = -1;
  const std::string text =
      run("29 40 left\n29 20 shot:map.png\n29 5 a\n8 40 right\n8 12 right\n8 12 right\n8 20 shot:club.png\n"
          "8 5 a\n20 40 a\n20 30 shot:schedule.png\n20 5 quit\n",
          "29", "KESTRELGRIND_DEV_FAST=8", code);
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(render_test::validation_errors(validation.log), "");
  EXPECT_EQ(state_lines(text), (std::vector<int>{0x29, 0x8, 0x20})) << text;

  const StoryTables story = fixtures::sample_story_tables();
  std::vector<ScreenBox> map_masks, club_masks, schedule_masks;
  const struct {
    const char* name;
    std::vector<ScreenBox> boxes, masks;
  } shots[] = {{"map.png", map_shot(map_masks), map_masks},
               {"club.png", club_shot(club_masks), club_masks},
               {"schedule.png", schedule_shot(story, schedule_masks), schedule_masks}};
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.name);
    const std::string file = out_dir + "/" + shot.name;
    ASSERT_TRUE(std::filesystem::exists(file)) << text;
    EXPECT_EQ(fixtures::screen_shot_differing_pixels(file, shot.boxes, shot.masks), 0)
        << file << " against " << out_dir << "/ref_" << shot.name;
  }
}

TEST_F(TownRoute, TheNightBuildsDayOnesLineUpUnderACoveredScreen) {
  const StoryTables story = fixtures::sample_story_tables();
  int32_t lineup[3];
  for (int k = 0; k < 3; ++k) lineup[k] = story.days[1].tournament[k] < 0 ? -1 : story.days[1].tournament[k];
  args = kSmallWindow;
  int code = -1;
  const std::string text = run("18 100 shot:night.png\nd 20 quit\n", "18", "", code);
  ASSERT_EQ(code, 0) << text;
  char line[96];
  std::snprintf(line, sizeof line, "night: day 1, line-up %d %d %d\n", lineup[0], lineup[1], lineup[2]);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  const std::vector<int> states = state_lines(text);
  ASSERT_GE(states.size(), 2u) << text;
  EXPECT_EQ(states[0], 0x18);
  EXPECT_EQ(states[1], 0xd);
  const std::string shot = out_dir + "/night.png";
  ASSERT_TRUE(std::filesystem::exists(shot)) << text;
  EXPECT_EQ(command_output("convert " + shot + " -format '%[fx:maxima]' info:"), "0");
}

TEST_F(TownRoute, AMouseDragRoundTheMarkerPaysTheDaysHundred) {
  const std::string dump = out_dir + "/story.dump";
  // The route's first step runs once the map's fade-in is over; the drag
  // waits for its line. Route steps wait while the screen fades.
  // The drag takes half a minute: the program runs at the player's pace on
  // the screen's own size rather than drawing frames as fast as it can in a
  // window of four times the pixels.
  args = kSmallWindow;
  paced = true;
  const std::string cmd =
      command("29 40 -\n29 3600 quit\n", "29", "KESTRELGRIND_DEV_MONEY=5000 KESTRELGRIND_STORY_DUMP=" + dump);
  // The marker rests at spot 0, (300, 103) of the screen and of the window.
  // Sixteen circles 25 pixels out, where ten pay the hundred, so a turn lost
  // to a stalled frame still pays it; 15 degrees a move and slow enough that
  // a stall still sees less than half a turn between two samples.
  std::string drag = "for i in $(seq 1200); do grep -q 'in state 0x29: -' " + out_dir +
                     "/stdout.txt 2>/dev/null && break; sleep 0.1; done; "
                     "xdotool search --sync --name '^Duskmantle$' windowfocus --sync %1 mousemove --window %1 300 103 "
                     "sleep 0.5 mousedown 1 sleep 0.3";
  for (int k = 0; k <= 16 * 24; ++k) {
    const double a = k * 3.14159265358979 / 12;
    char step[64];
    std::snprintf(step, sizeof step, " mousemove --window %%1 %d %d sleep 0.08", int(300 + 25 * std::cos(a)),
                  int(103 + 25 * std::sin(a)));
    drag += step;
  }
  drag += " mouseup 1";
  // The run ends a second after the drag (SDL takes SIGTERM for a quit, which
  // writes the dump) rather than after the route's last wait, which only
  // bounds a drag that never comes.
  const std::string both = "(" + cmd + " >" + out_dir + "/stdout.txt 2>" + out_dir + "/stderr.txt & game=$!; " + drag +
                           " >" + out_dir + "/xdotool.txt 2>&1; sleep 1; kill -TERM $game; wait)";
  ASSERT_EQ(std::system(both.c_str()), 0);
  const std::string text = fixture_read_file(out_dir + "/stdout.txt") + fixture_read_file(out_dir + "/stderr.txt") +
                           fixture_read_file(out_dir + "/xdotool.txt");
  const std::string story = fixture_read_file(dump);
  EXPECT_EQ(dump_field(story, "map-spin-money"), 100) << text << story;
  EXPECT_EQ(dump_field(story, "money"), 5100) << text;
}

}  // namespace town_hub_route_test
