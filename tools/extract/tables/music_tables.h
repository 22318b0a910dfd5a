// The music tables as table files: the track table (the music file of each
// track number, and whether the player's copy holds it) and the song shop's
// catalogue.
#pragma once

#include "tools/extract/tables/table_writer.h"

// music_files, then music; prints "tables: %d of %d music files on the disc"
// before the first. Stops when music_files can't be written.
bool cook_table_write_music(TableWriter& writer);
