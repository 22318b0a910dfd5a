// The start tables' two loads on the full-size fixture, against parsing the
// same nineteen files with sexp_load_file alone; the goal is a ratio of at
// most 2 (the "ratio" counter of BM_start_tables_vs_parse).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "framework/lsexp/sexp_fields.h"
#include "src/tables/tables.h"
#include "tests/fixtures/start_tables.h"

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

// Both in each iteration, so the ratio compares like with like.
void BM_start_tables_vs_parse(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const std::string& root = folder().data.root;
  clock::duration parse{}, load{};
  for (auto _ : state) {
    auto t0 = clock::now();
    bool ok = parse_all(root);
    auto t1 = clock::now();
    ok &= load_all(root);
    auto t2 = clock::now();
    if (!ok) state.SkipWithError("load failed");
    parse += t1 - t0;
    load += t2 - t1;
  }
  state.counters["ratio"] =
      parse.count() > 0 ? static_cast<double>(load.count()) / static_cast<double>(parse.count()) : 0;
}
BENCHMARK(BM_start_tables_vs_parse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
