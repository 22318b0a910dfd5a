// Small in-memory story and roster tables for the story rule tests, and the
// random table the draws read.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/packs/pack_file.h"
#include "src/tables/tables.h"
#include "src/world/random_table.h"
#include "tests/fixtures/rand_table_fixture.h"

namespace story_test {

// Every table at its row count with default rows.
inline StoryTables blank_story_tables() {
  StoryTables s;
  s.triggers.assign(kTriggerRows, EventTrigger{});
  s.tournaments.assign(kTournamentRows, Tournament{});
  s.rules.assign(kRuleRows, TournamentRule{});
  s.days.assign(kDayRows, DaySchedule{});
  s.pools.assign(kPoolRows, OpponentPool{});
  return s;
}

// n opponents, opponent i with pilot i, loadout i and level i % 100; no part
// tables, so every build passes a rule without limits.
inline RosterTables blank_roster(int n) {
  RosterTables r;
  for (int i = 0; i < n; ++i) {
    r.opponents.push_back(OpponentEntry{i, i, i % 7, i % 100});
    PilotRecord p;
    p.identity = static_cast<int16_t>(i);
    p.base = 1000 + i;
    p.at_mid = 5000;
    p.at_max = 20000;
    p.mid = 50;
    p.negative = 1;
    r.pilots.push_back(p);
    BuildRecord b;
    b.body.id = static_cast<int16_t>(i);
    b.body.tune = static_cast<int8_t>(i % 90);
    r.loadouts.push_back(b);
    r.loadout_names.push_back("loadout " + std::to_string(i));
  }
  return r;
}

// Loads the fixture random table through a one-entry core pack, once.
inline void load_random_table() {
  static bool loaded = false;
  if (loaded) return;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("story_random_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  PackBuilder b;
  std::string text = fixtures::rand_table_text();
  b.add_entry(PACK_SEXP_TABLE, -1, "tables/rand_table.sexp", std::vector<uint8_t>(text.begin(), text.end()));
  std::string path = (dir / "core.pack").string(), error;
  uint64_t size = 0;
  PackFile pack;
  ASSERT_TRUE(b.write(path, dir.string(), 0, size, error)) << error;
  ASSERT_TRUE(load_pack_file(path, pack, error)) << error;
  ASSERT_TRUE(sim_load_random_table(pack, error)) << error;
  std::filesystem::remove_all(dir);
  loaded = true;
}

}  // namespace story_test
