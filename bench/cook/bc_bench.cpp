// Block encoders side by side: our BC1 and BC3 (level 10, as the cook uses
// them) against libsquish at its best quality, and our BC7 with the cook's
// parameters. Counters: blocks per second and PSNR on the same pictures.
#include <benchmark/benchmark.h>
#include <squish.h>

#include <array>
#include <chrono>
#include <cstring>

#include "src/cook/bc1.h"
#include "src/cook/bc7.h"
#include "tests/cook/bc_test_util.h"

namespace {

// Encodes five kinds of generated picture with several block encoders, decodes the result and
// reports speed and PSNR. Pictures are cut into 4 x 4 blocks once per kind by blocks() and shared
// by later runs. run() handles one encoder and one kind at a time, while edges_vs_squish() times
// two encoders in turn within one loop. Both keep pixels in block order, 64 bytes a block, so
// decoded output lines up with the source for psnr(). The order of these names matters, since
// kinds are passed around as indices into this array.
const char* kKinds[] = {"gradient", "noise", "edges", "alpha_ramp", "smooth"};

// Both members hold the same pixels: block i of src is bytes 64 * i to 64 * i + 63 of rgba.
struct Blocks {
  std::vector<std::array<uint8_t, 64>> src;
  std::vector<uint8_t> rgba;  // all pictures' pixels, block by block
};

// Built on the first request for a kind and kept, since the library may call a benchmark function
// several times. 128 x 128 pixels give 32 x 32 = 1,024 blocks. The flags have no lock, so callers
// must stay on one thread. kind must be 0 to 4.
const Blocks& blocks(int kind) {
  static Blocks cache[5];
  static bool made[5] = {};
  if (!made[kind]) {
    const TestPicture pic = make_test_picture(kKinds[kind], 128, 128, 3);
    for (int by = 0; by < 32; ++by)
      for (int bx = 0; bx < 32; ++bx) {
        std::array<uint8_t, 64> b;
        picture_block(pic, bx, by, b.data());
        cache[kind].src.push_back(b);
        cache[kind].rgba.insert(cache[kind].rgba.end(), b.begin(), b.end());
      }
    made[kind] = true;
  }
  return cache[kind];
}

enum Which { OURS_BC1, SQUISH_BC1, OURS_BC3, SQUISH_BC3, OURS_BC7 };

void run(benchmark::State& state, Which which) {
  // The static initializer runs the encoder setup once, before any block is encoded, however often
  // run() is called.
  static bool init = [] {
    bc_init_bc1(0);
    bc_init_bc7();
    return true;
  }();
  (void)init;
  const Blocks& b = blocks(static_cast<int>(state.range(0)));
  const bool alpha = which == OURS_BC3 || which == SQUISH_BC3 || which == OURS_BC7;
  std::vector<uint8_t> decoded(b.rgba.size());
  Bc7Params params;
  // Room for a 16-byte BC3 or BC7 block; a BC1 block fills the first 8 bytes.
  uint8_t out[16];
  // Decoding and copying sit inside the timed loop, so blocks_per_s covers the round trip and not
  // encoding alone.
  for (auto _ : state) {
    for (size_t i = 0; i < b.src.size(); ++i) {
      const uint8_t* s = b.src[i].data();
      uint8_t* d = decoded.data() + 64 * i;
      switch (which) {
        case OURS_BC1:
          bc_encode_bc1(10, out, s, false, false, nullptr);
          // With the source copied in first, any byte the decoder leaves alone matches the source
          // and adds no error.
          std::memcpy(d, s, 64);
          bc1_decode_block(out, d, false, 0);
          break;
        case SQUISH_BC1:
          squish::Compress(s, out, squish::kDxt1 | squish::kColourIterativeClusterFit);
          squish::Decompress(d, out, squish::kDxt1);
          // libsquish writes its own alpha when it decompresses; putting the source alpha back
          // keeps it out of the BC1 comparison.
          for (int k = 0; k < 16; ++k) d[4 * k + 3] = s[4 * k + 3];
          break;
        case OURS_BC3:
          bc_encode_bc3(10, out, s);
          bc3_decode_block(out, d, 0);
          break;
        case SQUISH_BC3:
          squish::Compress(s, out, squish::kDxt5 | squish::kColourIterativeClusterFit);
          squish::Decompress(d, out, squish::kDxt5);
          break;
        case OURS_BC7:
          bc_encode_bc7(out, s, params);
          test_bc7_decode(out, d);
          break;
      }
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetLabel(kKinds[state.range(0)]);
  state.counters["blocks_per_s"] =
      benchmark::Counter(static_cast<double>(b.src.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["psnr"] = psnr(b.rgba, decoded, alpha);
}

// The figure scripts/bench.sh reports: our level-10 encoder and libsquish's
// best setting alternate over the "edges" blocks, encoding timed alone.
// Counters: `ours` and `peer` blocks per second, `quality_ours` and
// `quality_peer` the PSNR of each one's decoded blocks.
void edges_vs_squish(benchmark::State& state, bool bc3) {
  static bool init = [] {
    bc_init_bc1(0);
    return true;
  }();
  (void)init;
  // Index 2 of kKinds is "edges"; reordering that array would change what is measured here.
  const Blocks& b = blocks(2);
  const size_t n = b.src.size();
  // Sized for BC3's 16 bytes a block. BC1 packs its blocks 8 bytes apart, so block 3 starts at 24
  // and half the buffer stays unused.
  std::vector<uint8_t> ours(n * 16), theirs(n * 16);
  const size_t step = bc3 ? 16 : 8;
  const int flags = (bc3 ? squish::kDxt5 : squish::kDxt1) | squish::kColourIterativeClusterFit;
  using clock = std::chrono::steady_clock;
  double t_ours = 0, t_peer = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    for (size_t i = 0; i < n; ++i) {
      if (bc3)
        bc_encode_bc3(10, ours.data() + step * i, b.src[i].data());
      else
        bc_encode_bc1(10, ours.data() + step * i, b.src[i].data(), false, false, nullptr);
    }
    // One reading ends our share and starts the peer's, so no time falls between the two.
    auto t1 = clock::now();
    for (size_t i = 0; i < n; ++i) squish::Compress(b.src[i].data(), theirs.data() + step * i, flags);
    auto t2 = clock::now();
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(theirs.data());
    t_ours += std::chrono::duration<double>(t1 - t0).count();
    t_peer += std::chrono::duration<double>(t2 - t1).count();
  }
  // Decoding waits until the loop is over, so it costs neither side time; it reads the blocks of
  // the last iteration.
  std::vector<uint8_t> dec_ours(b.rgba.size()), dec_peer(b.rgba.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t* d = dec_ours.data() + 64 * i;
    uint8_t* e = dec_peer.data() + 64 * i;
    std::memcpy(d, b.src[i].data(), 64);
    if (bc3) {
      bc3_decode_block(ours.data() + step * i, d, 0);
      squish::Decompress(e, theirs.data() + step * i, squish::kDxt5);
    } else {
      bc1_decode_block(ours.data() + step * i, d, false, 0);
      squish::Decompress(e, theirs.data() + step * i, squish::kDxt1);
      // As in run(), the source alpha replaces the one libsquish made up for BC1.
      for (int k = 0; k < 16; ++k) e[4 * k + 3] = b.src[i][4 * k + 3];
    }
  }
  const double blocks_run = static_cast<double>(state.iterations()) * static_cast<double>(n);
  state.counters["ours"] = blocks_run / t_ours;
  state.counters["peer"] = blocks_run / t_peer;
  state.counters["quality_ours"] = psnr(b.rgba, dec_ours, bc3);
  state.counters["quality_peer"] = psnr(b.rgba, dec_peer, bc3);
  state.SetLabel("blocks/s; peer: libsquish iterative cluster fit; quality: PSNR dB");
}

}  // namespace

BENCHMARK_CAPTURE(edges_vs_squish, bc1, false)->Name("BM_EdgesVsSquish/bc1");
BENCHMARK_CAPTURE(edges_vs_squish, bc3, true)->Name("BM_EdgesVsSquish/bc3");
// The range 0 to 4 covers the five kinds; a sixth needs a wider range here and larger arrays in
// blocks().
BENCHMARK_CAPTURE(run, ours_bc1, OURS_BC1)->DenseRange(0, 4);
BENCHMARK_CAPTURE(run, squish_bc1, SQUISH_BC1)->DenseRange(0, 4);
BENCHMARK_CAPTURE(run, ours_bc3, OURS_BC3)->DenseRange(0, 4);
BENCHMARK_CAPTURE(run, squish_bc3, SQUISH_BC3)->DenseRange(0, 4);
BENCHMARK_CAPTURE(run, ours_bc7, OURS_BC7)->DenseRange(0, 4);

BENCHMARK_MAIN();
