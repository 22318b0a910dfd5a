// The story's career rules over the World's StoryProgress: the new-game
// reset, the 60-day schedule and the day's line-up slots, money with its
// clamps, the beaten states of opponents and tournaments, the counts the
// triggers and screens ask for, slot selection and the entry fee, level
// curves and the booking of a fight's result.
//
// Every rule is a plain function over the record and the const tables; none
// keeps state. Saves and tables reach them unchecked, so a tournament outside
// 0..55 reads tournament 0, a rule outside 0..27 reads rule 0, and rows a
// table lacks read as their defaults.
#pragma once
#include <cstdint>

#include "src/tables/tables.h"
#include "src/world/story_progress.h"

struct BattleResult;
struct PilotProfile;

inline constexpr int32_t kMoneyCap = 99999999;
inline constexpr int32_t kStartMoney = 20000;
inline constexpr int32_t kWonOnceTournament = 48;  // leaves the schedule once won

// What a ticket names: a pool's alternate or primary, or a tournament's
// fixed opponent.
enum TicketRole : int32_t { kRoleAlternate = 0, kRolePrimary = 1, kRoleFixed = 2 };
struct TicketPlace {
  int32_t role = -1;
  int32_t pool = 0;
  int32_t alternate = -1;  // 0..7
  int32_t tournament = -1;
};

// Row t of the tournaments, row 0 for t outside 0..55 (and a default row
// while the table is empty); row r of the rules likewise for r outside 0..27.
const Tournament& story_tournament_row(const StoryTables& tables, int32_t t);
const TournamentRule& story_rule_row(const StoryTables& tables, int32_t r);

// Day and schedule. A variant of 3 or more acts as 0; every caller passes 0.
const DaySchedule& story_day_schedule_row(const StoryTables& tables, uint32_t day);
// 0 for a slot above 3; else the schedule's tournament of the slot (below 0
// none), the first-ranker tournament reading as the first post-game one in
// a beaten story.
int32_t story_slot_tournament(const StoryProgress& story, const StoryTables& tables, uint32_t day, uint32_t slot);
void story_set_up_day(StoryProgress& story, const StoryTables& tables, uint32_t day, int32_t variant);
// A fresh game: day 0 with 20,000 money and day 0's line-up slots.
void story_begin_new_game(StoryProgress& story, StoryTables& tables, int variant);
void story_advance_day(StoryProgress& story, const StoryTables& tables, int32_t variant);
bool story_day_has_post_game(const StoryProgress& story, const StoryTables& tables, uint32_t day);
// The new-game reset of the beaten states, songs, events and counters; day,
// money, line-up, PC rules and run-time fields stay.
void story_reset(StoryProgress& story, const StoryTables& tables);

// Slots and the current tournament.
int32_t story_current_tournament(const StoryProgress& story, const StoryTables& tables);
// 2 the first-ranker tournament, 1 the slot's area-ranker tournament, else 0.
int32_t story_tournament_kind(const StoryTables& tables, uint32_t slot, int32_t tournament);
int32_t story_select_slot(StoryProgress& story, const StoryTables& tables, uint32_t slot);
// 0 slot 3, 1 no tournament, 2 fee above the money, 3 class not cleared,
// 4 area rankers not all beaten, 5 the player can enter.
int32_t story_slot_status(const StoryProgress& story, const StoryTables& tables, uint32_t slot);
// Takes the fee of the slot's tournament (tournament 0's for an empty slot)
// and remembers the wins the triggers compare after the fight.
void story_pay_entry_fee(StoryProgress& story, const StoryTables& tables, uint32_t slot);

// Money and beaten states.
int32_t story_add_money(StoryProgress& story, int64_t delta);
void story_mark_beaten(StoryProgress& story, const TicketPlace& place);
// 1 beaten, 0 not, -1 nobody there or a place out of range.
int32_t story_beaten_state(const StoryProgress& story, const TicketPlace& place);
bool story_tournament_won(const StoryProgress& story, uint32_t tournament);
void story_set_beaten(StoryProgress& story);

// Counts.
int32_t story_class_wins(const StoryProgress& story, const StoryTables& tables, uint32_t class_index);
bool story_ranker_won(const StoryProgress& story, const StoryTables& tables, uint32_t class_index);
int32_t story_rankers_won(const StoryProgress& story, const StoryTables& tables);
int32_t story_progress_count(const StoryProgress& story, const StoryTables& tables);
int32_t story_songs_count(const StoryProgress& story);
int32_t story_events_seen(const StoryProgress& story, const StoryTables& tables);
int32_t story_events_total(const StoryTables& tables);

// Level curves in single precision; the amount takes the level as a signed
// byte, truncates the curve's words to unsigned integers (roster_curve_word)
// and caps at 100,000,000. Both multiply the upper piece's span before
// dividing, unlike roster_curve_amount, so the two amounts may differ by one.
float story_curve_value(const RosterCurve& curve, int32_t level);
uint32_t story_curve_amount(const RosterCurve& curve, int32_t level);

// The money a fight's result settles: the prize less the repairs, but never
// more lost than the player holds.
int32_t story_fight_settlement(const BattleResult& result, const StoryProgress& story);
// Books the fight into the pilot profile with its caps, then clears the result.
void story_book_fight(BattleResult& result, PilotProfile& profile, StoryProgress& story, int32_t settlement);
