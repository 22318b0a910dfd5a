// Writes the whole data folder into DIR/data, cooked into DIR, and a story
// fight recorded over the BattleData a replay loads from it and over the
// data folder's story, roster and stage tables, with an opponent that
// refills its empty place: fightrec_fixture_writer DIR [STEPS] gives
// DIR/core.pack and the other packs, DIR/rec.kgf (plain) and DIR/rec.kgz
// (packed).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/packs/pack_library.h"
#include "src/tables/roster_tables.h"
#include "src/tables/stage_props_load.h"
#include "src/tables/story_tables.h"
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
  o.refill = true;
  StoryTables story;
  RosterTables roster;
  StageProps stage;
  {
    fixtures::DataFolder data("fightrec_fixture");
    PackLibrary packs;
    if (!fixtures::fight_open_packs(data, dir, packs, error) || !sim_load_random_table(packs.core, error) ||
        !(o.data = fixtures::fight_loaded_data(o, packs, error)) || !tables_load_story(story, data.root, error) ||
        !tables_load_roster(roster, data.root, error) || !tables_load_stage_props(stage, packs.core, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::error_code ec;
    std::filesystem::copy(data.root, dir + "/data", std::filesystem::copy_options::recursive, ec);
    if (ec) {
      std::fprintf(stderr, "can't copy the data folder: %s\n", ec.message().c_str());
      return 1;
    }
  }
  o.story = &story;
  o.roster = &roster;
  o.stage = &stage;
  FightRecorder rec;
  std::unique_ptr<World> live;
  const std::vector<uint8_t> plain = fixtures::record_fight(o, rec, &live);
  // The replay is only worth checking when the drawn opponent was filled in
  // from the roster tables and walked in.
  const RosterEntry& refilled = live->rumble[0].roster[2];
  if (o.steps > 300 && (refilled.player != -1 || refilled.ticket.opponent != 8 || !live->fighters[2].active)) {
    std::fprintf(stderr, "the fixture fight did not refill its empty place\n");
    return 1;
  }
  const std::vector<uint8_t> packed = fightrec_pack_lz4(plain);
  if (plain.empty() || packed.empty() || !write_file(dir + "/rec.kgf", plain) || !write_file(dir + "/rec.kgz", packed))
    return 1;
  return 0;
}
