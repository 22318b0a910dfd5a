// Fighter camera points: the view kinds and their eye and target points.
// Least form: the placement sets a seated fighter's view kind; the set only
// records the kind (now and as the blend's target), and the issue that
// builds the camera grows it here.
#pragma once
#include <cstdint>

struct Fighter;

void fighter_camera_set(Fighter& f, int32_t view);
