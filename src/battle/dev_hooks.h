// The developer viewer's hooks into a running fight.
//
// Least form: the hurt hook, which does nothing yet; the developer viewer
// grows it (KESTRELGRIND_HURT).
#pragma once

struct World;

// Applies the developer hurt request to the World's fighters.
void battle_apply_dev_hurt(World& world);
