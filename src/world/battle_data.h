// The fight's read-only set-up data, shared by the World and its copies
// through a shared pointer and freed with the last of them.
// Least form: the entrant builds and the entry points; the fight set-up
// tables grow the record with the part, AI and scene tables, the collision
// grid and the assembled builds.
#pragma once
#include <cstdint>
#include <type_traits>
#include <vector>

#include "src/world/fixed_math.h"

// A fight build: 26 values (part ids -1 none, tunes -99..99).
struct EntrantBuild {
  int32_t body = -1;
  int32_t body_tune = 0;
  int32_t leg = -1;
  int32_t leg_tune = 0;
  int32_t chip = -1;
  int32_t chip_tune = 0;
  int32_t weapon[4] = {-1, -1, -1, -1};
  int32_t weapon_tune[4] = {};
  int32_t color = 0;
  int32_t sticker = 205;
  int32_t option[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct EntryPoint {
  Fixed x = 0, y = 0, z = 0;
  Angle heading = 0;
};

struct BattleData {
  std::vector<EntrantBuild> entrants;  // indexed by build id
  std::vector<EntryPoint> entry_points;
};

static_assert(sizeof(EntrantBuild) == 104);
static_assert(std::has_unique_object_representations_v<EntrantBuild>);
