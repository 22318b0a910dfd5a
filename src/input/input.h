// Game input and seats, for the run loop and main: one include for the
// module's headers.
#pragma once

#include "src/input/aim.h"
#include "src/input/calibration.h"
#include "src/input/pad_model.h"
#include "src/input/registration.h"
#include "src/input/rumble.h"
#include "src/input/seat_pads.h"
#include "src/input/seats.h"
#include "src/input/virtual_pads.h"
