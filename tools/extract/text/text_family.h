// The extract family "text": the folder text/ of the data folder.
//   font.png, font.sexp   the console font's atlas and glyph map (font_files.h)
//   <family>.sexp         the event scripts' texts by id (text_lines.h)
//   tables.sexp           the game tables' strings, a reference file (xbe_strings.h)
//   strings.sexp          every other displayable string, by address (xbe_strings.h)
// Runs on the setup worker; reads the glyph table and splits the event
// scripts itself (the scripts family does the same for its own files).
#pragma once

#include "tools/extract/driver/extract_driver.h"

bool write_text_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
