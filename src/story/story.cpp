/*
 * Applies the career rules to a progress record the caller owns. Setting up a day turns the
 * schedule into line-up slots, which slot selection, status and the entry fee then read, so a day
 * must be set up before they are asked. That set-up depends on the beaten flag and the tournament
 * wins, so a full new game needs story_reset before story_begin_new_game. After a fight the
 * settlement is worked out first, because booking the fight clears the result it reads.
 */
#include "src/story/story.h"

#include <algorithm>
#include <cmath>

#include "src/world/battle_state.h"
#include "src/world/profile.h"
#include "src/world/setup/story_reads.h"

namespace {

constexpr int32_t kBattleCap = 999999;
constexpr uint32_t kDurationCap = 215996400;  // 999 hours of steps
constexpr int32_t kWeaponsCap = 9999;
constexpr int32_t kDaysPlayedCap = 9999;
constexpr int32_t kSongsCounted = 192;
constexpr int32_t kHeardSong = 77;

const Tournament kNoTournament{};
const TournamentRule kNoRule{};
const DaySchedule kNoDay{};

// Bounds a change before it is added, so the 64-bit sum in story_add_money cannot overflow.
int64_t clamp_money(int64_t v) { return std::clamp<int64_t>(v, -kMoneyCap, kMoneyCap); }

// The unsigned cast turns a negative variant into a huge one, so it falls back to 0 as well.
uint32_t variant_index(int32_t variant) {
  return static_cast<uint32_t>(variant) >= 3 ? 0 : static_cast<uint32_t>(variant);
}

// Takes ids straight from the tables: a negative one becomes huge and counts as not won. Testing
// for exactly 1 also keeps the -1 of a tournament without a fixed opponent from passing as a win.
bool won(const StoryProgress& story, int32_t t) {
  return static_cast<uint32_t>(t) < static_cast<uint32_t>(kTournamentRows) && story.tournament_won[t] == 1;
}

// Flags are packed 32 to a word: event 37 is bit 5 of word 1. The row must not be negative or past
// the array; callers bound it.
bool event_done(const StoryProgress& story, int32_t r) { return (story.events_done[r / 32] >> (r % 32)) & 1u; }

// What a level curve adds to its base at level l (0 or more) for mid m, in
// single precision: at_mid in full at l = m, at_max at 99, linear between.
// The last piece multiplies the span before dividing (the roster's prices
// divide first, which differs by one in the last place now and then).
float curve_addition(float l, int32_t m, float at_mid, float at_max, float span) {
  // A mid of 99 or 0 leaves one straight line and keeps a zero span out of the divisions below.
  // Otherwise, with m 49, at_mid 100 and at_max 300, level 74 gives 200 * 25 / 50 + 100 = 200.
  // Levels above 99 carry on along the same line.
  if (m == 99) return l / 99.0f * at_mid;
  if (m == 0) return l / 99.0f * at_max;
  if (l < static_cast<float>(m)) return l / static_cast<float>(m) * at_mid;
  return span * (l - static_cast<float>(m)) / static_cast<float>(99 - static_cast<int64_t>(m)) + at_mid;
}

}  // namespace

const Tournament& story_tournament_row(const StoryTables& tables, int32_t t) {
  if (tables.tournaments.empty()) return kNoTournament;
  uint32_t i = static_cast<uint32_t>(t);
  return i < static_cast<uint32_t>(kTournamentRows) && i < tables.tournaments.size() ? tables.tournaments[i]
                                                                                     : tables.tournaments[0];
}

const TournamentRule& story_rule_row(const StoryTables& tables, int32_t r) {
  if (tables.rules.empty()) return kNoRule;
  uint32_t i = static_cast<uint32_t>(r);
  return i < static_cast<uint32_t>(kRuleRows) && i < tables.rules.size() ? tables.rules[i] : tables.rules[0];
}

// Answers -1 for an id out of range, where story_tournament_row would quietly give tournament 0's
// rule.
int32_t story_tournament_rule(const StoryTables& tables, int32_t t) {
  if (static_cast<uint32_t>(t) >= static_cast<uint32_t>(kTournamentRows)) return -1;
  return story_tournament_row(tables, t).rule;
}

const DaySchedule& story_day_schedule_row(const StoryTables& tables, uint32_t day) {
  uint32_t d = day % kDayRows;
  return d < tables.days.size() ? tables.days[d] : kNoDay;
}

int32_t story_slot_tournament(const StoryProgress& story, const StoryTables& tables, uint32_t day, uint32_t slot) {
  // The 0 returned here is a real tournament id, not the "none" that a negative value means.
  if (slot > 3) return 0;
  int32_t t = story_day_schedule_row(tables, day).tournament[slot];
  if (story.beaten == 1 && t == tables.first_ranker_tournament) return tables.post_game_tournaments[0];
  return t;
}

