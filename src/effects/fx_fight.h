// The effects of the fight's events and fighters: combat events (impacts,
// muzzles, breaks), stage events and the stage machinery, attached effects,
// fighter movement effects and part breaks.
//
// Least forms for now: each does nothing yet; the modules of those effects
// grow here.
#pragma once

struct EffectsSystem;
struct World;
struct CombatEvent;
struct StageEvent;

void fx_combat_event(EffectsSystem& fx, const World& world, const CombatEvent& event);
void fx_stage_event(EffectsSystem& fx, const World& world, const StageEvent& event);
void fx_stage_event_after(EffectsSystem& fx, const StageEvent& event);
void fx_step_fighter_events(EffectsSystem& fx, const World& world);
void fx_step_part_breaks(EffectsSystem& fx, const World& world);
void fx_step_attachments(EffectsSystem& fx, const World& world);
void fx_step_stage(EffectsSystem& fx, const World& world);
