// A tournament visit's opponent draw (the World part "rumble": four
// RumbleContexts of 5,444 bytes, one per line-up slot). The story owns the
// draw rules; the fight rules read the entrants and put tickets back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "src/world/roster_records.h"

struct OpponentTicket {
  int32_t opponent = -1;  // opponent row, -1 none
  int32_t role = -1;      // 0 alternate, 1 primary, 2 fixed
  int32_t pool = 0;
  int32_t alternate = -1;
  int32_t tournament = -1;
};

struct TicketQueue {
  OpponentTicket tickets[72];
  int32_t drawable = 0;  // present tickets still drawable this pass
  int32_t count = 0;     // ready + out
  int32_t out = 0;       // drawn and held by roster entries
  int32_t ready = 0;     // tickets[0..ready - 1] are present
};

// One entrant of a tournament fight (176 bytes).
struct RosterEntry {
  BuildRecord build;
  uint8_t gap_36[2] = {};
  PilotRecord pilot;
  int16_t level = 0;
  int16_t ai_profile = 0;
  int16_t player = -2;  // -2 empty, -1 computer opponent, 0.. a seat
  uint8_t gap_5a[2] = {};
  int32_t value = 0;  // destruction value at the entrant's level
  OpponentTicket ticket;
  int32_t queue = 0;  // 1..3 the queue the ticket came from, 0 none
  int32_t start_x = 0, start_y = 0, start_z = 0;
  uint8_t start_set = 0;
  char name[43] = {};  // at most 39 characters, zero-filled
};

struct RumbleContext {
  TicketQueue queues[3];  // fresh, beaten, reserve
  int32_t regular_quota = 0;
  int32_t entrants = 0;   // the most tickets out at once
  RosterEntry roster[6];  // entry 0 is the player's
  uint8_t fixed_queued = 0;
  uint8_t pool_queued[8] = {};
  uint8_t gap_end[3] = {};

  // Empty queues and an empty roster; the front end uses it for new games too.
  static void init(RumbleContext& r);
};

static_assert(sizeof(OpponentTicket) == 20 && sizeof(TicketQueue) == 1456);
static_assert(sizeof(RosterEntry) == 176 && offsetof(RosterEntry, pilot) == 56 && offsetof(RosterEntry, level) == 84 &&
              offsetof(RosterEntry, value) == 92 && offsetof(RosterEntry, ticket) == 96 &&
              offsetof(RosterEntry, start_set) == 132 && offsetof(RosterEntry, name) == 133);
static_assert(sizeof(RumbleContext) == 5444 && offsetof(RumbleContext, roster) == 4376 &&
              offsetof(RumbleContext, fixed_queued) == 5432);
static_assert(std::has_unique_object_representations_v<RumbleContext>);
