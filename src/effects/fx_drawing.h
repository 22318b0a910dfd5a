// The effects' loaded assets and their drawing passes, one module each: the
// asset load and model drawing, sprites and the effect-set start, trails,
// the particle pass, and the queued and overlay models.
#pragma once
#include "src/effects/effect_assets.h"
#include "src/effects/overlay_models.h"
#include "src/effects/particle_draw.h"
#include "src/effects/sprites.h"
#include "src/effects/trails.h"
