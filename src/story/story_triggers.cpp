/*
 * Chooses the state that follows the one being left by searching the trigger table for the first
 * row that fits the transition and the story's progress. story_next_state does the search through
 * story_evaluate_triggers, marks the row it finds as done and keeps the transition in talk_src and
 * talk_dst, so the same search can run again when the talk ends. The search itself changes nothing
 * in the story, which lets RowFacts keep its answers for as long as one search lasts. The done
 * bits make a chain end, because a row that has played is passed over the next time.
 */
#include "src/story/story_triggers.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint32_t kStateLimit = 159;   // src/dst at or above never match
constexpr uint8_t kLastPredicate = 74;  // above: no predicate test
constexpr int32_t kRankerRule = 22;
constexpr int32_t kFinalRule = 23;
constexpr int32_t kNoChain = 159;  // talk_src/talk_dst when no chain is remembered

// One bit per row, 32 to a word: row 70 is bit 6 of word 2. The row must not be negative.
bool done(const StoryProgress& s, int32_t r) { return (s.events_done[r / 32] >> (r % 32)) & 1u; }
void set_done(StoryProgress& s, int32_t r) { s.events_done[r / 32] |= 1u << (r % 32); }

// A table shorter than kTriggerRows is searched up to its own end, a longer one no further than
// kTriggerRows.
int32_t rows(const StoryTables& tables) {
  return std::min<int32_t>(kTriggerRows, static_cast<int32_t>(tables.triggers.size()));
}

// What the predicates and row conditions read from the story: the same for
// every row of one evaluation, so each is worked out once, on first use.
class RowFacts {
 public:
  // Holds references and remembered answers, so it must not outlive one search or be used after
  // the story has changed.
  RowFacts(const StoryProgress& s, const StoryTables& t) : s_(s), t_(t), slot_(story_current_slot(s)) {}
  int32_t slot() const { return slot_; }
  int32_t tournament() {
    return once(tournament_, [&] { return story_current_tournament(s_, t_); });
  }
  int32_t rule() {
    return once(rule_, [&] { return story_tournament_rule(t_, tournament()); });
  }
  int32_t ranker() {
    return once(ranker_, [&] { return story_ranker_won(s_, t_, static_cast<uint32_t>(slot_)) ? 1 : 0; });
  }
  int32_t progress() {
    return once(progress_, [&] { return story_progress_count(s_, t_); });
  }
  int32_t songs() {
    return once(songs_, [&] { return story_songs_count(s_); });
  }
  int32_t class_wins(uint32_t c) {
    // Keeps the index inside the three remembered counts; a slot or subject beyond them, negative
    // ones included through the cast, counts as no wins.
    if (c > 2) return 0;
    return once(class_wins_[c], [&] { return story_class_wins(s_, t_, c); });
  }

 private:
  // Lies outside the 32-bit range, so results such as 0 or -1 can be remembered without being
  // taken for a missing answer.
  static constexpr int64_t kUnknown = INT64_MIN;
  template <class F>
  static int32_t once(int64_t& v, F f) {
    if (v == kUnknown) v = f();
    return static_cast<int32_t>(v);
  }
  const StoryProgress& s_;
  const StoryTables& t_;
  int32_t slot_;
  int64_t tournament_ = kUnknown, rule_ = kUnknown, ranker_ = kUnknown, progress_ = kUnknown, songs_ = kUnknown;
  int64_t class_wins_[3] = {kUnknown, kUnknown, kUnknown};
};

bool predicate_holds(const StoryProgress& s, const StoryTables& tables, const EventTrigger& row, RowFacts& f) {
  switch (row.predicate_kind) {
    case kPredicateNone:
    case kPredicateAlways:
      return true;
    case kPredicateRule1To4: {
      const int32_t rule = f.rule();
      return rule >= 1 && rule <= 4;
    }
    // Asks about the area the row names, not the current slot, so the remembered tournament and
    // ranker can't be used here.
    case kPredicateAreaRankerToday: {
      const uint32_t area = static_cast<uint32_t>(row.predicate_subject);
      const int32_t t = story_slot_tournament(s, tables, static_cast<uint32_t>(s.day), area);
      return t >= 0 && story_tournament_rule(tables, t) == kRankerRule && !story_ranker_won(s, tables, area);
    }
    case kPredicateRankerBoutWon:
      return f.rule() == kRankerRule && f.ranker() != s.ranker_wins_at_entry;
    case kPredicateRankerBoutUnwon:
      // Holds when the ranker was unwon at entry and still is. The next case also holds when the
      // win was there at entry and remains: with 1 then and 1 now, that one is true and this one
      // false.
      return f.ranker() == 0 && f.rule() == kRankerRule && f.ranker() == s.ranker_wins_at_entry;
    case kPredicateRankerBoutUnwonAny:
      return f.rule() == kRankerRule && f.ranker() == s.ranker_wins_at_entry;
    case kPredicateStoryAtLeast:
      return f.progress() >= row.predicate_count;
    case kPredicateRule23:
      return f.rule() == kFinalRule;
    case kPredicateClassWinsChanged:
      // Compares the current slot's wins with those taken at entry, so a change in either
      // direction holds.
      return f.class_wins(static_cast<uint32_t>(f.slot())) != s.class_wins_at_entry;
    case kPredicateSongsAtLeast:
      return f.songs() >= row.predicate_count;
    case kPredicateClassWinsAtLeast:
      return f.class_wins(static_cast<uint32_t>(row.predicate_subject)) >= row.predicate_count;
    default:
      return false;
  }
}

