/*
 * Sets a fighter's current and next camera type together.
 */
#include "src/world/motion/camera_points.h"

#include "src/world/fighter.h"

void fighter_camera_set(Fighter& f, int32_t view) { f.camera.camera_type = f.camera.camera_next = view; }
