#include "src/battle/battle_sounds.h"

void battle_load_sounds(StageSounds& sounds, Audio&, const StageProps&, int32_t, const float*, const Scenery&,
                        const StagePart&) {
  sounds.loaded = 1;
}
void battle_stage_sounds(StageSounds&, Audio&, const StageProps&, const StagePart&, const Scenery&, const float*) {}
void battle_event_sounds(EventSounds&, Audio&, const World&, const World&) {}
void battle_fighter_sounds(FighterSounds (&)[6], Audio&, const World&, const World&, const EffectsSystem*) {}
void battle_stop_stage_sounds(StageSounds& sounds, Audio&) { sounds = StageSounds{}; }
void battle_stop_event_sounds(EventSounds& sounds, Audio&) { sounds = EventSounds{}; }
void battle_stop_fighter_sounds(FighterSounds (&sounds)[6], Audio&) {
  for (FighterSounds& s : sounds) s = FighterSounds{};
}
void battle_set_listener(Audio&, const float*, float, float) {}
