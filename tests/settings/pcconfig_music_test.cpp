// Music mode on a fixture catalogue and game: MODE by owned songs, picking,
// the SONGS slots, previews in state 160, and the way back to SOUND.
#include "src/settings/pcconfig_music.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/frontend/frontend.h"
#include "src/settings/install_settings.h"
#include "src/settings/pcconfig.h"
#include "src/settings/pcconfig_pages.h"
#include "src/story/music.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

// Drives the music pages through their fill, change and accept calls on a made-up catalogue, with
// no drawing. Which songs can be chosen comes from the story's owned songs, playlists live in the
// profile, and the page, cursor and picked song live in the front end's screen state. Outside a
// fight an edit reaches the profile at once; during one it goes to a copy in the jukebox until it
// is committed. SetUp starts the front end in the PC CONFIG state.
class PcConfigMusic : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<World>();
    fe = std::make_unique<FrontEnd>();
    ui = std::make_unique<Ui>();
    fe->world = world.get();
    fe->install_settings = &settings;
    fe->current = kStatePcConfig;
    for (int32_t i = 0; i < kMusicSongCount; ++i) {
      MusicRecord r;
      r.id = i;
      r.wave = 100 + i;
      r.title = "\xE3\x80\x80Song" + std::to_string(i);
      r.artist = "Band";
      fe->jukebox.catalogue.push_back(r);
    }
    // A slot of -1 is empty. Zero would not do, since it is the id of the first song.
    for (auto& list : world->profile.music.playlists)
      for (int32_t& slot : list) slot = -1;
    pcconfig_reset_screen(fe->pc_config);
  }
  // Owns exactly the first n songs and clears the others, so a later call can also take songs
  // away.
  void own(int32_t n) {
    for (int32_t i = 0; i < kMusicOwnableRows; ++i) world->story.songs[i] = i < n ? 1 : 0;
  }
  // Song rows carry their text in title_text and other rows in value; this returns whichever one
  // is filled.
  std::string value(int32_t page, int32_t row) {
    PcConfigItem it;
    pcconfig_fill_music_item(*fe, page, row, it);
    return it.title_text.empty() ? it.value : it.title_text;
  }
  int32_t* slots() { return world->profile.music.playlists[0]; }
  std::unique_ptr<World> world;
  std::unique_ptr<FrontEnd> fe;
  std::unique_ptr<Ui> ui;
  InstallSettings settings;
};

// With no mode set, 12 owned songs still mean the playlist and 13 switch to shuffle. The first
// step starts from the mode shown, so shuffle moves on to repeat.
TEST_F(PcConfigMusic, ModeFollowsOwnedSongsUntilSet) {
  own(12);
  EXPECT_EQ(value(kPcPageMusic, 2), "PLAYLIST");
  own(13);
  EXPECT_EQ(value(kPcPageMusic, 2), "ALL SONGS SHUFFLE");
  EXPECT_TRUE(pcconfig_change_music_item(*fe, *ui, kPcPageMusic, 2, +1));
  EXPECT_EQ(settings.fight_music, kFightMusicRepeat);
  EXPECT_EQ(value(kPcPageMusic, 2), "ONE SONG REPEAT");
  EXPECT_TRUE(pcconfig_change_music_item(*fe, *ui, kPcPageMusic, 2, +1));
  EXPECT_EQ(settings.fight_music, kFightMusicPlaylist);  // never back to default
  PcConfigItem it;
  pcconfig_fill_music_item(*fe, kPcPageMusic, 0, it);
  EXPECT_TRUE(it.wide_value);
  EXPECT_TRUE(it.greyed);  // outside a fight the song can't be chosen
  EXPECT_EQ(it.help.rfind("In a fight's pause", 0), 0u);
}

TEST_F(PcConfigMusic, PickingWrapsOverTheOwnedSongs) {
  own(3);
  pcconfig_enter_music_mode(*fe, *ui, true);
  EXPECT_EQ(fe->pc_config.picked_row, 0);  // nothing playing: the first owned
  EXPECT_TRUE(pcconfig_change_music_item(*fe, *ui, kPcPageMusic, 1, -1));
  EXPECT_EQ(fe->pc_config.picked_row, 2);
  EXPECT_EQ(value(kPcPageMusic, 1), "\xE3\x80\x80Song2");
  own(1);
  // With a single owned song there is nothing to step to, so the change is refused.
  EXPECT_FALSE(pcconfig_change_music_item(*fe, *ui, kPcPageMusic, 1, +1));
}