void story_set_up_day(StoryProgress& story, const StoryTables& tables, uint32_t day, int32_t variant) {
  // Fills slots 0 to 2 only; slot 3 of the line-up is left as it was.
  for (uint32_t k = 0; k < 3; ++k) {
    int32_t t = story_slot_tournament(story, tables, day, k);
    if (t < 0) {
      story.lineup[k] = -1;
      continue;
    }
    // The slot lookup names only the first post-game tournament, so the variant is swapped in
    // here, and only in a beaten story.
    if (t == tables.post_game_tournaments[0] && story.beaten == 1)
      t = tables.post_game_tournaments[variant_index(variant)];
    story.lineup[k] = (t == kWonOnceTournament && story.tournament_won[kWonOnceTournament] == 1) ? -1 : t;
  }
}

void story_begin_new_game(StoryProgress& story, StoryTables& tables, int variant) {
  story.day = 0;
  story.money = kStartMoney;
  story_set_up_day(story, tables, 0, variant);
}

void story_advance_day(StoryProgress& story, const StoryTables& tables, int32_t variant) {
  if (story.day < kDayRows - 1) {
    ++story.day;
  } else {
    story.day = 0;
    // A wrap of the schedule counts as a cycle only once the story is beaten.
    if (story.beaten == 1 && story.cycles < INT32_MAX) ++story.cycles;
  }
  // Lowering to one below the cap before adding keeps the sum from overflowing: 9999 becomes 9998,
  // then 9999 again.
  story.days_played = std::min(story.days_played, kDaysPlayedCap - 1) + 1;
  // Must follow the day change, since the line-up is built from the new day.
  story_set_up_day(story, tables, static_cast<uint32_t>(story.day), variant);
  story.map_spin_money = 0;
}

bool story_day_has_post_game(const StoryProgress& story, const StoryTables& tables, uint32_t day) {
  if (story.beaten != 1) return false;
  for (uint32_t k = 0; k < 3; ++k) {
    if (story_slot_tournament(story, tables, day, k) == tables.post_game_tournaments[0]) return true;
  }
  return false;
}

void story_reset(StoryProgress& story, const StoryTables& tables) {
  for (uint32_t& w : story.events_done) w = 0;
  for (int32_t p = 0; p < kPoolRows; ++p) {
    OpponentPool row = static_cast<size_t>(p) < tables.pools.size() ? tables.pools[p] : OpponentPool{};
    // Entry 0 is the primary and entries 1 to 8 are the alternates. A -1 marks a place with nobody
    // in it, so it is never taken for an opponent still to beat.
    story.pools[p][0] = row.primary == -1 ? -1 : 0;
    for (int32_t j = 0; j < 8; ++j) story.pools[p][j + 1] = row.alternates[j] == -1 ? -1 : 0;
  }
  for (int32_t t = 0; t < kTournamentRows; ++t) {
    int32_t fixed = static_cast<size_t>(t) < tables.tournaments.size() ? tables.tournaments[t].fixed_opponent : -1;
    story.tournament_won[t] = fixed == -1 ? -1 : 0;
  }
  for (uint8_t& s : story.songs) s = 0;
  // Song 77 starts in a nonzero state, so story_songs_count gives 1 right after a reset.
  story.songs[kHeardSong] = 2;
  story.beaten = 0;
  story.cycles = 0;
  story.days_played = 0;
}

int32_t story_current_tournament(const StoryProgress& story, const StoryTables& tables) {
  int32_t slot = story_current_slot(story);
  if (slot < 0 || slot > 2) return -1;
  // Read from the schedule rather than the line-up, so a post-game variant shows as the first one
  // and tournament 48 is still named after it is won.
  return story_slot_tournament(story, tables, static_cast<uint32_t>(story.day), static_cast<uint32_t>(slot));
}

int32_t story_tournament_kind(const StoryTables& tables, uint32_t slot, int32_t tournament) {
  // Tested first, so the first-ranker tournament is kind 2 in whichever slot it stands.
  if (tournament == tables.first_ranker_tournament) return 2;
  if (slot <= 2 && tournament == tables.area_ranker_tournaments[slot]) return 1;
  return 0;
}

int32_t story_select_slot(StoryProgress& story, const StoryTables& tables, uint32_t slot) {
  int32_t n = 0;
  if (slot <= 3 && story.lineup[slot] >= 0) n = story_tournament_row(tables, story.lineup[slot]).night;
  // Two numbers are set aside per slot: slot 2 with a night of 1 selects 5. An empty slot uses
  // night 0.
  story.area_selected = static_cast<int32_t>(static_cast<uint32_t>(n) + 2u * slot);
  return story.area_selected;
}

