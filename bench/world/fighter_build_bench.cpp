// The build assembly against the pack readers it wraps: six builds
// assembled from packs made here, against reading the same fighter table,
// motion sets and model sets with no conversion (goal: at most 1.5x); and
// six machine set-ups (goal: under 50 us). Prints the figures after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/world/bench_ratios.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/machine/fighter_setup.h"
#include "tests/fixtures/data_folder.h"

namespace {

constexpr int kBuilds = 6, kClips = 37, kTracks = 20;

// Key i sits at time 4 * i with value 0.125 * i, so curve(12) ends at time 44 with value 1.375.
// Times are stored as int16_t, which holds up to 8192 keys at this spacing.
MotionCurve curve(int keys) {
  MotionCurve c;
  c.kind = 2;
  c.present = 1;
  for (int i = 0; i < keys; ++i) {
    c.times.push_back(static_cast<int16_t>(i * 4));
    c.values.push_back(0.125f * static_cast<float>(i));
  }
  return c;
}

// Slot c names clip c, so slot_clips must stay as long as clips. One track is filled in and copied
// everywhere, which gives each set 37 * 20 = 740 equal tracks.
MotionSet motions(int32_t asset) {
  MotionSet m;
  m.asset = asset;
  for (int c = 0; c < kClips; ++c) m.slot_clips.push_back(c);
  MotionTrack t;
  t.flags = 0x7E0 | 0x800;
  // The loop variable is a reference, so the curves are written into t itself before it is copied
  // into the clips.
  for (MotionCurve& c : t.rotate) c = curve(12);
  for (MotionCurve& c : t.translate) c = curve(12);
  t.steps[0] = curve(3);
  m.clips.assign(kClips, std::vector<MotionTrack>(kTracks, t));
  return m;
}

ModelSet model(int32_t asset) {
  ModelSet s;
  s.asset = asset;
  s.models.resize(1);
  s.models[0].nodes.resize(16);
  return s;
}

// Build k uses leg class k, body class k, arm class k (motion asset 300 + k
// for legs, 310 + k for bodies, 320 + k for arms, model 400 + k).
FighterTable table() {
  FighterTable t;
  for (int k = 0; k < kBuilds; ++k) {
    t.builds.push_back({k, k, {k, k, k, k}, 0, 0, ""});
    t.body_classes.push_back(k);
    t.leg_classes.push_back(k);
    t.arm_classes.push_back(k);
    t.back_classes.push_back(k);
    t.leg_motions.push_back(300 + k);
    t.body_motions.push_back(310 + k);
    t.arm_motion_class.push_back(0);
    t.arm_a_models.push_back(400 + k);
    t.back_a_models.push_back(400 + k);
    t.arm_a_blocks.push_back(k);
  }
  // Two entries for each build: the even one holds the motion asset, the odd one -1. For example i
  // = 4 gives 322 and i = 5 gives -1.
  for (int i = 0; i < 2 * kBuilds; ++i) t.arm_a_motions.push_back(i % 2 == 0 ? 320 + i / 2 : -1);
  t.graph_nodes.resize(120);
  return t;
}

// The benchmarks' input, written to disk as two packs and loaded back. dir is declared first
// because the constructor writes into it; it is also destroyed last, after the library.
struct Packs {
  fixtures::DataFolder dir{"fighter_build_bench"};
  PackLibrary lib;
  AssetManifest manifest;
  std::vector<int32_t> motion_ids, model_ids;

