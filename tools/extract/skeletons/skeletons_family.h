// The machines' articulation graphs' family writer.
//
// Not built yet: each writer says so on standard error and fails, so an
// import never passes with the family missing.
#pragma once

#include "tools/extract/driver/extract_driver.h"

bool write_skeletons_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
