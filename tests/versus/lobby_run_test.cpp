// The lobby in the real program under Xvfb with two SDL virtual pads: both
// join, the start question is answered yes, seat 1 takes the first preset
// and seat 2 the stored build of the save folder, pair 1 variant 1 is
// chosen and the fight starts in state 6 with those builds. On the way the
// run takes shots of the join phase, the build pick at rest and the variant
// panel, which match references painted from the vs_mode layout's solid
// pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/versus/vs_files.h"
#include "tests/fixtures/fight_tables.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/screen_pictures.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

std::string binary() { return std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/duskmantle"; }

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Five updates a frame (KESTRELGRIND_DEV_FAST): the run draws a fifth of
// the frames, and the pads' presses, which the program takes by frame, fall
// on the same updates.
constexpr int kUpdatesPerFrame = 5;

// update:pad:button, each held for one frame. The state is entered on the
// first frame and the fixture's states run at 60 updates a second: joining
// opens at update 122, the build pick at about 370 (its last panel shown at
// about 375), the area select at about 555.
constexpr struct {
  int update, pad;
  const char* button;
} kPresses[] = {
    {150, 0, "a"},     {160, 1, "a"},                                       // both pads join
    {200, 0, "a"},     {230, 0, "a"},                                       // start, then yes
    {400, 0, "a"},                                                          // seat 1: the first preset
    {410, 1, "right"}, {420, 1, "right"}, {430, 1, "right"},                // seat 2: on to the stored build
    {460, 1, "a"},     {490, 0, "a"},                                       // ready, then yes
    {620, 0, "right"}, {680, 0, "a"},     {720, 0, "right"}, {760, 0, "a"}  // pair 1, variant 1
};

// KESTRELGRIND_PAD_PRESS's frame:pad:button:hold list.
std::string pad_presses() {
  std::string list;
  for (const auto& p : kPresses) {
    if (!list.empty()) list += ",";
    list += std::to_string(p.update / kUpdatesPerFrame) + ":" + std::to_string(p.pad) + ":" + p.button + ":1";
  }
  return list;
}

using fixtures::ScreenBox;

constexpr uint32_t kMask = 0xFF00FF, kAmber = 0xFEB000;

ScreenBox row_box(int32_t r, uint32_t tint = 0xFFFFFF) {
  const fixtures::VsModeRow row = fixtures::vs_mode_row(r);
  return fixtures::solid_box(row.image, float(row.x), float(row.y), tint);
}
ScreenBox image_at(int32_t image, float x, float y, uint32_t tint = 0xFFFFFF) {
  return fixtures::solid_box(image, x, y, tint);
}
// Row r (an icon, a digit) drawn at (x, y) and clipped to [x0, x1).
ScreenBox placed(int32_t r, float x, float y, float x0 = 0, float x1 = 640) {
  ScreenBox b = image_at(fixtures::vs_mode_row(r).image, x, y);
  const float right = std::min(b.x + b.w, x1);
  b.x = std::max(b.x, x0);
  b.w = right - b.x;
  return b;
}
ScreenBox seat_part(int32_t seat, float dx, float dy, float w, float h) {
  float x = 0, y = 0;
  fixtures::vs_seat_origin(seat, x, y);
  return {x + dx, y + dy, w, h, kMask};
}

// The help line's and the music's tickers: glyphs.
const std::vector<ScreenBox> kTickers = {{0, 68, 640, 32, kMask}, {0, 414, 640, 34, kMask}};

// Frames (amber for joined seats) and inner parts, drawn before the contents.
void panels(std::vector<ScreenBox>& b, int joined) {
  for (int32_t i = 0; i < 4; ++i) b.push_back(row_box(8 + i, i < joined ? kAmber : 0xFFFFFF));
  for (int32_t i = 0; i < 4; ++i) b.push_back(row_box(12 + i));
}

// The join phase with seats 1 and 2 taken: their panels show the joined
// content and the start mark; seat 3 can still be taken by the keyboard,
// seat 4 by nothing. Masked: the device names.
std::vector<ScreenBox> join_phase(std::vector<ScreenBox>& masks) {
  std::vector<ScreenBox> b = {image_at(fixtures::kVsMode.backdrop, 0, 0), row_box(118)};
  panels(b, 2);
  for (int32_t r : {24, 28, 20, 25, 29, 21, 18, 22, 63}) b.push_back(row_box(r));
  for (int32_t r : {32, 33}) b.push_back(row_box(r));
  masks = kTickers;
  for (int32_t i = 0; i < 2; ++i) masks.push_back(seat_part(i, 20, 36, 230, 24));
  return b;
}

// The build pick at rest: the joined seats' contents, wins and losses 000
// and their strips (the three presets, the third clipped at the strip's
// right edge); the free seats' empty content. Masked: the highlighted icon
// (it pulses) and the build names.
std::vector<ScreenBox> build_pick(std::vector<ScreenBox>& masks) {
  const fixtures::VsModeLayout& l = fixtures::kVsMode;
  std::vector<ScreenBox> b = {image_at(l.backdrop, 0, 0), row_box(119)};
  panels(b, 2);
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t r : {36, 40, 44}) b.push_back(row_box(r + i));
  for (int32_t r : {70, 71}) b.push_back(row_box(r));
  masks = kTickers;
  for (int32_t i = 0; i < 2; ++i) {
    float x = 0, y = 0;
    fixtures::vs_seat_origin(i, x, y);
    for (const float* at : {l.wins_at, l.losses_at})
      for (int32_t k = 0; k < 3; ++k) b.push_back(placed(72, x + at[0] + 13.0f * float(k), y + at[1]));
    b.push_back(row_box(48 + i));
    b.push_back(row_box(52 + i));
    for (int32_t j = 1; j <= 3; ++j)
      b.push_back(placed(98 + 2 * (j - 1), x + l.strip_at[0] + 60.0f * float(j), y + l.strip_at[1], x + l.clip[0],
                         x + l.clip[1]));
    masks.push_back(seat_part(i, l.strip_at[0] + 60, l.strip_at[1], 48, 40));
    masks.push_back(seat_part(i, l.name_at[0], l.name_at[1], 9 * 18, 18));
  }
  return b;
}

