/*
 * Turns the roster tables, which refer to each other by row number, into seven table files. Plain
 * tables are a RecordTable with a FieldSpec array; builds, opponents and pilots go straight
 * through cook_table_write_records, while identities and teams build their text step by step and
 * reaction profiles are put together row by row. The note functions follow the row numbers to
 * readable names: an opponent leads to a pilot, the pilot to two identities, and each identity to
 * a string in the executable. Nothing here changes the image, so the files depend on each other
 * only through those row numbers.
 */
#include "tools/extract/tables/roster_tables.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "tools/extract/tables/table_fields_internal.h"

namespace {

using K = FieldKind;

// The console tables: first row's address, row stride, rows.
constexpr uint32_t kPilots = 0x1C9920, kPilotStride = 28, kPilotRows = 1060;
// The identities end where the kind labels begin: 0x1C5AF8 + 16 * 990 is 0x1C98D8. A changed
// stride or count would break that match.
constexpr uint32_t kIdentities = 0x1C5AF8, kIdentityStride = 16, kIdentityRows = 990;
constexpr uint32_t kKindLabels = 0x1C98D8, kKindRows = 17;
constexpr uint32_t kTeamNames = 0x20C1F0, kTeamRows = 84;
constexpr uint32_t kNoTeamName = 0x206E20;  // holds the address of the none team's name
constexpr uint32_t kReactions = 0x1B3520, kReactionStride = 140, kReactionRows = 67;
// The slots fill the whole record: 35 addresses of 4 bytes make the stride of 140, so the two
// numbers must change together.
constexpr uint32_t kBarkSlots = 35;

const RecordTable kBuilds{"vantoors", "vantoor", "rumble_vantoor_loadouts (BuildRecord)", 0x19F920, 60, 1190};
// The name pointer is the last field of the record but is listed near the front, so the list need
// not follow the offsets. A slot is 4 bytes, part row and tune; the weapon field covers four of
// them, from 0x0A to 0x1A, just before the chip.
const FieldSpec kBuild[] = {
    {"id", 0, K::id},
    {"name", 0x38, K::name},
    {"unused_00", 0x00, K::s16},
    {"body", 0x02, K::slot},
    {"leg", 0x06, K::slot},
    {"weapon", 0x0A, K::build_weapons},
    {"chip", 0x1A, K::slot},
    {"color", 0x1E, K::s16},
    {"sticker", 0x20, K::s16},
    {"option", 0x22, K::build_options},
};

const RecordTable kOpponents{"opponents", "opponent", "rumble_opponent_entries (OpponentEntry)", 0x1B1008, 8, 1187};
// opponent_note reads the pilot number at offset 0 on its own, so it has to follow if that field
// moves.
const FieldSpec kOpponent[] = {
    {"id", 0, K::id}, {"pilot", 0, K::s16}, {"loadout", 2, K::s16}, {"ai_profile", 4, K::s16}, {"level", 6, K::s16},
};

const RecordTable kPilotTable{"pilots", "pilot",      "rumble_pilot_records (PilotRecord)",
                              kPilots,  kPilotStride, kPilotRows};
// append_pilot_names reads identity and vantoor_identity by their offsets 0x00 and 0x02, not
// through this list, so both places must agree.
const FieldSpec kPilot[] = {
    {"id", 0, K::id},           {"identity", 0x00, K::s16},  {"vantoor_identity", 0x02, K::s16},
    {"team", 0x04, K::s16},     {"unused_06", 0x06, K::s16}, {"destruction_value", 0x08, K::int_curve},
    {"reaction", 0x18, K::s16}, {"unused_1a", 0x1A, K::s16},
};

const RecordTable kKindTable{"identity_kinds", "identity_kind", "D_001C98D8 (char *)", kKindLabels, 4, kKindRows};
// The record is nothing but one 4-byte string address, so the id can't come from it; it is the row
// number.
const FieldSpec kKind[] = {{"id", 0, K::id}, {"name", 0, K::name}};

const RecordTable kIdentityTable{"identities", "identity",      "rumble_identities (IdentityRecord)",
                                 kIdentities,  kIdentityStride, kIdentityRows};
// kind_note reads the kind at 0x0C separately and must be changed along with this entry.
const FieldSpec kIdentity[] = {
    {"id", 0, K::id},         {"name", 0x00, K::name},     {"name_en", 0x04, K::name},
    {"sprite", 0x08, K::s16}, {"unused_0a", 0x0A, K::s16}, {"kind", 0x0C, K::s32},
};

const RecordTable kTeamTable{"teams", "team", "rumble_team_names (char *)", kTeamNames, 4, kTeamRows};
const FieldSpec kTeam[] = {{"id", 0, K::id}, {"name", 0, K::name}};

// The two overloads let append_pilot_names measure either kind of output, since one type has a
// size method and the other a size member.
size_t text_size(const std::string& s) { return s.size(); }
size_t text_size(const TableText& t) { return t.size; }

// cook_table_pilot_names_note, appended.
template <class Out>
void append_pilot_names(TableWriter& w, int32_t pilot, Out& out) {
  // As unsigned, a negative pilot number becomes larger than the table and is turned away by the
  // same test as a row past its end.
  const uint32_t p = static_cast<uint32_t>(pilot);
  if (p >= kPilotRows) return;
  const XbeImage& x = *w.xbe;
  // An identity outside the table adds nothing. The numbers are read unsigned, so a stored -1
  // arrives as 65535 and fails the test against 990.
  const auto name = [&](uint32_t identity) {
    if (identity < kIdentityRows)
      table_append_sjis_string(w, x.read_u32(kIdentities + kIdentityStride * identity), out);
  };
  const uint32_t a = kPilots + kPilotStride * p;
  // The two 16-bit identity numbers lie side by side, so one 4-byte range read serves both. Pilot
  // 2, for instance, is read at 0x1C9958.
  const auto [first, second] = table_read_range(
      x, a, 4, [&](const auto& r) { return std::pair<uint32_t, uint32_t>(r.read_u16(a), r.read_u16(a + 0x02)); });
  // The output may already hold text, so its length is kept as the point to return to.
  const size_t mark = text_size(out);
  name(first);
  out += std::string_view(" / ");
  const size_t second_at = text_size(out);
  name(second);
  // Only the 3-character separator was added when both names are empty, and it is taken off again.
  // If just one is empty the separator stays, as in "A / " or " / B", which still shows whose name
  // is there.
  if (second_at == mark + 3 && text_size(out) == second_at) out.resize(mark);  // both empty
}

void opponent_note(TableWriter& w, uint32_t, uint32_t a, TableText& out) {
  // The signed cast matters for a stored -1: it stays negative, is then rejected as out of range
  // and leaves the note empty.
  append_pilot_names(w, static_cast<int16_t>(w.xbe->read_u16(a)), out);
}

void pilot_note(TableWriter& w, uint32_t row, uint32_t, TableText& out) {
  // The row being written is itself the pilot number, so the record address isn't needed.
  append_pilot_names(w, static_cast<int32_t>(row), out);
}

// The label of the identity's kind, for kinds that have one.
void kind_note(TableWriter& w, uint32_t, uint32_t a, TableText& out) {
  const uint32_t kind = w.xbe->read_u32(a + 0x0C);
  // The labels are 4-byte string addresses, so kind 2 is looked up at 0x1C98E0. A negative kind
  // reads as a large unsigned number and gets no label.
  if (kind < kKindRows) table_append_sjis_string(w, w.xbe->read_u32(kKindLabels + 4 * kind), out);
}

bool write_builds(TableWriter& w) {
  return cook_table_write_records(
      w, kBuilds, kBuild, std::size(kBuild),
      {"a full build; every part is a row of its part table, -1 none; tunes -99..99",
       "(body id tune) (leg id tune) (chip id tune); weapon: (arm_a id tune) (arm_b ..) (back_a ..) (back_b ..)",
       "color and sticker: rows of colors.sexp and stickers.sexp; option: ten rows of options.sexp. unused_00 (+0x00): "
       "no reader read",
       "dealer and shop Vantoors and every opponent's build are rows here"});
}

bool write_opponents(TableWriter& w) {
  return cook_table_write_records(w, kOpponents, kOpponent, std::size(kOpponent),
                                  {"who fights: pilot (pilots.sexp), loadout (vantoors.sexp), ai_profile (row of "
                                   "ai_selection_profiles, ai.sexp), level (the tune applied to every part, -99..99)",
                                   "the note is the pilot's and the Vantoor's shown names"},
                                  opponent_note);
}

bool write_pilots(TableWriter& w) {
  return cook_table_write_records(
      w, kPilotTable, kPilot, std::size(kPilot),
      {"identity and vantoor_identity: rows of identities.sexp; team: row of teams.sexp, -1 none (equal teams can't "
       "target each other)",
       "destruction_value: money for destroying this pilot by level, a curve (curve base at_mid at_max mid negative), "
       "units of 10 NY (the game's money)",
       "reaction: row of reaction_profiles.sexp (battle barks). unused_06, unused_1a (+0x06, +0x1A): no reader read"},
      pilot_note);
}

// Kind labels and identities are both gathered before either is written.
bool write_identities(TableWriter& w) {
  const TableFile kinds = cook_table_record_head(
      kKindTable,
      {"labels matching IdentityRecord.f_0c's values (kind) (man, woman, CPU, the animals); no reader read"});
  TableText kinds_text;
  // The head has to go in before the records, because both are appended to the same text.
  table_append_file_head(kinds_text, kinds);
  cook_table_append_records(w, kKindTable, kKind, std::size(kKind), kinds_text);
  const TableFile ids = cook_table_record_head(
      kIdentityTable,
      {"name: shown name; name_en: the Latin spelling in most rows (a guess)",
       "sprite: render registry id of the picture (a pilot's portrait, a Vantoor's, a chip's art)",
       "unused_0a (+0x0A): no reader read, -1..27 (the range of the 28 portrait actors); kind (+0x0C): no reader read, "
       "a row of identity_kinds.sexp in every record"});
  TableText ids_text;
  table_append_file_head(ids_text, ids);
  cook_table_append_records(w, kIdentityTable, kIdentity, std::size(kIdentity), ids_text, kind_note);
  // The labels are written first, and a failure there leaves identities unwritten as well.
  return table_write_text(w, kinds, kinds_text.view()) && table_write_text(w, ids, ids_text.view());
}

// The none team's row first, read through the address of its name.
bool write_teams(TableWriter& w) {
  TableRow none;
  none.head = "team";
  // Built by hand because this row lies outside the team table; its head and keys must match those
  // in kTeam so that it reads like the other rows. It stands for the -1 that a pilot without a
  // team carries.
  none.fields = {cook_table_field_int("id", -1),
                 cook_table_field_text("name", cook_table_sjis_field_text(w, w.xbe->read_u32(kNoTeamName)))};
  const TableFile f =
      cook_table_record_head(kTeamTable, {"the team a pilot flies for, by PilotRecord.team; 68..83 never fly",
                                          "team -1 reads the none name (D_00206E20)"});
  TableText text;
  table_append_file_head(text, f);
  text += std::string_view(cook_table_row_text(none));
  // Ends the hand-made row before the table's own rows follow it.
  text += '\n';
  cook_table_append_records(w, kTeamTable, kTeam, std::size(kTeam), text);
  return table_write_text(w, f, text.view());
}

bool write_reactions(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f;
  f.name = "reaction_profiles";
  f.decomp = "rumble_reaction_profiles (ReactionProfile)";
  f.xbe_address = kReactions;
  // Set ahead of the loop, which adds one row per profile; leaving a profile out would make the
  // count wrong.
  f.row_count = static_cast<int32_t>(kReactionRows);
  f.comments = {
      "a pilot's battle barks: 35 event scripts by situation (which slot is which isn't read yet), chosen by "
      "PilotRecord.reaction or ChipRecord.bark_profile",
      "each is the XBE address of an EventCommand array (src/data/script_barks.c), nil for none; the event text "
      "family keys scripts by that address"};
  TableRow row;
  row.head = "reaction_profile";
  for (uint32_t i = 0; i < kReactionRows; ++i) {
    const uint32_t a = kReactions + i * kReactionStride;
    // The list is spelled out as text because it mixes addresses with nil. An empty slot still
    // writes nil, so the position in the list remains the slot number: 0x1000 followed by 0 starts
    // as (barks 0x1000 nil.
    std::string barks = "(barks";
    for (uint32_t k = 0; k < kBarkSlots; ++k) {
      const uint32_t script = x.read_u32(a + 4 * k);
      char b[16] = "nil";
      if (script != 0) std::snprintf(b, sizeof b, "0x%x", script);
      barks += ' ';
      barks += b;
    }
    barks += ')';
    // Moving the text out is fine here, since barks is made anew on each pass.
    row.fields = {cook_table_field_int("id", i), std::move(barks)};
    cook_table_add_row(f, row);
  }
  return cook_table_write_file(w, f);
}

}  // namespace

std::string cook_table_part_slot_text(const std::string& name, int32_t row, int32_t tune) {
  std::string text;
  table_set_slot(text, name, row, tune);
  return text;
}

// The string form of the note for callers outside the record writers; it shares append_pilot_names
// with them, so both give the same text.
std::string cook_table_pilot_names_note(TableWriter& w, int32_t pilot) {
  std::string text;
  append_pilot_names(w, pilot, text);
  return text;
}

bool cook_table_write_rosters(TableWriter& w) {
  return write_builds(w) && write_opponents(w) && write_pilots(w) && write_identities(w) && write_teams(w) &&
         write_reactions(w);
}
