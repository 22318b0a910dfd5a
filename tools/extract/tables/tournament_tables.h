// The story's tournament tables as table files: tournaments, their rules and
// opponent pools, the 60-day schedule, the shops' stock and the tournament
// groups by stage. Values are written as the executable holds them.
#pragma once

#include <cstdint>
#include <string>

#include "tools/extract/tables/table_writer.h"

// tournaments, tournament_rules, opponent_pools, day_schedule, shop_stock and
// tournament_groups, in that order; stops at the first file that can't be
// written.
bool cook_table_write_tournaments(TableWriter& writer);

// "(items (id tune) ...)" of a stock record's pairs from address: at most
// count pairs, ending before an id of -1.
std::string cook_table_stock_items_text(const XbeImage& xbe, uint32_t address, int32_t count);
