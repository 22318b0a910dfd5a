// The story's tournament tables as table files.
// Least form: not built yet, so no import passes without these files.
#pragma once

#include "tools/extract/tables/table_writer.h"

// tournaments, tournament_rules, opponent_pools, day_schedule, shop_stock and tournament_groups.
bool cook_table_write_tournaments(TableWriter& writer);
