#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/story/music.h"
#include "src/ui/ui_kit.h"
#include "src/world/profile.h"
#include "src/world/story_progress.h"
#include "tests/audio/audio_fixtures.h"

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
  std::string text = song_form(0, " (bio 0)") + song_form(1) + song_form(2, " (bio 26)") + song_form(3, " (bio 0x1f)") +
                     song_form(4, " (bio 010) (jacket_sprite 7) (artist \"a b\")") +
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
    music_jukebox_shuffle(j, p.music);
    std::set<int> seen;
    bool cheap = false;
    for (int16_t s : p.music.zerer_ara_stock) {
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
  for (auto& list : p.music.playlists)
    for (int32_t& s : list) s = -1;
  p.music.selected = 2;
  p.music.playlists[2][0] = 77;
  p.music.playlists[2][1] = 3;   // not owned
  p.music.playlists[2][2] = 81;  // no such row
  p.music.playlists[2][3] = 10;
  story.songs[77] = 2;
  story.songs[10] = 1;
  story.songs[81] = 1;
  music_jukebox_reset(j, story, p.music);
  EXPECT_EQ(j.slot, -1);
  EXPECT_EQ(j.fight_countdown, 0);
  const int32_t waves[12] = {177, -1, -1, 110, -1, -1, -1, -1, -1, -1, -1, -1};
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(j.slot_wave[k], waves[k]) << k;
    EXPECT_EQ(j.slot_done[k], waves[k] < 0 ? 1 : 0) << k;
  }
  for (int32_t bad : {8, -1}) {
    p.music.selected = bad;
    music_jukebox_refresh(j, story, p.music);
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

// An audio engine without a device whose music table names one short WAV
// for every track: a play starts at once, and a song "ends" when the test
// stops it.
struct MusicRig {
  std::string root =
      audio_test::make_root("music_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  AudioPtr engine;
  Ui ui;
  Jukebox j;
  StoryProgress story;
  MusicBlock block;

  MusicRig() {
    EXPECT_TRUE(audio_test::write_wav16(root + "/audio/music/t.wav", 44100, 2, std::vector<int16_t>(64, 0)));
    std::string table;
    for (int t = 0; t < AUDIO_MUSIC_TRACKS; ++t)
      table += "(track (index " + std::to_string(t) + ") (file \"audio/music/t.wav\"))\n";
    audio_test::write_text(root + "/audio/music.sexp", table);
    engine = audio_test::quiet_engine(root);
    ui.audio = engine.get();
    std::string error;
    EXPECT_TRUE(read(j, catalogue_text(81), error)) << error;
    for (auto& list : block.playlists) std::fill(std::begin(list), std::end(list), -1);
  }
  ~MusicRig() {
    engine.reset();
    std::filesystem::remove_all(root);
  }
  void own(std::initializer_list<int> rows) {
    for (int r : rows) story.songs[r] = 2;
  }
  void playlist(std::initializer_list<int> rows) {
    int k = 0;
    for (int r : rows) block.playlists[0][k++] = r;
    music_jukebox_refresh(j, story, block);
  }
  // The song that plays now ends.
  void end_song() { engine->stop_music(0); }
  // Steps the fight music until a song starts: the update count it took
  // and the catalogue row (or the track for a theme), -1 when none began.
  std::pair<int, int> next_fight_song(int mode, int tournament = 0, int limit = 2000) {
    for (int n = 1; n <= limit; ++n) {
      music_fight_music_step(j, ui, story, block, tournament, mode);
      if (engine->music_playing()) {
        const MusicRecord* r = music_row_by_wave(j, ui.current_music());
        return {n, r ? r->id : ui.current_music()};
      }
    }
    return {-1, -1};
  }
  std::vector<int> fight_songs(int mode, int count) {
    std::vector<int> rows;
    for (int i = 0; i < count; ++i) {
      rows.push_back(next_fight_song(mode).second);
      end_song();
    }
    return rows;
  }
};

// The menu generator, written out again so the tests do not call the code
// under test for their expectations.
struct Lcg {
  uint32_t x;
  int below(int n) {
    x = x * 214013u + 2531011u;
    return static_cast<int>(((x >> 16) & 0x7fff) * static_cast<uint32_t>(n) >> 15);
  }
};

TEST(MusicFight, FirstSongStartsThreeSecondsAfterTheFirstUpdates) {
  for (int cadence : {60, 30}) {
    MusicRig rig;
    rig.ui.cadence = cadence;
    rig.own({77});
    rig.playlist({77});
    // -1 on the first update, 3 s on the second, the song 3 s after that.
    EXPECT_EQ(rig.next_fight_song(kMusicPlaylist), std::make_pair(2 + 3 * cadence, 77)) << cadence;
    rig.end_song();
    // The update that finds the song over waits 3 s again.
    EXPECT_EQ(rig.next_fight_song(kMusicPlaylist), std::make_pair(2 + 3 * cadence, 77)) << cadence;
    EXPECT_EQ(rig.j.history_count, 1);
  }
}

TEST(MusicFight, PlaylistInOrderAndAtRandom) {
  MusicRig rig;
  rig.own({3, 5, 9, 11});
  rig.playlist({3, 5, -1, 9});
  EXPECT_EQ(rig.fight_songs(kMusicPlaylist, 5), (std::vector<int>{3, 5, 3, 5, 3}));

  // At random every slot plays once a cycle; the picks follow menu_seed
  // from its start value 1.
  MusicRig r2;
  r2.own({3, 5, 9, 11});
  r2.block.random = 1;
  r2.playlist({3, 5, -1, 9});
  Lcg lcg{1};
  std::vector<int> expect;
  for (int cycle = 0; cycle < 2; ++cycle) {
    std::vector<int> left = {3, 5, 9};
    // A cycle that has played every slot draws once in vain first.
    if (cycle > 0) lcg.below(1);
    while (!left.empty()) {
      const int r = lcg.below(static_cast<int>(left.size()));
      expect.push_back(left[static_cast<size_t>(r)]);
      left.erase(left.begin() + r);
    }
  }
  EXPECT_EQ(r2.fight_songs(kMusicPlaylist, 6), expect);

  // A playlist whose first slot is empty plays nothing.
  MusicRig r3;
  r3.own({3, 5});
  r3.playlist({-1, 3, 5});
  EXPECT_EQ(r3.next_fight_song(kMusicPlaylist).first, -1);
}

TEST(MusicFight, ShuffleFromASetSeedKeepsTheLastSongAway) {
  MusicRig rig;
  rig.own({2, 4, 6, 8, 81});  // 81 is beyond the fight rows
  rig.j.shuffle_seed = 12345;
  Lcg lcg{12345};
  std::vector<int> order = {2, 4, 6, 8};
  for (int k = 4; k >= 2; --k) std::swap(order[static_cast<size_t>(k - 1)], order[static_cast<size_t>(lcg.below(k))]);
  EXPECT_EQ(rig.fight_songs(kMusicShuffle, 4), order);

  // The next order would begin with the song just heard: first and last swap.
  bool found = false;
  for (uint32_t seed = 2; seed < 5000 && !found; ++seed) {
    Lcg probe{seed};
    std::vector<int> o = {2, 4, 6, 8};
    for (int k = 4; k >= 2; --k) std::swap(o[static_cast<size_t>(k - 1)], o[static_cast<size_t>(probe.below(k))]);
    if (o[0] != 6) continue;
    found = true;
    MusicRig r2;
    r2.own({2, 4, 6, 8});
    r2.j.shuffle_seed = seed;
    r2.j.history[0] = 6;
    r2.j.history_count = 1;
    std::swap(o.front(), o.back());
    EXPECT_EQ(r2.fight_songs(kMusicShuffle, 4), o) << seed;
  }
  EXPECT_TRUE(found);
}

TEST(MusicHistory, CapNoRepeatsAndPrevious) {
  MusicRig rig;
  for (int r = 0; r < 40; ++r) rig.own({r});
  for (int r = 0; r < 40; ++r) {
    music_jukebox_play(rig.j, rig.ui, r);
    music_jukebox_play(rig.j, rig.ui, r);
  }
  music_jukebox_play(rig.j, rig.ui, 80);  // above 77: not kept
  ASSERT_EQ(rig.j.history_count, 32);
  EXPECT_EQ(rig.j.history[0], 8);
  EXPECT_EQ(rig.j.history[31], 39);
  EXPECT_EQ(rig.j.fight_countdown, -1);

  // Back from [x, y] with y playing: y is dropped and x plays; again with
  // x playing, the one entry left plays again.
  MusicRig r2;
  r2.own({10, 20});
  music_jukebox_play(r2.j, r2.ui, 10);
  music_jukebox_play(r2.j, r2.ui, 20);
  music_jukebox_next(r2.j, r2.ui, r2.story, r2.block, kMusicPlaylist, -1);
  EXPECT_EQ(music_playing_song_row(r2.j, r2.ui), 10);
  EXPECT_EQ(r2.j.history_count, 1);
  r2.end_song();
  music_jukebox_next(r2.j, r2.ui, r2.story, r2.block, kMusicPlaylist, -1);
  EXPECT_EQ(music_playing_song_row(r2.j, r2.ui), 10);
  EXPECT_EQ(r2.j.history_count, 1);
}

TEST(MusicFight, RepeatModeAndItsNext) {
  MusicRig rig;
  rig.own({4, 7, 12});
  rig.playlist({-1, 12, 4});
  // No repeat song yet: the first owned song of the selected playlist.
  EXPECT_EQ(rig.fight_songs(kMusicRepeat, 2), (std::vector<int>{12, 12}));
  const struct { int step, expect; } steps[] = {{1, 4}, {1, 7}, {1, 12}, {-1, 7}, {0, 7}, {2, 4}};
  for (const auto& s : steps) {
    rig.end_song();
    music_jukebox_next(rig.j, rig.ui, rig.story, rig.block, kMusicRepeat, s.step);
    EXPECT_EQ(rig.j.repeat_song, s.expect) << s.step;
    EXPECT_EQ(music_playing_song_row(rig.j, rig.ui), s.expect) << s.step;
    EXPECT_EQ(rig.j.fight_countdown, -1);
  }
  // Nothing owned: no repeat song and nothing plays.
  MusicRig none;
  none.end_song();
  music_jukebox_next(none.j, none.ui, none.story, none.block, kMusicRepeat, 1);
  EXPECT_EQ(none.j.repeat_song, -1);
  EXPECT_FALSE(none.engine->music_playing());
}

TEST(MusicFight, ModesThemesAndTheSongLine) {
  StoryProgress story;
  for (int r = 0; r < 12; ++r) story.songs[r] = 1;
  story.songs[80] = 2;  // rows above 77 do not count
  for (int setting : {-1, 3, 7}) EXPECT_EQ(music_effective_fight_mode(story, setting), kMusicPlaylist) << setting;
  story.songs[12] = 1;
  for (int setting : {-1, 3, 7}) EXPECT_EQ(music_effective_fight_mode(story, setting), kMusicShuffle) << setting;
  for (int setting : {0, 1, 2}) EXPECT_EQ(music_effective_fight_mode(story, setting), setting);

  const int themes[][2] = {{14, 190}, {31, 53}, {48, 63}, {49, 58}};
  for (const auto& t : themes) {
    MusicRig rig;
    rig.own({77});
    rig.playlist({77});
    EXPECT_TRUE(music_own_theme_tournament(t[0]));
    EXPECT_EQ(rig.next_fight_song(kMusicPlaylist, t[0]).second, t[1]) << t[0];
    EXPECT_EQ(rig.j.history_count, 0);
  }
  EXPECT_FALSE(music_own_theme_tournament(13));

  MusicRecord r;
  r.title = "Ab";
  r.artist = "C";
  EXPECT_EQ(music_song_line(r),
            "\xe3\x80\x8a"
            "Ab\xe3\x80\x80\xef\xbc\x9a"
            "C\xe3\x80\x80\xe3\x80\x8b\xe3\x80\x80\xe3\x80\x80\xe3\x80\x80\xe3\x80\x80\xe3\x80\x80");
}

TEST(MusicFight, EditCopyStandsInWhileActive) {
  Jukebox j;
  PilotProfile profile;
  EXPECT_EQ(&music_fight_block(j, profile), &profile.music);
  j.fight_edit_active = 1;
  EXPECT_EQ(&music_fight_block(j, profile), &j.fight_edit_copy);
}

}  // namespace
