// Least form of rumble: nothing shakes until rumble is built.
#include "src/input/input.h"

void input_stop_rumble(RumbleRecord& rumble, lumek::Framework&) { rumble = RumbleRecord{}; }
void input_rumble_from_damage(RumbleRecord&, lumek::Framework&, State&) {}
void input_step_rumble(RumbleRecord&, lumek::Framework&, bool) {}
