#include "src/battle/dev_hooks.h"

void battle_apply_dev_hurt(World&) {}
