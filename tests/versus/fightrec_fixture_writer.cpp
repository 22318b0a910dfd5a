// Writes a cooked folder whose core pack holds a random table, and a fight
// recorded over that table: fightrec_fixture_writer DIR [STEPS] gives
// DIR/core.pack, DIR/rec.kgf (plain) and DIR/rec.kgz (packed).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "src/packs/pack_file.h"
#include "src/versus/fightrec.h"
#include "src/world/random_table.h"
#include "tests/fixtures/fight_record_fixture.h"
#include "tests/fixtures/rand_table_fixture.h"

static bool write_file(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  std::string error;
  PackBuilder b;
  const std::string table = fixtures::rand_table_text();
  b.add_entry(PACK_SEXP_TABLE, -1, "tables/rand_table.sexp", std::vector<uint8_t>(table.begin(), table.end()));
  uint64_t size = 0;
  PackFile core;
  if (!b.write(pack_path(dir, "core"), dir, 0, size, error) || !load_pack_file(pack_path(dir, "core"), core, error) ||
      !sim_load_random_table(core, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  fixtures::FightFixtureOptions o;
  o.steps = argc > 2 ? std::atoi(argv[2]) : 601;
  o.weapons = false;  // the BattleData load has no weapon rows to link yet
  FightRecorder rec;
  const std::vector<uint8_t> plain = fixtures::record_fight(o, rec);
  const std::vector<uint8_t> packed = fightrec_pack_lz4(plain);
  if (plain.empty() || packed.empty() || !write_file(dir + "/rec.kgf", plain) || !write_file(dir + "/rec.kgz", packed))
    return 1;
  return 0;
}
