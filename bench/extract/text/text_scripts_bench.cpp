// The two address scans of the text and scripts families on a full-size
// synthetic executable (.text 2.5 MiB, .rdata and .data 1 MiB, EVENTSEG
// 1.5 MiB): the loose strings' reference scan (20,000 string addresses) and
// the scripts' used-by pass (2,000 array addresses), each against one memchr
// pass over the same bytes (goal: within 15x); the scan on 4 threads against
// 1 (goal: at least 2.5x); and both families on the standard executable
// against the two scans of it alone (goal: within 3x). Both sides run in
// each iteration, so the counters compare like with like.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "bench/extract/quiet_output.h"
#include "platform/fs.h"
#include "tests/fixtures/text_xbe.h"
#include "src/cook/pack_cook.h"
#include "tools/extract/scripts/event_scripts.h"
#include "tools/extract/scripts/scripts_family.h"
#include "tools/extract/text/text_family.h"
#include "tools/extract/text/xbe_strings.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct FullSize {
  XbeImage xbe;
  std::unordered_map<uint32_t, int32_t> strings, scripts;
  size_t bytes = 0;
};

const FullSize& full_size() {
  static const FullSize made = [] {
    FullSize f;
    std::mt19937 random(91);
    auto section = [&](const char* name, uint32_t va, size_t size) {
      fixtures::XbeSectionLayout s{name, va, 0, std::vector<uint8_t>(size)};
      for (uint8_t& b : s.raw) b = static_cast<uint8_t>(random());
      return s;
    };
    fixtures::XbeLayout layout;
    layout.sections = {section(".text", 0x11000, 0x280000), section(".rdata", 0x300000, 0x100000),
                       section(".data", 0x400000, 0x100000), section("EVENTSEG", 0xD00000, 0x180000)};
    // Targets, and words naming some of them where they would be.
    for (int32_t i = 0; i < 20000; ++i) f.strings.emplace(0x300000 + 4 * static_cast<uint32_t>(random() % 0x80000), i);
    for (int32_t i = 0; i < 2000; ++i) f.scripts.emplace(0xD00000 + 52 * static_cast<uint32_t>(random() % 0x7000), i);
    std::vector<uint32_t> named;
    for (const auto& [a, i] : f.strings)
      if (i % 4 == 0) named.push_back(a);
    for (const auto& [a, i] : f.scripts)
      if (i % 2 == 0) named.push_back(a);
    for (size_t k = 0; k < named.size(); ++k) {
      fixtures::XbeSectionLayout& s = layout.sections[k % 3 == 0 ? 0 : 2];
      const size_t at = (random() % (s.raw.size() / 4 - 1)) * 4;
      std::memcpy(s.raw.data() + at, &named[k], 4);
    }
    for (const fixtures::XbeSectionLayout& s : layout.sections) f.bytes += s.raw.size();
    std::string error;
    f.xbe.parse(fixtures::build_xbe(layout), "full.xbe", error);
    return f;
  }();
  return made;
}

// One memchr pass over every section's bytes: every 0xFB found in turn,
// so the pass reaches the end of random bytes.
size_t memchr_pass(const XbeImage& xbe) {
  size_t found = 0;
  for (const XbeSection& s : xbe.sections) {
    size_t size = 0;
    const uint8_t* p = cook_section_bytes(xbe, s, size);
    const uint8_t* end = p + size;
    while (p < end && (p = static_cast<const uint8_t*>(std::memchr(p, 0xFB, static_cast<size_t>(end - p))))) {
      ++found;
      ++p;
    }
  }
  return found;
}

void scan_vs_memchr(benchmark::State& state, const std::unordered_map<uint32_t, int32_t>& targets, const char* label) {
  const FullSize& f = full_size();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    benchmark::DoNotOptimize(cook_scan_address_refs(f.xbe, targets, 1));
    ours += seconds_since(t);
    t = Clock::now();
    benchmark::DoNotOptimize(memchr_pass(f.xbe));
    peer += seconds_since(t);
  }
  state.counters["ours"] = static_cast<double>(state.iterations()) / ours;
  state.counters["peer"] = static_cast<double>(state.iterations()) / peer;
  state.SetLabel(label);
}

void BM_LooseStringRefsVsMemchr(benchmark::State& state) {
  scan_vs_memchr(state, full_size().strings, "rounds/s: loose-string reference scan vs memchr over 6 MiB");
}

