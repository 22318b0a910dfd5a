// The scenery's stage-props table from the core pack: stage_props.sexp, the
// tournaments' crate weights and the day schedule.
#pragma once
#include <cstdint>
#include <string>

#include "src/packs/pack_file.h"
#include "src/world/stage_props.h"

bool tables_load_stage_props(StageProps& props, const PackFile& core, std::string& error);
// The tournament held on a stage selector (0..7) on a day (0 or more); 6
// for the test arena and without day rows.
int32_t tables_day_tournament(const StageProps& props, int selector, int day);
