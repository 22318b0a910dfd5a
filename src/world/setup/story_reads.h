// Story reads the simulation makes while stepping. The step may not call the
// story library (it sits above the simulation), so the rule for the place a
// ticket names lives here, on the World's own StoryProgress, and the story
// library's beaten-state calls use it too.
#pragma once
#include <cstdint>

struct OpponentTicket;
struct StoryProgress;

// The beaten-state byte of a place (role 2 a tournament's fixed opponent,
// 1 a pool's primary, 0 one of its eight alternates), null out of range.
const int8_t* world_beaten_entry(const StoryProgress& story, int32_t role, int32_t pool, int32_t alternate,
                                 int32_t tournament);
int8_t* world_beaten_entry(StoryProgress& story, int32_t role, int32_t pool, int32_t alternate, int32_t tournament);

// 1 beaten, 0 not, -1 nobody there or a ticket naming no place.
int32_t world_ticket_beaten_state(const StoryProgress& story, const OpponentTicket& ticket);
