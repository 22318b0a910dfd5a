// Game data tables: the front end's roster and story tables, read at start.
#pragma once

#include "src/tables/roster_figures.h"
#include "src/tables/roster_tables.h"
#include "src/tables/story_tables.h"
