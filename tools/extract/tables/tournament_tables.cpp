#include "tools/extract/tables/tournament_tables.h"

#include <cstdio>

bool cook_table_write_tournaments(TableWriter&) {
  std::fprintf(stderr, "tables: %s not built yet\n", "cook_table_write_tournaments");
  return false;
}
