/*
 * Dirties progress, garage, profile and tournament values of a world, applies the new-game state
 * and checks what is reset, what gets a starting value and what survives, such as day and money.
 * The profile's buttons reach the world one seat at a time, which the same test then tries with
 * seats in and out of range. The folder test points XDG_DATA_HOME at a temporary directory before
 * asking for the path, so the result can be foretold.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "src/saves/saves.h"
#include "src/world/world.h"
#include "tests/fixtures/start_tables.h"

namespace {

TEST(SavesNewGame, ResetsTheProgressPartsAndKeepsDayAndMoney) {
  auto world = std::make_unique<World>();
  World& w = *world;
  w.story.day = 12;
  w.story.money = 4000;
  w.story.songs[3] = 1;
  w.garages.unlocked = 0x3FF;
  w.garages.selected = 4;
  w.garages.items[9].part = 2;
  w.garages.garages[2].chip = 9;
  w.garages.colors_owned[8] = 1;
  w.profile.name[0] = 1;
  w.profile.button_config.control = 1;
  w.profile.wins = 5;
  w.rumble[2].entrants = 6;
  w.player_buttons[0].control = 1;
  w.player_buttons[1].control = 1;
  const StoryTables tables = fixtures::sample_story_tables();

  save_new_game_state(w, tables);
  EXPECT_EQ(w.story.day, 12);
  EXPECT_EQ(w.story.money, 4000);
  EXPECT_EQ(w.story.songs[3], 0);
  EXPECT_EQ(w.story.songs[77], 2);
  EXPECT_EQ(w.garages.unlocked, 7u);
  EXPECT_EQ(w.garages.selected, -1);
  EXPECT_EQ(w.garages.items[9].part, -1);
  EXPECT_EQ(w.garages.garages[2].chip, -1);
  // The counts are unsigned, so a sum of 1 together with a 1 at the expected index proves that the
  // other entries are 0.
  int colours = 0, stickers = 0;
  for (uint8_t c : w.garages.colors_owned) colours += c;
  for (uint8_t s : w.garages.stickers_owned) stickers += s;
  EXPECT_EQ(colours, 1);
  EXPECT_EQ(w.garages.colors_owned[0], 1);
  EXPECT_EQ(stickers, 1);
  EXPECT_EQ(w.garages.stickers_owned[205], 1);
  const int16_t name[10] = {169, 200, 4, 177, 175, 157, -1, -1, -1, -1};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(w.profile.name[i], name[i]) << i;
  EXPECT_EQ(w.profile.wins, 0);
  EXPECT_EQ(w.profile.music.playlists[0][0], 77);
  EXPECT_EQ(w.rumble[2].entrants, 0);
  // Seat 0 takes the profile's buttons; the other seats keep theirs.
  EXPECT_EQ(w.player_buttons[0].control, 0);
  EXPECT_EQ(w.player_buttons[1].control, 1);

  w.profile.button_config.beginner = 1;
  // Seats 4 and -1 are out of range and must leave the seats as they are. They run before seat 3,
  // whose copy would hide a stray write.
  for (int seat : {4, -1}) save_apply_seat_buttons(w, seat);
  for (const PlayerButtons& b : w.player_buttons) EXPECT_EQ(b.beginner, 0);
  save_apply_seat_buttons(w, 3);
  EXPECT_EQ(w.player_buttons[3].beginner, 1);
}

TEST(SavesFolder, IsThePreferenceFolderFollowedBySaves) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("saves_test_" + std::to_string(::getpid()));
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  const std::string path = save_folder_path();
  EXPECT_EQ(path, (home / "Duskmantle" / "Duskmantle" / "saves").string());
  std::filesystem::remove_all(home);
}

}  // namespace
