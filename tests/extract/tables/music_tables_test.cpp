// The music writer on a synthetic executable: which tracks the player's
// folder holds (names compared without ASCII case), the catalogue's text
// arrays and bio addresses, read back by the catalogue reader, and the stop
// when the track table can't be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "src/story/music.h"
#include "tests/extract/tables/tables_test_util.h"
#include "tools/extract/tables/music_tables.h"

namespace {

namespace fs = std::filesystem;

// A song record ends with the 32-bit field at 0x1A8, and 0x1A8 + 4 = 428, so records follow each
// other without a gap.
constexpr uint32_t kTracks = 0x254398, kSongs = 0x1EFCC8, kSongStride = 428;

// copy plays the player's folder and out receives the tables. write() keeps both output streams,
// so a test can check the summary line on stdout and the failure message on stderr after the call.
struct MusicTables : TableXbeWriter {
  fixtures::DataFolder copy{"music_copy"};
  std::string out_text, err_text;

  // The writer over a folder source at copy's root.
  bool write() {
    open();
    source.disc.path = copy.root;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = cook_table_write_music(writer);
    // Text still in stdio's buffer is pushed out while stdout is redirected, so the summary line
    // lands in the capture.
    std::fflush(stdout);
    out_text = testing::internal::GetCapturedStdout();
    err_text = testing::internal::GetCapturedStderr();
    return ok;
  }
  // Row lines with their continuations joined back into one line.
  std::vector<std::string> rows(const std::string& name) {
    std::vector<std::string> lines = table_row_lines(out.path("tables/" + name + ".sexp"));
    // A wrapped row continues with a line break and two spaces. Erasing the break and one space
    // leaves a single space, so the row reads as if it had never been wrapped.
    for (std::string& l : lines)
      for (size_t nl; (nl = l.find("\n ")) != std::string::npos;) l.erase(nl, 2);
    return lines;
  }
};

TEST_F(MusicTables, TracksOnTheDiscWhateverTheirCase) {
  xbe.put_u32(kTracks + 4 * 1, xbe.put_text("BGM001.ADX"));
  xbe.put_u32(kTracks + 4 * 2, xbe.put_text("Bgm002.adx"));
  xbe.put_u32(kTracks + 4 * 3, xbe.put_text("BGM003.ADX"));  // a folder of that name
  xbe.put_u32(kTracks + 4 * 4, xbe.put_text("BGM004.ADX"));  // not on the disc
  // A null pointer gives (file nil), but an address that lies in no section gives an empty name,
  // (file ""). Neither counts as on the disc.
  xbe.put_u32(kTracks + 4 * 5, 0x00123456);                  // outside every section
  copy.write("media/SOUND/bgm001.adx", "x");
  copy.write("media/SOUND/BGM002.ADX", "x");
  // The name matches track 3, but a folder is no music file, so its on_disc stays 0.
  fs::create_directories(copy.path("media/SOUND/BGM003.ADX"));
  ASSERT_TRUE(write()) << err_text;
  // Tracks 1 and 2 are the two found. Their rows keep the executable's spelling, so track 2 stays
  // Bgm002.adx although the folder has BGM002.ADX.
  EXPECT_EQ(out_text, "tables: 2 of 202 music files on the disc\n");
  const std::vector<std::string> t = rows("music_files");
  ASSERT_EQ(t.size(), 202u);
  const std::vector<std::string> want = {
      "(music_file (id 0) (file nil) (on_disc 0))",
      "(music_file (id 1) (file \"BGM001.ADX\") (on_disc 1))",
      "(music_file (id 2) (file \"Bgm002.adx\") (on_disc 1))",
      "(music_file (id 3) (file \"BGM003.ADX\") (on_disc 0))",
      "(music_file (id 4) (file \"BGM004.ADX\") (on_disc 0))",
      "(music_file (id 5) (file \"\") (on_disc 0))",
  };
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(t[i], want[i]);
  EXPECT_EQ(t[201], "(music_file (id 201) (file nil) (on_disc 0))");
}

TEST_F(MusicTables, NoSoundFolderGivesNoneOnTheDisc) {
  xbe.put_u32(kTracks, xbe.put_text("BGM000.ADX"));
  // The name matches track 0 but the file lies in another folder, so it isn't counted. A missing
  // sound folder is no failure: write() still returns true.
  copy.write("Media/other/BGM000.ADX", "x");
  ASSERT_TRUE(write()) << err_text;
  EXPECT_EQ(out_text, "tables: 0 of 202 music files on the disc\n");
}

TEST_F(MusicTables, SongsAsTheCatalogueReadsThem) {
  // Song 0: a title filling its 101 bytes, the artist's bytes right after.
  const std::string title(101, 'T');
  // The title covers bytes 4 to 0x68 and has no terminating zero. The artist starts at 0x69, so
  // reading past the 101 bytes would give a title ending in "Ann".
  for (uint32_t k = 0; k < 101; ++k) xbe.put_u8(kSongs + 4 + k, 'T');
  const uint32_t s0 = kSongs, s1 = kSongs + kSongStride;
  const std::string artist = "Ann";
  for (size_t k = 0; k < artist.size(); ++k) xbe.put_u8(s0 + 0x069 + static_cast<uint32_t>(k), artist[k]);
  xbe.put_u32(s0, 12);
  xbe.put_u32(s0 + 0x198, 1700);
  xbe.put_u32(s0 + 0x19C, 1750);
  xbe.put_u32(s0 + 0x1A4, 1786);
  xbe.put_u32(s0 + 0x1A8, 1787);
  xbe.put_u32(s1, 0xFFFFFFFF);
  // The bio is written as the address itself, and a zero address, as in song 0, becomes nil.
  xbe.put_u32(s1 + 0x1A0, 0x1F0040);
  ASSERT_TRUE(write()) << err_text;
  const std::vector<std::string> s = rows("music");
  ASSERT_EQ(s.size(), 81u);
  EXPECT_EQ(s[0], "(song (id 0) (wave 12) (title \"" + title +
                      "\") (artist \"Ann\") (lyricist \"\") (composer \"\") (jacket_sprite 1700) (chart_sprite 1750) "
                      "(bio nil) (listen_sprite_a 1786) (listen_sprite_b 1787))");
  EXPECT_EQ(s[1],
            "(song (id 1) (wave -1) (title \"\") (artist \"\") (lyricist \"\") (composer \"\") (jacket_sprite 0) "
            "(chart_sprite 0) (bio 0x1f0040) (listen_sprite_a 0) (listen_sprite_b 0))");
  EXPECT_EQ(s[80].rfind("(song (id 80) ", 0), 0u);

  // Reading the file back shows that the two sides agree on the form: nil becomes an empty bio,
  // and 0x1f0040 becomes the key bio_1f0040.
  Jukebox j;
  std::string error;
  lsexp::SexpDocument doc;
  ASSERT_TRUE(lsexp::sexp_load_file(out.path("tables/music.sexp"), doc, error)) << error;
  ASSERT_TRUE(music_read_catalogue(j, doc, error)) << error;
  ASSERT_EQ(j.catalogue.size(), 81u);
  EXPECT_EQ(j.catalogue[0].title, title);
  EXPECT_EQ(j.catalogue[0].artist, "Ann");
  EXPECT_EQ(j.catalogue[0].wave, 12);
  EXPECT_EQ(j.catalogue[0].listen_sprite_b, 1787);
  EXPECT_EQ(j.catalogue[0].bio, "");
  EXPECT_EQ(j.catalogue[1].bio, "bio_1f0040");
  EXPECT_EQ(j.catalogue[1].wave, -1);
}

TEST_F(MusicTables, AnUnwritableTrackTableStopsBeforeTheCatalogue) {
  // A folder at the file's own path makes opening it for writing fail.
  fs::create_directories(out.path("tables/music_files.sexp"));
  EXPECT_FALSE(write());
  EXPECT_EQ(err_text, "tables: can't write " + out.path("tables/music_files.sexp") + "\n");
  // The tracks are written first, and their failure ends the run, so neither the catalogue nor a
  // manifest form appears.
  EXPECT_FALSE(fs::exists(out.path("tables/music.sexp")));
  EXPECT_TRUE(manifest.forms.empty());
}

}  // namespace
