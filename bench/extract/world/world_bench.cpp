// The asset-by-asset world families (collision and nav) over 4 grids of
// 20,000 triangles and 159 route graphs of 60 nodes, on 4 workers against
// 1 in the same run (goal: at least 2.5x on a host of 4 or more cores); and
// the four single-file families (stages, stage props, effects, scenes)
// together against the same XbeImage reads alone (goal: within 5x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/extract/quiet_output.h"
#include "bench/extract/threads_vs_one.h"
#include "tests/fixtures/table_xbe.h"
#include "tests/fixtures/world_assets.h"
#include "tools/extract/collision/collision_family.h"
#include "tools/extract/nav/nav_family.h"
#include "tools/extract/world/world_families.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Only builds the path and neither creates nor clears it, so callers do their own remove_all. The
// process id keeps two bench processes running at once out of each other's folders.
std::string temp_root(const char* tag) {
  return (fs::temp_directory_path() / (std::string(tag) + std::to_string(getpid()))).string();
}

// Holds the opened source together with the folder it was made in. The constructor can't return a
// failure, so it leaves ok false and the reason in error, and the benchmark must look at ok before
// it uses source. The folder goes when the object is destroyed.
struct AssetGame {
  ExtractSource source;
  std::string dir = temp_root("world_bench_game_");
  bool ok = false;
  std::string error;
  AssetGame() {
    std::vector<fixtures::WorldAsset> assets;
    for (int32_t k = 0; k < 4; ++k)
      assets.push_back(
          {ASSET_KIND_COLLISION, fixtures::collision_asset_bytes(fixtures::sample_collision_grid(k, 20000, k))});
    for (int32_t k = 0; k < 159; ++k)
      assets.push_back({ASSET_KIND_ROUTE_GRAPH, fixtures::enpt_bytes(fixtures::sample_enpt_nodes(60, 2, k))});
    fixtures::TableXbe xbe;
    ok = fixtures::open_world_source(source, dir, xbe.build(), assets, error);
  }
  ~AssetGame() { fs::remove_all(dir); }
};

double asset_families_seconds(const ExtractSource& source, int32_t workers, bool& ok) {
  const std::string root = temp_root("world_bench_out_");
  // The path is the same for every worker count, so the folder has to be emptied before each run
  // or the second would write over the files of the first. Both removals stay outside the timed
  // span.
  fs::remove_all(root);
  ExtractOutput output;
  output.root = root;
  FamilyManifest manifest;
  const auto t0 = Clock::now();
  {
    QuietOutput quiet;
    // The call stands before && ok so that it runs even after an earlier failure, and a failure
    // once noted is kept through later rounds.
    ok = write_collision_family_on(source, output, manifest, workers) && ok;
    ok = write_nav_family_on(source, output, manifest, workers) && ok;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  fs::remove_all(root);
  return seconds;
}

void BM_AssetFamiliesFourThreadsVsOne(benchmark::State& state) {
  // Static because the library may call this function more than once: the game is built on the
  // first call, before any timing, and removed at program exit.
  static AssetGame game;
  if (!game.ok) {
    state.SkipWithError(game.error.c_str());
    return;
  }
  bench_four_threads_vs_one(
      state, [&](int32_t workers, bool& ok) { return asset_families_seconds(game.source, workers, ok); },
      "a family failed",
      "rounds/s of collision + nav (4 x 20,000-triangle grids, 159 x 60-node graphs), 4 threads vs 1");
}
// Wall time is what counts here, since the main thread's CPU time would leave out work done on the
// workers. The fixed count gives two rounds, each with one run on four workers and one on a single
// worker.
BENCHMARK(BM_AssetFamiliesFourThreadsVsOne)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// ---- the same reads as the four single-file families ----

uint64_t sum = 0;
void u32(const XbeImage& x, uint32_t a) { sum += x.read_u32(a); }
// Adds 1 for each value that isn't zero instead of the value itself, because converting a negative
// or too large float to uint64_t is undefined.
void f32(const XbeImage& x, uint32_t a, uint32_t n = 1) {
  for (uint32_t i = 0; i < n; ++i) sum += static_cast<uint64_t>(x.read_f32(a + 4 * i) != 0);
}
void words(const XbeImage& x, uint32_t a, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) u32(x, a + 4 * i);
}

