// Story reads the simulation makes while stepping. The step may not call the
// story library (it sits above the simulation), so the read is made here on
// the World's own StoryProgress with the story's rule for the place a ticket
// names.
#pragma once
#include <cstdint>

struct OpponentTicket;
struct StoryProgress;

// 1 beaten, 0 not, -1 nobody there or a ticket naming no place.
int32_t world_ticket_beaten_state(const StoryProgress& story, const OpponentTicket& ticket);
