// The town's view of a garage as a fight build. Least form: the build of a
// garage; the town screens that edit garages come with the town.
#pragma once
#include <cstdint>

#include "src/world/garages.h"
#include "src/world/roster_records.h"

// The build of garage g (0..9): each part's id and tune from its inventory
// item, the options' ids, colour and sticker; every part -1 (tune 0, colour
// and sticker 0) for another g or an empty slot.
BuildRecord town_build_from_garage(const Garages& garages, int32_t g);
