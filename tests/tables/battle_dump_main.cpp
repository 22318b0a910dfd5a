// battle_data_dump OUT: writes the whole data folder fixture, cooks it into
// a cache with the pack cook, loads a fight on stage 0 (three builds, one
// entrant) and the scenery's stage props, and writes their canonical text
// to OUT. The golden-file test compares it with tests/tables/battle_data.golden;
// after a deliberate change of the fixture or the loaders, write the golden
// anew with build/asan/tests/battle_data_dump tests/tables/battle_data.golden.
#include <cstdio>
#include <fstream>
#include <string>

#include "src/packs/pack_library.h"
#include "src/tables/battle_assets.h"
#include "src/tables/stage_props_load.h"
#include "tests/fixtures/fight_tables.h"
#include "tests/fixtures/whole_data_folder.h"
#include "tests/tables/battle_data_dump.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: battle_data_dump OUT\n");
    return 2;
  }
  fixtures::DataFolder d("battle_dump");
  fixtures::write_whole_data_folder(d);
  PackLibrary lib;
  std::string error;
  if (!lib.open(d.root, d.root + "/cache", error)) {
    std::fprintf(stderr, "battle_data_dump: %s\n", error.c_str());
    return 1;
  }
  const BattleLineup lineup = fixtures::whole_folder_lineup();
  BattleData data;
  StageProps props;
  if (!tables_load_battle_assets(data, lib, 0, lineup, error, lineup.entrants) ||
      !tables_load_stage_props(props, lib.core, error)) {
    std::fprintf(stderr, "battle_data_dump: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "# BattleData\n" << battle_data_dump(data) << "# StageProps\n" << stage_props_dump(props);
  return out.good() ? 0 : 1;
}
