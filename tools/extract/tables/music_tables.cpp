#include "tools/extract/tables/music_tables.h"

#include <cstdio>

bool cook_table_write_music(TableWriter&) {
  std::fprintf(stderr, "tables: %s not built yet\n", "cook_table_write_music");
  return false;
}