int32_t story_slot_status(const StoryProgress& story, const StoryTables& tables, uint32_t slot) {
  if (slot == 3) return 0;
  if (slot > 3) return 1;
  int32_t t = story.lineup[slot];
  if (t < 0) return 1;
  int32_t kind = story_tournament_kind(tables, slot, t);
  // The locks are tested before the fee, so a locked tournament reports its lock even when the
  // player is also short of money.
  if (kind == 2 && story_rankers_won(story, tables) < 3) return 4;
  if (kind == 1 && story_class_wins(story, tables, slot) < 8) return 3;
  uint32_t fee = static_cast<uint32_t>(story_rule_row(tables, story_tournament_row(tables, t).rule).entry_fee);
  // The comparison is unsigned and relies on money not being below 0, which story_add_money keeps
  // true.
  return static_cast<uint32_t>(story.money) >= fee ? 5 : 2;
}

void story_pay_entry_fee(StoryProgress& story, const StoryTables& tables, uint32_t slot) {
  int32_t t = slot <= 2 && story.lineup[slot] >= 0 ? story.lineup[slot] : 0;
  int32_t fee = story_rule_row(tables, story_tournament_row(tables, t).rule).entry_fee;
  // Affordability is not tested here: a fee above the money just empties the purse. Widening
  // before the negation keeps even the lowest 32-bit fee from overflowing.
  story_add_money(story, -static_cast<int64_t>(fee));
  story.class_wins_at_entry = story_class_wins(story, tables, slot);
  story.ranker_wins_at_entry = story_ranker_won(story, tables, slot) ? 1 : 0;
}

int32_t story_add_money(StoryProgress& story, int64_t delta) {
  int64_t sum = static_cast<int64_t>(story.money) + clamp_money(delta);
  // Money stays within 0 and the cap: 500 less 800 leaves 0, not a debt.
  story.money = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, kMoneyCap));
  return story.money;
}

namespace {

// The beaten-state byte a place names, null out of range: the simulation's
// rule, so a fight and the story agree.
const int8_t* beaten_entry(const StoryProgress& story, const TicketPlace& p) {
  return world_beaten_entry(story, p.role, p.pool, p.alternate, p.tournament);
}
int8_t* beaten_entry(StoryProgress& story, const TicketPlace& p) {
  return world_beaten_entry(story, p.role, p.pool, p.alternate, p.tournament);
}

}  // namespace

void story_mark_beaten(StoryProgress& story, const TicketPlace& place) {
  if (int8_t* e = beaten_entry(story, place)) *e = 1;
}

int32_t story_beaten_state(const StoryProgress& story, const TicketPlace& place) {
  const int8_t* e = beaten_entry(story, place);
  return e ? *e : -1;
}

bool story_tournament_won(const StoryProgress& story, uint32_t tournament) {
  return tournament < static_cast<uint32_t>(kTournamentRows) && story.tournament_won[tournament] == 1;
}

void story_set_beaten(StoryProgress& story) { story.beaten = 1; }

int32_t story_class_wins(const StoryProgress& story, const StoryTables& tables, uint32_t class_index) {
  if (class_index > 2) return 0;
  int32_t n = 0;
  for (int32_t t : tables.class_tournaments[class_index]) n += won(story, t) ? 1 : 0;
  return n;
}

bool story_ranker_won(const StoryProgress& story, const StoryTables& tables, uint32_t class_index) {
  return class_index <= 2 && won(story, tables.area_ranker_tournaments[class_index]);
}

int32_t story_rankers_won(const StoryProgress& story, const StoryTables& tables) {
  int32_t n = 0;
  for (uint32_t c = 0; c < 3; ++c) n += story_ranker_won(story, tables, c) ? 1 : 0;
  return n;
}

int32_t story_progress_count(const StoryProgress& story, const StoryTables& tables) {
  int32_t n = story_rankers_won(story, tables);
  for (uint32_t c = 0; c < 3; ++c) n += story_class_wins(story, tables, c);
  return n;
}

int32_t story_songs_count(const StoryProgress& story) {
  int32_t n = 0;
  // Any nonzero state counts, so states 1 and 2 weigh the same.
  for (int32_t s = 0; s < kSongsCounted; ++s) n += story.songs[s] != 0 ? 1 : 0;
  return n;
}

