/*
 * Turns a tournament's table rows and the story's beaten states into tickets, hands those tickets
 * out as a fight's opponents and takes them back afterwards. Entering a tournament fills the three
 * queues of context k and sets its limits, so it must come before a draw; a drawn ticket then goes
 * to story_rumble_fill_roster with its queue number, which the later return needs to find the
 * right queue. Draws, returns and late additions share the queue counts in world.rumble[k], while
 * pool_queued and fixed_queued keep an opponent from being queued twice. The random draws come
 * from world.random, so their number and order decide what later callers get.
 */
#include "src/story/story_rumble.h"
#include "src/world/setup/setup_calls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "src/world/random_table.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kPilotBytes = 26;  // a roster entry's copy of the pilot row
constexpr int32_t kNameChars = 39;
constexpr int32_t kLevelCap = 99;

// Counts from a save may sit anywhere in 32 bits; they wrap, never overflow.
int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool storable(int32_t index) { return index >= 0 && index < kQueueTickets; }

bool in_roster(int32_t opponent) { return opponent >= 0 && opponent <= kLastOpponent; }

OpponentTicket make_ticket(int32_t opponent, int32_t role, int32_t pool, int32_t alternate, int32_t tournament) {
  return OpponentTicket{opponent, role, pool, alternate, tournament};
}

// The unsigned cast turns a negative number into a huge one, so one comparison rejects both ends.
// The result is null outside the table, and it points into `tables`, so it lives no longer than
// they do.
const OpponentPool* pool_row(const StoryTables& tables, int32_t p) {
  uint32_t i = static_cast<uint32_t>(p);
  return i < static_cast<uint32_t>(kPoolRows) && i < tables.pools.size() ? &tables.pools[i] : nullptr;
}

// Column 0 of a pool's states belongs to the primary and columns 1 to 8 to the alternates, so
// alternate j sits at j + 1. A state other than 0 counts as no longer fresh. The states alone are
// read, not which alternates the table really names.
bool no_fresh_alternate(const StoryProgress& story, int32_t p) {
  for (int32_t j = 1; j <= 8; ++j) {
    if (story.pools[p][j] == 0) return false;
  }
  return true;
}

// The tournament a context serves, for its table rows.
int32_t context_tournament(const World& world, uint32_t k) { return world.story.lineup[k]; }

// Puts a ticket back at `ready`: the ready count grows up to `count`.
void put_back(TicketQueue& q, const OpponentTicket& ticket) {
  // The caller must have settled `count` first, since it caps `ready`. With ready 3 and count 5
  // the ticket lands at index 3 and ready becomes 4; with ready already equal to count the number
  // would not grow and the ticket would lie beyond the ready ones.
  if (storable(q.ready)) q.tickets[q.ready] = ticket;
  q.ready = std::min(wrap_add(q.ready, 1), q.count);
}

// Takes the type's defaults and then sets the ticket's opponent and role to 0. As the result is a
// compile-time constant, clearing an entry is one plain copy.
constexpr RosterEntry cleared_roster_entry() {
  RosterEntry e;
  e.ticket.opponent = 0;
  e.ticket.role = 0;
  return e;
}
constexpr RosterEntry kClearedEntry = cleared_roster_entry();

void clear_roster_entry(RosterEntry& e) { e = kClearedEntry; }

// The target is reset first, so whatever lies past the copied bytes holds defaults and not the
// remains of an earlier pilot. For the same reason `from` must not be the same record as `to`.
void copy_pilot(PilotRecord& to, const PilotRecord& from) {
  to = PilotRecord{};
  std::memcpy(static_cast<void*>(&to), &from, kPilotBytes);
}

