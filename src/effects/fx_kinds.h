// The smaller effect kinds, one module each: lamp glows, shots, decals and
// debris, bubbles, and the screen effects with the colour dimmer that light
// and flash colours pass through.
#pragma once
#include "src/effects/bubbles.h"
#include "src/effects/decals_debris.h"
#include "src/effects/lamps.h"
#include "src/effects/screen_effects.h"
#include "src/effects/shots.h"
