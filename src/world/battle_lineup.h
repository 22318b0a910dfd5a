// The fight's line-up: the builds to assemble and the entrants that bring
// their own build (world_build_lineup, src/world/setup/fight_lineup.h).
#pragma once
#include <cstdint>
#include <type_traits>
#include <vector>

// A fight build: 26 values (part ids -1 none, tunes -99..99), the row
// layout of the presets and of each fighter's build.
struct EntrantBuild {
  int32_t body = -1;
  int32_t body_tune = 0;
  int32_t leg = -1;
  int32_t leg_tune = 0;
  int32_t chip = -1;
  int32_t chip_tune = 0;
  int32_t weapon[4] = {-1, -1, -1, -1};  // arm_a, arm_b, back_a, back_b
  int32_t weapon_tune[4] = {};
  int32_t color = 0;
  int32_t sticker = 205;
  int32_t option[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
// The part tables' name for the same record.
using BuildParts = EntrantBuild;

static_assert(sizeof(EntrantBuild) == 104);
static_assert(std::has_unique_object_representations_v<EntrantBuild>);

struct BattleLineup {
  std::vector<int32_t> build_ids;  // every build the fight may use, ascending, no repeats
  int32_t player_build = 0;        // build id of entrant 0
  std::vector<EntrantBuild> entrants;
};

// What the fight start asks for.
struct FightSetupRequest {
  int32_t front_state = 6;       // the front-end state that asked for the fight
  int32_t phase = 0;             // the battle phase asked for
  uint8_t test = 0;              // a test fight on a copy of the current build
  int32_t test_tournament = -1;  // -1: the story line-up's tournament
  int32_t rental_build = -1;     // build id of a rental machine, -1 none
};