int32_t opponent_value(const PilotRecord& pilot, int32_t level) {
  RosterCurve curve;
  curve.base = static_cast<float>(pilot.base);
  curve.at_mid = static_cast<float>(pilot.at_mid);
  curve.at_max = static_cast<float>(pilot.at_max);
  curve.mid = pilot.mid;
  curve.negative = pilot.negative;
  const uint32_t value = story_curve_amount(curve, level);  // at most 100,000,000
  // At level 0 and below the curve's amount goes out unscaled.
  if (level <= 0) return static_cast<int32_t>(value);
  // An amount of 1000 at level 32 gives 1000 * (32 * 0.015625 + 1) = 1500. The cut-off that
  // follows is the largest float below 2^31; converting a float beyond the int32 range would be
  // undefined.
  const float scaled = static_cast<float>(value) * (static_cast<float>(level) * 0.015625f + 1.0f);
  // Levels stay below 100 in the tables; a damaged row's level is held at
  // the field's range rather than overflowing it.
  return scaled >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(scaled);
}

// Capped from above at 99: level 95 with c 7 gives 99, not 102. The sum is made in 32 bits, so it
// is capped before it is narrowed.
int16_t raised(int32_t level, int32_t c) { return static_cast<int16_t>(std::min(level + c, kLevelCap)); }
int8_t raised_tune(int8_t tune, int32_t c) { return static_cast<int8_t>(std::min(tune + c, kLevelCap)); }

}  // namespace

namespace {

constexpr TicketQueue kEmptyQueue{};

// story_queue_add over one queue with its counts held in locals until
// finish(), so that the ticket stores don't make them reload.
class QueueWriter {
 public:
  // The counts are copied here, so the queue must be cleared before its writer is made. Until
  // finish() runs, the queue's own counts are out of date, and without finish() the added tickets
  // are never counted.
  explicit QueueWriter(TicketQueue& q) : q_(q), count_(q.count), drawable_(q.drawable), ready_(q.ready) {}
  void add(const OpponentTicket& ticket) {
    // An opponent outside the roster, or a ticket that finds all 72 places taken, is dropped
    // without a sign to the caller.
    if (!in_roster(ticket.opponent) || !storable(count_)) return;
    q_.tickets[count_] = ticket;
    drawable_ = wrap_add(drawable_, 1);
    count_ = count_ + 1;
    ready_ = std::min(count_, ready_) + 1;
  }
  void finish() {
    q_.count = count_;
    q_.drawable = drawable_;
    q_.ready = ready_;
  }

 private:
  TicketQueue& q_;
  int32_t count_, drawable_, ready_;
};

}  // namespace

// A copy of one empty queue: far fewer stores than building 72 tickets.
void story_queue_clear(TicketQueue& queue) { queue = kEmptyQueue; }

// Appends at `count` and raises drawable, count and ready together, so a queue with all three at 4
// ends with all three at 5. QueueWriter::add follows the same steps, and a change to one must be
// made in the other.
void story_queue_add(TicketQueue& q, const OpponentTicket& ticket) {
  if (!in_roster(ticket.opponent) || !storable(q.count)) return;
  q.tickets[q.count] = ticket;
  q.drawable = wrap_add(q.drawable, 1);
  q.count = q.count + 1;
  q.ready = std::min(q.count, q.ready) + 1;
}

// Leaves `drawable` alone, which is what holds the ticket back for the next pass. With count 5,
// ready 3 and drawable 3 the ticket goes to index 3, count becomes 6 and ready 4, while the
// current pass still draws from the first 3.
void story_queue_return(TicketQueue& q, const OpponentTicket& ticket) {
  if (!in_roster(ticket.opponent)) return;
  if (storable(q.ready)) q.tickets[q.ready] = ticket;
  int32_t old_count = q.count;
  q.count = wrap_add(q.count, 1);
  q.ready = wrap_add(std::min(old_count, q.ready), 1);
}

// The role decides which of the other fields must be filled in; make_ticket's callers put -1 in
// those that don't apply. An unknown role makes the ticket invalid.
bool story_ticket_valid(const OpponentTicket& t) {
  if (t.opponent == -1) return false;
  switch (t.role) {
    case kRoleAlternate:
      return t.pool >= 0 && t.alternate >= 0;
    case kRolePrimary:
      return t.pool > 0;
    case kRoleFixed:
      return t.tournament >= 0;
    default:
      return false;
  }
}

TicketPlace story_ticket_place(const OpponentTicket& t) {
  return TicketPlace{t.role, t.pool, t.alternate, t.tournament};
}

void story_mark_ticket_beaten(StoryProgress& story, const OpponentTicket& ticket) {
  story_mark_beaten(story, story_ticket_place(ticket));
}

