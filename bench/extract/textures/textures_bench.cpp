// cook_texture_parse_set of 256 x 256 DXT1 and DXT5 sets against libsquish's
// DecompressImage of the same blocks in the same run (goal: at least as
// fast); and the textures family over 1,304 synthetic 256 x 256 sets into a
// fresh folder on 4 threads against 1 (goal: at least 3x).
#include <benchmark/benchmark.h>
#include <squish.h>

#include <dlfcn.h>

#include <cstdio>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/extract/quiet_output.h"
#include "bench/extract/threads_vs_one.h"
#include "bench/smoke.h"
#include "tests/fixtures/texture_game.h"
#include "tests/fixtures/texture_set_bytes.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/textures/texture_set.h"
#include "tools/extract/textures/textures_family.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr uint32_t SIDE = 256;

std::string scratch_dir(const std::string& tag) {
  const fs::path d = fs::temp_directory_path() / ("textures_bench_" + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

// Debian's libsquish runs DecompressImage over every core through OpenMP;
// the set decoder runs on one thread, so the peer is held to one as well.
// Looked up at run time: a libsquish built without OpenMP has no such call.
class OneOpenMpThread {
 public:
  OneOpenMpThread() {
    set_ = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    auto get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
    if (set_ == nullptr || get == nullptr) {
      set_ = nullptr;
      return;
    }
    saved_ = get();
    set_(1);
  }
  ~OneOpenMpThread() {
    if (set_ != nullptr) set_(saved_);
  }
  OneOpenMpThread(const OneOpenMpThread&) = delete;
  OneOpenMpThread& operator=(const OneOpenMpThread&) = delete;

 private:
  void (*set_)(int) = nullptr;
  int saved_ = 1;
};

void BM_ParseVsSquish(benchmark::State& state) {
  const OneOpenMpThread one_thread;
  const uint32_t code = state.range(0) == 1 ? fixtures::CODE_DXT1 : fixtures::CODE_DXT5;
  const fixtures::TextureSpec t = fixtures::random_texture(code, SIDE, SIDE, 7);
  const std::vector<uint8_t> set = fixtures::build_texture_set({t});
  const int flags = code == fixtures::CODE_DXT1 ? squish::kDxt1 : squish::kDxt5;
  std::vector<uint8_t> peer_rgba(SIDE * SIDE * 4);
  Clock::duration ours{}, peer{};
  std::string error;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::vector<DecodedTexture> decoded = cook_texture_parse_set(set, error);
    benchmark::DoNotOptimize(decoded.data());
    const auto t1 = Clock::now();
    squish::DecompressImage(peer_rgba.data(), SIDE, SIDE, t.data.data(), flags);
    benchmark::DoNotOptimize(peer_rgba.data());
    const auto t2 = Clock::now();
    if (decoded.size() != 1) state.SkipWithError(error.c_str());
    ours += t1 - t0;
    peer += t2 - t1;
  }
  state.counters["ours"] = static_cast<double>(state.iterations()) / std::chrono::duration<double>(ours).count();
  state.counters["peer"] = static_cast<double>(state.iterations()) / std::chrono::duration<double>(peer).count();
  state.SetLabel("256 x 256 set decodes/s vs squish::DecompressImage/s");
}
BENCHMARK(BM_ParseVsSquish)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The full-size synthetic game, opened once.
struct BenchGame {
  std::string dir = scratch_dir("game");
  ExtractSource source;
  std::string error;
  bool ok = false;
  BenchGame() {
    fixtures::TextureGamePlan plan;
    plan.texture_sets = bench_smoke_run() ? 8 : 1304;
    plan.side = SIDE;
    ok = fixtures::open_texture_game(fixtures::texture_game(plan), dir, source, error);
  }
  ~BenchGame() { fs::remove_all(dir); }
};

double family_seconds(const ExtractSource& source, int32_t workers, bool& ok) {
  const std::string root = scratch_dir("out" + std::to_string(workers));
  ExtractOutput output;
  output.root = root;
  FamilyManifest manifest;
  const auto t0 = Clock::now();
  {
    QuietOutput quiet;  // the family's summary line would land inside the benchmark's table
    ok = write_textures_family_on(source, output, manifest, workers) && ok;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  fs::remove_all(root);
  return seconds;
}

void BM_FamilyFourThreadsVsOne(benchmark::State& state) {
  static BenchGame game;
  if (!game.ok) {
    state.SkipWithError(game.error.c_str());
    return;
  }
  bench_four_threads_vs_one(
      state, [&](int32_t workers, bool& ok) { return family_seconds(game.source, workers, ok); }, "the family failed",
      "rounds/s of the textures family (1,304 256 x 256 sets) on 4 threads vs on 1");
}
BENCHMARK(BM_FamilyFourThreadsVsOne)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
