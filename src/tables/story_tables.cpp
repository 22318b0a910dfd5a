/*
 * Loads the story's tables from the text files of a data folder into StoryTables and answers two
 * queries on them. tables_load_story reads five id-indexed files through load_fixed, each with its
 * own row reader, then the tournament groups. Row readers look values up by key, and a trigger's
 * predicate name is also decoded into a kind with its numbers. trigger_for_state and
 * tables_tournament_candidates check sizes themselves, so they also give an answer on tables not
 * yet loaded.
 */
#include "src/tables/story_tables.h"

#include <array>
#include <cmath>

#include "src/tables/tables_internal.h"
#include "src/world/setup/setup_calls.h"

using namespace lsexp;
using namespace tables_detail;
using fight_tables::key_at;
using fight_tables::RowKeys;

namespace {

template <class T>
T field(const RowFields& row, std::string_view key) {
  return low_bits<T>(field_long(row, key, 0));
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Fixed names are tried first, then names that carry numbers. The offsets given to substr must
// follow the length of their literals: story_ge_ and songs_ge_ are both 9 characters long, so
// story_ge_12 leaves 12. Only the fields a kind uses are set; the others keep EventTrigger's
// defaults.
void parse_predicate(std::string_view name, EventTrigger& t) {
  struct Whole {
    const char* name;
    uint8_t kind;
  };
  static const Whole kWhole[] = {{"none", kPredicateNone},
                                 {"always", kPredicateAlways},
                                 {"never", kPredicateNever},
                                 {"rule_1_to_4", kPredicateRule1To4}};
  for (const Whole& w : kWhole) {
    if (name == w.name) {
      t.predicate_kind = w.kind;
      return;
    }
  }
  if (starts_with(name, "area") && name.find("_ranker_today") != std::string_view::npos) {
    t.predicate_kind = kPredicateAreaRankerToday;
    // From area2_ranker_today this passes on 2_ranker_today, so the subject is the number at the
    // front of that text.
    t.predicate_subject = text_atoi(name.substr(4));
  } else if (name == "ranker_bout_won") {
    t.predicate_kind = kPredicateRankerBoutWon;
  } else if (name == "ranker_bout_unwon") {
    t.predicate_kind = kPredicateRankerBoutUnwon;
  } else if (name == "ranker_bout_unwon_any") {
    t.predicate_kind = kPredicateRankerBoutUnwonAny;
  } else if (starts_with(name, "story_ge_")) {
    t.predicate_kind = kPredicateStoryAtLeast;
    t.predicate_count = text_atoi(name.substr(9));
  } else if (name == "class_wins_changed") {
    t.predicate_kind = kPredicateClassWinsChanged;
  } else if (name == "rule_23") {
    t.predicate_kind = kPredicateRule23;
  } else if (starts_with(name, "songs_ge_")) {
    t.predicate_kind = kPredicateSongsAtLeast;
    t.predicate_count = text_atoi(name.substr(9));
  } else if (size_t at = name.find("_wins_ge_"); starts_with(name, "class") && at != std::string_view::npos) {
    t.predicate_kind = kPredicateClassWinsAtLeast;
    t.predicate_subject = text_atoi(name.substr(5));
    // With class2_wins_ge_5 the find gives 6: the subject is read from offset 5 and the count from
    // 6 + 9 = 15, just past _wins_ge_.
    t.predicate_count = text_atoi(name.substr(at + 9));
  } else {
    // An unknown or misspelt name ends as the never kind, not as an error of the load.
    t.predicate_kind = kPredicateNever;
  }
}

// Volume in percent: the file's 0..1 times 100, halves away from zero.
int32_t volume_percent(SexpRef value) {
  std::optional<float> v = sexp_decimal_float(value);
  if (!v) return 100;
  // 0.125 gives 12.5 and so 13, and -0.125 gives -13. Nothing limits the result to 0..100, so 1.5
  // gives 150; a volume that can't be read as a decimal has already returned 100.
  int64_t p = saturate_i64(std::round(static_cast<double>(*v * 100.0f)));
  return static_cast<int32_t>(p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : p);
}

// key_at turns a name into its slot in this array, and the found values are read by that slot, so
// a new key needs the size here and both 16s in trigger_row raised together.
constexpr std::array<std::string_view, 16> kTriggerKeys = {
    "state", "src",  "dst",   "prereq_first", "prereq_last", "repeat", "predicate", "tournament",
    "stage", "rule", "night", "enabled",      "background",  "cast",   "music",     "volume"};

EventTrigger trigger_row(SexpRef row) {
  static const RowKeys<16> kKeys(kTriggerKeys);
  const FoundKeys<16> f(kKeys, row);
  EventTrigger t;
  t.state = f.value<int32_t>(key_at(kTriggerKeys, "state"));
  t.src = f.value<int32_t>(key_at(kTriggerKeys, "src"));
  t.dst = f.value<int32_t>(key_at(kTriggerKeys, "dst"));
  t.prereq_first = f.value<int8_t>(key_at(kTriggerKeys, "prereq_first"));
  t.prereq_last = f.value<int8_t>(key_at(kTriggerKeys, "prereq_last"));
  t.repeat = f.value<int8_t>(key_at(kTriggerKeys, "repeat"));
  // predicate carries two values: a number, stored as it is, and then the name, argument 1, which
  // parse_predicate turns into the kind.
  t.predicate = f.value<int8_t>(key_at(kTriggerKeys, "predicate"));
  SexpRef name = sexp_arg(f[key_at(kTriggerKeys, "predicate")], 1);
  parse_predicate(sexp_text(name), t);
  t.tournament = f.value<uint8_t>(key_at(kTriggerKeys, "tournament"));
  t.stage = f.value<uint8_t>(key_at(kTriggerKeys, "stage"));
  t.rule = f.value<uint8_t>(key_at(kTriggerKeys, "rule"));
  t.night = f.value<uint8_t>(key_at(kTriggerKeys, "night"));
  t.enabled = f.value<int8_t>(key_at(kTriggerKeys, "enabled"));
  t.background = f.value<int8_t>(key_at(kTriggerKeys, "background"));
  fill_values(t.cast, f[key_at(kTriggerKeys, "cast")]);
  t.music = f.value<int32_t>(key_at(kTriggerKeys, "music"));
  t.volume = volume_percent(sexp_arg(f[key_at(kTriggerKeys, "volume")], 0));
  return t;
}

constexpr std::array<std::string_view, 9> kTournamentKeys = {"rule",           "night",         "level_min",
                                                             "level_max",      "regular_quota", "max_opponents",
                                                             "fixed_opponent", "reserve_pool",  "pools"};

Tournament tournament_row(SexpRef row) {
  static const RowKeys<9> kKeys(kTournamentKeys);
  const FoundKeys<9> f(kKeys, row);
  Tournament t;
  t.rule = f.value<int32_t>(key_at(kTournamentKeys, "rule"));
  t.night = f.value<int32_t>(key_at(kTournamentKeys, "night"));
  t.level_min = f.value<int32_t>(key_at(kTournamentKeys, "level_min"));
  t.level_max = f.value<int32_t>(key_at(kTournamentKeys, "level_max"));
  t.regular_quota = f.value<int32_t>(key_at(kTournamentKeys, "regular_quota"));
  t.max_opponents = f.value<int32_t>(key_at(kTournamentKeys, "max_opponents"));
  t.fixed_opponent = f.value<int32_t>(key_at(kTournamentKeys, "fixed_opponent"));
  t.reserve_pool = f.value<int32_t>(key_at(kTournamentKeys, "reserve_pool"));
  // The entries are rows of StoryTables::pools and are not checked here;
  // tables_tournament_candidates tests their range before use.
  fill_values(t.pools, f[key_at(kTournamentKeys, "pools")]);
  return t;
}

TournamentRule rule_row(SexpRef form) {
  const RowFields row(form);
  TournamentRule r;
  r.entry_fee = field<int32_t>(row, "entry_fee");
  r.weight_min = text_float(row.arg("weight_min", 0));
  r.weight_max = text_float(row.arg("weight_max", 0));
  r.body_class = field<int32_t>(row, "body_class");
  fill_values(r.leg_classes, row, "leg_classes");
  r.extra = field<int32_t>(row, "extra");
  return r;
}

constexpr std::array<std::string_view, 10> kDayKeys = {"tournament", "dealer", "body",  "leg",     "arm",
                                                       "back",       "option", "color", "sticker", "vantoor"};

DaySchedule day_row(SexpRef row) {
  static const RowKeys<10> kKeys(kDayKeys);
  const FoundKeys<10> f(kKeys, row);
  DaySchedule d;
  fill_values(d.tournament, f[key_at(kDayKeys, "tournament")]);
  fill_values(d.dealer, f[key_at(kDayKeys, "dealer")]);
  d.body = f.value<int32_t>(key_at(kDayKeys, "body"));
  d.leg = f.value<int32_t>(key_at(kDayKeys, "leg"));
  d.arm = f.value<int32_t>(key_at(kDayKeys, "arm"));
  d.back = f.value<int32_t>(key_at(kDayKeys, "back"));
  d.option = f.value<int32_t>(key_at(kDayKeys, "option"));
  d.color = f.value<int32_t>(key_at(kDayKeys, "color"));
  d.sticker = f.value<int32_t>(key_at(kDayKeys, "sticker"));
  d.vantoor = f.value<int32_t>(key_at(kDayKeys, "vantoor"));
  return d;
}

OpponentPool pool_row(SexpRef row) {
  static constexpr std::array<std::string_view, 2> kPoolKeys = {"primary", "alternates"};
  static const RowKeys<2> kKeys(kPoolKeys);
  const FoundKeys<2> f(kKeys, row);
  OpponentPool p;
  p.primary = f.value<int32_t>(key_at(kPoolKeys, "primary"));
  fill_values(p.alternates, f[key_at(kPoolKeys, "alternates")]);
  return p;
}

// A table of fixed size: reset to defaults once its file has loaded and
// held the rows the manifest names, then every row of the file whose id
// lies inside replaces its row.
template <class T, class F>
bool load_fixed(const std::string& folder, const char* file, const char* head, int32_t rows, std::vector<T>& table,
                const TableRowCounts& counts, std::string& error, F&& read) {
  SexpDocument doc;
  // The file must load before its rows are counted, and both steps must pass before the table is
  // touched: on failure it keeps what it held.
  if (!load_table(folder + file, doc, error) ||
      !tables_check_rows(counts, std::string("tables/") + file, doc, {head}, error))
    return false;
  table.assign(static_cast<size_t>(rows), T());
  for_each_row(doc, head, [&](SexpRef row, int32_t id) {
    // Ids outside 0 to rows - 1 are passed over without a message and don't grow the table. Ids
    // the file leaves out keep the T() of the assign.
    if (id >= 0 && id < rows) table[static_cast<size_t>(id)] = read(row);
  });
  return true;
}

// Nothing is reset here, unlike in load_fixed: a group the file doesn't give keeps the values s
// already had.
bool load_groups(const std::string& folder, StoryTables& s, const TableRowCounts& counts, std::string& error) {
  SexpDocument doc;
  if (!load_table(folder + "tournament_groups.sexp", doc, error) ||
      !tables_check_rows(counts, "tables/tournament_groups.sexp", doc,
                         {"class_tournaments", "area_ranker_tournaments", "first_ranker_tournaments"}, error))
    return false;
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    SexpRef form = sexp_doc_form(doc, i);
    SexpRef head = sexp_head(form);
    if (sexp_atom_is(head, "class_tournaments")) {
      std::optional<int32_t> stage = sexp_find_int(form, "stage");
      // Each class form names its stage, 0 to 2, as the row to fill; without one, or outside that
      // range, the form is skipped.
      if (stage && *stage >= 0 && *stage <= 2) fill_values(s.class_tournaments[*stage], RowFields(form), "tournaments");
    } else if (sexp_atom_is(head, "area_ranker_tournaments")) {
      fill_values(s.area_ranker_tournaments, RowFields(form), "tournaments");
    } else if (sexp_atom_is(head, "first_ranker_tournaments")) {
      s.first_ranker_tournament = field<int32_t>(RowFields(form), "tournaments");
    }
  }
  return true;
}

}  // namespace

