#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/story/music.h"
#include "src/ui/ui_kit.h"
#include "src/world/profile.h"
#include "src/world/story_progress.h"

namespace {

std::string song_form(int id, const std::string& extra = "") {
  return "(song (id " + std::to_string(id) + ") (wave " + std::to_string(100 + id) + ") (title \"t" +
         std::to_string(id) + "\")" + extra + ")\n";
}

std::string catalogue_text(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += song_form(i);
  return text;
}

bool read(Jukebox& j, const std::string& text, std::string& error) {
  lsexp::SexpDocument doc = lsexp::sexp_parse(text);
  return music_read_catalogue(j, doc, error);
}

TEST(MusicCatalogue, NeedsExactly81SongsInOrder) {
  std::string swapped;
  for (int i = 0; i < 81; ++i) swapped += song_form(i == 4 ? 5 : i == 5 ? 4 : i);
  const struct {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"81", catalogue_text(81), true},
      {"80", catalogue_text(80), false},
      {"82", catalogue_text(82), false},
      {"5 before 4", swapped, false},
      {"other forms ignored", "(album (id 0))\n" + catalogue_text(81), true},
  };
  for (const auto& c : cases) {
    Jukebox j;
    std::string error;
    EXPECT_EQ(read(j, c.text, error), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(error, "tables/music.sexp: expected 81 songs") << c.what;
    }
  }
}

TEST(MusicCatalogue, RowFieldsAndBioNames) {
  std::string text = song_form(0, " (bio 0)") + song_form(1) + song_form(2, " (bio 26)") +
                     song_form(3, " (bio 0x1f)") + song_form(4, " (bio 010) (jacket_sprite 7) (artist \"a b\")") +
                     "(song (id 5) (wave x) (bio nonsense))\n";
  for (int i = 6; i < 81; ++i) text += song_form(i);
  Jukebox j;
  std::string error;
  ASSERT_TRUE(read(j, text, error)) << error;
  EXPECT_EQ(j.catalogue[0].bio, "");
  EXPECT_EQ(j.catalogue[1].bio, "");
  EXPECT_EQ(j.catalogue[2].bio, "bio_1a");
  EXPECT_EQ(j.catalogue[3].bio, "bio_1f");
  EXPECT_EQ(j.catalogue[4].bio, "bio_8");
  EXPECT_EQ(j.catalogue[4].jacket_sprite, 7);
  EXPECT_EQ(j.catalogue[4].chart_sprite, -1);
  EXPECT_EQ(j.catalogue[4].artist, "a b");
  EXPECT_EQ(j.catalogue[4].title, "t4");
  EXPECT_EQ(j.catalogue[5].wave, -1);
  EXPECT_EQ(j.catalogue[5].bio, "");
  EXPECT_EQ(j.catalogue[5].title, "");
  EXPECT_EQ(music_song_row(j, 81), nullptr);
  EXPECT_EQ(music_song_row(j, -1), nullptr);
}

TEST(MusicJukebox, StockIsTenDistinctSongsWithACheapOne) {
  Jukebox j;
  PilotProfile p;
  for (int night = 0; night < 2000; ++night) {
    music_jukebox_shuffle(j, p);
    std::set<int> seen;
    bool cheap = false;
    for (int16_t s : p.zerer_ara_stock) {
      EXPECT_TRUE(s >= 0 && s < 77) << s;
      seen.insert(s);
      cheap |= s < 5;
    }
    ASSERT_EQ(seen.size(), 10u) << "night " << night;
    ASSERT_TRUE(cheap) << "night " << night;
  }
}

TEST(MusicJukebox, RefreshPlaysOnlyOwnedCatalogueSongs) {
  Jukebox j;
  std::string error;
  ASSERT_TRUE(read(j, catalogue_text(81), error));
  StoryProgress story;
  PilotProfile p;
  for (auto& list : p.playlists)
    for (int32_t& s : list) s = -1;
  p.selected_playlist = 2;
  p.playlists[2][0] = 77;
  p.playlists[2][1] = 3;   // not owned
  p.playlists[2][2] = 81;  // no such row
  p.playlists[2][3] = 10;
  story.songs[77] = 2;
  story.songs[10] = 1;
  story.songs[81] = 1;
  music_jukebox_reset(j, story, p);
  EXPECT_EQ(j.slot, -1);
  EXPECT_EQ(j.fight_countdown, 0);
  const int32_t waves[12] = {177, -1, -1, 110, -1, -1, -1, -1, -1, -1, -1, -1};
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(j.slot_wave[k], waves[k]) << k;
    EXPECT_EQ(j.slot_done[k], waves[k] < 0 ? 1 : 0) << k;
  }
  for (int32_t bad : {8, -1}) {
    p.selected_playlist = bad;
    music_jukebox_refresh(j, story, p);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(j.slot_wave[k], -1) << bad;
  }
}

TEST(MusicMenu, OrderCyclesAndSilenceWithoutAudio) {
  Jukebox j;
  std::string error;
  ASSERT_TRUE(read(j, catalogue_text(81), error));
  Ui ui;  // no audio engine
  music_menu_step(j, ui, 1.0f, 0);
  ASSERT_EQ(j.menu_ready, 1);
  std::set<int32_t> order(std::begin(j.menu_order), std::end(j.menu_order));
  EXPECT_EQ(order.size(), 16u);
  for (int32_t row : order) EXPECT_TRUE(row >= 0 && row < 81);
  // The first step "plays" and waits; with nothing playing it stays at -1.
  EXPECT_EQ(j.menu_countdown, -1);
  music_menu_step(j, ui, 1.0f, 1);
  music_menu_step(j, ui, 1.0f, 2);
  EXPECT_EQ(j.menu_countdown, -1);

  // A countdown counts down once a tick, and a repeated tick does nothing.
  j.menu_countdown = 2;
  music_menu_step(j, ui, 1.0f, 3);
  music_menu_step(j, ui, 1.0f, 3);
  EXPECT_EQ(j.menu_countdown, 1);

  // Every entry plays once before any plays again.
  int tick = 10;
  for (int cycle = 0; cycle < 2; ++cycle) {
    for (int n = cycle == 0 ? 1 : 0; n < 16; ++n) {
      j.menu_countdown = 0;
      music_menu_step(j, ui, 1.0f, tick++);
    }
    for (uint8_t p : j.menu_played) EXPECT_EQ(p, 1) << cycle;
  }
  j.menu_countdown = 0;
  music_menu_step(j, ui, 1.0f, tick++);
  int played = 0;
  for (uint8_t p : j.menu_played) played += p;
  EXPECT_EQ(played, 1);
}

}  // namespace
