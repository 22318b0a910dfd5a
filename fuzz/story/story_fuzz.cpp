// Saves and tables reach the story rules unchecked: bytes become a
// StoryProgress, four RumbleContexts, trigger, tournament, rule, day and pool
// rows and a small roster, and every rule runs over them. Clean under ASan
// and UBSan is the test.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "src/story/story_rumble.h"
#include "src/story/story_triggers.h"
#include "src/world/world.h"

namespace {

// Fills a new World, its story tables and a roster from the input, then runs the rules over them:
// first the trigger, slot and day functions, then up to 24 steps the input chooses, and the
// default line-up last. The values come through Reader in a fixed sequence, so moving or adding a
// read changes what existing inputs mean. The calls share one world, so a later rule meets
// whatever state the earlier ones left.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // Takes what is left and zeroes the rest: with 3 bytes left, a 4-byte read copies 3 and clears
  // 1. The position never passes size, so size - at cannot wrap.
  void bytes(void* to, size_t n) {
    size_t k = std::min(n, size - at);
    std::memcpy(to, data + at, k);
    std::memset(static_cast<uint8_t*>(to) + k, 0, n - k);
    at += k;
  }
  // T is filled as raw bytes, so it must be trivially copyable, and wider values follow the host's
  // byte order.
  template <typename T>
  T get() {
    T v{};
    bytes(&v, sizeof v);
    return v;
  }
  // Mostly small values, so rows refer to each other; sometimes any value.
  int32_t number() {
    uint8_t b = get<uint8_t>();
    // Gives -4 to 59: byte 0x45 is 69, which leaves 5 and gives 1. From 0xF0 up, the next four
    // bytes are the value. A spent input reads as byte 0 and so gives -4, not 0.
    if (b < 0xF0) return b % 64 - 4;
    return get<int32_t>();
  }
};

