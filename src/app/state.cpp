#include "src/app/state.h"

World& state_world(State& state) { return state.world; }
