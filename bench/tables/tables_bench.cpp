// The start tables' two loads on the full-size fixture, against parsing the
// same nineteen files with sexp_load_file alone; the goal is a ratio of at
// most 2 (the "ratio" counter of BM_start_tables_vs_parse). Then the fight
// start's battle asset load and the scenery's stage props on the cooked whole
// data folder, against reading and parsing the same pack entries alone
// (BM_battle_load_vs_parse, goal: within 2x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "framework/lsexp/sexp_fields.h"
#include "src/packs/pack_library.h"
#include "src/tables/battle_assets.h"
#include "src/tables/stage_props_load.h"
#include "src/tables/tables.h"
#include "tests/fixtures/fight_tables.h"
#include "tests/fixtures/start_tables.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

// The files in the loaders' order: the roster's thirteen, the story's six.
const char* const kFiles[] = {"opponents",    "pilots",         "vantoors",         "identities",
                              "teams",        "tournaments",    "tournament_rules", "bodies",
                              "legs",         "arm_weapons",    "back_weapons",     "chips",
                              "options",      "event_triggers", "tournaments",      "tournament_rules",
                              "day_schedule", "opponent_pools", "tournament_groups"};

struct Folder {
  fixtures::DataFolder data{"tables_bench"};
  Folder() { fixtures::write_start_tables(data, fixtures::sample_roster_tables(), fixtures::sample_story_tables()); }
};
const Folder& folder() {
  static Folder f;
  return f;
}

bool parse_all(const std::string& root) {
  bool ok = true;
  for (const char* name : kFiles) {
    lsexp::SexpDocument doc;
    std::string error;
    ok &= lsexp::sexp_load_file(root + "/tables/" + name + ".sexp", doc, error);
    benchmark::DoNotOptimize(doc.forms.data());
  }
  return ok;
}

bool load_all(const std::string& root) {
  StoryTables story;
  RosterTables roster;
  std::string error;
  bool ok = tables_load_story(story, root, error) && tables_load_roster(roster, root, error);
  benchmark::DoNotOptimize(roster.loadouts.data());
  return ok;
}

void BM_parse_nineteen_files(benchmark::State& state) {
  const std::string& root = folder().data.root;
  for (auto _ : state)
    if (!parse_all(root)) state.SkipWithError("parse failed");
}
BENCHMARK(BM_parse_nineteen_files)->Unit(benchmark::kMillisecond);

void BM_load_story_and_roster(benchmark::State& state) {
  const std::string& root = folder().data.root;
  for (auto _ : state)
    if (!load_all(root)) state.SkipWithError("load failed");
}
BENCHMARK(BM_load_story_and_roster)->Unit(benchmark::kMillisecond);

// Both in each iteration, so a ratio compares like with like: the seconds
// spent in each over the run.
template <class Parse, class Load>
std::pair<double, double> time_parse_and_load(benchmark::State& state, Parse parse, Load load) {
  using clock = std::chrono::steady_clock;
  clock::duration parsing{}, loading{};
  for (auto _ : state) {
    auto t0 = clock::now();
    bool ok = parse();
    auto t1 = clock::now();
    ok &= load();
    auto t2 = clock::now();
    if (!ok) state.SkipWithError("load failed");
    parsing += t1 - t0;
    loading += t2 - t1;
  }
  return {std::chrono::duration<double>(parsing).count(), std::chrono::duration<double>(loading).count()};
}

void BM_start_tables_vs_parse(benchmark::State& state) {
  const std::string& root = folder().data.root;
  const auto [parse, load] = time_parse_and_load(
      state, [&] { return parse_all(root); }, [&] { return load_all(root); });
  state.counters["ratio"] = parse > 0 ? load / parse : 0;
}
BENCHMARK(BM_start_tables_vs_parse)->Unit(benchmark::kMillisecond);

// The whole data folder cooked once, with the stage and leg packs the load
// reads already open, so both sides of the ratio read packs in memory.
struct Cooked {
  fixtures::DataFolder data{"tables_bench_cooked"};
  PackLibrary lib;
  BattleLineup lineup = fixtures::whole_folder_lineup();
  bool ok = false;
  Cooked() {
    fixtures::write_whole_data_folder(data);
    std::string error;
    ok = lib.open(data.root, data.root + "/cache", error) && lib.get("stage_0", error) && lib.get("leg_0", error);
  }
};
Cooked& cooked() {
  static Cooked c;
  return c;
}

// The core-pack tables the two loads read, each once.
const char* const kFightTables[] = {
    "tables/bodies.sexp",        "tables/legs.sexp",         "tables/arm_weapons.sexp", "tables/back_weapons.sexp",
    "tables/chips.sexp",         "tables/options.sexp",      "tables/vantoors.sexp",    "tables/fighter_assets.sexp",
    "tables/scene_cameras.sexp", "tables/scene_ending.sexp", "tables/ai.sexp",          "tables/opponents.sexp",
    "tables/pilots.sexp",        "tables/camera_rails.sexp", "tables/stage_props.sexp", "tables/tournaments.sexp",
    "tables/day_schedule.sexp"};

// Every entry the loads read, with the pack's own readers alone: the tables
// parsed, the manifest, stage table, collision grid, motion sets and route
// graph decoded.
bool read_fight_entries(PackLibrary& lib) {
  std::string error;
  bool ok = true;
  for (const char* name : kFightTables) {
    lsexp::SexpDocument doc;
    ok &= lib.core.read_sexp_table(name, doc, error);
    benchmark::DoNotOptimize(doc.forms.data());
  }
  AssetManifest manifest;
  StageTable stages;
  ok &= lib.core.read_manifest(manifest, error) && lib.core.read_stage_table(stages, error);
  const PackFile* stage = lib.get("stage_0", error);
  const PackFile* leg = lib.get("leg_0", error);
  ok &= stage && leg;
  if (!ok) return false;
  lsexp::SexpDocument nav;
  CollisionGrid grid;
  ok &= stage->read_sexp_table(fixtures::kFightNavFile, nav, error) &&
        stage->read_collision_grid(stages.stages[0].collision, grid, error);
  for (const PackEntry& e : leg->entries) {
    if (e.kind != PACK_MOTION_SET) continue;
    MotionSet set;
    ok &= leg->read_motion_set(e.id, set, error);
    benchmark::DoNotOptimize(set.clips.data());
  }
  benchmark::DoNotOptimize(grid.cells.data());
  return ok;
}

bool load_fight(Cooked& c) {
  BattleData data;
  StageProps props;
  std::string error;
  bool ok = tables_load_battle_assets(data, c.lib, 0, c.lineup, error, c.lineup.entrants) &&
            tables_load_stage_props(props, c.lib.core, error);
  benchmark::DoNotOptimize(data.part_tables.presets.data());
  benchmark::DoNotOptimize(props.day_rows.data());
  return ok;
}

// Both in each iteration; `ours` the loads a second, `peer` the bare reads a
// second, so the figure is at least 0.5 when the load is within 2x.
void BM_battle_load_vs_parse(benchmark::State& state) {
  Cooked& c = cooked();
  if (!c.ok) {
    state.SkipWithError("cook failed");
    return;
  }
  const auto [parse, load] = time_parse_and_load(
      state, [&] { return read_fight_entries(c.lib); }, [&] { return load_fight(c); });
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = load > 0 ? n / load : 0;
  state.counters["peer"] = parse > 0 ? n / parse : 0;
  state.SetLabel("loads/s; peer: reading and parsing the same entries");
}
BENCHMARK(BM_battle_load_vs_parse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
