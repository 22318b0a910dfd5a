// The effects of the fight's events and fighters: combat events (impacts,
// muzzles, wrecks, breaks) with the writers they use, stage events and the
// stage machinery, the effects kept on moving things (shot trails, bursts,
// muzzles, wrecks, debris), the fighters' movement effects and part breaks.
//
// All of it runs inside fx_step on the main thread and reads the World only.
// Slots and indexes that come from a World (which a fight record restores)
// are checked against their ranges before they index anything.
#pragma once
#include <cstdint>

#include "src/effects/emitter_pool.h"
#include "src/render/mat4.h"

struct EffectsSystem;
struct World;
struct CombatEvent;
struct StageEvent;

// ---- combat events (combat_events.cpp) ----

// One combat event by kind: 0 impact, 1 muzzle, 3 destroyed, 4 break.
void fx_combat_event(EffectsSystem& fx, const World& world, const CombatEvent& event);
// Adds a mark in the ring of 100 (the oldest goes); returns the new count.
int32_t fx_add_impact_mark(EffectsSystem& fx, int32_t variant, float scale, const Mat4& placement);
// Appends to the queued models: the matrix itself for a quad, else the
// matrix after a uniform scaling by 3.
void fx_queue_model(const Mat4& matrix, EffectsSystem& fx, int32_t model, uint8_t quad);
// Starts the break of part k (0..3) of fighter c (0..5); others are ignored.
void fx_mark_part_break(EffectsSystem& fx, int32_t c, int32_t k);

// ---- stage events and the stage machinery (stage_effects.cpp) ----

// First pass over a stage event: kinds 2 to 6.
void fx_stage_event(EffectsSystem& fx, const World& world, const StageEvent& event);
// Second pass: kinds 7 (a light) and 8 (a burst after a fighter).
void fx_stage_event_after(EffectsSystem& fx, const StageEvent& event);
// Once an update: the rig's end, its emitters on the moving rig, the ending
// emitters of stage 10 and the prop lights.
void fx_step_stage(EffectsSystem& fx, const World& world);
// Starts the emitters of rig group 0..2 that do not run.
void fx_stage_rig_start(EffectsSystem& fx, int32_t group);
// The ending groups' points: out[0] the nozzle, out[1..3] the targets
// (previous copies from the last rig transform), and the nozzle direction.
void fx_stage_rig_points(EffectsSystem& fx, Vec3 out[4], Vec3 previous[4], Vec3& direction);

// ---- attached effects (attached.cpp) ----

// Once an update: shot trails, bursts, debris requests, muzzle emitters and
// wreck followers with their light.
void fx_step_attachments(EffectsSystem& fx, const World& world);
// One ejected piece of weapon slot w (0..3) of fighter c (0..5).
void fx_spawn_part_debris(EffectsSystem& fx, const World& world, int32_t c, int32_t w);

// ---- fighter movement (fighter_motion.cpp) ----

// Once an update: dust, landings, spray, flames, boosters and wakes, and the
// per-fighter trace line.
void fx_step_fighter_events(EffectsSystem& fx, const World& world);

// ---- part breaks (part_breaks.cpp) ----

// Once an update: the stages of every marked part's break.
void fx_step_part_breaks(EffectsSystem& fx, const World& world);
// Keeps one electric arc between a part's two mounts; false when its
// emitter has died (the handle is then none).
bool fx_break_spark(EffectsSystem& fx, FxHandle& arc, Vec3& offset, const Mat4& second, const Mat4& first, int32_t side,
                    bool variant);
