#include "src/world/scenes/lessons.h"

void fighter_lesson_progress(World&, Fighter&, const FighterStepStart&) {}
