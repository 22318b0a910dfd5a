// Folds of the World's progress parts and of a battle slot's build record
// into a running 64-bit hash, field by field in record order. Each value is
// widened to 64 bits first (signed fields sign-extend, unsigned ones
// zero-extend); gaps are never folded. The caller starts the hash at
// kWorldHashBasis or carries it on from the previous part.
#pragma once
#include <cstdint>
#include <type_traits>

struct StoryProgress;
struct Garages;
struct PlayerButtons;
struct PilotProfile;
struct RumbleContext;
struct EntrantBuild;

inline constexpr uint64_t kWorldHashBasis = 0xCBF29CE484222325ull;  // FNV-1a offset basis
inline constexpr uint64_t kWorldHashMultiplier = 0x9E3779B97F4A7C15ull;

// One value: h = (h ^ v) * K, then h ^= h >> 32.
inline void world_hash_fold(uint64_t& h, uint64_t v) {
  h = (h ^ v) * kWorldHashMultiplier;
  h ^= h >> 32;
}

// One field, widened by its own type: signed types sign-extend, unsigned
// ones zero-extend.
template <typename T>
inline void world_hash_fold_value(uint64_t& h, T v) {
  static_assert(std::is_integral_v<T>);
  if constexpr (std::is_signed_v<T>)
    world_hash_fold(h, static_cast<uint64_t>(static_cast<int64_t>(v)));
  else
    world_hash_fold(h, static_cast<uint64_t>(v));
}

void world_hash_story(uint64_t& h, const StoryProgress& story);
void world_hash_garages(uint64_t& h, const Garages& garages);
void world_hash_player_buttons(uint64_t& h, const PlayerButtons& buttons);
void world_hash_profile(uint64_t& h, const PilotProfile& profile);
void world_hash_rumble(uint64_t& h, const RumbleContext& rumble);
// The 26 values of a battle slot's build record; the slot's build id after
// it is the digest's to fold.
void world_hash_slot_detail(uint64_t& h, const EntrantBuild& build);
