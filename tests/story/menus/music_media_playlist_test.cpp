// The media player: catalogue pages, the playlist's limits, the new mark
// until the first leave, the confirm question, the rename trip through the
// name entry, the title's place, the write-back with the jukebox refresh,
// and a save owning songs past the catalogue's 81 rows.
#include <gtest/gtest.h>

#include "src/story/music_media_playlist.h"
#include "tests/story/menus/town_menus_fixture.h"

namespace {

using namespace town_menus_test;

// Drives the player through its own updates: tests set cursor fields in the screen's record by
// hand, then press with held(), which runs one update. open() brings songs and playlists from the
// World into the record, and leave_state() carries the edits back.
struct MediaTest : MenusFixture {
  MediaPlaylistScreen& media() { return fe.screen.record<MediaPlaylistScreen>(); }
  void SetUp() override {
    MenusFixture::SetUp();
    if (HasFatalFailure()) return;
    // -1 marks an empty entry, so a test can tell the songs it added from the rest of a list.
    for (auto& list : world->profile.music.playlists)
      for (int32_t& s : list) s = -1;
    set_cadence(33, 60);
  }
  // Both ends count: own(0, 14) gives fifteen songs. State 2 is a song without the new mark, state
  // 1 one that still carries it.
  void own(int32_t first, int32_t last, uint8_t state = 2) {
    for (int32_t s = first; s <= last; ++s) world->story.songs[s] = state;
  }
  // `from` is the state the player comes from; 22, the name entry, can bring back a saved copy of
  // the edits. A failed ASSERT in here ends this helper, not the test that called it.
  void open(int32_t from = 13) {
    enter(33, from);
    ASSERT_TRUE(run_to_phase(kMediaMenu));
    updates(60);  // the panel opens with its songs before the menu listens
  }
  // Needs the menu phase. The press gets a single update, so callers use run_to_phase() for a page
  // that opens later.
  void choose_item(int32_t item) {
    media().menu = item;
    held(kA);
  }
  // Menu -> the catalogue of playlist `list`, ready for input.
  void open_catalogue(int32_t list) {
    choose_item(kMediaItemEdit);
    ASSERT_TRUE(run_to_phase(kMediaPickEdit));
    media().list = list;
    held(kA);
    ASSERT_EQ(fe.screen.phase, kMediaCatalogue);
    updates(69);
  }
  // The write-back to the profile happens in this call. gtest holds one stdout capture at a time,
  // so it is closed again here and its text dropped.
  void leave_state() {
    testing::internal::CaptureStdout();
    state_leave(fe, ui);
    testing::internal::GetCapturedStdout();
  }
};

TEST(MediaPages, FifteenCellsAPageAtLeastOne) {
  // Owned songs over fifteen, rounded up: 81 fill five pages and leave 6 for a sixth. With none
  // owned there is still one page to stand on.
  const struct { int32_t owned, pages; } cases[] = {{0, 1}, {1, 1}, {15, 1}, {16, 2}, {30, 2}, {31, 3}, {81, 6}};
  for (const auto& c : cases) EXPECT_EQ(music_media_pages(c.owned), c.pages) << c.owned;
}

TEST(MediaTitle, TrailingEmptyGlyphsAndSpacesAreNotCounted) {
  // The length runs to the last visible glyph: {5, 0, 6} gives 3 because a glyph follows the inner
  // 0, {5, 0, 0} gives 1. A ninth glyph isn't counted, so a full name gives 8.
  const struct {
    int16_t name[9];
    int32_t length;
  } cases[] = {{{5, 6, 7, 8, 9, 10, 11, 12, -1}, 8},
               {{5, 6, 7, 8, 9, 10, 11, 12, 13}, 8},
               {{5, 0, 0, -1, -1, -1, -1, -1, -1}, 1},
               {{5, 0, 6, -1, -1, -1, -1, -1, -1}, 3},
               {{-1, -1, -1, -1, -1, -1, -1, -1, -1}, 0}};
  for (const auto& c : cases) EXPECT_EQ(music_media_title_length(c.name), c.length);
}

TEST_F(MediaTest, FifteenOwnedSongsKeepOnePageAndSixteenTurn) {
  own(0, 14);
  open();
  EXPECT_EQ(media().owned_count, 15);
  open_catalogue(0);
  held(kRightTrigger);
  EXPECT_EQ(media().page, 0);
  EXPECT_EQ(media().right_blink, 0);
  leave_state();
  own(15, 15);
  open();
  EXPECT_EQ(media().pages, 2);
  open_catalogue(0);
  held(kRightTrigger);
  EXPECT_EQ(media().page, 1);
  // Page 1, cell 0 is owned song 1 * 15 + 0 = 15; the cell after it has no song and reads -1.
  EXPECT_EQ(music_media_cell_song(media(), 1, 0), 15);
  EXPECT_EQ(music_media_cell_song(media(), 1, 1), -1);
  held(kRightTrigger);  // wraps
  EXPECT_EQ(media().page, 0);
}

TEST_F(MediaTest, APlaylistTakesTwelveSongsAndRemovingFromEmptyDoesNothing) {
  own(0, 20);
  open();
  open_catalogue(2);
  held(kX);
  EXPECT_EQ(media().lengths[2], 0);
  EXPECT_EQ(plays_of(0, 8), 0);
  // Cell i is at column i % 5, row i / 5, and holds song i because songs 0 to 20 are owned. The
  // thirteenth press, i = 12, meets a full list and adds nothing.
  for (int i = 0; i < 13; ++i) {
    media().column = i % 5;
    media().row = (i / 5) % 3;
    held(kA);
  }
  EXPECT_EQ(media().lengths[2], 12);
  EXPECT_EQ(media().songs[2][11], 11);
  held(kX);
  EXPECT_EQ(media().lengths[2], 11);
  EXPECT_EQ(media().songs[2][11], -1);
  EXPECT_EQ(plays_of(0, 8), 1);
}

TEST_F(MediaTest, BackingOutOfTheConfirmKeepsTheFightsPlaylist) {
  world->profile.music.selected = 3;
  open();
  choose_item(kMediaItemChoose);
  ASSERT_TRUE(run_to_phase(kMediaChoose));
  EXPECT_EQ(media().list, 3);
  held(kDown);
  held(kA);
  EXPECT_EQ(media().confirm, 1);
  held(kBack);  // withdraws the question
  EXPECT_EQ(media().confirm, 0);
  EXPECT_EQ(fe.screen.phase, kMediaChoose);
  held(kBack);
  EXPECT_EQ(media().fights_list, 3);
  EXPECT_EQ(media().list, 3);
  ASSERT_TRUE(run_to_phase(kMediaMenu));
  // Asked and confirmed: the choice is taken.
  choose_item(kMediaItemChoose);
  ASSERT_TRUE(run_to_phase(kMediaChoose));
  // Up goes from playlist 3 to 2. The first accept asks, the second answers, and the fights'
  // playlist changes with the answer.
  held(kUp);
  held(kA);
  held(kA);
  EXPECT_EQ(media().confirm, 2);
  EXPECT_EQ(media().fights_list, 2);
}

TEST_F(MediaTest, BoughtSongsCarryTheNewMarkUntilTheFirstLeaveThenTheWriteBack) {
  own(0, 3);
  own(4, 4, 1);  // just bought in the shop
  world->profile.music.selected = 0;
  open();
  open_catalogue(5);
  const SpriteSlot mark{700, 10, 10, 258, 0xFFFFFFFFu, 1, 0};
  table("media_playlist", "media_sprites_4").sprite_slots = {SpriteSlot{}, SpriteSlot{}, SpriteSlot{},
                                                             SpriteSlot{}, SpriteSlot{}, mark};
  update();
  ASSERT_EQ(drawn(700).size(), 1u);
  // One mark for the one song in state 1, at column 4: 10 + 4 * 47 = 198.
  EXPECT_EQ(drawn(700)[0].position[0], 10 + 4 * 47);
  // Song 4 goes in before song 1, so the write-back below also shows that the order of choice is
  // kept.
  media().column = 4;
  held(kA);
  media().column = 1;
  held(kA);
  // Random on, the fights take playlist 5.
  media().row = kMediaDoneRow;
  held(kA);
  held(kBack);
  ASSERT_TRUE(run_to_phase(kMediaMenu));
  choose_item(kMediaItemRandom);
  held(kRight);
  held(kA);
  EXPECT_EQ(media().random, 1);
  EXPECT_EQ(world->profile.music.random, 0);  // the profile changes only at the leave
  media().fights_list = 5;
  choose_item(kMediaItemLeave);
  ASSERT_TRUE(run_to_phase(kMediaDone));
  EXPECT_EQ(fe.exit_code, 0);
  leave_state();
  const MusicBlock& b = world->profile.music;
  EXPECT_EQ(b.selected, 5);
  EXPECT_EQ(b.random, 1);
  EXPECT_EQ(b.playlists[5][0], 4);
  EXPECT_EQ(b.playlists[5][1], 1);
  EXPECT_EQ(b.playlists[5][2], -1);
  EXPECT_EQ(world->story.songs[4], 2);
  // The fixture gives song n the wave 100 + n, so songs 4 and 1 become 104 and 101, and the empty
  // third entry becomes -1.
  EXPECT_EQ(fe.jukebox.slot_wave[0], 104);
  EXPECT_EQ(fe.jukebox.slot_wave[1], 101);
  EXPECT_EQ(fe.jukebox.slot_wave[2], -1);
  // Opened again: no new mark.
  open();
  open_catalogue(0);
  update();
  EXPECT_TRUE(drawn(700).empty());
}

TEST_F(MediaTest, TheRenameTripKeepsUnsavedEditsAndTheMenu) {
  own(0, 9);
  world->profile.music.selected = 1;
  open();
  open_catalogue(6);
  held(kA);  // song 0 into playlist 6
  media().row = kMediaDoneRow;
  held(kA);
  held(kBack);
  ASSERT_TRUE(run_to_phase(kMediaMenu));
  choose_item(kMediaItemChoose);
  ASSERT_TRUE(run_to_phase(kMediaChoose));
  held(kDown);
  held(kA);
  held(kA);  // the fights take playlist 2
  ASSERT_TRUE(run_to_phase(kMediaMenu));
  media().list = 6;
  choose_item(kMediaItemRename);
  update();
  EXPECT_EQ(fe.exit_code, 1);
  EXPECT_EQ(fe.name_kind, 3);
  // This compares addresses, not glyphs: the name entry must be handed the profile's own name 6 to
  // write into.
  EXPECT_EQ(frontend_name_glyphs(fe), world->profile.music.playlist_names[6]);
  leave_state();
  // The name entry writes the name in place.
  world->profile.music.playlist_names[6][0] = 42;
  world->profile.music.playlists[6][0] = 9;  // the write-back owns the playlists
  // The saved copy wins over the profile: playlist 6 still starts with song 0, not the 9 just
  // written. The visit also uses the copy up.
  open(22);
  EXPECT_EQ(media().menu, kMediaItemRename);
  EXPECT_EQ(media().came_from, 22);
  EXPECT_EQ(media().fights_list, 2);
  EXPECT_EQ(media().songs[6][0], 0);
  EXPECT_EQ(media().lengths[6], 1);
  EXPECT_FALSE(fe.media_saved_set);
  EXPECT_EQ(world->profile.music.playlist_names[6][0], 42);
  // Coming from 22 without a saved copy reads the World.
  leave_state();
  // The leave before this wrote song 0 over the profile's 9, so the World now gives the same song,
  // while the menu no longer stands on rename.
  open(22);
  EXPECT_EQ(media().menu, kMediaItemChoose);
  EXPECT_EQ(media().songs[6][0], 0);
}

TEST_F(MediaTest, ASavedChoiceOutsideTheEightPlaylistsIsNeitherReadPastNorChanged) {
  own(0, 3);
  // Playlists run 0 to 7. The cursor is held at 7, but the fights' choice keeps 9, so leaving
  // without a new choice writes back the same value.
  world->profile.music.selected = 9;
  open();
  EXPECT_EQ(media().list, 7);
  EXPECT_EQ(media().fights_list, 9);
  choose_item(kMediaItemChoose);
  ASSERT_TRUE(run_to_phase(kMediaChoose));
  EXPECT_EQ(media().list, 7);
  held(kBack);
  ASSERT_TRUE(run_to_phase(kMediaMenu));
  choose_item(kMediaItemLeave);
  ASSERT_TRUE(run_to_phase(kMediaDone));
  leave_state();
  EXPECT_EQ(world->profile.music.selected, 9);
}

TEST_F(MediaTest, TheTitleIsCentredOnItsGlyphs) {
  ui.font.left.assign(200, 0);
  ui.font.advance.assign(200, 18);
  const struct {
    int16_t name[9];
    float x;
  } cases[] = {{{1, 2, 3, 4, 5, 6, 7, 8, -1}, 248}, {{7, -1, -1, -1, -1, -1, -1, -1, -1}, 311}};
  // The centre is x 320 at 18 pixels a glyph: eight glyphs are 144 wide and start at 320 - 72 =
  // 248, one starts at 320 - 9 = 311.
  for (const auto& c : cases) {
    std::copy(std::begin(c.name), std::end(c.name), world->profile.music.playlist_names[0]);
    world->profile.music.selected = 0;
    open();
    float left = 1e9f;
    for (const SpriteQuad& q : ui.sprites)
      if (q.texture_ref == kGlyphAtlasSprite && q.position[1] >= 100 && q.position[1] < 130)
        left = std::min(left, q.position[0]);
    EXPECT_EQ(left, c.x);
    leave_state();
  }
}

TEST_F(MediaTest, SongsPastTheCatalogueNeitherPageNorReadPastTheOwnedRows) {
  own(0, 191);  // a save may own every song the story counts
  open();
  // 192 songs are owned but the catalogue has 81 rows, so the count stops there.
  EXPECT_EQ(media().owned_count, 81);
  EXPECT_EQ(media().pages, 6);
  open_catalogue(0);
  held(kLeftTrigger);  // to the last page: rows 75..80, then empty cells
  EXPECT_EQ(media().page, 5);
  EXPECT_EQ(music_media_cell_song(media(), 5, 5), 80);
  EXPECT_EQ(music_media_cell_song(media(), 5, 6), -1);
  // Row 2, column 4 is cell 14, past the last song in cell 5, so neither button may act. Row 1,
  // column 0 below is cell 5 and gives song 80.
  media().row = 2;
  media().column = 4;
  held(kA);
  held(kY);
  EXPECT_EQ(media().lengths[0], 0);
  EXPECT_EQ(fe.screen.phase, kMediaCatalogue);
  media().row = 1;
  media().column = 0;
  held(kA);
  EXPECT_EQ(media().songs[0][0], 80);
}

}  // namespace
