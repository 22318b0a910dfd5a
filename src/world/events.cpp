/*
 * Appends combat and stage events to fixed arrays, filling the record at the count and then
 * leaving the count one higher. A negative count drops the event just as a full array does, so no
 * write lands outside the array.
 */
#include "src/world/events.h"

#include "src/world/world.h"

void world_push_combat_event(World& w, uint8_t kind, int32_t slot, int32_t value, const FixedVec3& pos, int32_t effect,
                             const FixedVec3& dir, int32_t extra_a, int32_t extra_b) {
  if (w.combat.event_count < 0 || w.combat.event_count >= kCombatEventCount) return;
  CombatEvent& e = w.combat.events[w.combat.event_count++];
  e.kind = kind;
  e.step = w.step;
  e.slot = slot;
  e.value = value;
  e.effect = effect;
  e.pos = pos;
  e.dir = dir;
  e.extra_a = extra_a;
  e.extra_b = extra_b;
}

// Clears zero[] too, so a reused record keeps nothing there.
void world_push_stage_event(StagePart& s, uint8_t kind, const FixedVec3& pos, int32_t a, int32_t b, int32_t c) {
  if (s.event_count < 0 || s.event_count >= kStageEventCount) return;
  StageEvent& e = s.events[s.event_count++];
  e.kind = kind;
  e.step = 0;
  e.a = a;
  e.b = b;
  e.c = c;
  e.pos = pos;
  e.zero[0] = e.zero[1] = 0;
}
