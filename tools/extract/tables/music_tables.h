// The music tables as table files.
// Least form: not built yet, so no import passes without these files.
#pragma once

#include "tools/extract/tables/table_writer.h"

// music_files and music.
bool cook_table_write_music(TableWriter& writer);