namespace {

// A tournament's entry rule, read once for the many opponents a visit tests:
// the build's figures are taken only when the rule limits them.
struct EntryGate {
  int32_t level_min = 0, level_max = 0;
  const TournamentRule* rule = nullptr;
  bool body = false, legs = false, weight = false, camo = false, limited = false;

  EntryGate(const StoryTables& tables, int32_t tournament) {
    const Tournament& t = story_tournament_row(tables, tournament);
    level_min = t.level_min;
    level_max = t.level_max;
    rule = &story_rule_row(tables, t.rule);
    body = rule->body_class != kAnyBodyClass;
    // The leg limit is on as soon as one entry names a real class. Negative and any-kind entries
    // are passed over here and again in build_admitted, so next to a real class they don't open
    // the rule to other legs.
    for (int32_t c : rule->leg_classes) legs = legs || (c >= 0 && c != kAnyLegKind);
    weight = rule->weight_min != -1.0f || rule->weight_max != -1.0f;
    camo = rule->extra == 1;
    limited = body || legs || weight || camo;
  }

  [[gnu::always_inline]] bool admits(const RosterTables& roster, int32_t opponent) const {
    if (opponent == -1) return false;
    // The row in range read in place; the accessor's fallbacks otherwise.
    const OpponentEntry& e = static_cast<uint32_t>(opponent) < roster.opponents.size()
                                 ? roster.opponents[static_cast<size_t>(opponent)]
                                 : roster.opponent(opponent);
    if (e.level < level_min || e.level > level_max) return false;
    return !limited || build_admitted(roster, roster.loadout(e.loadout));
  }

  [[gnu::noinline]] bool build_admitted(const RosterTables& roster, const BuildRecord& build) const {
    const TournamentRule& r = *rule;
    if (body && roster.build_body_class(build) != r.body_class) return false;
    if (legs) {
      const int32_t kind = roster.saved_leg_kind(build);
      bool match = false;
      for (int32_t c : r.leg_classes) match = match || (c >= 0 && c != kAnyLegKind && kind == c);
      if (!match) return false;
    }
    if (weight) {
      const float w = roster.build_weight(build);
      // Both bounds are inclusive, and each is switched off by itself with -1. A rule of -1 and
      // 5000 admits a weight of 5000 and refuses 5001.
      if (!(r.weight_min == -1.0f || w >= r.weight_min) || !(r.weight_max == -1.0f || w <= r.weight_max)) return false;
    }
    return !camo || roster.build_camo_frames(build) < 1;
  }
};

}  // namespace

bool story_opponent_eligible(const StoryTables& tables, const RosterTables& roster, int32_t opponent,
                             int32_t tournament) {
  return opponent != -1 && EntryGate(tables, tournament).admits(roster, opponent);
}

// Needs a state other than 0 for the primary and the eight alternates of each pool listed. Pool
// numbers outside the table are skipped, so a tournament that lists no usable pool counts as
// cleared.
bool story_pools_cleared(const World& world, const StoryTables& tables, uint32_t k) {
  if (k > 3) return false;
  const Tournament& t = story_tournament_row(tables, context_tournament(world, k));
  for (int32_t p : t.pools) {
    if (p < 0 || p >= kPoolRows) continue;
    if (world.story.pools[p][0] == 0 || !no_fresh_alternate(world.story, p)) return false;
  }
  return true;
}

