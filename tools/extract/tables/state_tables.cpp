/*
 * Reads fixed tables out of an Xbox executable and writes them as text files of parenthesised
 * rows, with state numbers and predicate slots followed by a readable name.
 * cook_table_write_states runs the writers one after another, and the first failed write ends the
 * run. The state, trigger and help writers build the whole text themselves, header first, so their
 * row count must be known at the start. The movie, subtitle and impact writers collect rows in a
 * TableFile and hand it over when it is complete. Addresses, strides and most row counts are
 * constants, so the reads fit only an executable laid out that way.
 */
#include "tools/extract/tables/state_tables.h"

#include <array>
#include <cstdio>
#include <vector>

#include "tools/extract/tables/table_fields_internal.h"

namespace {

// Parallel arrays of 32-bit words indexed by state number. From kCadence to kPadPause they start
// 0x280 bytes apart, which is 160 words of 4 bytes.
constexpr uint32_t kCadence = 0x2559C8, kPauseAllowed = 0x255C48, kRestart = 0x255EC8, kMusic = 0x256148;
constexpr uint32_t kPadPause = 0x2563C8, kBoot = 0x256644, kEntry = 0x256650;
constexpr int32_t kStates = 160;
constexpr uint32_t kTriggers = 0x1D0E00, kTriggerStride = 36, kTriggerRows = 110;
// Slots 0 to 74 have a word in the table. Trigger rows also use 75 for no predicate, which is one
// past the end and must not be looked up here.
constexpr uint32_t kPredicates = 0x40E7A0, kPredicateSlots = 75;

// The index is the state number, so an entry put in the middle would rename every state after it.
// The length is tied to the literal 48 where the talk_ range starts in cook_table_state_name.
constexpr std::array<const char*, 48> kStateNames = {
    "adjust",        "attract_demo", "attract_movie",  "area_select",  "assemble",      "replay",         "battle",
    "unused_battle", "club_lantern", "records_check",  "ending_data",  "ending",        "secret_movies",  "garage",
    "hangar",        "scrap_yard",   "key_config",     "save_load",    "logo",          "wren_talk",      "zerer_ara",
    "title",         "name_entry",   "net_lobby",      "day_advance",  "opening_movie", "options",        "tune_works",
    "new_game",      "record",       "result",         "save_menu",    "schedule",      "media_playlist", "dealer",
    "sound_config",  "spec_vantoor", "credits",        "stock_module", "system",        "title_return",   "town_map",
    "free_play",     "keep_vt",      "vs_area_select", "dolby_logo",   "save_files",    "test_drive",
};

// "(key state name)".
void add_state(TableLines& lines, std::string_view key, int32_t state) {
  // Gives for example "(restart 21 title)". The temporary string lives until the call returns, and
  // by then table_add_int has copied the note into the text.
  table_add_int(lines, key, state, cook_table_state_name(state).c_str());
}

bool write_state_table(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  // The boot line comes first and is not counted.
  TableFile f = cook_table_new_file(
      "states",
      "frame_cadence_table, state_pause_allowed, app_state_restart_table, state_music, state_pad_pause, "
      "app_state_entry_table",
      kCadence, kStates,
      {"per application state; state numbers are kept (triggers, music, cadence and the help menu key on them)",
       "cadence: updates a second (60 menus, 30 battle); pause_allowed: 1 lets the start button pause; restart: the "
       "state a hard reset goes to",
       "music: row of music_files.sexp, -1 none; pad_pause: 0 means a lost pad does not pause (a guess); entry: the "
       "state's entry function",
       "boot: the state the game starts in"});
  // The header is written from f right here, so a later change to f would not show in the text.
  TableFileText out(f);
  TableLines& lines = out.lines;
  lines.begin("boot");
  add_state(lines, "state", x.read_s32(kBoot));
  lines.end();
  for (int32_t s = 0; s < kStates; ++s) {
    // Byte offset of this state's word, the same in each array: state 21 gives 84, so its cadence
    // is read at 0x2559C8 + 0x54 = 0x255A1C.
    const uint32_t at = 4 * static_cast<uint32_t>(s);
    lines.begin("state");
    table_add_int(lines, "id", s);
    table_add_text(lines, "name", cook_table_state_name(s));
    table_add_int(lines, "cadence", x.read_s32(kCadence + at));
    table_add_int(lines, "pause_allowed", x.read_s32(kPauseAllowed + at));
    add_state(lines, "restart", x.read_s32(kRestart + at));
    table_add_int(lines, "music", x.read_s32(kMusic + at));
    // For state 159 the pad_pause read would land on 0x2563C8 + 636 = 0x256644, which is kBoot, so
    // its row goes without both fields.
    if (s < kStates - 1) {  // the last two arrays stop before state 159
      table_add_int(lines, "pad_pause", x.read_s32(kPadPause + at));
      // A 32-bit value takes at most "0x" and 8 digits, 10 characters and the terminator, so
      // nothing is cut off and n is the true length of the text.
      char entry[16];
      const int n = std::snprintf(entry, sizeof entry, "0x%x", x.read_u32(kEntry + at));
      table_add_text(lines, "entry", std::string_view(entry, static_cast<size_t>(n)));
    }
    lines.end();
  }
  return table_write_text(w, f, out.text.view());
}

bool write_trigger_table(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = cook_table_new_file(
      "event_triggers", "event_policy_table (EventTrigger)", kTriggers, kTriggerRows,
      {"leaving state src for dst plays conversation state instead when everything holds; rows are found by state, "
       "not by index",
       "prereq_first, prereq_last: trigger rows that must be done first, 0 none; repeat: -1 replays, 1 once",
       "predicate: slot of the console predicate table, 75 none; tournament 56, stage 4, rule 28 and night 2 and "
       "above mean any",
       "enabled: 0 on rows only the help menu plays; background: 0 to 5 a location, 6 none; cast: portrait actors, -1 "
       "padded",
       "music: row of music_files.sexp, -1 none, 202 a dynamic track; volume 0 to 1; pad_15 and pad_1d are zero in "
       "every row"});
  TableFileText out(f);
  TableLines& lines = out.lines;
  for (uint32_t i = 0; i < kTriggerRows; ++i) {
    const uint32_t a = kTriggers + i * kTriggerStride;
    // The lambda is generic because r is either the row's stored bytes or the executable itself;
    // both take absolute addresses. The range is the full stride, and the last field, the float at
    // +0x20, ends exactly at byte 36.
    table_read_range(x, a, kTriggerStride, [&](const auto& r) {
      const auto s8 = [&](uint32_t at) { return table_s8_at(r, at); };
      // Read unsigned, unlike the bytes before it, since it goes to cook_table_predicate_name as
      // an index from 0. 75 comes out as "none".
      const uint32_t slot = r.read_u8(a + 0x0F);
      lines.begin("trigger");
      table_add_int(lines, "id", i);
      add_state(lines, "state", r.read_s32(a));
      add_state(lines, "src", r.read_s32(a + 0x04));
      add_state(lines, "dst", r.read_s32(a + 0x08));
      // Signed bytes: a stored 0xFF must come out as -1, the value the file's comments give for a
      // repeat that replays.
      table_add_int(lines, "prereq_first", s8(a + 0x0C));
      table_add_int(lines, "prereq_last", s8(a + 0x0D));
      table_add_int(lines, "repeat", s8(a + 0x0E));
      table_add_int(lines, "predicate", slot, cook_table_predicate_name(slot).c_str());
      table_add_int(lines, "tournament", r.read_u8(a + 0x10));
      table_add_int(lines, "stage", r.read_u8(a + 0x11));
      table_add_int(lines, "rule", r.read_u8(a + 0x12));
      table_add_int(lines, "night", r.read_u8(a + 0x13));
      table_add_int(lines, "enabled", r.read_u8(a + 0x14));
      table_add_int(lines, "background", s8(a + 0x16));
      // The list is added as one field, so line wrapping moves it as a whole and never splits it.
      table_add_field(lines, [&](TableText& t) {
        t += std::string_view("(cast");
        // Six signed bytes at +0x17 to +0x1C. The -1 padding is written too, so the list has six
        // numbers in every row.
        for (uint32_t k = 0; k < 6; ++k) {
          t += ' ';
          table_append_int(t, s8(a + 0x17 + k));
        }
        t += ')';
      });
      table_add_int(lines, "music", table_s16_at(r, a + 0x1E));
      table_add_float(lines, "volume", r.read_f32(a + 0x20));
      lines.end();
    });
  }
  return table_write_text(w, f, out.text.view());
}

constexpr uint32_t kMovies = 0x25943C, kMovieRows = 11;
constexpr uint32_t kSubtitles = 0x17CF88, kSubtitleRowsMax = 64;
constexpr uint32_t kHelpItems = 0x1DE000, kHelpStride = 12, kHelpRows = 35;
constexpr uint32_t kImpacts = 0x253320, kImpactStride = 12, kImpactRows = 11;

// Keeps the sign when widening: 0xFFFF gives -1, 0x7FFF gives 32767.
int32_t s16_at(const XbeImage& x, uint32_t a) { return static_cast<int16_t>(x.read_u16(a)); }

bool write_movie_tables(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile movies = cook_table_new_file("movies", "movie_files (char *)", kMovies, kMovieRows,
                                         {"the movies by the id state code plays (movie_play 0xAEB76)"});
  // One row object serves both files. Its fields are replaced for each row, but the head stays
  // until it is set again, so it has to change before the first subtitle.
  TableRow row;
  row.head = "movie";
  for (uint32_t i = 0; i < kMovieRows; ++i) {
    // The table holds string addresses, so the name takes two steps: the word at kMovies + 4 * i,
    // then the string it points to.
    row.fields = {cook_table_field_int("id", i),
                  cook_table_field_text("file", cook_table_sjis_field_text(w, x.read_u32(kMovies + 4 * i)))};
    cook_table_add_row(movies, row);
  }
  // The header counts the rows found before the 0xFFFF start that ends the table.
  TableFile subtitles =
      cook_table_new_file("ending_subtitles", "ending_subtitles (Subtitle)", kSubtitles, 0,
                          {"lines drawn over ending.sfd (movie 2) from start to end, in movie frames at 30 a second "
                           "(ending_movie_subtitles_draw)"});
  row.head = "subtitle";
  for (uint32_t i = 0; i < kSubtitleRowsMax; ++i) {
    const uint32_t a = kSubtitles + 8 * i;
    // Compared as the raw unsigned value; s16_at would give -1 here and the end would not be
    // recognised. An end mark in row 0 leaves a file with no rows.
    if (x.read_u16(a) == 0xFFFF) break;
    row.fields = {cook_table_field_int("id", i), cook_table_field_int("start", s16_at(x, a)),
                  cook_table_field_int("end", s16_at(x, a + 2)),
                  cook_table_field_text("text", cook_table_sjis_field_text(w, x.read_u32(a + 4)))};
    cook_table_add_row(subtitles, row);
    // The file was created with 0 rows, so the count has to be complete before
    // cook_table_write_file puts it in the header.
    ++subtitles.row_count;
  }
  // Both files are complete before either is written. If the movies fail, the subtitles are not
  // written.
  return cook_table_write_file(w, movies) && cook_table_write_file(w, subtitles);
}

bool write_help_table(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = cook_table_new_file(
      "wren_talk", "wren_talk_items (WrenTalkItem)", kHelpItems, kHelpRows,
      {"parent: the row that holds this one, 35 the top level; state: the state the row opens, 159 (none) a folder",
       "once the game is beaten the help menu's update puts 0x80 and 0x9d in place of 0x7f and 0x70; pad_08 "
       "(+0x08) is zero in every row"});
  TableFileText out(f);
  TableLines& lines = out.lines;
  // The ids run from 0 to 34, so the parent value 35 for the top level is one past the last row
  // and can't be mistaken for a real parent.
  for (uint32_t i = 0; i < kHelpRows; ++i) {
    const uint32_t a = kHelpItems + kHelpStride * i;
    lines.begin("item");
    table_add_int(lines, "id", i);
    table_add_int(lines, "parent", s16_at(x, a));
    // The 16-bit state is widened before the name lookup; a folder comes out as "(state 159
    // none)".
    add_state(lines, "state", s16_at(x, a + 2));
    table_add_sjis(lines, w, "label", x.read_u32(a + 4));
    lines.end();
  }
  return table_write_text(w, f, out.text.view());
}

bool write_impact_table(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = cook_table_new_file(
      "impact_fx", "impact_fx.rows (ImpactFx)", kImpacts, kImpactRows,
      {"what a shot leaves where it hits: scale of the effect, the effect set it plays, mark 1 for a scorch mark too",
       "by the weapon record's impact_fx; the shot and beam impact routines hand them to the effect player"});
  TableRow row;
  row.head = "impact_fx";
  for (uint32_t i = 0; i < kImpactRows; ++i) {
    const uint32_t a = kImpacts + kImpactStride * i;
    // A row is a float at +0, a signed word at +4 and a byte at +8; the other three bytes of the
    // 12-byte stride are not read. The scale goes in as ready-made text.
    row.fields = {cook_table_field_int("id", i), cook_table_field_text("scale", cook_table_format_float(x.read_f32(a))),
                  cook_table_field_int("effect_set", x.read_s32(a + 4)),
                  cook_table_field_int("mark", x.read_u8(a + 8))};
    cook_table_add_row(f, row);
  }
  return cook_table_write_file(w, f);
}

}  // namespace

