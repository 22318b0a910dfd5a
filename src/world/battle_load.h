// Loading a fight's BattleData for its line-up: one allocation, filled by the
// fight set-up tables' asset load at the story's selected stage, installed
// in the World only when complete.
#pragma once
#include <memory>
#include <string>

struct World;
struct BattleData;
struct BattleLineup;
struct PackLibrary;

// On success attaches the new BattleData to `w` and returns it in `out`. On
// failure `out` is empty, the World keeps its BattleData and `error` holds
// the loader's text, or "no entry points" when the load gave none.
bool world_load_battle_data(std::shared_ptr<BattleData>& out, World& w, const BattleLineup& lineup, PackLibrary& packs,
                            std::string& error);
