#include "src/world/combat/damage.h"

#include "src/world/combat/camouflage.h"

void fighter_damage_step(World& w, Fighter& f) {
  fighter_camo_step(w, f);
  fighter_camo_cues(w, f);
}
