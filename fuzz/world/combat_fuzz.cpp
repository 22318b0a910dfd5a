// Combat against damaged records: the input patches a duel in progress (the
// in-memory fight of tests/world/combat_fight.h, 120 steps in, shots in
// flight and locks taken) where a stored fight record could hold anything:
// the combat part (shots, cursor, threat lists, events), the six huds and
// every fighter's combat group. The weapon rows are then linked again as a
// replay links them (by the slot's table and weapon id, none when out of
// range), and 20 steps run with the input's last bytes as the seats'
// triggers. Nothing may crash or trip a sanitizer.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/world/world_fuzz_input.h"
#include "src/world/step_input.h"
#include "src/world/world.h"
#include "src/world/world_step.h"
#include "tests/world/combat_fight.h"

namespace {

const World& base_world() {
  static const std::unique_ptr<World> w = [] {
    world_fuzz::seed_random_table_once();
    std::unique_ptr<World> d = combat_fight::duel();
    PadScript scripts[2] = {combat_fight::duel_script(0), combat_fight::duel_script(1)};
    for (int n = 0; n < 120; ++n) {
      StepInput in;
      for (int s = 0; s < 2; ++s) in.pads[s] = sim_input_script_pad(scripts[s]);
      world_step(*d, in);
    }
    return d;
  }();
  return *w;
}

// Slots 0, 1 and 4 take arm rows, 2 and 3 back rows.
void link_weapons(World& w) {
  const WeaponTables& t = w.battle_data->weapon_tables;
  for (Fighter& f : w.fighters)
    for (int s = 0; s < 5; ++s) {
      WeaponSlot& m = f.combat.weapons[s];
      const std::vector<WeaponRow>& rows = s == 2 || s == 3 ? t.back : t.arm;
      const bool none = m.weapon_id < 0 || static_cast<size_t>(m.weapon_id) >= rows.size();
      m.weapon = none ? nullptr : &rows[static_cast<size_t>(m.weapon_id)];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* w = new World();
  *w = base_world();
  const uint8_t* p = data;
  size_t left = size;
  uint8_t triggers[2] = {};
  world_fuzz::take(p, left, triggers);
  // Each patch names its region first: the combat part, a hud, or a
  // fighter's combat group.
  while (left > 0) {
    const uint8_t region = *p % 13;
    ++p;
    --left;
    void* base = &w->combat;
    size_t bytes = sizeof w->combat;
    if (region >= 1 && region <= 6) {
      base = &w->huds[region - 1];
      bytes = sizeof(FighterHud);
    } else if (region >= 7) {
      base = &w->fighters[region - 7].combat;
      bytes = sizeof(FighterCombat);
    }
    if (!world_fuzz::patch(p, left, base, bytes)) break;
  }
  link_weapons(*w);
  for (int step = 0; step < 20; ++step) {
    StepInput in;
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 4; ++k)
        if (triggers[s] >> ((step / 5 + k) % 8) & 1) in.pads[s].buttons |= combat_fight::kTriggerButtons[k];
    world_step(*w, in);
  }
  return 0;
}
