// The World: everything the battle simulation keeps, and the progress the
// story, the garages and the saves share with it. One plain record of
// 335,920 bytes whose only non-plain member is the shared BattleData
// pointer, so a copy is a complete snapshot: the presentation copies it every
// step, the fight recorder stores it part by part and the hashes fold it
// field by field. Every part sits at a fixed offset and every gap is an
// explicit zero member.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "src/world/ai_state.h"
#include "src/world/battle_data.h"
#include "src/world/battle_state.h"
#include "src/world/combat.h"
#include "src/world/fighter.h"
#include "src/world/fixed_math.h"
#include "src/world/garages.h"
#include "src/world/profile.h"
#include "src/world/rumble.h"
#include "src/world/stage.h"
#include "src/world/story_progress.h"
#include "src/world/versus.h"

struct StoryTables;
struct RosterTables;

// The free camera of a World without a fight.
struct WorldCamera {
  FixedVec3 pos;
  Angle yaw = 0;
  Angle pitch = 0;
};

struct World {
  int64_t step = 0;
  WorldCamera camera;
  uint8_t gap_1c[4] = {};
  std::shared_ptr<const BattleData> battle_data;  // null: no fight
  Fighter fighters[6];
  CombatPart combat;
  int32_t battle_phase = 0;
  FighterHud huds[6];
  LockWarning lock_warnings[6];
  AiState ai[6];
  int32_t debug_weapon_reach = 0;  // above 0 replaces the weapon reach the AI reads
  StoryProgress story;
  Garages garages;
  PilotProfile profile;
  RumbleContext rumble[4];
  PlayerButtons player_buttons[4];
  uint8_t player_controls[4] = {1, 1, 1, 1};
  int32_t random = 0;  // draw index of the random table
  VersusMatch vs;
  MatchRules rules;
  uint8_t gap_after_rules[5] = {};
  StagePart stage;
  BattleState battle_state;
  const StoryTables* story_tables = nullptr;  // the front end's, not owned
  const RosterTables* roster_tables = nullptr;

  World();
};

// The Fighter's slot is the battle slot; fighters are addressed 0..5.
inline constexpr int kFighterCount = 6;

static_assert(sizeof(std::shared_ptr<const BattleData>) == 16);
static_assert(sizeof(WorldCamera) == 20);
static_assert(sizeof(World) == 335920);
static_assert(offsetof(World, camera) == 8 && offsetof(World, battle_data) == 32 && offsetof(World, fighters) == 48 &&
              offsetof(World, combat) == 67392 && offsetof(World, battle_phase) == 220160 &&
              offsetof(World, huds) == 220164 && offsetof(World, lock_warnings) == 221676 &&
              offsetof(World, ai) == 221724 && offsetof(World, debug_weapon_reach) == 223980 &&
              offsetof(World, story) == 223984 && offsetof(World, garages) == 226816 &&
              offsetof(World, profile) == 233748 && offsetof(World, rumble) == 234424 &&
              offsetof(World, player_buttons) == 256200 && offsetof(World, player_controls) == 256376 &&
              offsetof(World, random) == 256380 && offsetof(World, vs) == 256384 && offsetof(World, rules) == 256544 &&
              offsetof(World, stage) == 256552 && offsetof(World, battle_state) == 334256 &&
              offsetof(World, story_tables) == 335904 && offsetof(World, roster_tables) == 335912);
static_assert(std::has_unique_object_representations_v<WorldCamera>);