void stage_reads(const XbeImage& x) {
  f32(x, 0x2211BC, 2);
  for (uint32_t s = 0; s < 8; ++s) {
    words(x, 0x2211C4 + 4 * s, 1), words(x, 0x2211E4 + 4 * s, 1), words(x, 0x2014B8 + 12 * s, 3);
    // Three parallel tables for stage s, stepped by one index: row i is 16 bytes in the first, 12
    // in the second and 5 in the third. Row 2 is thus at rows + 32, lods + 24 and zones + 10.
    const uint32_t rows = x.read_u32(0x221204 + 4 * s), lods = x.read_u32(0x221224 + 4 * s),
                   zones = x.read_u32(0x221244 + 4 * s);
    // Only the first table carries the end mark, a first word of -1, and it ends the walk of all
    // three. The cap stops the loop after 1,001 rows if no mark turns up.
    for (uint32_t i = 0; i < 1001 && x.read_s32(rows + 16 * i) != -1; ++i) {
      words(x, rows + 16 * i + 4, 1), sum += x.read_u8(rows + 16 * i + 8), words(x, rows + 16 * i + 12, 1);
      words(x, lods + 12 * i, 3);
      for (uint32_t z = 0; z < 5; ++z) sum += x.read_u8(zones + 5 * i + z);
    }
  }
  f32(x, 0x280CE8, 3), u32(x, 0x280CF4), f32(x, 0x280CF8), f32(x, 0x280604), f32(x, 0x280CFC, 3), u32(x, 0x4168BC);
  for (uint32_t s = 0; s < 8; ++s) {
    const uint32_t r = x.read_u32(0x2013E8 + 4 * s);
    sum += x.read_string(x.read_u32(r)).size();
    words(x, r + 4, 19), sum += x.read_u8(r + 76), f32(x, r + 80);
    f32(x, 0x201518 + 12 * s, 3), u32(x, 0x201408 + 4 * s), f32(x, 0x203740 + 4 * s), sum += x.read_u8(0x203760 + s);
    // Entries are 24 bytes, and the word at +12 is both summed here and followed as a pointer on
    // the next line. For s = 1 the entry is at 0x281660 and its pointer at 0x28166C.
    words(x, 0x281648 + 24 * s + 8, 4);
    words(x, x.read_u32(0x281648 + 24 * s + 12), 10);
  }
}

void props_reads(const XbeImage& x) {
  // Entries per stage in the two pointed-to tables below. Stage 0 reads 16 words and 108 * 16 =
  // 1,728 floats, stage 7 only 6 words and 648 floats.
  static constexpr uint32_t types[8] = {16, 16, 12, 12, 12, 12, 6, 6};
  words(x, 0x203654, 9), words(x, 0x22E278, 12);
  for (uint32_t s = 0; s < 8; ++s) {
    const uint32_t p = x.read_u32(0x22E550 + 4 * s);
    // A row is 52 bytes: the word tested against -1, then the 12 words (48 bytes) summed here.
    for (uint32_t r = 0; r < 100 && x.read_s32(p + 52 * r) != -1; ++r) words(x, p + 52 * r + 4, 12);
    words(x, x.read_u32(0x22E700 + 4 * s), types[s]);
    f32(x, x.read_u32(0x22E570 + 4 * s), 108 * types[s]);
  }
  // 31 * 7 words are 868 bytes, so this table ends at 0x21C64C, where the 8-word read below
  // begins. Changing a count here means checking it against the neighbouring address.
  words(x, 0x21C2E8, 31 * 7), words(x, 0x21C688, 16);
  f32(x, 0, 12);  // the one route every row names here
  words(x, 0x21C64C, 8), f32(x, 0x21C66C, 7), words(x, 0x21C1B8, 10), words(x, 0x21C298, 20), words(x, 0x21C280, 6);
  f32(x, 0x221274, 24), words(x, 0x2212D8, 30), words(x, 0x201578, 2047);
}

