// A file's text as every roster table: loads or fails, never crashes, and
// no id makes a table larger than the id bound allows.
#include <cstdlib>

#include "fuzz/tables/fuzz_folder.h"
#include "src/tables/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RosterTables r;
  std::string error;
  tables_load_roster(r, fuzz_data_folder(data, size), error);
  const size_t bound = static_cast<size_t>(kRosterMaxId) + 2;
  if (r.opponents.size() > bound || r.loadouts.size() > bound || r.team_names.size() > bound) std::abort();
  if (!r.loadouts.empty()) {
    const BuildRecord& b = r.loadout(0);
    (void)r.build_weight(b);
    (void)r.build_camo_frames(b);
    (void)r.saved_leg_kind(b);
    for (int kind = 0; kind <= 6; ++kind) (void)r.part_price(kind, b.body.id, b.body.tune);
  }
  return 0;
}
