/*
 * Gives the fight's event and update hooks empty bodies: they take the system and the World or
 * event, and change neither.
 */
#include "src/effects/fx_fight.h"

void fx_combat_event(EffectsSystem&, const World&, const CombatEvent&) {}
void fx_stage_event(EffectsSystem&, const World&, const StageEvent&) {}
void fx_stage_event_after(EffectsSystem&, const StageEvent&) {}
void fx_step_fighter_events(EffectsSystem&, const World&) {}
void fx_step_part_breaks(EffectsSystem&, const World&) {}
void fx_step_attachments(EffectsSystem&, const World&) {}
void fx_step_stage(EffectsSystem&, const World&) {}
