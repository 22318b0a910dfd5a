// The UI family's two heavy writers. The image registry over a full
// synthetic registry (3,763 sprites over 48 texture sets of 512 x 512) on 4
// threads against 1 (goal: at least 3x), each set decoded once; and the
// layout writer over a 586-row catalogue against the same element reads
// through XbeImage alone (goal: at most 4x their time).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/extract/quiet_output.h"
#include "bench/extract/threads_vs_one.h"
#include "bench/smoke.h"
#include "tests/fixtures/ui_game.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/xbe_image.h"
#include "tools/extract/ui/ui_images.h"
#include "tools/extract/ui/ui_layouts.h"
#include "tools/extract/ui/ui_timelines.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int32_t SETS = 48;
constexpr uint32_t TILE = 64;
// The smoke run cuts the same sprites from smaller sets.
const uint32_t SIDE = bench_smoke_run() ? 128 : 512;
constexpr int32_t TABLES = 586;

std::string scratch_dir(const std::string& tag) {
  const fs::path d = fs::temp_directory_path() / ("ui_bench_" + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

// Sprite i: a 64 x 64 tile of set i % 48's one texture.
struct RegistryGame {
  std::string dir = scratch_dir("game");
  ExtractSource source;
  std::string error;
  bool ok = false;
  RegistryGame() {
    fixtures::UiGame g;
    for (int32_t s = 0; s < SETS; ++s)
      g.sets.push_back({1557 + s,
                        "d:\\media\\ui\\set" + std::to_string(s) + "_tex.xpr",
                        {s, 1},
                        fixtures::ui_texture_set({{SIDE, SIDE}}, static_cast<uint32_t>(s))});
    for (int32_t id = 0; id < UI_RENDER_REGISTRY_ROWS; ++id) {
      const uint32_t tile = static_cast<uint32_t>(id / SETS) % ((SIDE / TILE) * (SIDE / TILE));
      const float x = static_cast<float>(tile % (SIDE / TILE) * TILE),
                  y = static_cast<float>(tile / (SIDE / TILE) * TILE);
      g.put_sprite(id, id % SETS, x, y, x + TILE, y + TILE);
    }
    ok = fixtures::open_ui_game(g, dir, source, error);
  }
  ~RegistryGame() { fs::remove_all(dir); }
};

double images_seconds(const ExtractSource& source, int32_t workers, bool& ok) {
  const std::string root = scratch_dir("out" + std::to_string(workers));
  fs::create_directories(root + "/ui/images");
  FamilyManifest manifest;
  UiUsage usage;
  UiImagesStats stats;
  const auto t0 = Clock::now();
  {
    QuietOutput quiet;
    ok = cook_ui_images_on(source, root, usage, manifest, workers, &stats) && ok;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  ok = ok && stats.images == UI_RENDER_REGISTRY_ROWS && stats.decodes == SETS;
  fs::remove_all(root);
  return seconds;
}

void BM_ImagesFourThreadsVsOne(benchmark::State& state) {
  static RegistryGame game;
  if (!game.ok) {
    state.SkipWithError(game.error.c_str());
    return;
  }
  bench_four_threads_vs_one(
      state, [&](int32_t workers, bool& ok) { return images_seconds(game.source, workers, ok); },
      "the image registry failed or decoded a set twice",
      "rounds/s of the image registry (3,763 sprites, 48 512 x 512 sets) on 4 threads vs on 1");
}
BENCHMARK(BM_ImagesFourThreadsVsOne)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// 586 tables over the built-in row layouts in turn, back to back in .data,
// holding small numbers, floats and pointers into their neighbours.
struct LayoutCatalogue {
  std::vector<UiRowLayoutDef> layouts{ui_builtin_catalogue().layouts.begin(), ui_builtin_catalogue().layouts.end()};
  std::vector<UiLayoutTableDef> tables;
  std::vector<UiConsoleSymbol> symbols;
  std::vector<std::string> names;
  std::vector<UiRowLayout> parsed;
  XbeImage xbe;
  bool ok = false;
  LayoutCatalogue() {
    fixtures::TextXbe x;
    std::mt19937 rng(5);
    uint32_t at = 0x1C0000;
    names.reserve(TABLES);
    for (int32_t i = 0; i < TABLES; ++i) {
      const UiRowLayoutDef& d = layouts[static_cast<size_t>(i) % layouts.size()];
      const int32_t count = 1 + static_cast<int32_t>(rng() % 24);
      names.push_back("table_" + std::to_string(i));
      tables.push_back({i % 3 ? "screen_a" : "screen_b screen_c", names.back().c_str(), at, d.name, count, "", "ui_x",
                        "readers", "", ""});
      parsed.push_back(ui_parse_row_layout(d));
      if (i % 2) symbols.push_back({at, names.back().c_str()});
      at += static_cast<uint32_t>(count * d.row_size);
    }
    // Pointers whose bytes read as plain text where a string field takes
    // them, like the console's own tables.
    for (uint32_t a = 0x1C0000; a < at; a += 4) {
      const uint32_t r = rng();
      const uint32_t v = r % 4 == 0   ? 0x1C0000 + ((r >> 8) % 0x7F) * 0x100 + 4 * ((r >> 2) % 0x20)
                         : r % 4 == 1 ? r % 100
                                      : std::bit_cast<uint32_t>(0.25f * static_cast<float>((r >> 2) % 4000));
      x.put_u32(a, v);
    }
    std::string error;
    ok = xbe.parse(x.build(), "default.xbe", error);
  }
  UiCatalogue catalogue() const { return {layouts, tables, symbols, {}, {}}; }
};

// Every element the writer reads, summed.
uint64_t read_elements(const LayoutCatalogue& c) {
  uint64_t sum = 0;
  for (size_t t = 0; t < c.tables.size(); ++t) {
    const UiLayoutTableDef& row = c.tables[t];
    const UiRowLayout& l = c.parsed[t];
    for (int32_t i = 0; i < row.count; ++i)
      for (const UiRowField& f : l.fields) {
        const uint32_t first = static_cast<uint32_t>(row.address) + static_cast<uint32_t>(i * l.row_size + f.offset);
        const int32_t width = ui_field_kind_width(f.kind);
        for (int32_t e = 0; e < f.count; ++e) {
          const uint32_t a = first + static_cast<uint32_t>(e * width);
          sum += width == 1 ? c.xbe.read_u8(a) : width == 2 ? c.xbe.read_u16(a) : c.xbe.read_u32(a);
        }
      }
  }
  return sum;
}

void BM_LayoutWriterVsReads(benchmark::State& state) {
  static LayoutCatalogue c;
  if (!c.ok) {
    state.SkipWithError("the executable would not parse");
    return;
  }
  const UiCatalogue catalogue = c.catalogue();
  const auto layouts = ui_parse_row_layouts(catalogue.layouts);
  Clock::duration ours{}, peer{};
  QuietOutput quiet;  // the text of a few pointers has no Unicode, and says so
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // What cook_ui_layouts does apart from opening files.
    const UiPointerNames names = ui_pointer_names(catalogue, layouts);
    UiUsage usage;
    size_t bytes = 0;
    for (size_t t = 0; t < c.tables.size(); ++t)
      bytes += write_ui_layout_table(c.xbe, names, c.tables[t], c.parsed[t], usage).size();
    benchmark::DoNotOptimize(bytes);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(read_elements(c));
    const auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  state.counters["ours"] = static_cast<double>(state.iterations()) / std::chrono::duration<double>(ours).count();
  state.counters["peer"] = static_cast<double>(state.iterations()) / std::chrono::duration<double>(peer).count();
  state.SetLabel("586-table layout writes/s vs the same element reads through XbeImage/s");
}
BENCHMARK(BM_LayoutWriterVsReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
