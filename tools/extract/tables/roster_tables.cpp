#include "tools/extract/tables/roster_tables.h"

#include <cstdio>
#include <utility>

namespace {

// The console tables: first row's address, row stride, rows.
constexpr uint32_t kBuilds = 0x19F920, kBuildStride = 60, kBuildRows = 1190;
constexpr uint32_t kOpponents = 0x1B1008, kOpponentStride = 8, kOpponentRows = 1187;
constexpr uint32_t kPilots = 0x1C9920, kPilotStride = 28, kPilotRows = 1060;
constexpr uint32_t kIdentities = 0x1C5AF8, kIdentityStride = 16, kIdentityRows = 990;
constexpr uint32_t kKindLabels = 0x1C98D8, kKindRows = 17;
constexpr uint32_t kTeamNames = 0x20C1F0, kTeamRows = 84;
constexpr uint32_t kNoTeamName = 0x206E20;  // holds the address of the none team's name
constexpr uint32_t kReactions = 0x1B3520, kReactionStride = 140, kReactionRows = 67;
constexpr uint32_t kBarkSlots = 35;
constexpr uint32_t kBuildOptions = 10;

int32_t s16_at(const XbeImage& x, uint32_t a) { return static_cast<int16_t>(x.read_u16(a)); }
int32_t s8_at(const XbeImage& x, uint32_t a) { return static_cast<int8_t>(x.read_u8(a)); }

TableFile file_of(const char* name, const char* decomp, uint32_t address, uint32_t rows,
                  std::vector<std::string> comments) {
  TableFile f;
  f.name = name;
  f.decomp = decomp;
  f.xbe_address = address;
  f.row_count = static_cast<int32_t>(rows);
  f.comments = std::move(comments);
  f.lines.reserve(rows + 1);
  return f;
}

std::string name_field(TableWriter& w, const char* key, uint32_t string_address) {
  return cook_table_field_text(key, cook_table_sjis_field_text(w, string_address));
}

std::string slot_at(const XbeImage& x, const char* key, uint32_t a) {
  return cook_table_part_slot_text(key, s16_at(x, a), s8_at(x, a + 2));
}

bool write_builds(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = file_of(
      "vantoors", "rumble_vantoor_loadouts (BuildRecord)", kBuilds, kBuildRows,
      {"a full build; every part is a row of its part table, -1 none; tunes -99..99",
       "(body id tune) (leg id tune) (chip id tune); weapon: (arm_a id tune) (arm_b ..) (back_a ..) (back_b ..)",
       "color and sticker: rows of colors.sexp and stickers.sexp; option: ten rows of options.sexp. unused_00 (+0x00): "
       "no reader read",
       "dealer and shop Vantoors and every opponent's build are rows here"});
  TableRow row;
  row.head = "vantoor";
  for (uint32_t i = 0; i < kBuildRows; ++i) {
    const uint32_t a = kBuilds + i * kBuildStride;
    const std::string weapon = "(weapon " + slot_at(x, "arm_a", a + 0x0A) + " " + slot_at(x, "arm_b", a + 0x0E) + " " +
                               slot_at(x, "back_a", a + 0x12) + " " + slot_at(x, "back_b", a + 0x16) + ")";
    row.fields = {cook_table_field_int("id", i),
                  name_field(w, "name", x.read_u32(a + 0x38)),
                  cook_table_field_int("unused_00", s16_at(x, a)),
                  slot_at(x, "body", a + 0x02),
                  slot_at(x, "leg", a + 0x06),
                  weapon,
                  slot_at(x, "chip", a + 0x1A),
                  cook_table_field_int("color", s16_at(x, a + 0x1E)),
                  cook_table_field_int("sticker", s16_at(x, a + 0x20)),
                  cook_table_field_s16_array("option", x, a + 0x22, kBuildOptions)};
    cook_table_add_row(f, row);
  }
  return cook_table_write_file(w, f);
}

bool write_opponents(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = file_of("opponents", "rumble_opponent_entries (OpponentEntry)", kOpponents, kOpponentRows,
                        {"who fights: pilot (pilots.sexp), loadout (vantoors.sexp), ai_profile (row of "
                         "ai_selection_profiles, ai.sexp), level (the tune applied to every part, -99..99)",
                         "the note is the pilot's and the Vantoor's shown names"});
  TableRow row;
  row.head = "opponent";
  for (uint32_t i = 0; i < kOpponentRows; ++i) {
    const uint32_t a = kOpponents + i * kOpponentStride;
    const int32_t pilot = s16_at(x, a);
    row.fields = {cook_table_field_int("id", i), cook_table_field_int("pilot", pilot),
                  cook_table_field_int("loadout", s16_at(x, a + 2)),
                  cook_table_field_int("ai_profile", s16_at(x, a + 4)),
                  cook_table_field_int("level", s16_at(x, a + 6))};
    row.comment = cook_table_pilot_names_note(w, pilot);
    cook_table_add_row(f, row);
  }
  return cook_table_write_file(w, f);
}

bool write_pilots(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = file_of(
      "pilots", "rumble_pilot_records (PilotRecord)", kPilots, kPilotRows,
      {"identity and vantoor_identity: rows of identities.sexp; team: row of teams.sexp, -1 none (equal teams can't "
       "target each other)",
       "destruction_value: money for destroying this pilot by level, a curve (curve base at_mid at_max mid negative), "
       "units of 10 NY (the game's money)",
       "reaction: row of reaction_profiles.sexp (battle barks). unused_06, unused_1a (+0x06, +0x1A): no reader read"});
  TableRow row;
  row.head = "pilot";
  for (uint32_t i = 0; i < kPilotRows; ++i) {
    const uint32_t a = kPilots + i * kPilotStride;
    row.fields = {cook_table_field_int("id", i),
                  cook_table_field_int("identity", s16_at(x, a)),
                  cook_table_field_int("vantoor_identity", s16_at(x, a + 0x02)),
                  cook_table_field_int("team", s16_at(x, a + 0x04)),
                  cook_table_field_int("unused_06", s16_at(x, a + 0x06)),
                  cook_table_field_text("destruction_value", cook_table_int_curve(x, a + 0x08)),
                  cook_table_field_int("reaction", s16_at(x, a + 0x18)),
                  cook_table_field_int("unused_1a", s16_at(x, a + 0x1A))};
    row.comment = cook_table_pilot_names_note(w, static_cast<int32_t>(i));
    cook_table_add_row(f, row);
  }
  return cook_table_write_file(w, f);
}

// Kind labels and identities are both gathered before either is written.
bool write_identities(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile kinds = file_of("identity_kinds", "D_001C98D8 (char *)", kKindLabels, kKindRows,
                            {"labels matching IdentityRecord.f_0c's values (kind) (man, woman, CPU, the animals); no "
                             "reader read"});
  TableRow row;
  row.head = "identity_kind";
  for (uint32_t i = 0; i < kKindRows; ++i) {
    row.fields = {cook_table_field_int("id", i), name_field(w, "name", x.read_u32(kKindLabels + 4 * i))};
    cook_table_add_row(kinds, row);
  }
  TableFile ids = file_of(
      "identities", "rumble_identities (IdentityRecord)", kIdentities, kIdentityRows,
      {"name: shown name; name_en: the Latin spelling in most rows (a guess)",
       "sprite: render registry id of the picture (a pilot's portrait, a Vantoor's, a chip's art)",
       "unused_0a (+0x0A): no reader read, -1..27 (the range of the 28 portrait actors); kind (+0x0C): no reader read, "
       "a row of identity_kinds.sexp in every record"});
  row.head = "identity";
  for (uint32_t i = 0; i < kIdentityRows; ++i) {
    const uint32_t a = kIdentities + i * kIdentityStride;
    const int32_t kind = x.read_s32(a + 0x0C);
    row.fields = {cook_table_field_int("id", i),
                  name_field(w, "name", x.read_u32(a)),
                  name_field(w, "name_en", x.read_u32(a + 0x04)),
                  cook_table_field_int("sprite", s16_at(x, a + 0x08)),
                  cook_table_field_int("unused_0a", s16_at(x, a + 0x0A)),
                  cook_table_field_int("kind", kind)};
    const uint32_t k = static_cast<uint32_t>(kind);
    row.comment = k < kKindRows ? cook_table_read_sjis_string(w, x.read_u32(kKindLabels + 4 * k)) : std::string();
    cook_table_add_row(ids, row);
  }
  return cook_table_write_file(w, kinds) && cook_table_write_file(w, ids);
}

bool write_teams(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = file_of("teams", "rumble_team_names (char *)", kTeamNames, kTeamRows,
                        {"the team a pilot flies for, by PilotRecord.team; 68..83 never fly",
                         "team -1 reads the none name (D_00206E20)"});
  TableRow row;
  row.head = "team";
  row.fields = {cook_table_field_int("id", -1), name_field(w, "name", x.read_u32(kNoTeamName))};
  cook_table_add_row(f, row);
  for (uint32_t i = 0; i < kTeamRows; ++i) {
    row.fields = {cook_table_field_int("id", i), name_field(w, "name", x.read_u32(kTeamNames + 4 * i))};
    cook_table_add_row(f, row);
  }
  return cook_table_write_file(w, f);
}

bool write_reactions(TableWriter& w) {
  const XbeImage& x = *w.xbe;
  TableFile f = file_of(
      "reaction_profiles", "rumble_reaction_profiles (ReactionProfile)", kReactions, kReactionRows,
      {"a pilot's battle barks: 35 event scripts by situation (which slot is which isn't read yet), chosen by "
       "PilotRecord.reaction or ChipRecord.bark_profile",
       "each is the XBE address of an EventCommand array (src/data/script_barks.c), nil for none; the event text "
       "family keys scripts by that address"});
  TableRow row;
  row.head = "reaction_profile";
  for (uint32_t i = 0; i < kReactionRows; ++i) {
    const uint32_t a = kReactions + i * kReactionStride;
    std::string barks = "(barks";
    for (uint32_t k = 0; k < kBarkSlots; ++k) {
      const uint32_t script = x.read_u32(a + 4 * k);
      char b[16] = "nil";
      if (script != 0) std::snprintf(b, sizeof b, "0x%x", script);
      barks += ' ';
      barks += b;
    }
    barks += ')';
    row.fields = {cook_table_field_int("id", i), std::move(barks)};
    cook_table_add_row(f, row);
  }
  return cook_table_write_file(w, f);
}

}  // namespace

std::string cook_table_part_slot_text(const std::string& name, int32_t row, int32_t tune) {
  std::string text = cook_table_field_int(name, row);
  text.back() = ' ';
  text += std::to_string(tune);
  text += ')';
  return text;
}

std::string cook_table_pilot_names_note(TableWriter& w, int32_t pilot) {
  const uint32_t p = static_cast<uint32_t>(pilot);
  if (p >= kPilotRows) return "";
  const XbeImage& x = *w.xbe;
  auto name = [&](uint32_t identity) {
    return identity < kIdentityRows
               ? cook_table_read_sjis_string(w, x.read_u32(kIdentities + kIdentityStride * identity))
               : std::string();
  };
  const uint32_t a = kPilots + kPilotStride * p;
  const std::string first = name(x.read_u16(a)), second = name(x.read_u16(a + 0x02));
  return first.empty() && second.empty() ? std::string() : first + " / " + second;
}

bool cook_table_write_rosters(TableWriter& w) {
  return write_builds(w) && write_opponents(w) && write_pilots(w) && write_identities(w) && write_teams(w) &&
         write_reactions(w);
}
