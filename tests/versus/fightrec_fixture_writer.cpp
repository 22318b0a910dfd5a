// Writes the whole data folder cooked into DIR, and a fight recorded over the
// BattleData a replay loads from it: fightrec_fixture_writer DIR [STEPS]
// gives DIR/core.pack and the other packs, DIR/rec.kgf (plain) and
// DIR/rec.kgz (packed).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "src/packs/pack_library.h"
#include "src/versus/fightrec.h"
#include "src/world/random_table.h"
#include "tests/fixtures/fight_record_fixture.h"

static bool write_file(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  std::string error;
  fixtures::FightFixtureOptions o;
  o.steps = argc > 2 ? std::atoi(argv[2]) : 601;
  {
    fixtures::DataFolder data("fightrec_fixture");
    PackLibrary packs;
    if (!fixtures::fight_open_packs(data, dir, packs, error) || !sim_load_random_table(packs.core, error) ||
        !(o.data = fixtures::fight_loaded_data(o, packs, error))) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  FightRecorder rec;
  const std::vector<uint8_t> plain = fixtures::record_fight(o, rec);
  const std::vector<uint8_t> packed = fightrec_pack_lz4(plain);
  if (plain.empty() || packed.empty() || !write_file(dir + "/rec.kgf", plain) || !write_file(dir + "/rec.kgz", packed))
    return 1;
  return 0;
}
