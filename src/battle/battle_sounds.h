// The battle sounds: what the simulation did in one step turned into cues
// of the audio engine. The stage's ambience and reverb, the cues the stage
// events ask for, the combat events' and weapons' 3D cues and the six
// fighters' machine voices (steps, thrusters, landings, servo, alarm); the
// listener follows the drawn camera once a frame.
//
// Cues are (bank slot, cue row) of the fight's three banks: slot 1 "battle",
// 2 "battle_old", 3 "battle_player". Bank 3 carries the cues of seated
// fighters (players), bank 1 (and for a few cues bank 2) the same kind of
// cue for computer fighters (seat -1). Flags as Audio::play_cue takes them:
// bit 0 loop, bit 1 3D at a position, bit 2 refused while still sounding.
//
// Everything here reads the World and never writes it, runs on the main
// thread inside the fixed step and allocates nothing. There are no errors: a
// missing bank, cue, voice, preset, build, clip or weapon silences just that
// cue (the engine absorbs -1 voices and unknown cues).
#pragma once
#include <cstdint>

#include "src/render/mat4.h"

struct Audio;
struct EffectsSystem;
struct StageModels;
struct StagePart;
struct StageProps;
struct World;

// The fight's bank slots.
inline constexpr int32_t kBankBattle = 1;        // "battle": computer fighters, the stage
inline constexpr int32_t kBankBattleOld = 2;     // "battle_old"
inline constexpr int32_t kBankBattlePlayer = 3;  // "battle_player": seated fighters

// One ambience voice of the stage; D is counted down but never played.
struct AmbienceVoice {
  int32_t countdown = 0;  // steps until the next one-shot; plays below 0
  uint8_t sounding = 0;
  int32_t bank = -1;
  int32_t cue = -1;
  int32_t voice = -1;
};

struct StageSoundRecord {
  int32_t stage_kind = -1;  // the stage selector; -1 when no stage sounds run
  int32_t zone_key = 0;     // reverb last chosen by the indoor zones: 0 "city", 1 "room", 2 "room-2"
  AmbienceVoice ambience[4];
  int32_t craft_voice = -1;  // cue 47 at the supply craft
  int32_t sky_voice = -1;    // cue 47 at the sky ship
  int32_t craft_state = 0;   // the craft state seen last step
  uint32_t rng = 1;          // the ambience's own generator, reset every fight
};

// One weapon slot's muzzle and beam voices.
struct WeaponSoundSlot {
  int32_t shot_voice = -1;  // the last muzzle cue's voice
  uint8_t sounding = 0;     // a beam voice runs
  int32_t bank = -1;
  int32_t cue = -1;
  int32_t beam_voice = -1;
  int32_t countdown = 0;  // firing steps before the beam voice is cut
};

struct EventSoundRecord {
  WeaponSoundSlot slots[6][4];  // fighter by weapon slot 0..3
  uint32_t rng = 1;
  int64_t impact_guard[6] = {};  // the step after which the next heavy impact may sound
};

// A held voice: its bank, cue (-1 idle) and voice.
struct VoiceTriple {
  int32_t bank = -1;
  int32_t cue = -1;
  int32_t voice = -1;
};

struct FighterSoundRecord {
  uint8_t tracked = 0;  // the record belongs to a fighter in the fight
  int32_t idle_countdown = 0;
  int32_t arm_countdown = 0;
  int32_t alarm_countdown = 0;
  int32_t alarm_voice = -1;
  uint8_t alarm_on = 0;
  uint8_t servo_on = 0;
  VoiceTriple loop_a;  // ground thrust, wheels
  VoiceTriple loop_b;  // running thrust, wheels
  int32_t clip_voice = -1;
  uint8_t stop_all = 1;
};

struct FighterSoundSet {
  FighterSoundRecord fighters[6];
};

// The ambience generator's next value in [0, 1).
float battle_sound_random(uint32_t& rng);

// Fight start: the banks "battle", "battle_old" and "battle_player" in slots
// 1 to 3 (a slot already holding that name keeps it), the stage family's
// reverb and ambience, and cue 47 at the sky ship and (unless the stage is
// held) at the craft.
void battle_load_sounds(StageSoundRecord& sounds, Audio& audio, const StageProps& props, int32_t selector,
                        const StageModels& models, const StagePart& stage);
// Once a step after world_step: the stage events' cues, the craft and sky
// ship voices and the ambience around `listener` (the viewed fighter's or
// the camera's position).
void battle_stage_sounds(StageSoundRecord& sounds, Audio& audio, const StageProps& props, const StagePart& stage,
                         const StageModels& models, const Vec3& listener);
// Fight end: the reverb off, the stage's cues stopped, the record reset.
void battle_stop_stage_sounds(StageSoundRecord& sounds, Audio& audio);
// Once a step: the combat events' cues, the weapons' beam and melee cues and
// the computer fighters' shots followed; `previous` is the World before the step.
void battle_event_sounds(EventSoundRecord& sounds, Audio& audio, const World& previous, const World& world);
void battle_stop_event_sounds(EventSoundRecord& sounds, Audio& audio);
// Once a step: the six fighters' machine voices. `effects` may be null.
void battle_fighter_sounds(FighterSoundSet& sounds, Audio& audio, const World& previous, const World& world,
                           const EffectsSystem* effects);
void battle_stop_fighter_sounds(FighterSoundSet& sounds, Audio& audio);
// The listener at the camera's position, facing yaw and pitch (radians).
void battle_set_listener(Audio& audio, const Vec3& position, float yaw, float pitch);
