// Fighter separation: at the start of every fight step each pair of active
// fighters whose spheres (radius around pos) overlap is pushed apart through
// their `push` vectors, which the contact step adds to their positions. A
// destroyed fighter (durability 0) isn't pushed; its share goes to the other.
// No step pushes a fighter farther than half its radius.
#pragma once

struct World;

void sim_separate_fighters(World& w);
