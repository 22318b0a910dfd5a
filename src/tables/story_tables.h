// Story tables: the fixed tables that drive the story. Event triggers (a
// change of state that plays a conversation instead), tournaments, rules,
// the 60-day schedule, opponent pools and the tournament groups by stage,
// read once at start from the text tables of the data folder (never from
// packs). The story evaluates them; this module only loads and finds.
//
// Once its file has loaded, each of the five tables holds exactly its fixed
// row count: rows the file does not give keep the defaults below, while in a
// row it does give a missing field reads 0 (a missing volume 100).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/tables/table_rows.h"

inline constexpr int32_t kTriggerRows = 110;
inline constexpr int32_t kTournamentRows = 56;
inline constexpr int32_t kRuleRows = 28;
inline constexpr int32_t kDayRows = 60;
inline constexpr int32_t kPoolRows = 272;
inline constexpr int32_t kNoState = 159;  // a state number that is never entered

// The condition of a trigger, parsed from its predicate's name.
enum PredicateKind : uint8_t {
  kPredicateNone = 0,                // "none": no condition
  kPredicateAlways = 1,              // "always"
  kPredicateNever = 2,               // "never", and every name not known
  kPredicateRule1To4 = 3,            // "rule_1_to_4"
  kPredicateAreaRankerToday = 4,     // "area<subject>_ranker_today"
  kPredicateRankerBoutWon = 5,       // "ranker_bout_won"
  kPredicateRankerBoutUnwon = 6,     // "ranker_bout_unwon"
  kPredicateRankerBoutUnwonAny = 7,  // "ranker_bout_unwon_any"
  kPredicateStoryAtLeast = 8,        // "story_ge_<count>"
  kPredicateRule23 = 9,              // "rule_23"
  kPredicateClassWinsChanged = 10,   // "class_wins_changed"
  kPredicateSongsAtLeast = 11,       // "songs_ge_<count>"
  kPredicateClassWinsAtLeast = 12,   // "class<subject>_wins_ge_<count>"
};

// Leaving state `src` for `dst` plays conversation state `state` instead,
// when the rest of the row holds. Rows are found by state, not by index.
struct EventTrigger {
  int32_t state = kNoState;  // the conversation (talk) state the row plays
  int32_t src = -1;          // state being left
  int32_t dst = -1;          // state being entered
  int8_t prereq_first = 0;   // first trigger row that must have played (0 none)
  int8_t prereq_last = 0;    // last row of that range (0 none)
  int8_t repeat = 1;         // -1 plays again, 1 once
  int8_t predicate = 75;     // the condition's slot; 75 and above none
  uint8_t predicate_kind = kPredicateNone;
  int32_t predicate_subject = 0;              // area or class of kinds 4 and 12
  int32_t predicate_count = 0;                // threshold of kinds 8, 11 and 12
  uint8_t tournament = 56;                    // 56 and above any
  uint8_t stage = 4;                          // 4 and above any
  uint8_t rule = 28;                          // 28 and above any
  uint8_t night = 2;                          // 0 day, 1 night, 2 and above any
  int8_t enabled = 1;                         // 0 on rows only the help menu plays
  int8_t background = 6;                      // location picture 0..5, 6 none
  int8_t cast[6] = {-1, -1, -1, -1, -1, -1};  // portrait actors, -1 none
  int32_t music = -1;                         // music row, -1 none
  int32_t volume = 100;                       // music volume in percent
};

struct Tournament {
  int32_t rule = 0;       // row of rules
  int32_t night = 0;      // 0 or 1
  int32_t level_min = 0;  // opponent levels that may enter
  int32_t level_max = 99;
  int32_t regular_quota = 0;    // opponents drawn from the regular pools
  int32_t max_opponents = 0;    // the roster size is this plus one, at most six
  int32_t fixed_opponent = -1;  // opponent row, -1 none
  int32_t reserve_pool = -1;    // row of pools, -1 none
  int32_t pools[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

struct TournamentRule {
  int32_t entry_fee = 0;
  float weight_min = -1.0f;  // hundredths of a ton, -1 no limit
  float weight_max = -1.0f;
  int32_t body_class = 7;                    // 7 any
  int32_t leg_classes[4] = {8, -1, -1, -1};  // allowed leg kinds, 8 or -1 skip
  int32_t extra = -1;                        // -1 none; 1 forbids optical camouflage
};

struct DaySchedule {
  int32_t tournament[4] = {-1, -1, -1, 0};  // the fourth also picks the chip stock
  int32_t dealer[3] = {};                   // dealer stock rows
  int32_t body = 0, leg = 0, arm = 0, back = 0, option = 0, color = 0, sticker = 0;  // parts stock rows
  int32_t vantoor = 0;                                                               // the machine shop's stock row
};

struct OpponentPool {
  int32_t primary = -1;  // opponent row tried first
  int32_t alternates[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

struct StoryTables {
  std::vector<EventTrigger> triggers;    // 110 once loaded
  std::vector<Tournament> tournaments;   // 56
  std::vector<TournamentRule> rules;     // 28
  std::vector<DaySchedule> days;         // 60
  std::vector<OpponentPool> pools;       // 272
  int32_t class_tournaments[3][8] = {};  // by stage 0..2
  int32_t area_ranker_tournaments[3] = {14, 31, 48};
  int32_t first_ranker_tournament = 49;
  int32_t post_game_tournaments[3] = {52, 53, 54};  // no file sets them

  // The first of the 110 trigger rows whose state equals `state`; 110 when
  // none does or the triggers are not loaded.
  int32_t trigger_for_state(int32_t state) const;
};

// Fills the tables from <data_folder>/tables: event_triggers, tournaments,
// tournament_rules, day_schedule, opponent_pools, tournament_groups. The
// first file that can't be opened or parsed ends the load with
// sexp_load_file's text; the tables before it keep their rows and the
// failing file's table is left as it was. Content is never an error, but a
// file with fewer rows than the data folder's manifest names for it is
// refused like one that doesn't parse (tables_check_rows' text).
bool tables_load_story(StoryTables& story, const std::string& data_folder, std::string& error);
// The same with the manifest's counts already read (tables_read_row_counts).
bool tables_load_story(StoryTables& story, const std::string& data_folder, const TableRowCounts& counts,
                       std::string& error);
