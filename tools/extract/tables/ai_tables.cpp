#include "tools/extract/tables/ai_tables.h"

#include <cstdio>

bool cook_table_write_ai(TableWriter&) {
  std::fprintf(stderr, "tables: %s not built yet\n", "cook_table_write_ai");
  return false;
}