  std::unique_ptr<PackFile> write(const std::string& name, PackBuilder& b) {
    std::string error;
    uint64_t size = 0;
    auto pack = std::make_unique<PackFile>();
    // The load runs only when the write succeeded. Either failure ends the program, since there
    // would be nothing to measure.
    if (!b.write(dir.path(name + ".pack"), dir.root, 0, size, error) ||
        !load_pack_file(dir.path(name + ".pack"), *pack, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return pack;
  }

  Packs() {
    PackBuilder core, sets;
    core.add_fighter_table(PACK_FIGHTER_TABLE, -1, "", table());
    for (int k = 0; k < kBuilds; ++k) {
      // Three motion sets for each build, 18 in all. These ids must match the ones table() hands
      // out, and each needs both a pack entry and a manifest entry.
      for (int32_t id : {300 + k, 310 + k, 320 + k}) {
        sets.add_motion_set(PACK_MOTION_SET, id, "m", motions(id));
        manifest[id] = {"motion-set", "m", "sets", -1, 0, -1};
        motion_ids.push_back(id);
      }
      sets.add_model_set(PACK_MODEL_SET, 400 + k, "w", model(400 + k));
      manifest[400 + k] = {"model-set", "w", "sets", -1, 0, -1};
      // The model is stored once but listed twice, because table() names it in two columns;
      // BM_Readers therefore reads 12 models from 6 entries.
      model_ids.push_back(400 + k);
      model_ids.push_back(400 + k);  // arm a and back a
    }
    lib.core = std::move(*write("core", core));
    // The key is the pack name that the manifest entries above carry.
    lib.packs["sets"] = write("sets", sets);
  }
};

Packs& packs() {
  // Built on the first call and shared from then on. Both users call it ahead of their timed loop,
  // so writing and loading the packs is not measured.
  static Packs p;
  return p;
}

// One id for each build in table(); change it together with kBuilds.
const std::vector<int32_t> kIds = {0, 1, 2, 3, 4, 5};

void BM_Assemble(benchmark::State& state) {
  Packs& p = packs();
  for (auto _ : state) {
    // A new BattleData each round, so every assembly starts from nothing; its destruction is timed
    // too.
    BattleData d;
    std::string error;
    if (!fighter_assemble_build(d, p.lib, p.manifest, kIds, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(d.builds.data());
  }
}

// The readers' records are kept to the end of the iteration, as the
// assembly keeps its builds.
void BM_Readers(benchmark::State& state) {
  Packs& p = packs();
  // Looked up before the loop to keep the map search out of the timing.
  const PackFile& sets = *p.lib.packs["sets"];
  for (auto _ : state) {
    std::string error;
    FighterTable t;
    p.lib.core.read_fighter_table(t, error);
    std::vector<MotionSet> motions(p.motion_ids.size());
    for (size_t i = 0; i < motions.size(); ++i) sets.read_motion_set(p.motion_ids[i], motions[i], error);
    std::vector<ModelSet> models(p.model_ids.size());
    for (size_t i = 0; i < models.size(); ++i) sets.read_model_set(p.model_ids[i], models[i], error);
    benchmark::DoNotOptimize(motions.data());
    benchmark::DoNotOptimize(models.data());
    benchmark::DoNotOptimize(t.builds.data());
  }
}

// Uses small tables filled in by hand, not the packs. Tables and fighters are made once, so from
// the second round on the set-up runs over fighters that were already set up.
void BM_Setup(benchmark::State& state) {
  auto d = std::make_unique<BattleData>();
  PartTables& parts = d->part_tables;
  parts.bodies = {{1, {0x640000, 0xA0000, 0x1E0000, 33, 1}}};
  FightLegRow leg;
  leg.geometry = 3;
  leg.speed = {0xC80000, 0x140000, 0x3C0000, 33, -1};
  leg.capacity = {0x960000, 0, 0, 99, 1};
  leg.weight = {0x5A0000, 0, 0, 99, 1};
  leg.slide_decay = 0xC000;
  parts.legs = {leg};
  d->weapon_tables.chips.resize(1);
  d->weapon_tables.options.resize(2);
  d->weapon_tables.body_durability = {{0x1F40000, 0, 0, 99, 1}};
  d->leg_classes[3].radius = 0x14000;
  EntrantBuild b;
  // Index 0 is the single row that bodies, legs and chips have here; option 1 is the second of the
  // two options.
  b.body = b.leg = b.chip = 0;
  b.option[0] = 1;
  auto fighters = std::make_unique<Fighter[]>(6);
  for (auto _ : state) {
    // Only machine 0 gets 0 as its fourth argument, the others -1. The first coordinate grows by
    // 65536 for each machine, so no two share a position.
    for (int i = 0; i < 6; ++i) fighter_setup(fighters[i], *d, i, i == 0 ? 0 : -1, b, i, {{i << 16, 0, 0}, 0});
    benchmark::DoNotOptimize(fighters.get());
  }
}

BENCHMARK(BM_Assemble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Readers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Setup)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.ns;
  // A benchmark filter on the command line can leave a run out. Without the check, operator[]
  // would insert a zero and the ratio would be meaningless.
  if (t.count("BM_Assemble") && t.count("BM_Readers"))
    std::printf("fighter builds: assembling %d builds %.2fx reading their entries (goal at most 1.5x)\n", kBuilds,
                t["BM_Assemble"] / t["BM_Readers"]);
  // One round sets up all six machines, so the figure is for the six together; the division turns
  // nanoseconds into microseconds.
  if (t.count("BM_Setup"))
    std::printf("fighter builds: %d machine set-ups %.1f us (goal under 50 us)\n", 6, t["BM_Setup"] / 1000.0);
  return 0;
}
