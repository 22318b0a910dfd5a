// Pose update and weapon blocks: after a fighter has moved in its motion
// step, the cross-fade counter advances, the articulated pose is evaluated,
// the moving parts of its four weapons are played and placed on their
// mounts, the wheel roll follows the distance rolled and the fourteen hit
// points are placed on their nodes. At placement the same work runs once from
// the rest state. Combat (muzzles, hit tests) and the presentation read the
// frames written here.
#pragma once
#include <cstdint>

struct BattleData;
struct Fighter;
struct FighterBuild;

// The per-step pose work; hold (battle phase 5) keeps the block clips still.
// Returns the head height, or 0 when the fighter's build is not found (the
// pose and hit points then stay as they were).
int32_t fighter_pose_update(Fighter& f, const BattleData& data, bool hold);
// The pose at placement: aim and track points 64.0 ahead, the block parts at
// rest, then one evaluation. Returns the head height (0 without a build).
int32_t fighter_pose_place(Fighter& f, const BattleData& data);
// Weapon blocks of the back slots 2 and 3, aimed at their targets.
void fighter_back_blocks(Fighter& f, const FighterBuild& build, bool hold);
// Weapon blocks of the arm slots 0 and 1, placed on their mounts.
void fighter_arm_blocks(Fighter& f, const FighterBuild& build, bool hold);
// The 14 hit points and the head height (hit point 13's height), returned.
int32_t fighter_place_hit_points(Fighter& f, const BattleData& data, const FighterBuild& build);
