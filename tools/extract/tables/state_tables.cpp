#include "tools/extract/tables/state_tables.h"

#include <cstdio>

bool cook_table_write_states(TableWriter&) {
  std::fprintf(stderr, "tables: %s not built yet\n", "cook_table_write_states");
  return false;
}
