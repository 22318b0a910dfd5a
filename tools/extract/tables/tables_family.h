// The tables family: the console game's data tables read field by field from
// the executable and written under tables/ of the data folder through one
// TableWriter, by six table writers in a fixed order (part tables, rosters,
// tournaments, music, states, AI). The first writer that fails ends the
// family with false; otherwise it prints "tables: %d files, %d characters
// with no Unicode" and gives true.
#pragma once

#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

bool cook_table_write_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
