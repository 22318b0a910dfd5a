// Fight records are outside input (a report attachment, a crash file):
// unpack, read, validate and both hashes on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/versus/fightrec_read.h"
#include "src/versus/world_hash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const BattleData tables = [] {
    BattleData d;
    d.weapon_tables.arm.resize(37);
    d.weapon_tables.back.resize(9);
    return d;
  }();
  const std::vector<uint8_t> in(data, data + size);
  std::vector<uint8_t> plain;
  std::string error;
  if (!fightrec_unpack(in, plain, error)) return 0;
  FightRecordContents c;
  if (!fightrec_read(plain, c, error)) return 0;
  fightrec_validate(c, tables, error);
  volatile uint64_t h = fightrec_hash_battle(*c.world) ^ fightrec_hash_world(*c.world);
  (void)h;
  return 0;
}
