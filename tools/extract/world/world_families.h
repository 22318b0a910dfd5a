// The stage, stage-prop, effect and scene families' writers.
//
// Not built yet: each writer says so on standard error and fails, so an
// import never passes with the family missing.
#pragma once

#include "tools/extract/driver/extract_driver.h"

bool write_stages_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
bool write_stage_props_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
bool write_effects_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
bool write_scenes_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
