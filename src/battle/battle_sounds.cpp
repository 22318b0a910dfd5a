/*
 * Turns each step's World into calls on Audio: stage ambience and craft, combat cues, and the
 * fighters' own voices. Records passed in by the caller hold voice numbers and countdowns between
 * steps, so a sounding voice can be moved or stopped later. battle_load_sounds loads the banks and
 * must run before the step functions, whose cues come from them. Event and fighter sounds also
 * compare the World with the previous step's to catch changes. Each of the three groups has its
 * own stop function, which clears its record. World positions arrive as 16.16 fixed point and
 * leave as floats.
 */
#include "src/battle/battle_sounds.h"

#include <cmath>
#include <cstdlib>

#include "src/audio/audio.h"
#include "src/battle/motion_marks.h"
#include "src/battle/stage_models.h"
#include "src/battle/stage_scene.h"
#include "src/effects/effects_system.h"
#include "src/world/part_tables.h"
#include "src/world/stage_props.h"
#include "src/world/world.h"

namespace {

constexpr float kFixedToFloat = 1.0f / 65536.0f;
constexpr int kVoiceA = 0, kVoiceB = 1, kVoiceC = 2;

// Stage families (the selector halved).
enum : int32_t { kFamilyCity = 0, kFamilyIndoor = 1, kFamilyWater = 2 };

// Cue flags.
enum : int32_t {
  // The values combine bits: 2 gives the cue a place, 1 loops it, 4 refuses a repeat. So 3 is a
  // placed loop and 6 a placed cue that won't stack.
  kFlags2d = 0,
  kFlags3d = 2,
  kFlags3dLoop = 3,
  kFlags2dOnce = 4,  // refused while still sounding
  kFlags3dOnce = 6,
};

// Stage cues of bank 1.
enum : int32_t {
  kCueCity1 = 20,
  kCueCity2 = 21,
  kCueRoom = 24,
  kCueIndoor = 25,
  kCueCity3 = 23,
  kCueWaterSplash = 26,
  kCueWaterA = 27,
  kCueWaterB = 28,
  kCueWaterLoop = 29,
  kCueStageExtra = 30,
  kCueCraft = 47,
};

// Supply craft states that hide it.
constexpr bool craft_resting(int32_t state) { return state == 0 || state == 6 || state == 7; }

// Weapon behaviours and deliveries of the cooked weapon rows.
constexpr int32_t kBehaviorBeam = 5, kBehaviorMelee = 6;
constexpr int32_t kDeliveryDirect = 0, kDeliveryLobbed = 2;

// The battle slot of a fighter out of the fight.
bool slot_retired(const World& w, const Fighter& f) {
  // The range test comes before the index; a fighter with a slot outside the table counts as still
  // in the fight.
  return f.slot >= 0 && f.slot < kFighterCount && w.battle_state.slots[f.slot].parked != 0;
}

// 16.16 to float: 98304 becomes 1.5.
Vec3 to_float(const FixedVec3& p) {
  return {static_cast<float>(p.x) * kFixedToFloat, static_cast<float>(p.y) * kFixedToFloat,
          static_cast<float>(p.z) * kFixedToFloat};
}

Vec3 to_vec(const float (&p)[3]) { return {p[0], p[1], p[2]}; }

// The stage is held (a scripted pause): the craft, sky ship, water one-shots
// and the players' idle cues stay silent.
bool stage_held(const StagePart& stage) { return stage.setup.no_supplies != 0; }

// An unknown preset name leaves the current reverb in place.
void apply_preset(Audio& audio, const char* name) {
  ReverbPreset preset;
  if (audio.find_reverb_preset(name, preset)) audio.set_reverb(preset);
}

int32_t play_at(Audio& audio, int32_t bank, int32_t cue, int32_t flags, const Vec3& at) {
  return audio.play_cue(bank, cue, flags, &at);
}

// --- stage ---------------------------------------------------------------

void reset_stage(StageSoundRecord& s) { s = StageSoundRecord{}; }

// Sets only what the voice plays; its countdown, voice number and sounding flag stay as they were.
void set_voice(AmbienceVoice& v, int32_t bank, int32_t cue) {
  v.bank = bank;
  v.cue = cue;
}

// Plays and stops what the stage asked for this step. The count is clamped to the event table, so
// a negative count reads nothing and a large one stops at the table's end.
void stage_events(StageSoundRecord& s, Audio& audio, const StagePart& stage) {
  const int n =
      stage.event_count < 0 ? 0 : (stage.event_count > kStageEventCount ? kStageEventCount : stage.event_count);
  for (int i = 0; i < n; ++i) {
    const StageEvent& e = stage.events[i];
    if (e.kind == kStagePlayCue) {
      const Vec3 at = to_float(e.pos);
      // The place goes along only when the flags carry bit 2: flags 2, 3 and 6 pass it, 0 and 4
      // pass null.
      audio.play_cue(e.a, e.b, e.c, (e.c & kFlags3d) ? &at : nullptr);
    } else if (e.kind == kStageStopCue) {
      if (e.a == kBankBattle && e.b == kCueCraft) {
        // The sky ship shares the cue: only the craft's voice stops.
        audio.stop_voice(kBankBattle, kCueCraft, s.craft_voice);
        // Forgetting the voice lets craft_sounds, which runs next, start a new one as soon as the
        // craft is out and the stage isn't held.
        s.craft_voice = -1;
      } else {
        audio.stop_cue(e.a, e.b);
      }
    }
  }
}

// Starts the craft's loop when it has no voice and keeps it at the craft's place. A resting craft
// is neither started nor moved, and nothing here stops its voice: that comes from a stop event or
// the end of the stage.
void craft_sounds(StageSoundRecord& s, Audio& audio, const StagePart& stage) {
  const int32_t state = stage.craft.state;
  if (!craft_resting(state)) {
    const Vec3 at = to_float(stage.craft.pose.t);
    if (s.craft_voice < 0 && !stage_held(stage))
      s.craft_voice = play_at(audio, kBankBattle, kCueCraft, kFlags3dLoop, at);
    audio.set_voice_position(kBankBattle, kCueCraft, s.craft_voice, at);
  }
  s.craft_state = state;
}

// A city one-shot: follows the listener at the sky's height, replayed when due.
void city_voice(StageSoundRecord& s, Audio& audio, AmbienceVoice& v, float base, const Vec3& point) {
  audio.set_voice_position(v.bank, v.cue, -1, point);
  // Due only below zero. With base 180 and a draw of 0.5 the countdown becomes 195;
  // battle_stage_sounds takes one off after each step, so the cue plays again 196 steps later.
  if (v.countdown >= 0) return;
  v.voice = play_at(audio, v.bank, v.cue, kFlags3d, point);
  v.countdown = static_cast<int32_t>(base + 30.0f * battle_sound_random(s.rng));
}

// Squared, as the caller only compares two distances.
float distance_sq(const Vec3& a, const float (&b)[3]) {
  const float dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Voice A is the room cue, held `lift` above the listener; voice B is the stage's own cue at a
// fixed point. Each starts once and is only moved after that.
void room_ambience(StageSoundRecord& s, Audio& audio, int32_t key, const char* preset, float lift, const Vec3& point,
                   const Vec3& listener) {
  // The reverb changes only when the key does. Going from key 1 to key 2 swaps the preset while
  // both loops play on and are just moved.
  if (s.zone_key != key) {
    s.zone_key = key;
    apply_preset(audio, preset);
  }
  const Vec3 q{listener.x, listener.y + lift, listener.z};
  AmbienceVoice& a = s.ambience[kVoiceA];
  if (a.sounding) {
    audio.set_voice_position(kBankBattle, kCueRoom, -1, q);
  } else {
    a.sounding = 1;
    audio.play_cue(kBankBattle, kCueRoom, kFlags3dLoop, &q);
  }
  AmbienceVoice& b = s.ambience[kVoiceB];
  if (b.sounding) {
    audio.set_voice_position(b.bank, b.cue, b.voice, point);
  } else {
    b.voice = play_at(audio, b.bank, b.cue, kFlags3dLoop, point);
    b.sounding = 1;
  }
}

// Zones 0 and 3 share one room sound and zones 2 and 4 another; any other zone counts as outside
// and silences both loops.
void indoor_ambience(StageSoundRecord& s, Audio& audio, const StageProps& props, const Vec3& listener) {
  const int32_t zone = scene_stage_zone(s.stage_kind, listener.x, listener.y, listener.z);
  if (zone == 0 || zone == 3) {
    room_ambience(s, audio, 1, "room", 40.0f, to_vec(props.ambience_points[1]), listener);
  } else if (zone == 2 || zone == 4) {
    // Of the two points the nearer one sounds; at equal distance point 2 is kept.
    const bool second =
        distance_sq(listener, props.ambience_points[3]) < distance_sq(listener, props.ambience_points[2]);
    room_ambience(s, audio, 2, "room-2", 100.0f, to_vec(props.ambience_points[second ? 3 : 2]), listener);
  } else {
    // The key and both sounding flags are cleared with the change, so staying outside costs no
    // further preset or stop calls, and the next room starts its loops anew.
    if (s.zone_key != 0) {
      s.zone_key = 0;
      apply_preset(audio, "city");
    }
    AmbienceVoice& a = s.ambience[kVoiceA];
    if (a.sounding) {
      a.sounding = 0;
      audio.stop_cue(kBankBattle, kCueRoom);
    }
    AmbienceVoice& b = s.ambience[kVoiceB];
    if (b.sounding) {
      audio.stop_cue(b.bank, b.cue);
      b.sounding = 0;
    }
  }
}

void water_ambience(StageSoundRecord& s, Audio& audio, const StagePart& stage) {
  // A held stage starts no splashes, but battle_stage_sounds still lowers the countdowns, so after
  // a long hold both can be due at once.
  if (stage_held(stage)) return;
  AmbienceVoice& a = s.ambience[kVoiceA];
  if (a.countdown < 0) {
    audio.play_cue(kBankBattle, kCueWaterSplash, kFlags2d, nullptr);
    // The draw is below 1, so the wait is 600 to 779.
    a.countdown = static_cast<int32_t>(600.0f + 180.0f * battle_sound_random(s.rng));
  }
  AmbienceVoice& b = s.ambience[kVoiceB];
  if (b.countdown < 0) {
    // One draw picks the cue and a second one the wait: a first draw of 0.75 gives cue A, 0.5 or
    // less gives cue B.
    const float u = battle_sound_random(s.rng);
    audio.play_cue(kBankBattle, 2.0f * u > 1.0f ? kCueWaterA : kCueWaterB, kFlags2d, nullptr);
    b.countdown = static_cast<int32_t>(480.0f + 180.0f * battle_sound_random(s.rng));
  }
}

// --- combat events ---------------------------------------------------------

bool is_computer(const Fighter& f) { return f.seat == -1; }

// The bank and cue for a computer fighter or a player.
struct CuePair {
  int32_t bank, cue;
};
struct CueChoice {
  CuePair computer, player;
  int32_t flags;
};
// A negative bank means silence: play_choice then returns -1 as the voice and plays nothing.
constexpr CuePair kNoCue{-1, -1};

int32_t play_choice(Audio& audio, const CueChoice& c, const Fighter& f, const Vec3& at) {
  const CuePair p = is_computer(f) ? c.computer : c.player;
  if (p.bank < 0) return -1;
  return play_at(audio, p.bank, p.cue, c.flags, at);
}

// The values are the code's own constants: compares the compiler can fold.
template <int32_t... Values>
constexpr bool one_of(int32_t v) {
  return ((v == Values) || ...);
}

constexpr int64_t kImpactHold = 2;  // steps without a heavy impact before it sounds again
constexpr int32_t kHeavyImpact = 4;

void shot_hit(Audio& audio, const CombatEvent& e, const Fighter& f) {
  // Weapon slots 0..4 only: the number names one of the fighter's five
  // (weapon number slot * 5 + value, and the event's slot is a fighter's).
  if (e.value < 0 || e.value > 4) return;
  const WeaponRow* row = f.combat.weapons[e.value].weapon;
  if (!row) return;
  const Vec3 at = to_float(e.pos);
  // Lobbed shots share one hit cue. Direct ones sound by weapon geometry, and a beam outside that
  // list is silent here because beam hits arrive as kEventBeamHit with a cue of their own.
  if (row->delivery == kDeliveryLobbed) {
    play_choice(audio, {{1, 15}, {1, 15}, kFlags3d}, f, at);
  } else if (row->delivery == kDeliveryDirect) {
    if (one_of<6, 16, 26, 34>(row->geometry))
      play_choice(audio, {{1, 14}, {1, 14}, kFlags3d}, f, at);
    else if (row->behavior != kBehaviorBeam)
      play_choice(audio, {{1, 46}, {1, 46}, kFlags3dOnce}, f, at);
  }
}

// Picks the computer and player cues from the row's muzzle effect, and for effect 0 also from the
// weapon slot and geometry. The slot matters: geometry 6 in slot 2 gives {1, 35} and {3, 27}, but
// in slot 0 it falls through to {2, 0} and {3, 44}.
CueChoice muzzle_choice(const WeaponRow& row, int g) {
  switch (row.muzzle_fx) {
    case 0:
      if (g >= 2 && one_of<1, 11, 21, 31>(row.geometry)) return {{1, 33}, {3, 25}, kFlags3d};
      if (g >= 2 && one_of<6, 16, 26, 34>(row.geometry)) return {{1, 35}, {3, 27}, kFlags3d};
      if (g <= 1 && one_of<8, 29>(row.geometry)) return {{1, 36}, {3, 28}, kFlags3d};
      if (g <= 1 && row.geometry == 32) return {{1, 37}, {3, 29}, kFlags3d};
      return {{2, 0}, {3, 44}, kFlags3d};
    case 1:
      return {{2, 0}, {3, 44}, kFlags3dOnce};
    case 2:
      // Bank 2, cue 2 is the pair follow_shots moves along with a computer fighter's lobbed shots,
      // so the two places must change together.
      return row.behavior == 3 ? CueChoice{{1, 32}, {3, 24}, kFlags3d} : CueChoice{{2, 2}, {3, 48}, kFlags3d};
    case 3:
      return {{1, 32}, {3, 24}, kFlags3d};
    case 4:
      return {{1, 31}, {3, 23}, kFlags3d};
    default:
      return {kNoCue, kNoCue, kFlags3d};
  }
}

// The muzzles that fired this step (bit fighter * 4 + weapon slot) and
// where; a muzzle's place is only read where its bit is set.
struct FiredTable {
  // Fighter 2, slot 3 is bit 11; six fighters of four slots take 24 of the 32 bits.
  uint32_t fired = 0;
  Vec3 muzzle[6][4];
  bool has(int i, int g) const { return (fired >> (i * 4 + g)) & 1u; }
};

// Notes the muzzle for beam_cue, then plays its cue. combat_events has already checked that the
// event's slot is 0 to 5, which the shift and the table index rely on. Weapon slot 4 has no place
// in the table and returns early.
void muzzle(EventSoundRecord& s, Audio& audio, const CombatEvent& e, const Fighter& f, FiredTable& t) {
  const int g = e.value;
  if (g < 0 || g > 3) return;
  const Vec3 at = to_float(e.pos);
  // Set before the weapon is looked up, so the table records the shot even when no cue follows.
  t.fired |= 1u << (e.slot * 4 + g);
  t.muzzle[e.slot][g] = at;
  const WeaponRow* row = f.combat.weapons[g].weapon;
  if (!row) return;
  const CueChoice c = muzzle_choice(*row, g);
  // follow_shots and weapon_loops read this voice on later steps too, so a muzzle without a cue
  // leaves the last one standing.
  if (c.computer.bank >= 0) s.slots[e.slot][g].shot_voice = play_choice(audio, c, f, at);
  if (!is_computer(f) && row->behavior <= 3) {
    // A player's weapon of behaviour 3 or less adds a second cue, 45 or 46 with even odds. The
    // random state moves only for these shots.
    const float u = battle_sound_random(s.rng);
    play_at(audio, kBankBattlePlayer, u < 0.5f ? 45 : 46, kFlags3dOnce, at);
  }
}

// The combat event kinds that sound here; the others are the effects'.
constexpr uint32_t kSoundingEvents =
    1u << kEventImpact | 1u << kEventMuzzle | 1u << kEventDestroyed | 1u << kEventShotHit | 1u << kEventBeamHit;

// Plays the step's one-shot combat cues and fills `t` with the muzzles that fired. It must run
// before weapon_loops, which reads both that table and the shot voices stored here.
void combat_events(EventSoundRecord& s, Audio& audio, const World& w, FiredTable& t) {
  const int n = w.combat.event_count < 0
                    ? 0
                    : (w.combat.event_count > kCombatEventCount ? kCombatEventCount : w.combat.event_count);
  for (int i = 0; i < n; ++i) {
    const CombatEvent& e = w.combat.events[i];
    // Most of a busy step's events are silent: the kind decides before the
    // fighter or the place is read.
    if (e.kind > kEventBeamHit || !((kSoundingEvents >> e.kind) & 1u) || e.slot < 0 || e.slot > 5) continue;
    const Fighter& f = w.fighters[e.slot];
    switch (e.kind) {
      case kEventImpact:
        if (e.value != kHeavyImpact) break;
        if (w.step > s.impact_guard[e.slot]) play_choice(audio, {{1, 38}, {3, 30}, kFlags3d}, f, to_float(e.pos));
        // Renewed by silent impacts too. A hit at step 100 sounds and sets 102; one at 101 is
        // silent and sets 103; one at 103 is still silent and sets 105; one at 106 sounds. A
        // steady stream therefore sounds once.
        s.impact_guard[e.slot] = w.step + kImpactHold;
        break;
      case kEventDestroyed:
        play_choice(audio, {{1, 16}, {1, 16}, kFlags3d}, f, to_float(e.pos));
        break;
      case kEventShotHit:
        shot_hit(audio, e, f);
        break;
      case kEventBeamHit:
        play_choice(audio, {{1, 18}, {1, 18}, kFlags3d}, f, to_float(e.pos));
        break;
      case kEventMuzzle:
        muzzle(s, audio, e, f, t);
        break;
      default:
        break;
    }
  }
}

// Follows one melee weapon of fighter `i`. The caller has checked that the slot holds a weapon, so
// its geometry can be read without a test.
void melee_cue(Audio& audio, const World& previous, const World& w, int i, int g) {
  const Fighter& f = w.fighters[i];
  const WeaponSlot& slot = f.combat.weapons[g];
  if (slot.shot < 0) {
    // Cue 31 is cut the step a player's blow loses its shot, seen by comparing with the previous
    // World. The other melee cues are left to run out.
    if (!is_computer(f) && previous.fighters[i].combat.weapons[g].shot >= 0) audio.stop_cue(kBankBattlePlayer, 31);
    return;
  }
  if (slot.shot >= kShotCount || w.combat.shots[slot.shot].state != 1) return;
  constexpr int32_t kLungeState = 9;
  // The phase is 16.16, so this lets through only phase 14 up to, but not including, 15 of the
  // lunge.
  if (f.state != kLungeState || f.phase < 14 * 65536 || f.phase >= 15 * 65536) return;
  // Geometry picks the pair: 16 gives {1, 42} or {3, 35}, and 5 sounds for a player only. Anything
  // not listed keeps the pair set first.
  const int32_t geo = slot.weapon->geometry;
  CueChoice c{{1, 43}, {3, 36}, kFlags3d};
  if (geo > 25)
    c = {{1, 43}, {3, 36}, kFlags3d};
  else if (one_of<5, 15, 23>(geo))
    c = {kNoCue, {3, 31}, kFlags3d};
  else if (one_of<7, 16, 25>(geo))
    c = {{1, 42}, {3, 35}, kFlags3d};
  else if (geo == 6)
    c = {{1, 40}, {3, 33}, kFlags3d};
  play_choice(audio, c, f, to_float(f.pos));
}

// A beam that may keep firing: the fighter alive, its mount whole, the
// weapon deployed and a shot's worth of energy left.
bool beam_live(const Fighter& f, int g) {
  const WeaponSlot& slot = f.combat.weapons[g];
  return (f.combat.alive & 1) && f.combat.part_broken[g] == 0 && slot.usable && slot.ammo >= 65536;
}

// Keeps one voice per beam slot: started by the first firing step, moved to the muzzle on later
// ones, and stopped when the beam can no longer fire. A pause between shots alone doesn't stop it
// while beam_live holds.
void beam_cue(WeaponSoundSlot& ws, Audio& audio, const Fighter& f, int g, const FiredTable& t, int i) {
  constexpr int32_t kBeamSteps = 540;
  if (t.has(i, g)) {
    if (ws.sounding) {
      // Only firing steps count. From 540, the 541st firing step after the start finds 0 and stops
      // the cue; the next one starts it afresh with a new countdown.
      const int32_t before = ws.countdown--;
      if (before <= 0) {
        audio.stop_cue(ws.bank, ws.cue);
        ws.sounding = 0;
      } else {
        audio.set_voice_position(ws.bank, ws.cue, ws.beam_voice, t.muzzle[i][g]);
      }
    } else {
      const CuePair p = is_computer(f) ? CuePair{2, 1} : CuePair{3, 47};
      ws.beam_voice = play_at(audio, p.bank, p.cue, kFlags3d, t.muzzle[i][g]);
      ws.bank = p.bank;
      ws.cue = p.cue;
      ws.sounding = 1;
      ws.countdown = kBeamSteps;
    }
    return;
  }
  if (!ws.sounding || beam_live(f, g)) return;
  // Another beam of the fighter still charging keeps the shared cue playing.
  bool other = false;
  if (f.combat.alive & 1)
    for (int k = 0; k < 4; ++k) {
      const WeaponRow* row = f.combat.weapons[k].weapon;
      if (row && row->behavior == kBehaviorBeam && beam_live(f, k) && f.combat.weapons[k].reload > 0) other = true;
    }
  // The cue is stopped as a whole, not by voice, which is why another live beam holds it back.
  // This slot gives up its claim either way.
  if (!other) audio.stop_cue(ws.bank, ws.cue);
  ws.sounding = 0;
}

// The weapon numbers (fighter * 5 + slot) of the World's shots.
constexpr int kWeapons = kFighterCount * 5;

// The melee and beam cues. Returns the weapons whose shots carry a voice
// (bit fighter * 5 + slot): a computer fighter's lobbed weapon with a muzzle
// voice. The cues here leave the muzzle voices as they are, so the same pass
// over the slots finds them.
uint32_t weapon_loops(EventSoundRecord& s, Audio& audio, const World& previous, const World& w, const FiredTable& t) {
  uint32_t follows = 0;
  for (int i = 0; i < kFighterCount; ++i)
    for (int g = 0; g < 4; ++g) {
      const Fighter& f = w.fighters[i];
      const WeaponRow* row = f.combat.weapons[g].weapon;
      if (!row) continue;
      if (row->behavior == kBehaviorMelee) melee_cue(audio, previous, w, i, g);
      if (row->behavior == kBehaviorBeam) beam_cue(s.slots[i][g], audio, f, g, t, i);
      // Fighter 1, slot 2 is bit 7. Six fighters of five weapons need 30 bits, so they fit the
      // word, and the loop leaves the fifth weapon's bit clear.
      if (row->delivery == kDeliveryLobbed && is_computer(f) && s.slots[i][g].shot_voice >= 0)
        follows |= 1u << (i * 5 + g);
    }
  return follows;
}

// Computer fighters' lobbed shots carry their muzzle voice along. Every shot
// of one weapon moves the same voice, so only the last one in the pool
// decides where it ends up: one move per weapon slot, not one per shot.
void follow_shots(EventSoundRecord& s, Audio& audio, const World& w, uint32_t follows) {
  // From the end of the pool, the first flying shot of a weapon is its
  // last: once every followed weapon has one, the rest can't change them.
  uint32_t pending = follows, found = 0;
  int32_t last[kWeapons];  // read only where `found` has the weapon's bit
  for (int k = kShotCount - 1; k >= 0 && pending != 0; --k) {
    const Shot& shot = w.combat.shots[k];
    // As unsigned, a negative weapon number becomes huge and fails the range test, so it never
    // reaches the shift.
    const auto n = static_cast<uint32_t>(shot.weapon);
    if (n < kWeapons && ((pending >> n) & 1u) && shot.state == 1) {
      last[n] = k;
      pending &= ~(1u << n);
      found |= 1u << n;
    }
  }
  // In weapon order, as the voices are numbered.
  for (; found != 0; found &= found - 1) {
    // The lowest set bit comes first. Weapon 7 splits into fighter 1 and slot 2, the reverse of
    // the numbering in weapon_loops.
    const int n = __builtin_ctz(found);
    audio.set_voice_position(2, 2, s.slots[n / 5][n % 5].shot_voice, to_float(w.combat.shots[last[n]].pos));
  }
}

// --- machine voices --------------------------------------------------------

constexpr int32_t kIdleSteps = 302, kArmSteps = 301, kAlarmSteps = 65;
constexpr int32_t kThrustPitch = -500;
constexpr int32_t kAlarmCue = 39;
constexpr int32_t kArmReady = 4;  // the effects' arm state of a raised arm weapon

// Wipes the voice numbers as well, so whatever still sounds has to be stopped first, as
// fighter_voices does.
void start_values(FighterSoundRecord& r) {
  r = FighterSoundRecord{};
  r.tracked = 1;
  r.idle_countdown = kIdleSteps;
  r.arm_countdown = kArmSteps;
  r.alarm_countdown = kAlarmSteps;
}

// A loop with cue -1 holds nothing to stop. The record itself is left as it was, and each caller
// resets it afterwards; otherwise the old voices would be stopped again.
void stop_record(FighterSoundRecord& r, Audio& audio) {
  if (r.loop_a.cue != -1) audio.stop_voice(r.loop_a.bank, r.loop_a.cue, r.loop_a.voice);
  if (r.loop_b.cue != -1) audio.stop_voice(r.loop_b.bank, r.loop_b.cue, r.loop_b.voice);
  if (r.alarm_on) audio.stop_cue(kBankBattlePlayer, kAlarmCue);
}

void move_loop(Audio& audio, const VoiceTriple& l, const Vec3& at) {
  // A loop whose voice never started has a negative number and is skipped.
  if (l.bank >= 0 && l.voice >= 0) audio.set_voice_position(l.bank, l.cue, l.voice, at);
}

void pitch_loop(Audio& audio, const VoiceTriple& l) { audio.set_voice_pitch(l.bank, l.cue, l.voice, kThrustPitch); }

// Wheels: a start one-shot (cue 4) then its loop (cue 5), followed after.
void wheel_loop(Audio& audio, VoiceTriple& l, int32_t bank, const Vec3& at) {
  // Moves on one stage per motion mark: the first mark plays cue 4, the second starts the loop on
  // cue 5, later ones only move it.
  if (l.cue == -1) {
    l = {bank, 4, play_at(audio, bank, 4, kFlags3d, at)};
  } else if (l.cue == 4) {
    l = {bank, 5, play_at(audio, bank, 5, kFlags3dLoop, at)};
  } else {
    move_loop(audio, l, at);
  }
}

// Runs only on steps with a motion mark. Leg kinds 0 to 2 play a single step cue, 3 to 6 use
// pitched loops and 7 uses wheels. States 0 and 1 work on loop A, states 2 and 3 on loop B.
void mark_cues(FighterSoundRecord& r, Audio& audio, const Fighter& f, int32_t bank, const Vec3& at) {
  const int32_t mode = f.leg_kind, motion = f.state;
  if (mode == 0) {
    if (motion <= 3) play_at(audio, bank, 2, kFlags3d, at);
  } else if (mode == 1 || mode == 2) {
    if (motion <= 3) play_at(audio, bank, 3, kFlags3d, at);
  } else if (mode >= 3 && mode <= 6) {
    if (motion == 0 || motion == 1) {
      // Kind 3 differs from 4 to 6 only here: in states 0 and 1 it plays the step cue of kind 0 in
      // place of a loop.
      if (mode == 3) {
        play_at(audio, bank, 2, kFlags3d, at);
        r.stop_all = 1;
        return;
      }
      if (r.loop_a.cue == -1) {
        r.loop_a = {bank, 1, play_at(audio, bank, 1, kFlags3dLoop, at)};
        r.stop_all = 1;
      } else {
        move_loop(audio, r.loop_a, at);
      }
      pitch_loop(audio, r.loop_a);
    } else if (motion == 2 || motion == 3) {
      // The first mark plays cue 0 once, the second replaces it with the looping cue 1 and clears
      // stop_all, and later marks move that loop.
      if (r.loop_b.cue == -1) {
        r.loop_b = {bank, 0, play_at(audio, bank, 0, kFlags3d, at)};
      } else if (r.loop_b.cue == 0) {
        r.loop_b = {bank, 1, play_at(audio, bank, 1, kFlags3dLoop, at)};
        pitch_loop(audio, r.loop_b);
        r.stop_all = 0;
      } else {
        move_loop(audio, r.loop_b, at);
        pitch_loop(audio, r.loop_b);
      }
    } else if (r.loop_b.cue != -1) {
      // States 0 and 1 set stop_all and the start of loop B's looping cue clears it. When set, the
      // start cue is cut at once; otherwise fighter_voices ends the loop later in this same step.
      if (r.stop_all) {
        audio.stop_cue(r.loop_b.bank, r.loop_b.cue);
        r.loop_b = VoiceTriple{};
      } else {
        pitch_loop(audio, r.loop_b);
      }
    }
  } else if (mode == 7) {
    if (motion == 0 || motion == 1) wheel_loop(audio, r.loop_a, bank, at);
    if (motion == 2 || motion == 3) wheel_loop(audio, r.loop_b, bank, at);
  }
}

// Clips 13 and 14 sound for everyone from the fighter's own bank, 15 and 16 for players only. A
// computer fighter in clip 15 gets no cue, and its clip voice becomes -1.
void clip_cue(FighterSoundRecord& r, Audio& audio, const Fighter& f, const Fighter& p, int32_t bank, const Vec3& at) {
  if (f.clip < 13 || f.clip > 16) return;
  CuePair c = kNoCue;
  if (f.clip <= 14)
    c = {bank, 7};
  else if (!is_computer(f))
    c = {kBankBattlePlayer, 19};
  // An unchanged clip and state mean the cue has already been played, so its voice is only moved;
  // a change of either one plays it again.
  if (f.clip == p.clip && f.state == p.state)
    audio.set_voice_position(c.bank, c.cue, r.clip_voice, at);
  else
    r.clip_voice = c.bank < 0 ? -1 : play_at(audio, c.bank, c.cue, kFlags3d, at);
}

// The contact word's surface bits read by the step cues.
constexpr uint32_t kSurfaceA = 0x400, kSurfaceB = 0x800, kSurfaceC = 0x1000, kSurfaceSplash = 0x2000;

void restart_cue(Audio& audio, const Fighter& f, int32_t bank, const Vec3& at) {
  if (!battle_fighter_clip_restarted(f)) return;
  // The surface decides before the legs do: contact 0x1800 has both B and C and plays 17, not 18.
  // These two cues come from the player bank even for a computer fighter; leg kind 7 on a plain
  // surface is silent.
  if (f.contact & (kSurfaceA | kSurfaceC)) {
    play_at(audio, kBankBattlePlayer, 17, kFlags3d, at);
  } else if (f.contact & kSurfaceB) {
    play_at(audio, kBankBattlePlayer, 18, kFlags3d, at);
  } else if (f.leg_kind >= 0 && f.leg_kind <= 6) {
    constexpr int32_t kByMode[7] = {8, 9, 9, 10, 10, 10, 10};
    play_at(audio, bank, kByMode[f.leg_kind], kFlags3d, at);
  }
}

void landing_cues(Audio& audio, const Fighter& f, const Fighter& p, int32_t bank, const Vec3& at) {
  constexpr int32_t kLanding = 4;
  if (f.state != kLanding) return;
  // Plays on the one step that enters the landing from state 2 or 3, as on the next step the
  // previous state is already 4.
  if (p.state == 2 || p.state == 3) play_at(audio, bank, 6, kFlags3d, at);
  // Entering mode 2 sounds as well, whether straight from another state or from mode 1. A landing
  // from state 2 directly into mode 2 therefore plays cue 6 twice.
  if (f.mode == 2 && (p.state != kLanding || p.mode == 1)) play_at(audio, bank, 6, kFlags3d, at);
}

void end_alarm(FighterSoundRecord& r, Audio& audio) {
  // player_cues calls this on each step with enough durability, so the flag keeps it from stopping
  // a silent cue over and over.
  if (!r.alarm_on) return;
  audio.stop_cue(kBankBattlePlayer, kAlarmCue);
  r.alarm_on = 0;
}

// The aim as 16.16 radians within about a quarter of a half turn either way.
bool aim_in_range(Angle aim) {
  // The factor takes 2^32 aim units to 2 pi in 16.16, about 411775. An eighth of a turn, 2^29,
  // rounds to 51472 and is just out of range.
  constexpr double kScale = 2.0 * 3.14159265358979323846 * 16777216.0 / 1099511627776.0;  // 2 pi 2^24 / 2^40
  const double r = std::round(static_cast<double>(aim) * kScale);
  return r >= -51471.0 && r <= 51471.0;
}

// Cues a player's fighter alone gets. The first two fire on a change from the previous step and
// sound even on a held stage; what follows the held test doesn't, and its countdowns stand still
// meanwhile.
void player_cues(FighterSoundRecord& r, Audio& audio, const World& w, const Fighter& f, const Fighter& p,
                 const EffectsSystem* effects, const Vec3& at) {
  if (p.thrust_on == 0 && f.thrust_on == 1) play_at(audio, kBankBattlePlayer, 20, kFlags3d, at);
  if (f.state == 5 && f.clip == 11 && !(p.state == 5 && p.clip == 11))
    play_at(audio, kBankBattlePlayer, 22, kFlags3d, at);
  if (stage_held(w.stage)) return;
  const FighterCombat& c = f.combat;
  // A destroyed machine loses its loops and alarm, and the return keeps the idle, servo and score
  // cues below from sounding.
  if (c.durability <= 0) {
    for (VoiceTriple* l : {&r.loop_a, &r.loop_b})
      if (l->cue != -1) {
        audio.stop_cue(l->bank, l->cue);
        *l = VoiceTriple{};
      }
    end_alarm(r, audio);
    return;
  }
  // Tested before it is lowered and only due below zero, so 302 gives a cue every 304 counted
  // steps.
  if (r.idle_countdown-- < 0) {
    audio.play_cue(kBankBattle, 12, kFlags2d, nullptr);
    r.idle_countdown = kIdleSteps;
  }
  if (effects && f.slot >= 0 && f.slot < kFighterCount) {
    const int32_t* arms = effects->fighter_fx[f.slot].arm_states;
    // The countdown sits behind the arm test, so it falls only while an arm is raised and
    // otherwise waits. From 301 it is due on the 302nd such step.
    if ((arms[0] == kArmReady || arms[1] == kArmReady) && r.arm_countdown-- <= 0) {
      play_at(audio, kBankBattlePlayer, 37, kFlags3d, at);
      r.arm_countdown = kArmSteps;
    }
  }
  // The aim servo: the pitch stick moving while the aim has room.
  constexpr int32_t kServoStick = 6554;  // 0.1
  const int32_t a = std::abs(f.look_y);
  const bool in_range = aim_in_range(f.camera.aim_pitch);
  // One cue marks the start and another the end. A stick at exactly 6554 neither starts nor ends
  // the servo, so its state holds there.
  if (!r.servo_on && a > kServoStick && in_range) {
    play_at(audio, kBankBattlePlayer, 14, kFlags3d, at);
    r.servo_on = 1;
  } else if (r.servo_on && (a < kServoStick || !in_range)) {
    play_at(audio, kBankBattlePlayer, 15, kFlags3d, at);
    r.servo_on = 0;
  }
  if (w.battle_phase == 0 && c.score != p.combat.score) audio.play_cue(kBankBattle, 19, kFlags2dOnce, nullptr);
  // With a maximum of 1000 the alarm runs below 250. From 65 it first sounds on the 66th low step
  // and repeats every 66. Recovering ends the sound but not the count, which goes on from where it
  // was.
  if (c.durability < c.durability_max / 4) {
    if (r.alarm_countdown-- <= 0) {
      r.alarm_voice = play_at(audio, kBankBattlePlayer, kAlarmCue, kFlags3d, at);
      r.alarm_on = 1;
      r.alarm_countdown = kAlarmSteps;
    } else if (r.alarm_on) {
      audio.set_voice_position(kBankBattlePlayer, kAlarmCue, r.alarm_voice, at);
    }
  } else {
    end_alarm(r, audio);
  }
}

// Takes one fighter through the step: drops or restarts its record, plays the cues of its motion,
// then ends loops its state no longer allows. That last part must follow mark_cues, which may have
// just started or changed a loop.
void fighter_voices(FighterSoundRecord& r, Audio& audio, const World& previous, const World& w, int i,
                    const EffectsSystem* effects) {
  const Fighter& f = w.fighters[i];
  const Fighter& p = previous.fighters[i];
  if (!f.active || slot_retired(w, f)) {
    // The tracked flag makes this happen once, on the step the fighter leaves.
    if (r.tracked) {
      stop_record(r, audio);
      r = FighterSoundRecord{};
    }
    return;
  }
  // A fighter new to the record, newly active, or whose motion count went back starts over, so no
  // voice or countdown carries across.
  if (!r.tracked || !p.active || f.motion_steps < p.motion_steps) {
    stop_record(r, audio);
    start_values(r);
  }
  const int32_t bank = is_computer(f) ? kBankBattle : kBankBattlePlayer;
  const Vec3 at = to_float(f.pos);
  if (battle_fighter_motion_marks(w, p, f) != 0) mark_cues(r, audio, f, bank, at);
  clip_cue(r, audio, f, p, bank, at);
  restart_cue(audio, f, bank, at);
  // Two voices at the same place on every other step: a previous step of 10 plays them, 11
  // doesn't.
  if (previous.step % 2 == 0 && (f.contact & kSurfaceSplash)) {
    play_at(audio, kBankBattle, 17, kFlags3d, at);
    play_at(audio, kBankBattle, 17, kFlags3d, at);
  }
  landing_cues(audio, f, p, bank, at);
  if (!is_computer(f)) player_cues(r, audio, w, f, p, effects, at);
  // mark_cues is skipped on steps without a mark, so the state is tested here on each step;
  // without this a loop would outlast its motion.
  if (r.loop_a.cue != -1 && f.state >= 2) {
    audio.stop_voice(r.loop_a.bank, r.loop_a.cue, r.loop_a.voice);
    r.loop_a = VoiceTriple{};
  }
  if (r.loop_b.cue != -1 && f.state != 2 && f.state != 3) {
    audio.stop_voice(r.loop_b.bank, r.loop_b.cue, r.loop_b.voice);
    r.loop_b = VoiceTriple{};
  }
}

}  // namespace

// Advances the caller's state and returns 15 of its upper bits as a value from 0 up to, but not
// including, 1. A state of 0 becomes 2531011, whose bits give 38 / 32768, about 0.0012.
float battle_sound_random(uint32_t& rng) {
  rng = rng * 214013u + 2531011u;
  return static_cast<float>((rng >> 16) & 0x7fff) / 32768.0f;
}

void battle_load_sounds(StageSoundRecord& s, Audio& audio, const StageProps& props, int32_t selector,
                        const StageModels& models, const StagePart& stage) {
  // This puts the random state back too, so the first city waits come out the same on each load.
  reset_stage(s);
  s.stage_kind = selector;
  audio.load_bank(kBankBattle, "battle", 1.0f);
  audio.load_bank(kBankBattleOld, "battle_old", 1.0f);
  audio.load_bank(kBankBattlePlayer, "battle_player", 1.0f);
  // Two selectors share a family: 0 and 1 are city, 2 and 3 indoor, 4 and 5 water.
  switch (selector / 2) {
    case kFamilyCity: {
      apply_preset(audio, "city");
      set_voice(s.ambience[kVoiceA], kBankBattle, kCueCity1);
      set_voice(s.ambience[kVoiceB], kBankBattle, kCueCity2);
      set_voice(s.ambience[kVoiceC], kBankBattle, kCueCity3);
      constexpr float kBase[3] = {180.0f, 240.0f, 300.0f};
      for (int k = 0; k < 3; ++k)
        s.ambience[k].countdown = static_cast<int32_t>(kBase[k] + 30.0f * battle_sound_random(s.rng));
      break;
    }
    case kFamilyIndoor:
      apply_preset(audio, "city");
      // Only voice B is set, as room_ambience names voice A's cue itself.
      set_voice(s.ambience[kVoiceB], kBankBattle, kCueIndoor);
      break;
    case kFamilyWater:
      apply_preset(audio, "tideway");
      play_at(audio, kBankBattle, kCueWaterLoop, kFlags3dLoop, to_vec(props.ambience_points[0]));
      break;
    default:
      apply_preset(audio, "city");
      break;
  }
  // The sky ship and the craft play the same cue, so each voice number is kept to move them apart.
  s.sky_voice = play_at(audio, kBankBattle, kCueCraft, kFlags3dLoop, models.sky.position);
  if (!stage_held(stage))
    s.craft_voice = play_at(audio, kBankBattle, kCueCraft, kFlags3dLoop, to_float(stage.craft.pose.t));
  s.craft_state = stage.craft.state;
}

void battle_stage_sounds(StageSoundRecord& s, Audio& audio, const StageProps& props, const StagePart& stage,
                         const StageModels& models, const Vec3& listener) {
  // Events go first, so a craft voice stopped by one can be replaced in the same step.
  stage_events(s, audio, stage);
  craft_sounds(s, audio, stage);
  if (!stage_held(stage)) audio.set_voice_position(kBankBattle, kCueCraft, s.sky_voice, models.sky.position);
  switch (s.stage_kind / 2) {
    case kFamilyCity: {
      const Vec3 point{listener.x, 60.0f, listener.z};
      constexpr float kBase[3] = {180.0f, 240.0f, 300.0f};
      for (int k = 0; k < 3; ++k) city_voice(s, audio, s.ambience[k], kBase[k], point);
      break;
    }
    case kFamilyIndoor:
      indoor_ambience(s, audio, props, listener);
      break;
    case kFamilyWater:
      water_ambience(s, audio, stage);
      break;
    default:
      break;
  }
  for (AmbienceVoice& v : s.ambience) v.countdown -= 1;  // D too, though it never plays
}

void battle_stop_stage_sounds(StageSoundRecord& s, Audio& audio) {
  audio.set_reverb(ReverbPreset{});  // the defaults are the reverb-off preset
  // The family and the city voices' cues are read from the record, so reset_stage has to stay
  // last.
  switch (s.stage_kind / 2) {
    case kFamilyWater:
      for (int32_t cue : {kCueWaterSplash, kCueWaterA, kCueWaterB, kCueWaterLoop}) audio.stop_cue(kBankBattle, cue);
      break;
    case kFamilyIndoor:
      audio.stop_cue(kBankBattle, kCueIndoor);
      audio.stop_cue(kBankBattle, kCueRoom);
      break;
    case kFamilyCity:
      for (int k = 0; k < 3; ++k) audio.stop_cue(s.ambience[k].bank, s.ambience[k].cue);
      break;
    default:
      break;
  }
  audio.stop_cue(kBankBattle, kCueCraft);
  audio.stop_cue(kBankBattle, kCueStageExtra);
  reset_stage(s);
}

// Without battle data nothing plays. The fired table is fresh each step, and the order matters:
// events fill it and the shot voices, weapon_loops picks the weapons to follow, follow_shots moves
// them.
void battle_event_sounds(EventSoundRecord& s, Audio& audio, const World& previous, const World& w) {
  if (!w.battle_data) return;
  FiredTable t;
  combat_events(s, audio, w, t);
  const uint32_t follows = weapon_loops(s, audio, previous, w, t);
  if (follows != 0) follow_shots(s, audio, w, follows);
}

// Stops the beams still marked as sounding; muzzle and hit cues are left to run out. The reset
// also clears the impact guards.
void battle_stop_event_sounds(EventSoundRecord& s, Audio& audio) {
  for (auto& fighter : s.slots)
    for (WeaponSoundSlot& ws : fighter)
      if (ws.sounding) audio.stop_cue(ws.bank, ws.cue);
  s = EventSoundRecord{};
}

// `effects` may be null, which only drops the raised-arm cue.
void battle_fighter_sounds(FighterSoundSet& s, Audio& audio, const World& previous, const World& w,
                           const EffectsSystem* effects) {
  if (!w.battle_data) return;
  for (int i = 0; i < kFighterCount; ++i) fighter_voices(s.fighters[i], audio, previous, w, i, effects);
}

void battle_stop_fighter_sounds(FighterSoundSet& s, Audio& audio) {
  for (FighterSoundRecord& r : s.fighters) {
    stop_record(r, audio);
    r = FighterSoundRecord{};
  }
}

void battle_set_listener(Audio& audio, const Vec3& position, float yaw, float pitch) {
  // Builds the look direction and, at a right angle to it, the up direction. With both angles 0
  // they are (0, 0, 1) and (0, 1, 0); a quarter turn of yaw looks along +x, and a positive pitch
  // looks up.
  const float sy = std::sin(yaw), cy = std::cos(yaw), sp = std::sin(pitch), cp = std::cos(pitch);
  audio.set_listener(position, {sy * cp, sp, cy * cp}, {-sy * sp, cp, -cy * sp});
}
