// fightrec RECORD --data DIR --cooked DIR [--hash N]: replays a fight record
// (plain or packed, from a problem report or a crash file) on this build.
// The cooked folder's packs, as cooked, give the random table the fight drew
// from, the fight tables its BattleData is loaded from and the stage's props
// (nothing is cooked again); the data folder gives the story and roster
// tables that the fight's refills draw and fill opponents from, as the front
// end loads them. Prints the periodic hash lines of --hash N, whether the
// record's hash samples matched and, for a report's record, whether the
// World at its end did: exit 0 when all did, 1 when one differed, 2 when the
// record could not be replayed.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "src/tables/roster_tables.h"
#include "src/tables/stage_props_load.h"
#include "src/tables/story_tables.h"
#include "src/versus/fightrec_read.h"
#include "src/versus/world_hash.h"
#include "src/world/random_table.h"
#include "src/world/world_step.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: fightrec RECORD --data DIR --cooked DIR [--hash N]\n");
  return 2;
}

int refuse(const std::string& message) {
  std::fprintf(stderr, "fightrec: %s\n", message.c_str());
  return 2;
}

// The core pack and every pack of its plan that the folder holds.
bool open_cooked(PackLibrary& packs, const std::string& cooked, std::string& error) {
  packs.cache_dir = cooked;
  if (!load_pack_file(pack_path(cooked, "core"), packs.core, error)) return false;
  if (const PackEntry* entry = find_pack_entry(packs.core, PACK_PLAN, -1)) {
    PackCursor cursor(packs.core, *entry);
    read_pack_plan(cursor, packs.plan);
  }
  for (const PlanPack& p : packs.plan.packs) {
    if (p.name == "core") continue;
    auto pack = std::make_unique<PackFile>();
    std::string missing;
    if (load_pack_file(pack_path(cooked, p.name), *pack, missing)) packs.packs.emplace(p.name, std::move(pack));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string record_path, data, cooked;
  int32_t every = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (a == "--cooked" && i + 1 < argc) {
      cooked = argv[++i];
    } else if (a == "--hash" && i + 1 < argc) {
      every = std::atoi(argv[++i]);
    } else if (record_path.empty() && a.rfind("--", 0) != 0) {
      record_path = a;
    } else {
      return usage();
    }
  }
  if (record_path.empty() || data.empty() || cooked.empty()) return usage();

  std::ifstream in(record_path, std::ios::binary);
  if (!in) return refuse("cannot read " + record_path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::string error;
  PackLibrary packs;
  if (!open_cooked(packs, cooked, error)) return refuse(error);
  if (!sim_load_random_table(packs.core, error)) return refuse(error);
  // The fight's links, as the fight start makes them; a replay without them
  // departs from the recording at the first refill.
  auto story = std::make_unique<StoryTables>();
  auto roster = std::make_unique<RosterTables>();
  auto stage = std::make_unique<StageProps>();
  if (!tables_load_story(*story, data, error) || !tables_load_roster(*roster, data, error) ||
      !tables_load_stage_props(*stage, packs.core, error))
    return refuse(error);

  std::vector<uint8_t> plain;
  if (!fightrec_unpack(bytes, plain, error)) return refuse(error);
  bytes.clear();
  FightRecordContents c;
  if (!fightrec_read(plain, c, error)) return refuse(error);
  plain.clear();
  auto w = std::make_unique<World>(*c.world);
  if (!fightrec_prepare_replay(*w, c, packs, stage.get(), story.get(), roster.get(), error)) return refuse(error);
  if (fightrec_hash_battle(*w) != c.start_battle_hash) return refuse("the start snapshot does not hash as recorded");

  size_t next_sample = 0, matched = 0;
  int32_t first_differing = -1;
  for (size_t i = 0; i < c.inputs.size(); ++i) {
    world_step(*w, c.inputs[i]);
    fightrec_print_hash(*w, every);
    while (next_sample < c.samples.size() && c.samples[next_sample].first < static_cast<int64_t>(i)) ++next_sample;
    if (next_sample < c.samples.size() && c.samples[next_sample].first == static_cast<int64_t>(i)) {
      if (fightrec_hash_battle(*w) == c.samples[next_sample].second) {
        ++matched;
      } else if (first_differing < 0) {
        first_differing = static_cast<int32_t>(i);
      }
      ++next_sample;
    }
  }
  bool ok = first_differing < 0;
  if (!ok) {
    std::printf("fightrec: %zu steps, %zu of %zu samples match; step %d differs first\n", c.inputs.size(), matched,
                c.samples.size(), first_differing);
  } else {
    std::printf("fightrec: %zu steps, all %zu samples match\n", c.inputs.size(), c.samples.size());
  }
  // A report's record ends with the live World's step and world hash; a
  // crash file's and the watchdog's carry none.
  if (c.end_step >= 0) {
    const bool end_ok = w->step == c.end_step && fightrec_hash_world(*w) == c.end_world_hash;
    std::printf("fightrec: the world at step %lld %s\n", static_cast<long long>(c.end_step),
                end_ok ? "matches" : "differs");
    ok = ok && end_ok;
  }
  return ok ? 0 : 1;
}
