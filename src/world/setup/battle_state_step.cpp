#include "src/world/setup/battle_state_step.h"

#include "src/world/world.h"

void world_battle_state_step(World&) {}

void world_push_battle_event(World& w, uint8_t kind, int32_t value, int32_t flag) {
  BattleState& s = w.battle_state;
  if (s.event_count < 0 || s.event_count > 15) return;
  BattleEvent& e = s.events[s.event_count++];
  e = BattleEvent{};
  e.kind = kind;
  e.step = w.step;
  e.value = value;
  e.flag = flag;
}

EntrantBuild& world_slot_build(World& w, int a) { return w.battle_state.slots[a >= 0 && a < 6 ? a : 0].build; }