namespace {

// story_rumble_enter; `cleared` when the context was just made empty by
// RumbleContext::init, so its queues and roster need no second clearing.
void enter_tournament(World& world, const StoryTables& tables, const RosterTables& roster, uint32_t k, int32_t t,
                      bool cleared) {
  // A negative tournament returns before anything is written, so the context keeps its old queues
  // and the line-up its old entry.
  if (t < 0 || k > 3) return;
  StoryProgress& story = world.story;
  // Once the story is beaten, the first post-game tournament stands for a random one of the three.
  // This takes a value from world.random that other tournaments don't, which shifts the draws
  // after it.
  if (t == tables.post_game_tournaments[0] && story.beaten == 1) {
    int32_t r = sim_random_below(world.random, 3);
    t = tables.post_game_tournaments[r >= 0 && r < 3 ? r : 0];
  }
  // Tested after the swap above, so a tournament picked there is covered too. The slot becomes -1
  // and the queues are left as they were; story_build_lineup looks for that -1 before it draws.
  if (t == kWonOnceTournament && story.tournament_won[kWonOnceTournament] == 1) {
    story.lineup[k] = -1;
    return;
  }
  story.lineup[k] = t;
  const Tournament& row = story_tournament_row(tables, t);
  RumbleContext& c = world.rumble[k];
  c.regular_quota = row.regular_quota;
  // A maximum of 3 opponents gives 4 entrants, 5 gives 6, and anything higher stays at 6, the
  // number of roster entries. story_rumble_draw_ticket compares this with the tickets that are
  // out.
  c.entrants = row.max_opponents > 5 ? 6 : row.max_opponents + 1;
  c.fixed_queued = 0;
  std::memset(c.pool_queued, 0, sizeof c.pool_queued);
  if (!cleared)
    for (TicketQueue& q : c.queues) story_queue_clear(q);
  // Queue numbers in the roster start at 1, so these are numbers 1, 2 and 3. From here to the
  // finish() calls nothing may read the queues' counts; story_pools_cleared below reads only the
  // story and the tables.
  QueueWriter fresh(c.queues[0]), beaten(c.queues[1]), reserves(c.queues[2]);
  const EntryGate gate(tables, t);

  for (int32_t i = 0; i < 8; ++i) {
    const int32_t p = row.pools[i];
    const OpponentPool* pool = p < 0 ? nullptr : pool_row(tables, p);
    if (!pool) continue;
    for (int32_t j = 0; j < 8; ++j) {
      const int32_t a = pool->alternates[j];
      if (a == -1 || !gate.admits(roster, a)) continue;
      const int8_t state = story.pools[p][j + 1];
      // State 0 goes to the fresh queue and 1 to the beaten one; an alternate in another state
      // gets no ticket at all.
      if (state == 0) fresh.add(make_ticket(a, kRoleAlternate, p, j, -1));
      if (state == 1) beaten.add(make_ticket(a, kRoleAlternate, p, j, -1));
    }
    const int32_t q = pool->primary;
    // The primary waits until none of the pool's eight alternates is fresh. When the last of them
    // falls during a fight, story_rumble_return_ticket queues it instead.
    if (!no_fresh_alternate(story, p) || q == -1 || !gate.admits(roster, q)) continue;
    const int8_t state = story.pools[p][0];
    if (state == 0 || state == 1) {
      (state == 0 ? fresh : beaten).add(make_ticket(q, kRolePrimary, p, -1, -1));
      // Indexed by the pool's place in this tournament's list, not by its pool number. Without the
      // mark, the next returned ticket could queue the same primary again.
      c.pool_queued[i] = 1;
    }
  }

  if (t < kTournamentRows && row.fixed_opponent != -1) {
    const int8_t w = story.tournament_won[t];
    // A fixed opponent already beaten once goes to the beaten queue under any rule. An unbeaten
    // one is queued on entry only under rule 22 or 23; otherwise it has to wait for
    // story_rumble_queue_fixed. Both need the pools cleared.
    if ((w == 0 || w == 1) && (w == 1 || row.rule == 22 || row.rule == 23) && story_pools_cleared(world, tables, k)) {
      (w == 0 ? fresh : beaten).add(make_ticket(row.fixed_opponent, kRoleFixed, -1, -1, t));
      c.fixed_queued = 1;
    }
  }

  if (const OpponentPool* reserve = row.reserve_pool < 0 ? nullptr : pool_row(tables, row.reserve_pool)) {
    for (int32_t j = 0; j < 8; ++j) {
      const int32_t a = reserve->alternates[j];
      // The story's states are not asked here, so a reserve opponent gets a ticket whether or not
      // it has been beaten.
      if (in_roster(a) && gate.admits(roster, a)) reserves.add(make_ticket(a, kRoleAlternate, row.reserve_pool, j, -1));
    }
  }
  fresh.finish();
  beaten.finish();
  reserves.finish();

  if (!cleared)
    for (RosterEntry& e : c.roster) clear_roster_entry(e);
}

}  // namespace

