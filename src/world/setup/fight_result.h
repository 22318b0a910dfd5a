// Slot endings and fight result.
// Least form: the day's venue rule alone, which the fight set-up reads; the
// issue that builds the endings and the result grows them here.
#pragma once

struct World;

// Whether today's tournament at the selected area runs under rule 22 or 23
// (the special venue); false without story tables, for areas outside -1..5
// and for a schedule entry outside the 56 tournaments.
bool world_day_rule_special(const World& w);