int32_t story_events_seen(const StoryProgress& story, const StoryTables& tables) {
  int32_t n = 0;
  int32_t rows = std::min<int32_t>(kTriggerRows, static_cast<int32_t>(tables.triggers.size()));
  // Rows with repeat -1 are left out here and in story_events_total, so the two counts can be set
  // against each other.
  for (int32_t r = 0; r < rows; ++r) n += tables.triggers[r].repeat != -1 && event_done(story, r) ? 1 : 0;
  return n;
}

int32_t story_events_total(const StoryTables& tables) {
  int32_t n = 0;
  for (const EventTrigger& row : tables.triggers) n += row.repeat != -1 ? 1 : 0;
  return n;
}

float story_curve_value(const RosterCurve& c, int32_t level) {
  // Widened first, because the absolute value of the lowest 32-bit level does not fit in 32 bits.
  const float l = static_cast<float>(std::abs(static_cast<int64_t>(level)));
  const float d = curve_addition(l, c.mid, c.at_mid, c.at_max, c.at_max - c.at_mid);
  // Below level 0 the addition is worked out for the level's size and then scaled: base 100,
  // addition 40 and a negative factor of 2 give 180.
  return level >= 0 ? c.base + d : c.base + static_cast<float>(c.negative) * d;
}

uint32_t story_curve_amount(const RosterCurve& c, int32_t level) {
  const uint32_t b = roster_curve_word(c.base), m = roster_curve_word(c.at_mid), x = roster_curve_word(c.at_max);
  // Only the low byte of the level counts: 200 becomes -56, so it is priced as size 56 with the
  // negative factor.
  const int8_t l8 = static_cast<int8_t>(static_cast<uint8_t>(level));
  const float l = static_cast<float>(l8 < 0 ? -l8 : l8);
  // The span wraps when at_max is below at_mid.
  const float d = curve_addition(l, c.mid, static_cast<float>(m), static_cast<float>(x), static_cast<float>(x - m));
  const float s = l8 < 0 ? static_cast<float>(c.negative) : 1.0f;
  const float f = static_cast<float>(b) + s * d;
  // Written as a negated test so that NaN gives 0 too; converting NaN or a negative float to
  // unsigned is undefined.
  if (!(f >= 0.0f)) return 0;
  return static_cast<uint32_t>(std::fmin(f, static_cast<float>(kPriceCap)));
}

int32_t story_fight_settlement(const BattleResult& r, const StoryProgress& story) {
  // The console's 32-bit arithmetic, wrapping rather than overflowing.
  uint32_t s = static_cast<uint32_t>(r.prize);
  for (int32_t w : r.weapon_repair) s -= static_cast<uint32_t>(w);
  s -= static_cast<uint32_t>(r.frame_repair);
  int32_t v = static_cast<int32_t>(s);
  if (v >= 0) return v;
  // A prize of 1000 against 1700 in repairs gives -700; a player holding 500 settles at -500,
  // which leaves exactly 0.
  return static_cast<int64_t>(story.money) < -static_cast<int64_t>(v) ? -story.money : v;
}

// Records only the statistics: the settlement is not added to the story's money here, which is
// merely held to its cap. A loss counts as a gain of 0.
void story_book_fight(BattleResult& result, PilotProfile& profile, StoryProgress& story, int32_t settlement) {
  uint32_t gain = static_cast<uint32_t>(std::max(settlement, 0));
  uint32_t total = static_cast<uint32_t>(profile.total_earned) + gain;
  profile.total_earned = total >= static_cast<uint32_t>(kMoneyCap) + 1 ? kMoneyCap : static_cast<int32_t>(total);
  if (story.money > kMoneyCap) story.money = kMoneyCap;
  if (gain > static_cast<uint32_t>(profile.best_payout)) profile.best_payout = static_cast<int32_t>(gain);
  profile.battles = std::min(profile.battles, kBattleCap - 1) + 1;
  if (result.returned == 1) profile.wins = std::min(profile.wins, kBattleCap - 1) + 1;
  uint32_t d = static_cast<uint32_t>(result.steps);
  // Lengths are compared unsigned, so a negative stored value reads as a huge one, which a shorter
  // fight replaces in shortest_battle.
  if (static_cast<uint32_t>(profile.longest_battle) < d)
    profile.longest_battle = static_cast<int32_t>(std::min(d, kDurationCap));
  if (static_cast<uint32_t>(profile.shortest_battle) > d)
    profile.shortest_battle = static_cast<int32_t>(std::min(d, kDurationCap));
  // Summed in 64 bits so the cap applies to the true total.
  profile.weapons_destroyed = static_cast<int32_t>(
      std::min<int64_t>(static_cast<int64_t>(profile.weapons_destroyed) + result.broken_weapons, kWeaponsCap));
  // Cleared last, since the lines above still read it.
  result = BattleResult{};
}
