// Tournament entry and opponent tickets: the three ticket queues of a
// RumbleContext (fresh, beaten, reserve) built from a tournament's pools,
// fixed opponent and reserve pool, the draws that fill a fight's roster from
// the World's random table, and the returns that put tickets back while the
// fight runs. Context k serves line-up slot k.
//
// Saved queues and rosters reach these rules unchecked: a draw whose index
// would fall outside the 72 tickets fails and leaves the queue as it was,
// and no count ever indexes outside the tickets.
#pragma once
#include <cstdint>

#include "src/story/story.h"
#include "src/world/rumble.h"

struct World;

inline constexpr int32_t kLastOpponent = 1186;  // highest opponent row a ticket may name
inline constexpr int32_t kQueueTickets = 72;

// Queue numbers as the roster keeps them.
enum RumbleQueue : int32_t { kQueueFresh = 1, kQueueBeaten = 2, kQueueReserve = 3 };

void story_queue_clear(TicketQueue& queue);
// A ticket for the current pass (drawable at once).
void story_queue_add(TicketQueue& queue, const OpponentTicket& ticket);
// A ticket for the next pass: placed at `ready`, drawable after a refill.
void story_queue_return(TicketQueue& queue, const OpponentTicket& ticket);
bool story_ticket_valid(const OpponentTicket& ticket);
TicketPlace story_ticket_place(const OpponentTicket& ticket);

bool story_opponent_eligible(const StoryTables& tables, const RosterTables& roster, int32_t opponent,
                             int32_t tournament);
bool story_pools_cleared(const World& world, const StoryTables& tables, uint32_t k);

void story_rumble_enter(World& world, const StoryTables& tables, const RosterTables& roster, uint32_t k,
                        int32_t tournament);
bool story_rumble_draw_ticket(World& world, uint32_t k, OpponentTicket& ticket, int32_t& queue);
void story_rumble_fill_roster(World& world, const RosterTables& roster, uint32_t k, uint32_t slot,
                              const OpponentTicket& ticket, int32_t queue);
void story_rumble_return_ticket(World& world, const StoryTables& tables, const RosterTables& roster, uint32_t k,
                                const RosterEntry& entry, bool beaten, bool queue_fixed);
// Needs only the story tables: a fixed opponent is a ticket, its build is
// drawn when the ticket is.
void story_rumble_queue_fixed(World& world, const StoryTables& tables, uint32_t k);
// The destruction value of a pilot at a level: the pilot's curve, raised by
// 1 + level / 64 above level 0.
int32_t story_opponent_value(const PilotRecord& pilot, int32_t level);

// Today's contexts 0..2 and their rosters 1..5; context 3 stays.
void story_build_lineup(World& world, StoryTables& tables, RosterTables& roster, int32_t day);
// The start-up line-up before any story exists: tournament 0 in every
// context, rosters from opponent rows 0..5.
void story_default_lineup(World& world, const StoryTables& tables, const RosterTables& roster);
// With KESTRELGRIND_DEV_ENTRY naming a loadout, the player's roster entry of
// the current context becomes that build with pilot row 0, and the fight
// result is cleared.
void story_dev_entry(World& world, RosterTables& roster);
// The player's roster entry of the current context, when none is entered
// yet, becomes `build` with pilot row 0 (a fight started without the area
// select), and the fight result is cleared.
void story_enter_player_machine(World& world, const RosterTables& roster, const BuildRecord& build);
