// The scrub over a run log's 48 KiB tail against std::regex_replace with the
// same pattern on the same text; report_set_game_state with nothing changed
// against one mutex lock and unlock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <string>

#include "src/reports/reports_internal.h"

namespace {

// Whole lines are added until the text reaches 49,152 bytes, then the surplus is cut, so the last
// line may end part way. Each full line holds two user names to scrub, one between forward slashes
// and one between backslashes.
std::string log_tail() {
  std::string t;
  for (int i = 0; t.size() < 48 * 1024; ++i) {
    t += "INFO: load: battle in 12.5 ms from /home/player" + std::to_string(i % 7) +
         "/.local/share/Duskmantle/Duskmantle/packs/core.pack; C:\\Users\\ann\\Saved Games\\slot" +
         std::to_string(i % 3) + ".sexp ok\n";
  }
  t.resize(48 * 1024);
  return t;
}

double seconds_of(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_ScrubVsRegex(benchmark::State& state) {
  const std::string text = log_tail();
  // Group 1 keeps the folder and both its separators; the name after it runs up to a separator,
  // white space or a colon, so /home/player3/.local becomes /home/~/.local. Compiling before the
  // loop keeps that cost out of the peer's time.
  const std::regex pattern("([/\\\\](?:home|Users|users|Documents and Settings|media|run/media)[/\\\\])[^/\\\\\\s:]+",
                           std::regex::ECMAScript);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto a = std::chrono::steady_clock::now();
    std::string x = scrub_user_paths(text);
    auto b = std::chrono::steady_clock::now();
    std::string y = std::regex_replace(text, pattern, "$1~");
    auto c = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    // Compared after the last clock reading, so the check is charged to neither side.
    if (x != y) state.SkipWithError("the scrub and the regex differ");
    ours += seconds_of(b - a);
    peer += seconds_of(c - b);
  }
  // Bytes a second, each.
  state.counters["ours"] = double(text.size()) * double(state.iterations()) / ours;
  state.counters["peer"] = double(text.size()) * double(state.iterations()) / peer;
  state.SetLabel("bytes/s: scrub_user_paths vs std::regex_replace, 48 KiB log tail");
}
BENCHMARK(BM_ScrubVsRegex)->Unit(benchmark::kMicrosecond);

void BM_GameStateVsLock(benchmark::State& state) {
  const std::string rules = "retail";
  // This first call sets the values outside the clock, so each timed call repeats what is already
  // set.
  report_set_game_state(31, false, rules);
  std::mutex m;
  // A thousand calls between two clock readings make the cost of reading the clock small beside
  // them.
  constexpr int kRound = 1000;
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto a = std::chrono::steady_clock::now();
    for (int i = 0; i < kRound; ++i) report_set_game_state(31, false, rules);
    auto b = std::chrono::steady_clock::now();
    for (int i = 0; i < kRound; ++i) {
      m.lock();
      benchmark::ClobberMemory();
      m.unlock();
    }
    auto c = std::chrono::steady_clock::now();
    ours += seconds_of(b - a);
    peer += seconds_of(c - b);
  }
  // An iteration makes 1,000 calls, so 500 iterations in 0.01 s give 50,000,000 calls a second.
  state.counters["ours"] = kRound * double(state.iterations()) / ours;
  state.counters["peer"] = kRound * double(state.iterations()) / peer;
  state.SetLabel("calls/s: report_set_game_state unchanged vs a mutex lock and unlock");
}
BENCHMARK(BM_GameStateVsLock);

}  // namespace
BENCHMARK_MAIN();
