// The World's combat records: the shot pool, the per-slot threat lists, the
// combat event queue, the per-slot sight records and the lock warnings.
// Stored byte for byte in fight records: every gap is an explicit zero member.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "src/world/fixed_math.h"

inline constexpr int kShotCount = 1024;
inline constexpr int kCombatEventCount = 128;

// One record of the shot pool: a projectile, beam, melee strike, blast or
// lingering impact. A free record is zero but for weapon and target.
struct Shot {
  FixedMat3 orient;  // rows right, up, forward
  FixedVec3 origin;
  int32_t weapon = -1;  // owner fighter * 5 + mount, -1 free
  int32_t target = -1;  // homing target, -1 none
  FixedVec3 pos;
  FixedVec3 prev_pos;
  FixedVec3 hit_pos;
  FixedVec3 vel;
  FixedVec3 trail_pos;
  int32_t state = 0;  // 0 free, 1 flying, 2 has hit a fighter, 3 blast or lingering impact
  uint32_t hit_flags = 0;
  Fixed life = 0;
  Fixed radius = 0;
  int32_t damage = 0;
  uint8_t kind = 0;  // 1 straight, 2 ballistic, 3 homing, 4 rocket, 5 blast, 6 lingering impact
  uint8_t gap_89 = 0;
  uint16_t noticed_by = 0;  // bit per fighter whose AI reacted to it
};

// Shots near one fighter slot, rebuilt by every combat step.
struct ThreatLists {
  int32_t missiles_at_me[9] = {};
  int32_t missile_count = 0;
  int32_t nearby[29] = {};
  int32_t nearby_count = 0;
  int32_t melee_near[4] = {};
  int32_t melee_count = 0;
  int32_t beams[4] = {};
  int32_t beam_count = 0;
};

// Kinds of CombatEvent.
enum : uint8_t {
  kEventImpact = 0,
  kEventMuzzle = 1,
  kEventHit = 2,
  kEventDestroyed = 3,
  kEventBreak = 4,
  kEventPopup = 5,
  kEventLockDone = 6,
  kEventLockWarning = 7,
  kEventRefill = 8,
  kEventWeaponOpen = 9,
  kEventRumble = 10,
  kEventShotHit = 11,
  kEventBeamHit = 12,
};

struct CombatEvent {
  uint8_t kind = 0;
  uint8_t gap_01[7] = {};  // never written
  int64_t step = 0;        // the World's step at the push
  int32_t slot = -1;
  int32_t value = 0;
  int32_t effect = -1;
  FixedVec3 pos;
  FixedVec3 dir;
  int32_t extra_a = 0;
  int32_t extra_b = 0;
  uint8_t gap_3c[4] = {};  // never written
};

struct CombatPart {
  Shot shots[kShotCount];
  int32_t next_shot = 0;  // where the next search for a free shot starts
  ThreatLists threats[6];
  uint8_t gap_after_threats[4] = {};
  CombatEvent events[kCombatEventCount];
  int32_t event_count = 0;
  uint8_t gap_end[4] = {};
};

// What one fighter sees of fighter j.
struct SightEntry {
  Fixed distance = 0;
  Fixed yaw = 0;    // 16.16 radians against the viewer's aim heading
  Fixed pitch = 0;  // 16.16 radians
  uint8_t on_screen = 0;
  uint8_t gap_0d[3] = {};
  Fixed screen_x = 0;
  Fixed screen_y = 0;
  Fixed depth = 0;
  uint8_t occluded = 0;
  uint8_t gap_1d[3] = {};
};

// Sight and lock bytes of one fighter slot.
struct FighterHud {
  int32_t seen[6] = {};
  int32_t seen_count = 0;
  SightEntry sight[6];
  Fixed aim_x = 0;
  Fixed aim_y = 0;
  int32_t reticle_target = -1;
  uint8_t aimed_at_by[6] = {};
  uint8_t locked_on[6] = {};
  uint8_t locking_me[6] = {};
  uint8_t melee_locked = 0;
  uint8_t gap_fb = 0;  // never written
};

struct LockWarning {
  int32_t countdown = 9;
  uint8_t on = 0;
  uint8_t gap_05[3] = {};
};

static_assert(sizeof(Shot) == 140 && sizeof(ThreatLists) == 200);
static_assert(sizeof(CombatEvent) == 64 && offsetof(CombatEvent, step) == 8 && offsetof(CombatEvent, gap_3c) == 60);
static_assert(sizeof(CombatPart) == 152768 && offsetof(CombatPart, next_shot) == 143360 &&
              offsetof(CombatPart, threats) == 143364 && offsetof(CombatPart, events) == 144568 &&
              offsetof(CombatPart, event_count) == 152760);
static_assert(sizeof(SightEntry) == 32 && sizeof(FighterHud) == 252 && sizeof(LockWarning) == 8);
static_assert(std::has_unique_object_representations_v<Shot>);
static_assert(std::has_unique_object_representations_v<ThreatLists>);
static_assert(std::has_unique_object_representations_v<CombatEvent>);
static_assert(std::has_unique_object_representations_v<CombatPart>);
static_assert(std::has_unique_object_representations_v<FighterHud>);
static_assert(std::has_unique_object_representations_v<LockWarning>);
