// The music shop and the media player in the real program under Xvfb: a
// song bought at divisor 1 carries the new mark into the media player,
// goes into playlist 0 and is heard once the player is left, as the story
// dump shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/fixtures/cook_pack_fixture.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/whole_data_folder.h"

namespace town_menus_route_test {

std::string binary() { return std::string(std::getenv("DUSK_BINARY_DIR")) + "/bin/duskmantle"; }

// The first number list of a dump field, e.g. "(zerer-ara-stock 3 ...)".
std::string dump_list(const std::string& dump, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(dump, m, std::regex("\\(" + key + "((?: -?[0-9]+)*)\\)"))) return "";
  return m[1].str();
}

long dump_field(const std::string& dump, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(dump, m, std::regex("\\(" + key + " (-?[0-9]+)\\)"))) return -1;
  return std::stol(m[1].str());
}

// States in hexadecimal: 0x14 the shop, 0x29 the map, 0xd the garage menu,
// 0x21 the media player. Waits are the state's updates since the last step.
const char* kRoute =
    "14 220 a       # the stock grid, once the menu has slid in\n"
    "14 10 a        # the cell's menu, on listen\n"
    "14 5 left      # buy\n"
    "14 5 a\n"
    "14 150 b       # the message is over: back to the main menu\n"
    "14 10 b        # cancel: the leave item\n"
    "14 10 a        # to the town map\n"
    "29 60 right    # from the shop's spot 4 to spot 0, the garage\n"
    "29 30 right\n"
    "29 30 right\n"
    "29 30 right\n"
    "29 30 a\n"
    "d 60 right     # item 1, the media player\n"
    "d 20 a\n"
    "21 300 down    # edit\n"
    "21 20 a\n"
    "21 40 a        # playlist 0: the catalogue\n"
    "21 100 a       # cell 0 into the playlist\n"
    "21 10 b        # to the done button\n"
    "21 10 a\n"
    "21 30 b        # back to the menu\n"
    "21 40 b        # the leave item\n"
    "21 20 a\n"
    "d 60 quit\n";

// No pixels are compared: the window is the screen's own 640 x 480, a
// quarter of the default's to draw.
TEST(TownMenusRoute, ABoughtSongGoesIntoPlaylistZeroAndIsHeard) {
  fixtures::DataFolder data{"town_menus_route_data"};
  const std::string home = data.root + "_home", cooked = data.root + "_cooked", out = data.root + "_out";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(out);
  fixtures::write_whole_data_folder(data);
  data.write("menus.route", kRoute);
  const std::string dump = out + "/story.dump";
  const std::string cmd = "env HOME=" + home + " XDG_DATA_HOME=" + home +
                          "/data SDL_AUDIODRIVER=dummy KESTRELGRIND_NO_ERROR_BOX=1 KESTRELGRIND_LUMEK_ROOT=" + home +
                          "/lumek KESTRELGRIND_DEV_FAST=8 KESTRELGRIND_DEV_MONEY=1000 KESTRELGRIND_STORY_DUMP=" + dump +
                          " " + binary() + " --data " + data.root + " --cooked " + cooked +
                          " --state 14 --frames 30000 --size 640x480 --route " + data.path("menus.route") + " >" + out +
                          "/stdout.txt 2>" + out + "/stderr.txt";
  const int status = std::system(cmd.c_str());
  const std::string text = fixture_read_file(out + "/stdout.txt") + fixture_read_file(out + "/stderr.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_EQ(fixtures::state_lines(text), (std::vector<int>{0x14, 0x29, 0xd, 0x21, 0xd})) << text;
  const std::string story = fixture_read_file(dump);
  EXPECT_EQ(dump_field(story, "money"), 800) << story;
  const std::string stock = dump_list(story, "zerer-ara-stock");
  ASSERT_FALSE(stock.empty()) << story;
  const int song = std::stoi(stock);
  // A new game has heard song 77, which its playlist 0 holds; the catalogue
  // lists the owned rows rising, so cell 0 is the lower of the two.
  EXPECT_NE(story.find("(" + std::to_string(song) + " heard)"), std::string::npos) << story;
  EXPECT_EQ(dump_list(story, "songs"), " 77 " + std::to_string(std::min(song, 77))) << story;
  if (!HasFailure())
    for (const std::string& d : {home, cooked, out}) std::filesystem::remove_all(d);
}

}  // namespace town_menus_route_test
