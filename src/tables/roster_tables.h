// Roster tables: who can fight and with what. The story's opponent entries,
// the pilots, the loadouts (complete builds) with their names, identities,
// team, tournament and rule names, and the six part tables with their level
// curves, read once at start from the text tables of the data folder (never
// from packs) and read-only afterwards.
//
// Every table is indexed by its rows' (id N): a file's ids grow the table,
// rows it skips keep the element's default, and of two rows with one id the
// later wins. Ids above kRosterMaxId are skipped with one line on standard
// error, so a stray id cannot make a table of gigabytes.
//
// The accessors and the figures computed from a build are declared here as
// members and specified in roster_figures.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/tables/table_rows.h"
#include "src/world/roster_records.h"

inline constexpr int32_t kRosterMaxId = 65535;  // largest row id a roster file may give

// One opponent of the story.
struct OpponentEntry {
  int32_t pilot = 0;       // row of pilots
  int32_t loadout = 0;     // row of loadouts
  int32_t ai_profile = 4;  // the AI's selection profile row
  int32_t level = 0;       // the tune applied to every part, -99..99
};

// A value over a part's tune, evaluated by roster_curve_value.
struct RosterCurve {
  float base = 0;
  float at_mid = 0;
  float at_max = 0;
  int32_t mid = 0;
  int32_t negative = 1;
  bool valid = false;  // the row gave the curve
};

// One row of any of the six part tables.
struct PartRow {
  int32_t class_id = -1;  // body class (bodies), geometry (legs, weapons), -1 chips and options
  RosterCurve weight;
  RosterCurve price;
  RosterCurve durability;
  RosterCurve capacity;
  int32_t flat_weight = 0;  // options only
  int32_t flat_price = 0;   // options only
  int32_t camo_frames = 0;  // options only
};

struct RosterTables {
  std::vector<OpponentEntry> opponents;       // opponents.sexp
  std::vector<PilotRecord> pilots;            // pilots.sexp
  std::vector<BuildRecord> loadouts;          // vantoors.sexp
  std::vector<std::string> loadout_names;     // vantoors.sexp, by loadout
  std::vector<PartRow> bodies;                // bodies.sexp
  std::vector<PartRow> legs;                  // legs.sexp
  std::vector<PartRow> arm_weapons;           // arm_weapons.sexp
  std::vector<PartRow> back_weapons;          // back_weapons.sexp
  std::vector<PartRow> chips;                 // chips.sexp
  std::vector<PartRow> options;               // options.sexp
  std::vector<std::string> identity_names;    // identities.sexp
  std::vector<int32_t> identity_sprites;      // identities.sexp
  std::vector<std::string> team_names;        // teams.sexp, team t at t + 1
  std::vector<std::string> tournament_names;  // tournaments.sexp
  std::vector<std::string> rule_names;        // tournament_rules.sexp
  std::vector<std::string> rule_subtitles;    // tournament_rules.sexp

  // Row accessors (roster_figures.h): a bad index reads row 0, an empty
  // table a shared default (records) or null (part rows).
  const OpponentEntry& opponent(int32_t index) const;
  const BuildRecord& loadout(int32_t index) const;
  const PilotRecord& pilot(int32_t index) const;
  const PartRow* body(int32_t index) const;
  const PartRow* leg(int32_t index) const;
  const PartRow* weapon(int32_t slot, int32_t index) const;  // slots 0, 1 arm; 2 and above back
  const PartRow* option(int32_t index) const;

  // Build figures (roster_figures.h).
  int32_t build_body_class(const BuildRecord& build) const;
  int32_t build_leg_geometry(const BuildRecord& build) const;
  int32_t saved_body_class(const BuildRecord& build) const;
  int32_t saved_leg_kind(const BuildRecord& build) const;
  float build_weight(const BuildRecord& build) const;
  int32_t build_camo_frames(const BuildRecord& build) const;
  int32_t part_price(int32_t kind, int32_t id, int32_t tune) const;
};

// Fills the tables from <data_folder>/tables, thirteen files in a fixed
// order. The first file that can't be opened or parsed ends the load with
// sexp_load_file's text ("can't open "/"can't parse " and the path); the
// tables before it keep their rows. After a complete read, empty opponents,
// loadouts or pilots fail with "roster tables empty (kg_extract --only tables)".
// A file with fewer rows than the data folder's manifest names for it is
// refused before its rows are read (tables_check_rows' text).
bool tables_load_roster(RosterTables& roster, const std::string& data_folder, std::string& error);
// The same with the manifest's counts already read (tables_read_row_counts).
bool tables_load_roster(RosterTables& roster, const std::string& data_folder, const TableRowCounts& counts,
                        std::string& error);

// The load's two inner steps: the rule names and subtitles of one file, and
// the six part tables of a tables folder; on their own they check no counts.
bool tables_load_tournament_rules(const std::string& path, RosterTables& roster, std::string& error);
bool tables_load_roster_parts(RosterTables& roster, const std::string& tables_folder, std::string& error);

// Row readers. tables_roster_int: value `position` of (key v0 v1 ...) by
// strtol base 0, 0 when missing; the caller keeps the low bits its field
// holds. tables_roster_string: the first value of (key v), "" when missing
// or the atom nil. tables_roster_curve: (key (curve base at_mid at_max mid
// negative)) or (key number); the default curve when key is missing.
int32_t tables_roster_int(lsexp::SexpRef row, std::string_view key, uint32_t position);
std::string tables_roster_string(lsexp::SexpRef row, std::string_view key);
RosterCurve tables_roster_curve(lsexp::SexpRef row, std::string_view key);