TEST_F(PcConfigMusic, SongSlotsAddCycleAndClose) {
  own(5);
  // Slots start at row 2 of the page, so slot 3, the first empty one, is row 5.
  slots()[0] = 0, slots()[1] = 1, slots()[2] = 2;
  EXPECT_EQ(value(kPcPageSongs, 5), "EMPTY");  // the slot after three songs
  EXPECT_EQ(value(kPcPageSongs, 6), "");
  EXPECT_FALSE(pcconfig_change_music_item(*fe, *ui, kPcPageSongs, 6, +1));  // a later empty slot
  EXPECT_TRUE(pcconfig_change_music_item(*fe, *ui, kPcPageSongs, 5, +1));
  EXPECT_EQ(slots()[3], 0);  // the first owned
  slots()[3] = -1;
  EXPECT_TRUE(pcconfig_change_music_item(*fe, *ui, kPcPageSongs, 5, -1));
  EXPECT_EQ(slots()[3], 4);  // the last owned
  slots()[3] = -1;
  // Removing the second song closes the gap.
  slots()[1] = 0;  // place 1: left takes it to EMPTY
  // Row 3 is slot 1. Stepping left from the first owned song empties it, and song 2 moves down
  // from slot 2, so 0, 0, 2 becomes 0, 2, empty.
  EXPECT_TRUE(pcconfig_change_music_item(*fe, *ui, kPcPageSongs, 3, -1));
  EXPECT_EQ(slots()[0], 0);
  EXPECT_EQ(slots()[1], 2);
  EXPECT_EQ(slots()[2], -1);
  EXPECT_EQ(value(kPcPageSongs, 0), "LIST 1");
  // The list choice wraps: left from the first list lands on index 7.
  EXPECT_TRUE(pcconfig_change_music_item(*fe, *ui, kPcPageSongs, 0, -1));
  EXPECT_EQ(world->profile.music.selected, 7);
  EXPECT_TRUE(pcconfig_change_music_item(*fe, *ui, kPcPageSongs, 1, +1));
  EXPECT_EQ(value(kPcPageSongs, 1), "RANDOM");
}

TEST_F(PcConfigMusic, EditsInAFightGoToTheCopyUntilCommitted) {
  own(5);
  fe->fight.fight_running = 1;
  fe->current = 6;
  slots()[0] = 1;
  // Row 3 is slot 1, the first empty slot after the one song set above, so the step right puts
  // song 0 there, but only in the copy.
  EXPECT_TRUE(pcconfig_change_music_item(*fe, *ui, kPcPageSongs, 3, +1));
  EXPECT_EQ(slots()[1], -1);  // the game record waits
  EXPECT_EQ(fe->jukebox.fight_edit_copy.playlists[0][1], 0);
  EXPECT_EQ(value(kPcPageSongs, 3), "\xE3\x80\x80Song0");  // read from the copy
  pcconfig_commit_playlist(*fe);
  EXPECT_EQ(slots()[1], 0);
  fe->current = 42;  // free play keeps its own track
  std::string why;
  EXPECT_FALSE(pcconfig_music_reason(*fe, &why));
  EXPECT_EQ(why, "The test drive and free play keep their own track.");
}

TEST_F(PcConfigMusic, PreviewInState160AndBackToSound) {
  own(2);
  pcconfig_enter_music_mode(*fe, *ui, true);
  EXPECT_TRUE(pcconfig_accept_music_item(*fe, *ui, kPcPageMusic, 1));
  EXPECT_TRUE(fe->pc_config.song_previewed);
  pcconfig_return_to_sound(*fe, *ui);
  EXPECT_FALSE(fe->pc_config.music_mode);
  EXPECT_EQ(fe->pc_config.page, kPcPageSound);
  EXPECT_EQ(fe->pc_config.cursor, pcconfig_music_item_row());
  EXPECT_FALSE(fe->pc_config.song_previewed);
  // Cursor 2 is the first slot row of SONGS, below the list and order rows.
  EXPECT_TRUE(pcconfig_accept_music_item(*fe, *ui, kPcPageMusic, 3));  // EDIT PLAYLIST opens SONGS
  EXPECT_EQ(fe->pc_config.page, kPcPageSongs);
  EXPECT_EQ(fe->pc_config.cursor, 2);
}

}  // namespace
