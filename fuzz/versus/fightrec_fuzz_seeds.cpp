// Seeds for the fight record harness: fixture records, plain and packed,
// of a few lengths. fightrec_fuzz_seeds DIR
#include <fstream>
#include <string>
#include <vector>

#include "src/versus/fightrec.h"
#include "tests/fixtures/fight_record_fixture.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  int k = 0;
  for (int steps : {1, 61, 130}) {
    fixtures::FightFixtureOptions o;
    o.steps = steps;
    FightRecorder rec;
    const std::vector<uint8_t> plain = fixtures::record_fight(o, rec);
    for (const std::vector<uint8_t>& b : {plain, fightrec_pack_lz4(plain)}) {
      std::ofstream f(dir + "/seed" + std::to_string(k++), std::ios::binary);
      f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
  }
  return 0;
}