void story_rumble_enter(World& world, const StoryTables& tables, const RosterTables& roster, uint32_t k, int32_t t) {
  enter_tournament(world, tables, roster, k, t, false);
}

bool story_rumble_draw_ticket(World& world, uint32_t k, OpponentTicket& ticket, int32_t& queue) {
  ticket = OpponentTicket{};
  // One random value is used up before any test, even when the draw then fails. Moving it below
  // the returns would change the results of later draws.
  sim_random_next(world.random);
  if (k > 3) return false;
  RumbleContext& c = world.rumble[k];
  TicketQueue* qs = c.queues;
  // Summed in 64 bits because the saved counts may be large enough to overflow 32.
  if (int64_t{qs[0].out} + qs[1].out + qs[2].out >= c.entrants) return false;
  for (TicketQueue& q : c.queues) {
    // A queue whose pass is used up starts a new one, which lets in the tickets returned
    // meanwhile. With ready 4 and drawable 0, drawable becomes 4. This happens to all three
    // queues, not just the one chosen.
    if (q.drawable <= 0) q.drawable = q.ready;
  }
  auto drawable = [&](int i) { return qs[i].drawable > 0; };
  auto fresh_or_beaten = [&]() {
    if (!drawable(1)) return 0;
    // Read as a fraction of 32768, like the index below, values up to 22937 pick the fresh queue
    // about 70 percent of the time. No value is used when the beaten queue has nothing to draw.
    return sim_random_next(world.random) <= 22937 ? 0 : 1;
  };
  int chosen = -1;
  // Below the quota the reserve is a last resort. Once the quota is reached, half of the draws
  // still go by the same order, and the other half take the reserve or fail, even if fresh tickets
  // are waiting.
  if (int64_t{qs[0].out} + qs[1].out < c.regular_quota) {
    chosen = drawable(0) ? fresh_or_beaten() : drawable(1) ? 1 : drawable(2) ? 2 : -1;
  } else if (sim_random_next(world.random) <= 16383) {
    chosen = drawable(0) ? fresh_or_beaten() : drawable(1) ? 1 : drawable(2) ? 2 : -1;
  } else {
    chosen = drawable(2) ? 2 : -1;
  }
  if (chosen < 0) return false;
  TicketQueue& q = qs[chosen];
  if (q.ready < 1) return false;
  queue = chosen + 1;
  // Scales the random value to the drawable tickets: with 5 drawable and a value of 20000, 4 *
  // 20000 >> 15 gives index 2. The 64-bit product leaves room for a large saved count.
  int64_t index = (int64_t{q.drawable - 1} * sim_random_next(world.random)) >> 15;
  if (index < 0) index = 0;
  // A saved drawable count may point past the tickets: refuse the draw.
  if (index >= kQueueTickets) return false;
  ticket = q.tickets[index];
  // No ticket has moved and no ticket has been counted out yet. `ticket` and `queue` are already
  // written, though, so callers may use them only after a true result.
  if (!story_ticket_valid(ticket)) return false;
  // The tickets after it move up one place.
  const int64_t end = std::min<int64_t>(q.count, kQueueTickets);
  if (index + 1 < end)
    std::memmove(&q.tickets[index], &q.tickets[index + 1], static_cast<size_t>(end - 1 - index) * sizeof q.tickets[0]);
  // `count` stays, as it includes the tickets that are out. A queue at count 5, ready 5, drawable
  // 5 and out 0 becomes 5, 4, 4 and 1, which leaves put_back room to raise ready to 5 again.
  q.drawable = q.drawable - 1;
  q.ready = wrap_add(q.ready, -1);
  q.out = wrap_add(q.out, 1);
  return true;
}

