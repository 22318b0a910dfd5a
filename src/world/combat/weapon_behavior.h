// The weapon behaviours (a weapon's behavior field) the combat and weapon
// files treat apart.
#pragma once
#include <cstdint>

inline constexpr int32_t kMissile = 1, kBeam = 5, kMelee = 6;