std::string cook_table_state_name(int32_t state) {
  // The lower bound must be tested before the cast to size_t, which would turn a negative state
  // into a huge index. Negative numbers fall through to "unknown".
  if (state >= 0 && state < static_cast<int32_t>(kStateNames.size())) return kStateNames[static_cast<size_t>(state)];
  if (state >= 48 && state <= 157) {
    char name[16];
    // The hex digits are the state number itself, not a count from 48: state 127 is "talk_7f", the
    // same 0x7f that the help file's comment speaks of.
    std::snprintf(name, sizeof name, "talk_%02x", static_cast<unsigned>(state));
    return name;
  }
  if (state == 158) return "quillmere_logo";
  if (state == 159) return "none";
  return "unknown";
}

std::string cook_table_predicate_name(uint32_t slot) {
  static const char* const kStory[10] = {"1", "3", "6", "9", "12", "15", "18", "21", "24", "27"};
  if (slot == 0) return "rule_1_to_4";
  if (slot >= 9 && slot <= 11) return "area" + std::to_string(slot - 9) + "_ranker_today";
  if (slot == 12) return "ranker_bout_won";
  if (slot == 13) return "ranker_bout_unwon";
  if (slot == 14) return "ranker_bout_unwon_any";
  // The ten slots map to thresholds by position: slot 22 takes kStory[3] and becomes "story_ge_9".
  if (slot >= 19 && slot <= 28) return std::string("story_ge_") + kStory[slot - 19];
  if (slot == 29) return "rule_23";
  if (slot == 30) return "class_wins_changed";
  if (slot == 31) return "songs_ge_78";
  if (slot == 50) return "never";
  if (slot >= 51 && slot <= 74) {
    // The 24 slots form three groups of eight. Slot 60 is 9 past the start: 9 / 8 = 1 picks class
    // '2' and 9 % 8 + 1 = 2 gives "class2_wins_ge_2".
    const uint32_t group = (slot - 51) / 8;  // classes in the order 0, 2, 1
    static const char kClass[3] = {'0', '2', '1'};
    return std::string("class") + kClass[group] + "_wins_ge_" + std::to_string((slot - 51) % 8 + 1);
  }
  if (slot == 75) return "none";
  // Catches every slot not named above, such as 1 to 8 and 32 to 49. As they share one name,
  // cook_table_check_predicates expects one shared function behind them.
  return "always";
}