void story_rumble_fill_roster(World& world, const RosterTables& roster, uint32_t k, uint32_t slot,
                              const OpponentTicket& ticket, int32_t queue) {
  if (k > 3 || slot > 5 || ticket.opponent < 0 || !story_ticket_valid(ticket)) return;
  RosterEntry& r = world.rumble[k].roster[slot];
  const OpponentEntry& e = roster.opponent(ticket.opponent);
  r.build = roster.loadout(e.loadout);
  copy_pilot(r.pilot, roster.pilot(e.pilot));
  r.ai_profile = static_cast<int16_t>(e.ai_profile);
  r.level = static_cast<int16_t>(e.level);
  r.player = -1;
  r.ticket = ticket;
  // Worked out before the level is raised below, so the value follows the table's level, not the
  // raised one.
  r.value = opponent_value(r.pilot, r.level);
  r.queue = queue;
  const std::vector<std::string>& names = roster.loadout_names;
  size_t row = e.loadout >= 0 && static_cast<size_t>(e.loadout) < names.size() ? static_cast<size_t>(e.loadout) : 0;
  // One byte more than the longest copied name is zeroed, so a name cut at 39 characters still
  // ends in a zero. A loadout without a name of its own takes the name in row 0.
  std::memset(r.name, 0, kNameChars + 1);
  if (row < names.size()) std::memcpy(r.name, names[row].data(), std::min<size_t>(names[row].size(), kNameChars));
  // After the story is beaten, the cycle count is added to the level and to the tuning of seven
  // parts. This changes the roster's copies; the tables stay as they are.
  if (world.story.beaten == 1) {
    const int32_t c = static_cast<int16_t>(world.story.cycles);
    r.level = raised(r.level, c);
    for (BuildPart* p :
         {&r.build.body, &r.build.leg, &r.build.arm_a, &r.build.arm_b, &r.build.back_a, &r.build.back_b, &r.build.chip})
      p->tune = raised_tune(p->tune, c);
  }
}

void story_rumble_return_ticket(World& world, const StoryTables& tables, const RosterTables& roster, uint32_t k,
                                const RosterEntry& entry, bool beaten, bool queue_fixed) {
  if (k > 3) return;
  RumbleContext& c = world.rumble[k];
  const OpponentTicket ticket = entry.ticket;
  if (ticket.opponent != -1) {
    const int32_t q = entry.queue;
    // The ticket goes back where it came from, and `count` needs no change because the draw never
    // lowered it. An entry with queue 0, as story_default_lineup leaves it, matches neither
    // branch.
    if (q == kQueueReserve || q == kQueueBeaten || (q == kQueueFresh && !beaten)) {
      TicketQueue& back = c.queues[q - 1];
      back.out = wrap_add(back.out, -1);
      put_back(back, ticket);
    } else if (q == kQueueFresh) {
      TicketQueue& fresh = c.queues[0];
      TicketQueue& to = c.queues[1];
      fresh.out = wrap_add(fresh.out, -1);
      fresh.count = wrap_add(fresh.count, -1);
      // A fresh opponent just beaten changes queues. This count must rise before put_back: with
      // count and ready at 2, the cap would otherwise hold ready at 2 and the ticket at index 2
      // would not be among the ready ones.
      to.count = wrap_add(to.count, 1);
      put_back(to, ticket);
    }
  }
  const int32_t t = context_tournament(world, k);
  const Tournament& row = story_tournament_row(tables, t);
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t p = row.pools[i];
    const OpponentPool* pool = p < 0 ? nullptr : pool_row(tables, p);
    // Queues a primary whose alternates have meanwhile lost their fresh state. It reads the story
    // as it stands now, so a win must be marked there before this call for it to count.
    if (!pool || !no_fresh_alternate(world.story, p) || c.pool_queued[i] != 0 || world.story.pools[p][0] != 0 ||
        !story_opponent_eligible(tables, roster, pool->primary, t))
      continue;
    story_queue_return(c.queues[0], make_ticket(pool->primary, kRolePrimary, p, -1, -1));
    c.pool_queued[i] = 1;
  }
  if (queue_fixed) story_rumble_queue_fixed(world, tables, k);
}

