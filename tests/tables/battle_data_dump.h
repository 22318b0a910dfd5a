// The canonical text of a loaded BattleData (and the scenery's StageProps):
// every member in declaration order, one record a line, integers in
// decimal and floats in hex, so two builds that load alike print the same
// bytes.
#pragma once

#include <string>

#include "src/world/battle_data.h"
#include "src/world/stage_props.h"

std::string battle_data_dump(const BattleData& data);
std::string stage_props_dump(const StageProps& props);
