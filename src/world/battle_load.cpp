#include "src/world/battle_load.h"

#include "src/world/world.h"

bool world_load_battle_data(std::shared_ptr<BattleData>& out, World& w, const BattleLineup& lineup,
                            PackLibrary& /*packs*/, std::string& /*error*/) {
  auto data = std::make_shared<BattleData>();
  data->part_tables.presets.insert(data->part_tables.presets.end(), lineup.entrants.begin(), lineup.entrants.end());
  w.battle_data = data;
  out = std::move(data);
  return true;
}
