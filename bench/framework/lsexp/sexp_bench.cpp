// Parse throughput on a generated table file beside a plain memchr scan of
// the same buffer; the ratio says how close the reader runs to memory speed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "framework/lsexp/sexp_internal.h"

namespace {

// About 8 MB of rows shaped like the data folder's tables: keyed fields,
// numbers, plain and escaped strings, comments.
const std::string& table_text() {
  static const std::string text = [] {
    std::string s;
    s.reserve(9 << 20);
    s += "; generated table\n(table\n";
    uint32_t x = 12345;
    for (int row = 0; s.size() < (8u << 20); ++row) {
      x = x * 214013u + 2531011u;
      char buf[320];
      std::snprintf(buf, sizeof buf,
                    "  (row (id %d) (name \"part_%05u\") (note \"line\\tone\") (cost %u) (scale %d.%03u)"
                    " (pos %d %d %d) (flags 0x%04x)) # row %d\n",
                    row, (x >> 8) % 100000u, (x >> 4) % 5000u, static_cast<int>((x >> 20) % 9) - 4, (x >> 3) % 1000u,
                    static_cast<int>(x % 2001) - 1000, static_cast<int>((x >> 11) % 2001) - 1000,
                    static_cast<int>((x >> 7) % 2001) - 1000, (x >> 16) & 0xFFFF, row);
      s += buf;
    }
    s += ")\n";
    return s;
  }();
  return text;
}

size_t memchr_count(const std::string& s) {
  size_t n = 0;
  const char* p = s.data();
  const char* end = p + s.size();
  while ((p = static_cast<const char*>(std::memchr(p, '(', static_cast<size_t>(end - p)))) != nullptr) {
    ++n;
    ++p;
  }
  return n;
}

void BM_MemchrScan(benchmark::State& state) {
  const std::string& s = table_text();
  for (auto _ : state) benchmark::DoNotOptimize(memchr_count(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state) {
  const std::string& s = table_text();
  for (auto _ : state) {
    lsexp::SexpDocument doc = lsexp::sexp_parse(s);
    benchmark::DoNotOptimize(doc.ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// The same with no freed storage to reuse: every parse maps fresh pages for
// its nodes, pool and text, as the first parse of a run does.
void BM_ParseFreshStorage(benchmark::State& state) {
  const std::string& s = table_text();
  for (auto _ : state) {
    state.PauseTiming();
    lsexp::sexp_block_cache_clear();
    state.ResumeTiming();
    lsexp::SexpDocument doc = lsexp::sexp_parse(s);
    benchmark::DoNotOptimize(doc.ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_ParseFreshStorage)->Unit(benchmark::kMillisecond);

// Keyed reads over every row after one parse: the index and float cache.
void BM_ParseAndRead(benchmark::State& state) {
  const std::string& s = table_text();
  for (auto _ : state) {
    lsexp::SexpDocument doc = lsexp::sexp_parse(s);
    lsexp::SexpRef table = lsexp::sexp_doc_find_form(doc, "table");
    int64_t sum = 0;
    for (lsexp::SexpRef r = lsexp::sexp_arg(table, 0); lsexp::sexp_is_valid(r); r = lsexp::sexp_next(r)) {
      sum += lsexp::sexp_find_int(r, "cost").value_or(0);
      sum += lsexp::sexp_atom_to_fixed(lsexp::sexp_find_arg(r, "scale", 0));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_ParseAndRead)->Unit(benchmark::kMillisecond);

// The figure scripts/bench.sh reports: parse and scan alternate on the same
// buffer, so a busy machine slows both alike. Counters are MB/s (higher is
// better): `ours` the parse (the document freed included), `peer` memchr.
void BM_ParseVsMemchr(benchmark::State& state) {
  const std::string& s = table_text();
  using clock = std::chrono::steady_clock;
  double parse = 0, scan = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(memchr_count(s));
    auto t1 = clock::now();
    {
      lsexp::SexpDocument doc = lsexp::sexp_parse(s);
      benchmark::DoNotOptimize(doc.ok);
    }
    auto t2 = clock::now();
    scan += std::chrono::duration<double>(t1 - t0).count();
    parse += std::chrono::duration<double>(t2 - t1).count();
  }
  const double mb = static_cast<double>(state.iterations()) * static_cast<double>(s.size()) / (1 << 20);
  state.counters["ours"] = mb / parse;
  state.counters["peer"] = mb / scan;
  state.SetLabel("MB/s; peer: memchr scan");
}
BENCHMARK(BM_ParseVsMemchr)->Unit(benchmark::kMillisecond);

// Side by side with the ratio, timed on the same buffer.
void print_ratio() {
  const std::string& s = table_text();
  using clock = std::chrono::steady_clock;
  auto best = [](auto&& fn) {
    double b = 1e30;
    for (int i = 0; i < 5; ++i) {
      auto t0 = clock::now();
      fn();
      b = std::min(b, std::chrono::duration<double>(clock::now() - t0).count());
    }
    return b;
  };
  size_t sink = 0;
  double scan = best([&] { sink += memchr_count(s); });
  double parse = best([&] { sink += lsexp::sexp_parse(s).forms.size(); });
  const double mb = static_cast<double>(s.size()) / (1 << 20);
  std::printf("table %.1f MB: memchr %.0f MB/s, sexp_parse %.0f MB/s, parse / memchr time %.1fx (%zu)\n", mb, mb / scan,
              mb / parse, parse / scan, sink & 1);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  print_ratio();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
