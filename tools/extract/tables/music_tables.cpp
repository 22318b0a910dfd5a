/*
 * Writes two files from the executable image: the track list, matched against the names found in
 * the source's sound folder, and the song catalogue. Rows are built as text through the TableLines
 * of a TableFileText, and its finished text goes to table_write_text. The catalogue's wave field
 * is a row number in the track list, so the track rows must keep their console order and count.
 */
#include "tools/extract/tables/music_tables.h"

#include <cstdio>
#include <set>

#include "tools/extract/source/disc_image.h"
#include "tools/extract/tables/table_fields_internal.h"

namespace {

constexpr uint32_t kTracks = 0x254398, kTrackRows = 202;
// The song fields fill the stride exactly: a 4-byte wave, four texts of 101 bytes (0x004 to 0x198)
// and five 4-byte values end at 0x1AC, which is 428.
constexpr uint32_t kSongs = 0x1EFCC8, kSongStride = 428, kSongRows = 81;
constexpr int32_t kSongText = 101;

// Folds only the bytes A to Z, whatever the locale; both sides of the name comparison go through
// it, so the case used on the disc doesn't matter.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The names in the source's Media/sound, lower-cased; none for a source
// without a disc or folder.
std::set<std::string> sound_folder_names(const ExtractSource* source) {
  std::set<std::string> names;
  // A disc image is listed even if its path is empty; only a source that is not an image needs a
  // path.
  if (source == nullptr || (!source->disc.is_image && source->disc.path.empty())) return names;
  for (const std::string& n : disc_list_files(source->disc, "Media/sound")) names.insert(ascii_lower(n));
  return names;
}

bool write_tracks(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = cook_table_new_file(
      "music_files", "music_files (char *)", kTracks, kTrackRows,
      {"the music file per track number, opened from the console disc's sound folder at boot; the state "
       "table's music, the catalogue's wave and the trigger table's music are these rows",
       "on_disc: 1 when the extracted disc has the file (89 of 202 on the US disc; a missing one fails to "
       "open silently)"});
  const std::set<std::string> on_disc = sound_folder_names(w.source);
  int32_t found = 0;
  TableFileText out(f);
  TableLines& lines = out.lines;
  for (uint32_t i = 0; i < kTrackRows; ++i) {
    const uint32_t a = x.read_u32(kTracks + 4 * i);
    // The tests run left to right, so the string is read only for a non-zero address and a
    // non-empty folder list. Without a source, on_disc is therefore 0 in each row and the count
    // printed below is 0 of 202.
    const bool here = a != 0 && !on_disc.empty() && on_disc.count(ascii_lower(x.read_string(a))) != 0;
    found += here;
    lines.begin("music_file");
    table_add_int(lines, "id", i);
    table_add_sjis(lines, w, "file", a);
    table_add_int(lines, "on_disc", here);
    lines.end();
  }
  // Printed before the write, so the line appears even when writing the file then fails.
  std::printf("tables: %d of %d music files on the disc\n", found, static_cast<int>(kTrackRows));
  return table_write_text(w, f, out.text.view());
}

bool write_songs(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = cook_table_new_file(
      "music", "music_zerer_ara_catalogue (MusicRecord)", kSongs, kSongRows,
      {"the Zerer Ara catalogue; wave: row of music_files.sexp",
       "jacket_sprite: render registry id of the art beside the song under the cursor; chart_sprite: the "
       "song's tile in the chart grid",
       "bio: the XBE address of the artist bio conversation (an event command array), nil none",
       "listen_sprite_a and listen_sprite_b (+0x1A4, +0x1A8): the listen view's artist pictures, ids 1786 to "
       "1908 of the render registry"});
  TableFileText out(f);
  TableLines& lines = out.lines;
  for (uint32_t i = 0; i < kSongRows; ++i) {
    const uint32_t a = kSongs + i * kSongStride;
    const uint32_t bio = x.read_u32(a + 0x1A0);
    // nil stands for a zero address. The longest other text, 0x and eight hex digits, takes 11
    // bytes with its terminator and fits the buffer.
    char bio_text[16] = "nil";
    if (bio != 0) std::snprintf(bio_text, sizeof bio_text, "0x%x", bio);
    lines.begin("song");
    table_add_int(lines, "id", i);
    table_add_int(lines, "wave", x.read_s32(a));
    table_add_text(lines, "title", cook_table_sjis_array_text(w, a + 0x004, kSongText));
    table_add_text(lines, "artist", cook_table_sjis_array_text(w, a + 0x069, kSongText));
    table_add_text(lines, "lyricist", cook_table_sjis_array_text(w, a + 0x0CE, kSongText));
    table_add_text(lines, "composer", cook_table_sjis_array_text(w, a + 0x133, kSongText));
    table_add_int(lines, "jacket_sprite", x.read_s32(a + 0x198));
    table_add_int(lines, "chart_sprite", x.read_s32(a + 0x19C));
    table_add_text(lines, "bio", bio_text);
    table_add_int(lines, "listen_sprite_a", x.read_s32(a + 0x1A4));
    table_add_int(lines, "listen_sprite_b", x.read_s32(a + 0x1A8));
    lines.end();
  }
  return table_write_text(w, f, out.text.view());
}

}  // namespace

bool cook_table_write_music(TableWriter& writer) { return write_tracks(writer) && write_songs(writer); }