bool prerequisites_done(const StoryProgress& s, int8_t first, int8_t last) {
  // A 0 at either end means no prerequisite, so row 0 can't serve as one. Otherwise the range is
  // inclusive and may be given in either order: 12 and 9 ask for rows 9 to 12.
  if (first == 0 || last == 0) return true;
  const int32_t lo = std::min(first, last), hi = std::max(first, last);
  // A negative end fails the row and keeps done() from reading before the first word.
  if (lo < 0) return false;
  for (int32_t r = lo; r <= hi; ++r) {
    if (!done(s, r)) return false;
  }
  return true;
}

bool row_fires(const StoryProgress& s, const StoryTables& tables, int32_t r, uint32_t source, uint32_t destination,
               RowFacts& f) {
  const EventTrigger& row = tables.triggers[r];
  if (row.enabled == 0) return false;
  const uint32_t src = static_cast<uint32_t>(row.src), dst = static_cast<uint32_t>(row.dst);
  // The limit equals kNoChain, so a search with a forgotten chain as its source can't match a row.
  if (src >= kStateLimit || src != source || dst >= kStateLimit || dst != destination) return false;
  if (!prerequisites_done(s, row.prereq_first, row.prereq_last) || done(s, r)) return false;
  // Read as an unsigned byte, so a negative value lands above the limit and skips the predicate
  // test.
  if (static_cast<uint8_t>(row.predicate) <= kLastPredicate && !predicate_holds(s, tables, row, f)) return false;
  // From here on, a value at or past its limit means the row sets no such condition. For the last
  // test, night 1 asks for an odd area number and night 0 for an even one.
  if (row.tournament < kTournamentRows && f.tournament() != row.tournament) return false;
  if (row.stage <= 3 && f.slot() != row.stage) return false;
  if (row.rule < kRuleRows && f.rule() != row.rule) return false;
  if (row.night <= 1 && s.area_selected % 2 != row.night) return false;
  return true;
}

}  // namespace

int32_t story_evaluate_triggers(const StoryProgress& story, const StoryTables& tables, uint32_t source,
                                uint32_t destination, int32_t& next) {
  const int32_t n = rows(tables);
  RowFacts facts(story, tables);
  // The lowest row that fires wins, so the order of the table is the priority. The caller has to
  // mark the row done; otherwise the next search finds it again.
  for (int32_t r = 0; r < n; ++r) {
    if (row_fires(story, tables, r, source, destination, facts)) {
      next = tables.triggers[r].state;
      return r;
    }
  }
  next = static_cast<int32_t>(destination);
  return kTriggerRows;
}

int32_t story_next_state(StoryProgress& story, const StoryTables& tables, int32_t left, int32_t destination) {
  int32_t next = destination;
  const int32_t own = tables.trigger_for_state(left);
  if (own >= 0 && own < rows(tables) && tables.triggers[own].enabled != 0) {
    // A talk state: the remembered transition goes on.
    const int32_t r = story_evaluate_triggers(story, tables, static_cast<uint32_t>(story.talk_src),
                                              static_cast<uint32_t>(story.talk_dst), next);
    if (r < kTriggerRows) {
      // The remembered transition stays, so the end of this talk brings the search back here. Say
      // 10 to 20 started a talk: each talk's end searches 10 to 20 again, and the first search
      // without a hit leads to 20.
      set_done(story, r);
      return next;
    }
    for (int32_t i = 0; i < rows(tables); ++i) {
      // Done only when the chain has ended. Cleared earlier, a repeatable row would fire again on
      // the next search and the chain might never finish. Repeatable rows outside this chain
      // become ready too.
      if (tables.triggers[i].repeat == -1) story.events_done[i / 32] &= ~(1u << (i % 32));
    }
    // The chain is used up: forgotten, so that a later talk no trigger chose
    // (one the conversation menu opens) goes where its caller sends it, not
    // to this chain's destination.
    const int32_t back = story.talk_dst;
    story.talk_src = story.talk_dst = kNoChain;
    return back != kNoChain ? back : destination;
  }
  const int32_t r =
      story_evaluate_triggers(story, tables, static_cast<uint32_t>(left), static_cast<uint32_t>(destination), next);
  // With no row to play, the chain memory keeps whatever it held.
  if (r >= kTriggerRows) return destination;
  story.talk_src = left;
  story.talk_dst = destination;
  set_done(story, r);
  return next;
}

bool story_trigger_enabled(const StoryTables& tables, int32_t state) {
  const int32_t r = tables.trigger_for_state(state);
  // A row number past the searched part of the table counts as not enabled, and the bounds are
  // tested before the row is read.
  return r >= 0 && r < rows(tables) && tables.triggers[r].enabled != 0;
}

bool story_ranker_changed(const StoryProgress& story, const StoryTables& tables) {
  // Reduced to 0 or 1 so that it compares directly with the number stored at entry.
  const int32_t ranker = story_ranker_won(story, tables, static_cast<uint32_t>(story_current_slot(story))) ? 1 : 0;
  return ranker != story.ranker_wins_at_entry;
}
