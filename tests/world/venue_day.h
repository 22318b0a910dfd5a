// Story tables for the day's venue rule: day 0's tournament of slot 0 runs
// under the given rule (22 and 23 are the special venue rules).
#pragma once
#include <cstdint>

#include "src/tables/story_tables.h"

namespace venue_day {

inline StoryTables tables_with_rule(int32_t rule) {
  constexpr int32_t kTournament = 10;
  StoryTables t;
  t.days.resize(1);
  t.tournaments.resize(56);
  t.tournaments[kTournament].rule = rule;
  t.days[0].tournament[0] = kTournament;
  return t;
}

}  // namespace venue_day
