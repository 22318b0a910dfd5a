/*
 * Runs the whole tables family on one local TableWriter: set up, load the Shift-JIS map, run the
 * six writers, release. The && chain carries the order, and cook_table_writer_destroy is reached
 * whether or not a writer failed.
 */
#include "tools/extract/tables/tables_family.h"

#include <cstdio>

#include "tools/extract/tables/ai_tables.h"
#include "tools/extract/tables/music_tables.h"
#include "tools/extract/tables/part_tables.h"
#include "tools/extract/tables/roster_tables.h"
#include "tools/extract/tables/state_tables.h"
#include "tools/extract/tables/table_writer.h"
#include "tools/extract/tables/tournament_tables.h"

bool cook_table_write_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  TableWriter writer;
  cook_table_writer_init(writer, source, output, manifest);
  cook_table_load_sjis_map(writer);
  // Part names need the map; the later tables refer to these rows.
  const bool ok = cook_table_write_parts(writer) && cook_table_write_rosters(writer) &&
                  cook_table_write_tournaments(writer) && cook_table_write_music(writer) &&
                  cook_table_write_states(writer) && cook_table_write_ai(writer);
  // A failure skips only this summary; files already written and their manifest forms are not
  // taken back here.
  if (ok) std::printf("tables: %d files, %d characters with no Unicode\n", writer.files_written, writer.unmapped_chars);
  cook_table_writer_destroy(writer);
  return ok;
}
