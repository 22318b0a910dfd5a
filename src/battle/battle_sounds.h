// The battle sounds: the stage ambience, the combat events' cues and each
// fighter's engine, weapon and alarm cues, placed in 3D around the listener.
//
// Least form: the three records and their calls, silent; the sound modules
// grow them in place.
#pragma once
#include <cstdint>

struct Audio;
struct StageProps;
struct StagePart;
struct Scenery;
struct World;
struct EffectsSystem;

struct StageSounds {
  uint8_t loaded = 0;
};
struct EventSounds {
  int32_t last_step = -1;
};
struct FighterSounds {
  int32_t engine_voice = -1;
};

// The fight's banks and stage cues, heard from `reference` (three floats).
void battle_load_sounds(StageSounds& sounds, Audio& audio, const StageProps& props, int32_t selector,
                        const float reference[3], const Scenery& scenery, const StagePart& stage);
void battle_stage_sounds(StageSounds& sounds, Audio& audio, const StageProps& props, const StagePart& stage,
                         const Scenery& scenery, const float reference[3]);
void battle_event_sounds(EventSounds& sounds, Audio& audio, const World& previous, const World& world);
void battle_fighter_sounds(FighterSounds (&sounds)[6], Audio& audio, const World& previous, const World& world,
                           const EffectsSystem* effects);
void battle_stop_stage_sounds(StageSounds& sounds, Audio& audio);
void battle_stop_event_sounds(EventSounds& sounds, Audio& audio);
void battle_stop_fighter_sounds(FighterSounds (&sounds)[6], Audio& audio);
// The listener at `position`, facing yaw and pitch (radians).
void battle_set_listener(Audio& audio, const float position[3], float yaw, float pitch);
