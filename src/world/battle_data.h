// The fight's read-only set-up data, shared by the World and its copies
// through a shared pointer and freed with the last of them.
// Least form: the entrant builds, the entry points, the weapon tables and the
// bark data; the fight set-up tables grow the record with the part, AI and
// scene tables, the collision grid and the assembled builds.
#pragma once
#include <cstdint>
#include <type_traits>
#include <vector>

#include "src/world/battle_lineup.h"
#include "src/world/fixed_math.h"
#include "src/world/part_tables.h"

struct EntryPoint {
  Fixed x = 0, y = 0, z = 0;
  Angle heading = 0;
};

struct BattleData {
  std::vector<EntrantBuild> entrants;  // indexed by build id
  std::vector<EntryPoint> entry_points;
  WeaponTables weapon_tables;
  int32_t bark_lengths[3] = {};  // the three bark script ids
  std::vector<int32_t> bark_ids;
};

