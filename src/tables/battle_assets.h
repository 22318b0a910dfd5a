// The fight start's one pass over the packs into a new BattleData: part and
// weapon tables, fighter assets, scene cameras and ending, the entrants, AI
// tables with the route graph, camera rails, the stage's collision grid and
// entry points, the leg classes' motions and the assembled builds. Every
// value the simulation reads is converted here to fixed point or angles.
#pragma once
#include <string>
#include <vector>

#include "src/packs/pack_file.h"
#include "src/world/battle_data.h"

struct PackLibrary;

bool tables_load_battle_assets(BattleData& data, PackLibrary& packs, int stage, const BattleLineup& lineup,
                               std::string& error, const std::vector<BuildParts>& entrants);
// The fighter-table row of an entrant's build (its name empty).
void tables_init_build_request(FighterBuildRow& request, const BuildParts& build);
// The grid must be 32 x 4 x 32 cells over a 32 x 32 floor, with cell sizes
// of at least 1 (16.16).
bool tables_check_collision_grid(BattleCollision& out, const CollisionGrid& grid, std::string& error);
bool tables_load_leg_class_motions(BattleData& data, PackLibrary& packs, const AssetManifest& manifest, int leg_class,
                                   int motion_set, std::string& error);
// Never fails: a missing table leaves the rails empty with the mode set.
void tables_load_camera_rails(RailPoints& rails, const PackFile& core, int stage);