// The area screen on pair 1 with its variant panel open on variant 0: the
// preview of pair 1's first variant, the menu bar under the last item, the
// plates, the six items, the panel and the second variant's button dimmed.
// Masked: the cursor marker and the highlighted button (they pulse).
std::vector<ScreenBox> variant_panel(std::vector<ScreenBox>& masks) {
  const fixtures::VsModeLayout& l = fixtures::kVsMode;
  const float last_x = float(l.menu_x0 + 5 * l.menu_step);
  const fixtures::VsModeRow bar = fixtures::vs_mode_row(120);
  std::vector<ScreenBox> b = {
      image_at(l.area_backdrop, 0, 0), image_at(l.preview + 2, l.preview_at[0], l.preview_at[1]),
      image_at(bar.image, last_x - 356, float(bar.y)), image_at(l.plate + 3, l.plate_at[1][0], l.plate_at[1][1])};
  for (int32_t n = 0; n < 6; ++n) b.push_back(image_at(l.item + n, float(l.menu_x0 + n * l.menu_step), 371));
  b.push_back(image_at(852, 21, 97));
  b.push_back(image_at(l.plate + 2, l.plate_at[0][0], l.plate_at[0][1]));
  b.push_back(row_box(113));
  b.push_back(row_box(116, 0x606060));
  masks = kTickers;
  masks.push_back({float(l.menu_x0 + l.menu_step), 371, 90, 28, kMask});
  const fixtures::VsModeRow lit = fixtures::vs_mode_row(114);
  masks.push_back({float(lit.x), float(lit.y), float(lit.w), float(lit.h), kMask});
  return b;
}