void story_rumble_queue_fixed(World& world, const StoryTables& tables, uint32_t k) {
  if (k > 3) return;
  RumbleContext& c = world.rumble[k];
  const int32_t t = context_tournament(world, k);
  // Only tournaments 0..55 have a won entry; the fallback row has no fixed opponent to give.
  if (t < 0 || t >= kTournamentRows || c.fixed_queued != 0 || !story_pools_cleared(world, tables, k) ||
      world.story.tournament_won[t] != 0)
    return;
  const int32_t fixed = story_tournament_row(tables, t).fixed_opponent;
  // With no fixed opponent in the row (-1), story_queue_return drops the ticket. The flag is set
  // all the same, so later calls stop early.
  story_queue_return(c.queues[0], make_ticket(fixed, kRoleFixed, -1, -1, t));
  c.fixed_queued = 1;
}

void story_build_lineup(World& world, StoryTables& tables, RosterTables& roster, int32_t day) {
  for (uint32_t k = 0; k < 3; ++k) {
    const int32_t t = story_slot_tournament(world.story, tables, static_cast<uint32_t>(day), k);
    if (t < 0) {
      world.story.lineup[k] = -1;
      continue;
    }
    // Must come before enter_tournament, which is told the context is already empty and so skips
    // its own clearing.
    RumbleContext::init(world.rumble[k]);
    enter_tournament(world, tables, roster, k, t, true);
    if (world.story.lineup[k] < 0) continue;
    // Entry 0 is left for the player. A failed draw marks its seat with -2 and the loop goes on to
    // the next.
    for (uint32_t s = 1; s <= 5; ++s) {
      OpponentTicket ticket;
      int32_t queue = 0;
      if (story_rumble_draw_ticket(world, k, ticket, queue))
        story_rumble_fill_roster(world, roster, k, s, ticket, queue);
      else
        world.rumble[k].roster[s].player = -2;
    }
  }
}

void story_default_lineup(World& world, const StoryTables& tables, const RosterTables& roster) {
  world.story.area_selected = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    RumbleContext& c = world.rumble[k];
    RumbleContext::init(c);
    // Has to run before the entries are filled, since it clears the roster. The -1 opponents and
    // queue 0 set below keep these entries from returning tickets to the queues it fills.
    story_rumble_enter(world, tables, roster, k, 0);
    for (int32_t s = 0; s < 6; ++s) {
      const OpponentEntry& e = roster.opponent(s);
      RosterEntry& r = c.roster[s];
      r.build = roster.loadout(e.loadout);
      copy_pilot(r.pilot, roster.pilot(e.pilot));
      r.ai_profile = static_cast<int16_t>(e.ai_profile);
      r.level = static_cast<int16_t>(e.level);
      r.value = 0;
      r.ticket.opponent = -1;
      r.ticket.role = -1;
      r.queue = 0;
      r.player = s == 0 ? 0 : -1;
    }
  }
}

void story_dev_entry(World& world, RosterTables& roster) {
  const char* text = std::getenv("KESTRELGRIND_DEV_ENTRY");
  if (!text || !*text) return;
  char* end = nullptr;
  // strtol sets errno on overflow but doesn't reset it on success, so an old error would be
  // mistaken for a new one. Base 0 also takes hexadecimal and octal: "0x10" gives 16, while "12a"
  // is ignored because text is left over.
  errno = 0;
  const long n = std::strtol(text, &end, 0);
  if (end == text || *end != '\0' || errno != 0 || n < INT32_MIN || n > INT32_MAX) return;
  RosterEntry& entry = world.rumble[story_slot_of_area(world.story.area_selected)].roster[0];
  entry = RosterEntry{};
  entry.build = roster.loadout(static_cast<int32_t>(n));
  copy_pilot(entry.pilot, roster.pilot(0));
  entry.player = 0;
  world.battle_state.result = BattleResult{};
}

void story_enter_player_machine(World& world, const RosterTables& roster, const BuildRecord& build) {
  RosterEntry& entry = world.rumble[story_slot_of_area(world.story.area_selected)].roster[0];
  // A player already entered keeps both the machine and the last fight result; neither is touched.
  if (entry.player == 0) return;
  entry = RosterEntry{};
  entry.build = build;
  copy_pilot(entry.pilot, roster.pilot(0));
  entry.player = 0;
  world.battle_state.result = BattleResult{};
}

int32_t story_opponent_value(const PilotRecord& pilot, int32_t level) { return opponent_value(pilot, level); }