// kTriggerRows, one past the last row, means not found, so callers must compare before indexing.
// Of several rows with the state, the lowest id wins. A table shorter than kTriggerRows, such as
// an empty one, also gives that value.
int32_t StoryTables::trigger_for_state(int32_t state) const {
  if (triggers.size() < static_cast<size_t>(kTriggerRows)) return kTriggerRows;
  for (int32_t i = 0; i < kTriggerRows; ++i) {
    if (triggers[static_cast<size_t>(i)].state == state) return i;
  }
  return kTriggerRows;
}

bool tables_load_story(StoryTables& s, const std::string& data_folder, std::string& error) {
  TableRowCounts counts;
  return tables_read_row_counts(counts, data_folder, error) && tables_load_story(s, data_folder, counts, error);
}

bool tables_load_story(StoryTables& s, const std::string& data_folder, const TableRowCounts& counts,
                       std::string& error) {
  const std::string folder = data_folder + "/tables/";
  // The chain stops at the first failure: tables before it already hold their new rows and those
  // after it still the old ones, so s is a consistent set only after true.
  return load_fixed(folder, "event_triggers.sexp", "trigger", kTriggerRows, s.triggers, counts, error, trigger_row) &&
         load_fixed(folder, "tournaments.sexp", "tournament", kTournamentRows, s.tournaments, counts, error,
                    tournament_row) &&
         load_fixed(folder, "tournament_rules.sexp", "rule", kRuleRows, s.rules, counts, error, rule_row) &&
         load_fixed(folder, "day_schedule.sexp", "day", kDayRows, s.days, counts, error, day_row) &&
         load_fixed(folder, "opponent_pools.sexp", "pool", kPoolRows, s.pools, counts, error, pool_row) &&
         load_groups(folder, s, counts, error);
}

// Appends to out without clearing it: first the fixed opponent as stored, whatever its value, then
// the primary of each pool in range. Fixed opponent 9 with pools 2 and -1 yields 9 and the primary
// of pool 2. Alternates are left out, and an opponent named twice appears twice. An unknown
// tournament adds nothing.
void tables_tournament_candidates(const StoryTables& story, int32_t tournament, std::vector<int32_t>& out) {
  if (tournament < 0 || static_cast<size_t>(tournament) >= story.tournaments.size()) return;
  const Tournament& t = story.tournaments[static_cast<size_t>(tournament)];
  out.push_back(t.fixed_opponent);
  for (int32_t p : t.pools) {
    if (p >= 0 && static_cast<size_t>(p) < story.pools.size())
      out.push_back(story.pools[static_cast<size_t>(p)].primary);
  }
}