TEST(VersusLobbyRun, TwoPadsJoinPickAndStartTheFight) {
  fixtures::DataFolder data{"versus_lobby_run_data"};
  fixtures::write_whole_data_folder(data);
  // Area 3 (pair 1, variant 1) as the sample folder adds stages.
  StageTable stages = fixtures::whole_stage_table();
  std::string manifest = read_text(data.path("manifest.sexp")) + fixtures::write_whole_stage(data, 3, stages);
  const std::string nav_form = fixtures::fight_nav_manifest_form();
  if (const size_t at = manifest.find(nav_form); at != std::string::npos)
    manifest.replace(at, nav_form.size(), fixtures::fight_nav_manifest_form(24, "0 3"));
  data.write(fixtures::kFightNavFile, fixtures::fight_nav_text(24, "0 3"));
  data.write("manifest.sexp", manifest);
  data.write("tables/stage_scene.sexp", fixtures::stage_scene_text(stages));
  fixtures::add_vs_mode_pictures(data);
  const std::string home = data.root + "_home", cooked = data.root + "_cooked", saves = data.root + "_saves";
  std::filesystem::create_directories(home);
  VsSave stored;
  stored.name = "duel";
  stored.written = 1700000000;
  stored.build.back_a.id = stored.build.back_b.id = -1;
  std::string error;
  ASSERT_TRUE(vs_write_save(SaveStore{saves}, stored, error)) << error;
  const std::string out = data.root + "_stdout.txt", err = data.root + "_stderr.txt", shots = data.root + "_shots";
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);
  // Waits are updates of state 44 since the last step: the join phase after
  // both pads joined, the build pick before seat 1 picks, the variant panel
  // before pair 1's second variant is taken. The run ends once the fight
  // has stood for a moment.
  data.write("shots.route", "2c 190 shot:" + shots + "/join.png\n2c 202 shot:" + shots +
                                "/pick.png\n2c 310 shot:" + shots + "/variant.png\n"
                                "6 30 quit\n");
  const std::string cmd = "env HOME=" + home + " XDG_DATA_HOME=" + home +
                          "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_PADS=2"
                          " KESTRELGRIND_DEV_FAST=" +
                          std::to_string(kUpdatesPerFrame) + " KESTRELGRIND_PAD_PRESS=" + pad_presses() +
                          " KESTRELGRIND_SAVE_DIR=" + saves + " KESTRELGRIND_LUMEK_ROOT=" + home + "/lumek " +
                          binary() + " --data " + data.root + " --cooked " + cooked + " --state 2c --frames " +
                          std::to_string(1100 / kUpdatesPerFrame) + " --route " + data.path("shots.route") + " >" +
                          out + " 2>" + err;
  const int status = std::system(cmd.c_str());
  const std::string text = read_text(out);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text << read_text(err);

  std::vector<std::string> joins, slots;
  std::vector<int> states;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    unsigned s = 0;
    if (std::sscanf(line.c_str(), "state 0x%x ", &s) == 1) states.push_back(static_cast<int>(s));
    if (line.rfind("vs: Pad", 0) == 0) joins.push_back(line.substr(0, line.find(" (update")));
    if (line.rfind("vs: slot", 0) == 0) slots.push_back(line);
  }
  EXPECT_EQ(joins, (std::vector<std::string>{"vs: Pad 1 joins as seat 1", "vs: Pad 2 joins as seat 2"})) << text;
  ASSERT_GE(states.size(), 2u) << text;
  EXPECT_EQ(states[0], 44);
  EXPECT_EQ(states[1], 6) << text;
  ASSERT_EQ(slots.size(), 2u) << text << read_text(err);
  // Seat 1 plays the first preset (the layout's loadout, 0 in the fixture);
  // seat 2 the stored build, numbered after the roster's loadouts.
  EXPECT_EQ(slots[0], "vs: slot 0 seat 0 build 0");
  EXPECT_EQ(slots[1].rfind("vs: slot 1 seat 1 build ", 0), 0u);
  EXPECT_NE(slots[1], "vs: slot 1 seat 1 build 0") << "the stored build, not a preset";
  EXPECT_NE(text.find("\nstage 3 "), std::string::npos) << "pair 1 variant 1\n" << text;

  std::vector<ScreenBox> masks;
  const struct {
    const char* name;
    std::vector<ScreenBox> boxes, masks;
  } pictures[] = {{"join.png", join_phase(masks), masks},
                  {"pick.png", build_pick(masks), masks},
                  {"variant.png", variant_panel(masks), masks}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    const std::string file = shots + "/" + p.name;
    ASSERT_TRUE(std::filesystem::exists(file)) << text;
    EXPECT_EQ(fixtures::screen_shot_differing_pixels(file, p.boxes, p.masks), 0)
        << file << " against " << shots << "/ref_" << p.name;
  }
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(shots);  // what failed stays to look at
}

}  // namespace