void BM_UsedByVsMemchr(benchmark::State& state) {
  scan_vs_memchr(state, full_size().scripts, "rounds/s: scripts' used-by pass vs memchr over 6 MiB");
}

void BM_ScanFourThreadsVsOne(benchmark::State& state) {
  const FullSize& f = full_size();
  double four = 0, one = 0;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    benchmark::DoNotOptimize(cook_scan_address_refs(f.xbe, f.strings, 4));
    benchmark::DoNotOptimize(cook_scan_address_refs(f.xbe, f.scripts, 4));
    four += seconds_since(t);
    t = Clock::now();
    benchmark::DoNotOptimize(cook_scan_address_refs(f.xbe, f.strings, 1));
    benchmark::DoNotOptimize(cook_scan_address_refs(f.xbe, f.scripts, 1));
    one += seconds_since(t);
  }
  state.counters["ours"] = static_cast<double>(state.iterations()) / four;
  state.counters["peer"] = static_cast<double>(state.iterations()) / one;
  state.SetLabel("rounds/s: both scans on 4 threads vs 1");
}

void BM_FamiliesVsScans(benchmark::State& state) {
  static fixtures::TextXbe x = [] {
    fixtures::TextXbe padded = fixtures::standard_text_xbe();
    std::mt19937 random(7);
    padded.code.bytes.resize(fixtures::TEXT_XBE_RDATA - fixtures::TEXT_XBE_CODE);
    for (size_t i = 0x1000; i < padded.code.bytes.size(); ++i) padded.code.bytes[i] = static_cast<uint8_t>(random());
    return padded;
  }();
  const std::string root = std::filesystem::temp_directory_path() / "dusk_text_scripts_bench";
  static ExtractSource source;
  static const bool opened = [&] {
    std::string error;
    return fixtures::open_text_source(x, root + "/disc", source, error);
  }();
  if (!opened) {
    state.SkipWithError("the source did not open");
    return;
  }
  // The two scans' targets as the families find them.
  static const std::pair<std::unordered_map<uint32_t, int32_t>, std::unordered_map<uint32_t, int32_t>> targets = [] {
    FontGlyphTable font;
    std::string error;
    read_font_glyph_order(source.xbe, font, error);
    std::vector<EventScript> found;
    std::vector<XbeTextString> strings;
    extract_event_scripts(source.xbe, found, error, 1);
    extract_xbe_strings(source.xbe, font, strings, error, 1);
    std::pair<std::unordered_map<uint32_t, int32_t>, std::unordered_map<uint32_t, int32_t>> t;
    for (size_t i = 0; i < strings.size(); ++i) t.first.emplace(strings[i].address, static_cast<int32_t>(i));
    for (size_t i = 0; i < found.size(); ++i) t.second.emplace(found[i].address, static_cast<int32_t>(i));
    return t;
  }();
  const int32_t threads = cook_worker_count(0);
  double ours = 0, peer = 0;
  bool ok = true;
  for (auto _ : state) {
    std::filesystem::remove_all(root + "/out");
    // The last round's removal goes to the disk before the clock starts: a
    // first import writes into a new folder, not over one just deleted, and
    // the file system makes new files more slowly while freed ones wait.
    std::string why;
    platform_flush_file_system(root, why);
    ExtractOutput output;
    output.root = root + "/out";
    FamilyManifest text, scripts;
    Clock::time_point t = Clock::now();
    {
      QuietOutput quiet;
      ok = write_text_family(source, output, text) && write_scripts_family(source, output, scripts) && ok;
    }
    ours += seconds_since(t);
    t = Clock::now();
    benchmark::DoNotOptimize(cook_scan_address_refs(source.xbe, targets.first, threads));
    benchmark::DoNotOptimize(cook_scan_address_refs(source.xbe, targets.second, threads));
    peer += seconds_since(t);
  }
  if (!ok) state.SkipWithError("a family failed");
  state.counters["ours"] = static_cast<double>(state.iterations()) / ours;
  state.counters["peer"] = static_cast<double>(state.iterations()) / peer;
  state.SetLabel("rounds/s: text + scripts families vs their two address scans");
}

}  // namespace

BENCHMARK(BM_LooseStringRefsVsMemchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsedByVsMemchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFourThreadsVsOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FamiliesVsScans)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
