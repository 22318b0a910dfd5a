// Pack reading costs: the linear entry lookups, one typed read of a model set
// of realistic size, and the content hash.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "src/packs/pack_file.h"

namespace {

// A pack written to a temporary folder of its own and loaded back, so the benchmarks read what the
// real writer produced. Entry 0 is the model set and the rest are tiny textures, `entries` in all;
// with 1 the texture loop adds nothing. A setup failure aborts, since a constructor has no
// benchmark state to report through.
struct BenchPack {
  std::string dir;
  PackFile pack;

  explicit BenchPack(int entries) {
    char tmpl[] = "/tmp/dusk_pack_bench_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    PackBuilder b;
    ModelSet set;
    set.asset = 0;
    SlotModel m;
    m.vertices.resize(4000);
    m.indices.resize(12000);
    m.sections.resize(16);
    for (auto& s : m.sections) s.texture = "textures/stage/some_texture.png";
    m.nodes.resize(40);
    // Two copies of the model, so one read covers 8000 vertices, 24000 indices, 32 sections and 80
    // nodes.
    set.models = {m, m};
    b.add_model_set(PACK_MODEL_SET, 0, "models/big.gltf", set);
    for (int i = 1; i < entries; ++i)
      b.add_entry(PACK_TEXTURE, -1, "textures/set/" + std::to_string(i) + ".png", {1, 2, 3});
    uint64_t size = 0;
    std::string error;
    // The short circuit loads the pack only once it has been written.
    if (!b.write(pack_path(dir, "bench"), dir, 0, size, error) || !load_pack_file(pack_path(dir, "bench"), pack, error))
      std::abort();
  }
  // The writer leaves more than the pack beside it (its hash file).
  ~BenchPack() { std::filesystem::remove_all(dir); }
};

void BM_find_named_last(benchmark::State& state) {
  BenchPack p(static_cast<int>(state.range(0)));
  // Textures are numbered from 1, so 64 entries end at 63.png, the worst case for a scan from the
  // front. The name is built outside the loop to keep its cost out of the timing.
  const std::string last = "textures/set/" + std::to_string(state.range(0) - 1) + ".png";
  for (auto _ : state) benchmark::DoNotOptimize(p.pack.find_named(PACK_TEXTURE, last));
}
BENCHMARK(BM_find_named_last)->Arg(64)->Arg(2048);

void BM_find_pack_entry_miss(benchmark::State& state) {
  BenchPack p(static_cast<int>(state.range(0)));
  // The pack holds no motion set, so the search fails only after passing every entry.
  for (auto _ : state) benchmark::DoNotOptimize(find_pack_entry(p.pack, PACK_MOTION_SET, 5));
}
BENCHMARK(BM_find_pack_entry_miss)->Arg(64)->Arg(2048);

void BM_read_model_set(benchmark::State& state) {
  BenchPack p(1);
  std::string error;
  for (auto _ : state) {
    // A fresh set each round makes every read pay for its own allocations instead of reusing the
    // last round's.
    ModelSet set;
    if (!p.pack.read_model_set(0, set, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(set.models.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.pack.entries[0].data_size));
}
BENCHMARK(BM_read_model_set);

void BM_pack_hash64(benchmark::State& state) {
  std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)), 0x5a);
  for (auto _ : state) benchmark::DoNotOptimize(pack_hash64(bytes.data(), bytes.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// 64 bytes shows the cost of a short call, 1 MiB the sustained rate.
BENCHMARK(BM_pack_hash64)->Arg(64)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