void effects_reads(const XbeImage& x) {
  // Both passes walk the same 62 lists, and only the second also reads the strings, so the list
  // reads count twice in the peer's time.
  for (uint32_t pass = 0; pass < 2; ++pass)
    for (uint32_t e = 0; e < 62; ++e) {
      const uint32_t l = x.read_u32(0x215848 + 4 * e);
      // Entries are 8 bytes, and the one with bit 0x200000 set in its first word ends the list
      // without its second word being read. At most 32 entries are visited.
      for (uint32_t k = 0; k < 32 && !(x.read_u32(l + 8 * k) & 0x200000); ++k) u32(x, l + 8 * k + 4);
      if (pass == 1) sum += x.read_string(x.read_u32(0x20C8B0 + 4 * e)).size();
    }
  for (uint32_t n = 0; n < 79; ++n) {
    const uint32_t e = x.read_u32(0x205B30 + 8 * n), s = x.read_u32(0x205B34 + 8 * n);
    // The two lists of a pair end on different marks, -1 for the first and -2 for the second, so
    // the conditions can't be swapped. A -1 in the second list is an ordinary value and is summed.
    for (uint32_t i = 0; i < 16 && x.read_s32(e + 4 * i) != -1; ++i) u32(x, e + 4 * i);
    for (uint32_t i = 0; i < 16 && x.read_s32(s + 4 * i) != -2; ++i) u32(x, s + 4 * i);
  }
  words(x, 0x215D68, 32), f32(x, 0x22E370, 48);
  for (uint32_t n = 0; n < 32 && x.read_s32(0x22E430 + 16 * n) != -1; ++n) words(x, 0x22E430 + 16 * n + 4, 3);
  words(x, 0x253320, 39), words(x, 0x242AF0, 45), words(x, 0x2533C0, 18 * 11), words(x, 0x242BFC, 18);
  f32(x, 0x2325F8, 16);
}

void scenes_reads(const XbeImage& x) {
  words(x, 0x258E68, 47 * 3);
  for (uint32_t i = 0; i < 8; ++i) {
    words(x, 0x2329F8 + 8 * i, 2);
    words(x, 0x232AD8 + 4 * i, 1);
  }
  for (uint32_t k = 0; k < 35; ++k) sum += x.read_u16(0x203768 + 2 * k);
  f32(x, 0x2037B0, 105), words(x, 0x2430CC, 3);
  // The body is empty because the reads in the condition are the work. The list ends only where
  // both words of a pair are -1, and the second word is read only when the first is -1.
  for (uint32_t k = 0; k < 64 && !(x.read_s32(0x249D28 + 8 * k) == -1 && x.read_s32(0x249D2C + 8 * k) == -1); ++k) {
  }
  words(x, 0x242E90, 11 * 13);
  for (uint32_t k = 0; k < 32 && x.read_s32(0x1B5B14 + 4 * k) != -1; ++k) {
  }
  // props_reads reads these seven floats too, so they count once for each of the two.
  f32(x, 0x21C66C, 7);
}

void BM_TableFamiliesVsTheirReads(benchmark::State& state) {
  static ExtractSource source;
  static const bool opened = [] {
    fixtures::TableXbe xbe;
    std::string error;
    return fixtures::open_table_source(source, xbe.build(), error);
  }();
  if (!opened) state.SkipWithError("no executable");
  const std::string root = temp_root("world_bench_tables_");
  Clock::duration ours{}, peer{};
  bool ok = true;
  for (auto _ : state) {
    fs::remove_all(root);
    ExtractOutput output;
    output.root = root;
    FamilyManifest manifest;
    const auto t0 = Clock::now();
    {
      QuietOutput quiet;
      // Unlike the asset families above, a failure here skips the families after it in that round.
      // The closing && ok keeps an earlier round's failure.
      ok = write_stages_family(source, output, manifest) && write_stage_props_family(source, output, manifest) &&
           write_effects_family(source, output, manifest) && write_scenes_family(source, output, manifest) && ok;
    }
    const auto t1 = Clock::now();
    stage_reads(source.xbe), props_reads(source.xbe), effects_reads(source.xbe), scenes_reads(source.xbe);
    // Marks the total as used, so the compiler can't drop the additions that lead to it. The total
    // is never reset, and its wrapping round does no harm because nobody reads its value.
    benchmark::DoNotOptimize(sum);
    const auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  fs::remove_all(root);
  if (!ok) state.SkipWithError("a family failed");
  const double n = static_cast<double>(state.iterations());
  // Rounds divided by each side's summed seconds: 40 rounds taking 2 s and 0.5 s give 20 and 80, a
  // factor of 4.
  state.counters["ours"] = n / std::chrono::duration<double>(ours).count();
  state.counters["peer"] = n / std::chrono::duration<double>(peer).count();
  state.SetLabel("runs/s of stages, stage-props, effects and scenes vs their XbeImage reads alone");
}
BENCHMARK(BM_TableFamiliesVsTheirReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
