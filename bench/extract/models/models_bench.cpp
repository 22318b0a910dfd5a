// write_gltf_model of a 40-object, 60,000-vertex set against writing the same
// .bin bytes with one fwrite (goal: within 3x), and the refusal of a set
// whose section count is 2^32 - 1 (goal: within 1 s).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/model_set_bytes.h"
#include "tools/extract/models/gltf_writer.h"
#include "tools/extract/models/model_set_reader.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kObjects = 40;
// Below 65,536, so a vertex number always fits the 16-bit indices that machine_sized_set stores.
constexpr int kVertices = 1500;  // an object's: 60,000 in the set
constexpr int kTriangles = 2000;
constexpr int kSections = 6;
constexpr int kNodes = 6;

// Builds the set from the loop counters alone, with no random input, so each run writes the same
// model and timings can be compared between runs.
XboxModelSet machine_sized_set() {
  XboxModelSet set;
  for (int i = 0; i < kObjects; ++i) {
    XboxModel m;
    m.centre[2] = static_cast<float>(i);
    for (int v = 0; v < kVertices; ++v) {
      XboxVertex x;
      // The object number shifts the angle, so neighbouring objects hold different x, y and normal
      // values instead of copies of one mesh.
      const float a = 0.01f * static_cast<float>(v + i);
      x.position[0] = std::cos(a) * 3;
      x.position[1] = std::sin(a) * 3;
      x.position[2] = 0.002f * static_cast<float>(v);
      x.normal[0] = std::cos(a);
      x.normal[1] = std::sin(a);
      x.colour[0] = static_cast<uint8_t>(v);
      x.colour[3] = 255;
      x.uv[0] = a;
      x.uv[1] = 0.5f;
      m.vertices.push_back(x);
    }
    // 7 and 1500 share no factor, so any 1500 steps in a row visit each vertex once. The first
    // triangle is 0, 7, 14; step 214 gives 1498 and step 215 wraps to 1505 % 1500 = 5.
    for (int t = 0; t < 3 * kTriangles; ++t) m.indices.push_back(static_cast<uint16_t>((t * 7) % kVertices));
    for (int s = 0; s < kSections; ++s) {
      XboxModelSection sec;
      // Multiplying before dividing spreads the starts over the whole list: 0, 333, 666, 1000,
      // 1333, 1666. With 333 triangles each, the ranges do not overlap, and the last ends at 1998,
      // inside the 2000.
      sec.first_triangle = static_cast<uint32_t>(s * kTriangles / kSections);
      sec.triangle_count = kTriangles / kSections;
      // Gives slots 0, 1, 2, 3, 0, 1, which stay below the texture_count of 4 set in
      // BM_WriteVsFwrite.
      sec.tex[0] = s % 4;
      // Odd sections get the layer bits and the last one alone gets the flag, so one object mixes
      // several kinds of section.
      sec.layer[0] = s & 1 ? 0x30 : 0;
      sec.flags = s == 5 ? 0x4000 : 0;
      m.sections.push_back(sec);
    }
    for (int k = 0; k < kNodes; ++k) {
      XboxModelNode n;
      // Node k owns section k alone, which needs kNodes to equal kSections. The parents form one
      // chain: node 0 has -1 and is the root, node 5 hangs from node 4.
      n.first_section = k;
      n.section_count = 1;
      n.parent = k - 1;
      n.euler[1] = 0.1f * static_cast<float>(k);
      m.nodes.push_back(n);
    }
    set.models.push_back(std::move(m));
  }
  return set;
}

std::string scratch(const char* name) {
  // The process id keeps two benchmark processes running at once from writing over each other's
  // files.
  return (fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()))).string();
}

void BM_WriteVsFwrite(benchmark::State& state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count; the set is built on the first call only.
  static const XboxModelSet set = machine_sized_set();
  GltfModelInfo info;
  info.asset = 100;
  info.first_slot = 0;
  info.texture_folder = "../../textures/0100_set";
  info.texture_count = 4;
  const std::string gltf = scratch("models_bench") + ".gltf";
  const std::string bin = scratch("models_bench") + ".bin";
  const std::string peer_bin = scratch("models_bench_peer") + ".bin";
  std::string error;
  // An untimed write that has to come before the loop: it produces the .bin whose bytes the peer
  // writes, and a failure here ends the benchmark before anything is measured.
  if (!write_gltf_model(gltf, set, info, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::ifstream in(bin, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Clock::duration ours{}, peer{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!write_gltf_model(gltf, set, info, error)) state.SkipWithError(error.c_str());
    auto t1 = Clock::now();
    std::FILE* f = std::fopen(peer_bin.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("fwrite failed");
    // Closing inside the timed span charges the peer for flushing the stdio buffer too.
    if (f) std::fclose(f);
    auto t2 = Clock::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  fs::remove(gltf);
  fs::remove(bin);
  fs::remove(peer_bin);
  // The counters are rates, iterations over summed seconds, so a slowdown of 3x reads as ours =
  // peer / 3.
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = n / std::chrono::duration<double>(ours).count();
  state.counters["peer"] = n / std::chrono::duration<double>(peer).count();
  state.counters["bin_bytes"] = static_cast<double>(bytes.size());
  state.SetLabel("models/s vs fwrites/s of the same .bin (40 objects, 60,000 vertices)");
}
BENCHMARK(BM_WriteVsFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// A one-object set whose header claims 2^32 - 1 sections: refused before
// any record is read.
void BM_RefuseHugeTables(benchmark::State& state) {
  XboxModel m;
  m.vertices.resize(3);
  m.indices = {0, 1, 2};
  std::vector<uint8_t> bytes = fixtures::model_set_bytes(XboxModelSet{{m}});
  // Patched after the bytes are built, so the file stays as small as one triangle needs while its
  // header claims the huge count. The 8 skips what precedes the first model's header.
  fixtures::put_u32(bytes, 8 + fixtures::kModelHeaderSectionCount, 0xFFFFFFFF);
  Clock::duration took{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string error;
    XboxModelSet set = parse_model_set(bytes, error);
    benchmark::DoNotOptimize(set.models.data());
    took += Clock::now() - t0;
    // Compares the whole message, so rewording it in the reader makes this benchmark report an
    // error. It also catches a refusal made for another reason.
    if (error != "object 0 tables run past the file") state.SkipWithError("the set was not refused");
  }
  state.counters["ours"] = static_cast<double>(state.iterations()) / std::chrono::duration<double>(took).count();
  state.SetLabel("refusals/s of a set claiming 2^32 - 1 sections");
}
BENCHMARK(BM_RefuseHugeTables)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
