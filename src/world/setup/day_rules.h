// The day's tournament rules the fight step asks about.
// Least form: the set-up issue grows it from the story tables (the day's
// tournament of kind 22 or 23); until then no day is special.
#pragma once

struct World;

bool world_day_rule_special(const World& w);
