// The battle HUD: its tables (hud_tables.h), its state and step
// (hud_state.h), the barks (barks.h) and its drawing (hud_draw.h). The fight
// loads the tables at its start, steps the HUD after every world step and
// draws it every frame.
#pragma once
#include "src/battle/barks.h"
#include "src/battle/hud_draw.h"
#include "src/battle/hud_state.h"
#include "src/battle/hud_tables.h"