void cook_table_check_predicates(const XbeImage& xbe) {
  std::vector<uint32_t> code(kPredicateSlots);
  std::vector<std::string> names(kPredicateSlots);
  for (uint32_t s = 0; s < kPredicateSlots; ++s) {
    code[s] = xbe.read_u32(kPredicates + 4 * s);
    names[s] = cook_table_predicate_name(s);
  }
  // Each unordered pair is compared once, 75 * 74 / 2 = 2775 in all. Only the grouping is tested:
  // two unique names that changed places would give no message.
  for (uint32_t a = 0; a + 1 < kPredicateSlots; ++a)
    for (uint32_t b = a + 1; b < kPredicateSlots; ++b)
      if ((code[a] == code[b]) != (names[a] == names[b]))
        std::fprintf(stderr, "tables: predicate names %d and %d don't match the code\n", static_cast<int>(a),
                     static_cast<int>(b));
}

// The predicate check comes before the trigger file, whose rows print those names. Its warnings go
// to stderr and do not affect the result.
bool cook_table_write_states(TableWriter& writer) {
  if (!write_state_table(writer)) return false;
  cook_table_check_predicates(*writer.xbe);
  return write_trigger_table(writer) && write_movie_tables(writer) && write_help_table(writer) &&
         write_impact_table(writer);
}
