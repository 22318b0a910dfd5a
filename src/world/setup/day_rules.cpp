/*
 * Answers the day-rule question with a constant no, whatever the World holds.
 */
#include "src/world/setup/day_rules.h"

bool world_day_rule_special(const World&) { return false; }
