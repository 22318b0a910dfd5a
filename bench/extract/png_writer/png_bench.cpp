// cook_texture_write_png of 256 x 256 pictures against libpng's own
// png_image_write_to_file of the same pixels, the library SDL_image saves
// with (goal: within 1.2x); and 1,000 128 x 128 pictures saved on 4 threads
// against 1 in the same run (goal: at least 3x).
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/smoke.h"
#include "tools/extract/png_writer/png_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Gradients with a little noise: about as compressible as a texture.
std::vector<uint8_t> texture(int side, uint32_t seed) {
  // The cast comes first so that the product is computed in size_t, not int.
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
  uint32_t x = seed;
  for (int y = 0; y < side; ++y) {
    for (int c = 0; c < side; ++c) {
      // A linear congruential step that wraps modulo 2^32, so a seed always gives the same
      // picture. The noise is taken from the top bits because the low bits of such a generator
      // repeat after short periods.
      x = x * 214013u + 2531011u;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * side + c) * 4];
      // x >> 28 adds 0 to 15 to the red gradient and x >> 30 below adds 0 to 3 to the blue; sums
      // above 255 wrap in the byte.
      p[0] = static_cast<uint8_t>(c + (x >> 28));
      p[1] = static_cast<uint8_t>(y * 2);
      p[2] = static_cast<uint8_t>((c ^ y) + (x >> 30));
      p[3] = 255;
    }
  }
  return rgba;
}

// Both benchmarks get the same folder, named by process id. Each removes it when done, so the next
// call has to create it again.
std::string scratch_dir() {
  const fs::path d = fs::temp_directory_path() / ("png_bench_" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d.string();
}

// Saves the same pixels with both writers in each iteration, over the same two files, so the
// folder never holds more than two pictures.
void BM_PngVsLibpng(benchmark::State& state) {
  constexpr int kSide = 256;
  const std::vector<uint8_t> rgba = texture(kSide, 1);
  const std::string dir = scratch_dir();
  const std::string ours_path = dir + "/ours.png", peer_path = dir + "/peer.png";
  Clock::duration ours{}, peer{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!cook_texture_write_png(ours_path, kSide, kSide, rgba)) state.SkipWithError("save failed");
    auto t1 = Clock::now();
    // libpng needs the structure zeroed, its opaque pointer included, and the version set before
    // the call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    // The zeros mean no conversion to 8 bits and tightly packed rows; the null is the colour map,
    // which RGBA does not use.
    if (!png_image_write_to_file(&image, peer_path.c_str(), 0, rgba.data(), 0, nullptr)) {
      state.SkipWithError("libpng failed");
    }
    auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  state.counters["ours"] = static_cast<double>(state.iterations()) / std::chrono::duration<double>(ours).count();
  state.counters["peer"] = static_cast<double>(state.iterations()) / std::chrono::duration<double>(peer).count();
  // Read before the folder is removed. The sizes show whether a gain in speed was paid for with
  // larger files.
  state.counters["ours_bytes"] = static_cast<double>(fs::file_size(ours_path));
  state.counters["peer_bytes"] = static_cast<double>(fs::file_size(peer_path));
  fs::remove_all(dir);
  state.SetLabel("256 x 256 saves/s vs png_image_write_to_file/s");
}
BENCHMARK(BM_PngVsLibpng)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds to save `count` pictures on `threads` threads, each taking the next
// picture number from a shared counter.
double save_all(const std::vector<std::vector<uint8_t>>& pictures, int side, int count, int threads,
                const std::string& dir, std::atomic<int>& failures) {
  std::atomic<int> next{0};
  auto t0 = Clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      // fetch_add hands each number to one thread only, so no two threads write the same path.
      // Each thread stops at its first number not below count: with 1000 pictures and 4 threads
      // the counter ends at 1004.
      for (int i; (i = next.fetch_add(1)) < count;) {
        const std::string path = dir + "/" + std::to_string(i) + ".png";
        // The picture number wraps over the prepared pictures: with 16 of them, file 16 holds
        // picture 0 again. The threads only read these, and failures is atomic, so no lock is
        // needed.
        if (!cook_texture_write_png(path, side, side, pictures[static_cast<size_t>(i) % pictures.size()])) ++failures;
      }
    });
  }
  // Joining comes before the clock is read, so the time covers the slowest thread, and before
  // next, which the threads use by reference, goes out of scope.
  for (std::thread& t : pool) t.join();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_FourThreadsVsOne(benchmark::State& state) {
  constexpr int kSide = 128;
  // A smoke run only has to show that the code works, so it saves 40 pictures.
  const int count = bench_smoke_run() ? 40 : 1000;
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t s = 0; s < 16; ++s) pictures.push_back(texture(kSide, s));
  const std::string dir = scratch_dir();
  std::atomic<int> failures{0};
  double four = 0, one = 0;
  for (auto _ : state) {
    four += save_all(pictures, kSide, count, 4, dir, failures);
    one += save_all(pictures, kSide, count, 1, dir, failures);
  }
  // Checked once after the loop, since the count gathers failures from all rounds of both thread
  // counts.
  if (failures) state.SkipWithError("a save failed");
  fs::remove_all(dir);
  // The ratio of the two counters is the speedup: 2 s on four threads against 6 s on one gives 3.
  state.counters["ours"] = static_cast<double>(state.iterations()) / four;
  state.counters["peer"] = static_cast<double>(state.iterations()) / one;
  state.SetLabel("rounds/s of 1,000 128 x 128 saves on 4 threads vs on 1");
}
BENCHMARK(BM_FourThreadsVsOne)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