template <typename T>
void rows(Reader& r, std::vector<T>& table, int32_t count) {
  // Zero to count rows, count included, though one byte cannot ask for more than 255. Short and
  // empty tables are wanted, since ids in other rows may then point past their end.
  table.resize(r.get<uint8_t>() % (count + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  auto world = std::make_unique<World>();
  // An input that ends inside this block leaves every table empty and skips the steps below.
  r.bytes(&world->story, sizeof world->story);
  for (RumbleContext& c : world->rumble) {
    // Saved queues and rosters: counts anywhere, tickets anything.
    c.regular_quota = r.number();
    c.entrants = r.number();
    for (TicketQueue& q : c.queues) {
      q.drawable = r.number();
      q.count = r.number();
      q.out = r.number();
      q.ready = r.number();
      // Writes up to four slots of each queue. The right side of the assignment is evaluated
      // first, so the five numbers are read before the slot byte.
      for (int i = 0; i < 4; ++i)
        q.tickets[r.get<uint8_t>() % 72] = {r.number(), r.number(), r.number(), r.number(), r.number()};
    }
  }
  world->random = r.number();

  StoryTables tables;
  rows(r, tables.triggers, kTriggerRows);
  for (EventTrigger& t : tables.triggers) {
    t.state = r.number() + 48;
    t.src = r.number();
    t.dst = r.number();
    t.prereq_first = r.get<int8_t>();
    t.prereq_last = r.get<int8_t>();
    t.repeat = r.get<int8_t>();
    t.predicate = r.get<int8_t>();
    // Held to 0 to 14, while the byte-wide fields around it take any value.
    t.predicate_kind = r.get<uint8_t>() % 15;
    t.predicate_subject = r.number();
    t.predicate_count = r.number();
    t.tournament = r.get<uint8_t>();
    t.stage = r.get<uint8_t>();
    t.rule = r.get<uint8_t>();
    t.night = r.get<uint8_t>();
    t.enabled = r.get<int8_t>();
  }
  rows(r, tables.tournaments, kTournamentRows);
  for (Tournament& t : tables.tournaments) {
    t.rule = r.number();
    t.night = r.number();
    t.level_min = r.number();
    t.level_max = r.number();
    t.regular_quota = r.number();
    t.max_opponents = r.number();
    t.fixed_opponent = r.number();
    t.reserve_pool = r.number();
    for (int32_t& p : t.pools) p = r.number();
  }
  rows(r, tables.rules, kRuleRows);
  for (TournamentRule& t : tables.rules) {
    // Any 32-bit value, so negative and huge fees reach story_pay_entry_fee.
    t.entry_fee = r.get<int32_t>();
    // Converted from whole numbers, so the weights are always finite.
    t.weight_min = static_cast<float>(r.number());
    t.weight_max = static_cast<float>(r.number());
    t.body_class = r.number();
    for (int32_t& c : t.leg_classes) c = r.number();
    t.extra = r.number();
  }
  rows(r, tables.days, kDayRows);
  for (DaySchedule& d : tables.days)
    for (int32_t& t : d.tournament) t = r.number();
  rows(r, tables.pools, kPoolRows);
  for (OpponentPool& p : tables.pools) {
    p.primary = r.number();
    for (int32_t& a : p.alternates) a = r.number();
  }
  for (auto& c : tables.class_tournaments)
    for (int32_t& t : c) t = r.number();
  for (int32_t& t : tables.area_ranker_tournaments) t = r.number();
  tables.first_ranker_tournament = r.number();
  for (int32_t& t : tables.post_game_tournaments) t = r.number();

  RosterTables roster;
  const int n = r.get<uint8_t>() % 24;
  for (int i = 0; i < n; ++i) {
    roster.opponents.push_back({r.number(), r.number(), r.number(), r.number()});
    PilotRecord p;
    // Raw bytes again, as for the build below, so both records must stay trivially copyable.
    r.bytes(&p, sizeof p);
    roster.pilots.push_back(p);
    BuildRecord b;
    r.bytes(&b, sizeof b);
    roster.loadouts.push_back(b);
    // Opponents, pilots and loadouts grow together, but a name is added only on an odd byte. The
    // name list can therefore be shorter, and its indexes need not match the loadouts.
    if (r.get<uint8_t>() & 1) roster.loadout_names.push_back(std::string(r.get<uint8_t>() % 60, 'n'));
  }

  StoryProgress& s = world->story;
  int32_t next = 0;
  for (int i = 0; i < 4; ++i) {
    (void)story_next_state(s, tables, r.number() + 48 * (i & 1), r.number());
    (void)story_evaluate_triggers(s, tables, r.get<uint32_t>(), r.get<uint32_t>(), next);
    (void)story_trigger_enabled(tables, r.number());
  }
  // The four contexts, the first slot past them, and one arbitrary slot.
  for (uint32_t slot : {0u, 1u, 2u, 3u, 4u, r.get<uint32_t>()}) {
    (void)story_slot_status(s, tables, slot);
    (void)story_select_slot(s, tables, slot);
    story_pay_entry_fee(s, tables, slot);
    (void)story_tournament_kind(tables, slot, r.number());
  }
  (void)story_events_seen(s, tables);
  (void)story_progress_count(s, tables);
  (void)story_current_tournament(s, tables);
  story_advance_day(s, tables, r.number());
  (void)story_day_has_post_game(s, tables, r.get<uint32_t>());

  // Stops when the input is spent; otherwise the zero padding would repeat story_build_lineup with
  // -4 until the 24 steps were used.
  for (int step = 0; step < 24 && r.at < r.size; ++step) {
    // Reaches 4, one past the last context, to try the bounds of the rules that take it.
    const uint32_t k = r.get<uint8_t>() % 5;
    switch (r.get<uint8_t>() % 6) {
      case 0:
        story_build_lineup(*world, tables, roster, r.number());
        break;
      case 1: {
        OpponentTicket t;
        int32_t q = 0;
        // The ticket and queue are filled by the draw, so they are used only when it succeeds.
        if (story_rumble_draw_ticket(*world, k, t, q))
          story_rumble_fill_roster(*world, roster, k, r.get<uint8_t>() % 7, t, q);
        break;
      }
      case 2:
        // This case indexes the contexts itself, so it has to leave out 4.
        if (k < 4) {
          // A copy, so changes the call makes to the world cannot alter the entry it was given.
          const RosterEntry e = world->rumble[k].roster[r.get<uint8_t>() % 6];
          story_rumble_return_ticket(*world, tables, roster, k, e, r.get<uint8_t>() & 1, r.get<uint8_t>() & 1);
        }
        break;
      case 3:
        story_rumble_enter(*world, tables, roster, k, r.number());
        break;
      case 4:
        story_rumble_queue_fixed(*world, tables, k);
        (void)story_pools_cleared(*world, tables, k);
        break;
      default:
        story_mark_beaten(s, {r.number(), r.number(), r.number(), r.number()});
        break;
    }
  }
  story_default_lineup(*world, tables, roster);
  return 0;
}
