// The record layout shared by the writer and the reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "src/world/world.h"

struct FightRecordContents;

inline constexpr char kFightMagic[8] = {'K', 'G', 'F', 'I', 'G', 'H', 'T', '1'};
inline constexpr char kPackedMagic[8] = {'K', 'G', 'F', 'I', 'G', 'H', 'Z', '1'};
inline constexpr uint32_t kEntrantSize = 104;
inline constexpr int kWeaponLinks = 30;
inline constexpr int kSampleEvery = 60;
inline constexpr size_t kStepHeaderSize = 12;  // "STEP", count, input size

struct WorldPart {
  const char* name;
  size_t offset;
  size_t size;
};

#define DUSK_PART(m) \
  { #m, offsetof(World, m), sizeof(World::m) }
inline constexpr WorldPart kWorldParts[20] = {DUSK_PART(step),
                                              DUSK_PART(camera),
                                              DUSK_PART(fighters),
                                              DUSK_PART(combat),
                                              DUSK_PART(battle_phase),
                                              DUSK_PART(huds),
                                              DUSK_PART(lock_warnings),
                                              DUSK_PART(ai),
                                              DUSK_PART(debug_weapon_reach),
                                              DUSK_PART(story),
                                              DUSK_PART(garages),
                                              DUSK_PART(profile),
                                              DUSK_PART(rumble),
                                              DUSK_PART(player_buttons),
                                              DUSK_PART(random),
                                              DUSK_PART(vs),
                                              DUSK_PART(rules),
                                              DUSK_PART(stage),
                                              DUSK_PART(battle_state),
                                              DUSK_PART(player_controls)};
#undef DUSK_PART

inline uint32_t fightrec_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t fightrec_u64(const uint8_t* p) {
  return uint64_t(fightrec_u32(p)) | uint64_t(fightrec_u32(p + 4)) << 32;
}

// Where a record's inputs lie when its header and STEP block are sound:
// offset, count and input size; false when the record has no such block.
struct StepPlanes {
  size_t offset = 0;
  uint64_t count = 0;
  uint64_t size = 0;
};
inline bool fightrec_step_planes(const uint8_t* b, size_t len, StepPlanes& out) {
  if (len < 12 || std::memcmp(b, kFightMagic, 8) != 0) return false;
  const uint64_t h = fightrec_u32(b + 8);
  if (h > len || len - h < kStepHeaderSize || std::memcmp(b + h, "STEP", 4) != 0) return false;
  const uint64_t n = fightrec_u32(b + h + 4), s = fightrec_u32(b + h + 8);
  if (s == 0 || (len - h - kStepHeaderSize) / s < n) return false;
  out = {static_cast<size_t>(h + kStepHeaderSize), n, s};
  return true;
}

// Points each weapon slot at the row its stored link names; a negative
// table, a negative row or one past the table gives no link.
void fightrec_link_weapons(World& w, const FightRecordContents& c, const BattleData& data);
