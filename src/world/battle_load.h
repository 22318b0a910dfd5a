// Loading a fight's BattleData for its line-up.
// Least form: the BattleData carries the line-up's entrants; the fight
// set-up tables' asset load (weapon, part and AI tables, the collision grid,
// entry points and builds) fills the rest, and the "no entry points" check
// comes with it.
#pragma once
#include <memory>
#include <string>

struct World;
struct BattleData;
struct BattleLineup;
struct PackLibrary;

// On success attaches the new BattleData to `w` and returns it in `out`.
bool world_load_battle_data(std::shared_ptr<BattleData>& out, World& w, const BattleLineup& lineup, PackLibrary& packs,
                            std::string& error);
