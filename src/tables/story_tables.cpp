#include "src/tables/story_tables.h"

#include <cmath>

#include "src/tables/tables_internal.h"
#include "src/world/setup/setup_calls.h"

using namespace lsexp;
using namespace tables_detail;

namespace {

template <class T>
T field(const RowFields& row, std::string_view key) {
  return low_bits<T>(field_long(row, key, 0));
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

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
    t.predicate_count = text_atoi(name.substr(at + 9));
  } else {
    t.predicate_kind = kPredicateNever;
  }
}

// Volume in percent: the file's 0..1 times 100, halves away from zero.
int32_t volume_percent(const RowFields& row) {
  std::optional<float> v = sexp_decimal_float(row.arg("volume", 0));
  if (!v) return 100;
  int64_t p = saturate_i64(std::round(static_cast<double>(*v * 100.0f)));
  return static_cast<int32_t>(p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : p);
}

EventTrigger trigger_row(const RowFields& row) {
  EventTrigger t;
  t.state = field<int32_t>(row, "state");
  t.src = field<int32_t>(row, "src");
  t.dst = field<int32_t>(row, "dst");
  t.prereq_first = field<int8_t>(row, "prereq_first");
  t.prereq_last = field<int8_t>(row, "prereq_last");
  t.repeat = field<int8_t>(row, "repeat");
  t.predicate = field<int8_t>(row, "predicate");
  SexpRef name = row.arg("predicate", 1);
  parse_predicate(sexp_text(name), t);
  t.tournament = field<uint8_t>(row, "tournament");
  t.stage = field<uint8_t>(row, "stage");
  t.rule = field<uint8_t>(row, "rule");
  t.night = field<uint8_t>(row, "night");
  t.enabled = field<int8_t>(row, "enabled");
  t.background = field<int8_t>(row, "background");
  fill_values(t.cast, row, "cast");
  t.music = field<int32_t>(row, "music");
  t.volume = volume_percent(row);
  return t;
}

Tournament tournament_row(const RowFields& row) {
  Tournament t;
  t.rule = field<int32_t>(row, "rule");
  t.night = field<int32_t>(row, "night");
  t.level_min = field<int32_t>(row, "level_min");
  t.level_max = field<int32_t>(row, "level_max");
  t.regular_quota = field<int32_t>(row, "regular_quota");
  t.max_opponents = field<int32_t>(row, "max_opponents");
  t.fixed_opponent = field<int32_t>(row, "fixed_opponent");
  t.reserve_pool = field<int32_t>(row, "reserve_pool");
  fill_values(t.pools, row, "pools");
  return t;
}

TournamentRule rule_row(const RowFields& row) {
  TournamentRule r;
  r.entry_fee = field<int32_t>(row, "entry_fee");
  r.weight_min = text_float(row.arg("weight_min", 0));
  r.weight_max = text_float(row.arg("weight_max", 0));
  r.body_class = field<int32_t>(row, "body_class");
  fill_values(r.leg_classes, row, "leg_classes");
  r.extra = field<int32_t>(row, "extra");
  return r;
}

DaySchedule day_row(const RowFields& row) {
  DaySchedule d;
  fill_values(d.tournament, row, "tournament");
  fill_values(d.dealer, row, "dealer");
  d.body = field<int32_t>(row, "body");
  d.leg = field<int32_t>(row, "leg");
  d.arm = field<int32_t>(row, "arm");
  d.back = field<int32_t>(row, "back");
  d.option = field<int32_t>(row, "option");
  d.color = field<int32_t>(row, "color");
  d.sticker = field<int32_t>(row, "sticker");
  d.vantoor = field<int32_t>(row, "vantoor");
  return d;
}

OpponentPool pool_row(const RowFields& row) {
  OpponentPool p;
  p.primary = field<int32_t>(row, "primary");
  fill_values(p.alternates, row, "alternates");
  return p;
}

// A table of fixed size: reset to defaults once its file has loaded and
// held the rows the manifest names, then every row of the file whose id
// lies inside replaces its row.
template <class T, class F>
bool load_fixed(const std::string& folder, const char* file, const char* head, int32_t rows, std::vector<T>& table,
                const TableRowCounts& counts, std::string& error, F&& read) {
  SexpDocument doc;
  if (!load_table(folder + file, doc, error) ||
      !tables_check_rows(counts, std::string("tables/") + file, doc, {head}, error))
    return false;
  table.assign(static_cast<size_t>(rows), T());
  for_each_row(doc, head, [&](SexpRef row, int32_t id) {
    if (id >= 0 && id < rows) table[static_cast<size_t>(id)] = read(RowFields(row));
  });
  return true;
}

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
  return load_fixed(folder, "event_triggers.sexp", "trigger", kTriggerRows, s.triggers, counts, error, trigger_row) &&
         load_fixed(folder, "tournaments.sexp", "tournament", kTournamentRows, s.tournaments, counts, error,
                    tournament_row) &&
         load_fixed(folder, "tournament_rules.sexp", "rule", kRuleRows, s.rules, counts, error, rule_row) &&
         load_fixed(folder, "day_schedule.sexp", "day", kDayRows, s.days, counts, error, day_row) &&
         load_fixed(folder, "opponent_pools.sexp", "pool", kPoolRows, s.pools, counts, error, pool_row) &&
         load_groups(folder, s, counts, error);
}

void tables_tournament_candidates(const StoryTables& story, int32_t tournament, std::vector<int32_t>& out) {
  if (tournament < 0 || static_cast<size_t>(tournament) >= story.tournaments.size()) return;
  const Tournament& t = story.tournaments[static_cast<size_t>(tournament)];
  out.push_back(t.fixed_opponent);
  for (int32_t p : t.pools) {
    if (p >= 0 && static_cast<size_t>(p) < story.pools.size())
      out.push_back(story.pools[static_cast<size_t>(p)].primary);
  }
}
