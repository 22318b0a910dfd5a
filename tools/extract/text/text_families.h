// The font picture and text tables' family writer, and the event scripts'.
//
// Not built yet: each writer says so on standard error and fails, so an
// import never passes with the family missing.
#pragma once

#include "tools/extract/driver/extract_driver.h"

bool write_text_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
bool write_scripts_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
