#include "src/world/battle_load.h"

#include "src/world/setup/setup_calls.h"
#include "src/world/world.h"

bool world_load_battle_data(std::shared_ptr<BattleData>& out, World& w, const BattleLineup& lineup, PackLibrary& packs,
                            std::string& error) {
  out.reset();
  auto data = std::make_shared<BattleData>();
  if (!tables_load_battle_assets(*data, packs, w.story.area_selected, lineup, error, lineup.entrants)) {
    if (error.empty()) error = "no entry points";
    return false;
  }
  // A successful load may leave the text of a lookup it retried: the refusal
  // names the missing entry points, not that.
  if (data->entry_points.empty()) {
    error = "no entry points";
    return false;
  }
  w.battle_data = data;
  out = std::move(data);
  return true;
}
