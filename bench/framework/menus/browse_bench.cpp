// The Browse Servers page's build over 1,000 listed rooms with a search text
// (the filter, the paging and the rows shown), against lower-casing the same
// joined "name host code" texts and searching them with std::string::find in
// the same run: ours and peer in passes a second (goal: ours within 2x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "bench/framework/started_framework.h"
#include "framework/lumek/menu_pages.h"

namespace {

constexpr int kRooms = 1000;
constexpr const char* kSearch = "Night 4";

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_BrowseBuildVsFind(benchmark::State& state) {
  lumek_bench::StartedFramework fw("browse-bench");
  if (!fw.ok()) return state.SkipWithError("no temporary folder");
  lumek::FrameworkContext& ctx = fw.context();
  lumek::SessionState& s = ctx.session;
  for (int k = 0; k < kRooms; ++k) {
    lumek::RoomInfo r;
    r.room_code = "CODE" + std::to_string(k);
    r.session_name = (k % 3 ? "Night Shift " : "Morning Run ") + std::to_string(k);
    r.host_name = "Host Player " + std::to_string(k % 97);
    r.max_players = 8;
    r.current_players = k % 9;
    r.session.connection_candidates.push_back({1, 100, "10.0.0.1:4000", "LAN", ""});
    s.rooms.push_back(r);
  }
  s.next_room_list = 1e18;  // the list stays as set: no refresh while measuring
  ctx.ensure_defaults();
  lumek::menu_stack_push(ctx.menu_stack, lumek::kPageBrowseServers);
  lumek::MenuStackEntry& top = ctx.menu_stack.stack.back();
  static_cast<lumek::SessionPageState*>(top.state)->search_text = kSearch;
  lumek::MenuContext mctx{&ctx, &ctx.menu_stack, 1280, 720, 0, lumek::kPageBrowseServers, top.state};
  lumek::MenuBuild out;

  lumek::menu_build_browse_servers(out, mctx);
  long passes = 0;
  size_t shown = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    lumek::menu_build_browse_servers(out, mctx);
    shown += out.item_count;
    ++passes;
  }
  const double ours_s = seconds_since(t0);

  // The peer: the joined texts made once, then lower-cased and searched each pass.
  std::vector<std::string> joined;
  for (const lumek::RoomInfo& r : s.rooms) joined.push_back(r.session_name + " " + r.host_name + " " + r.room_code);
  std::string needle = kSearch;
  std::transform(needle.begin(), needle.end(), needle.begin(), [](unsigned char c) { return std::tolower(c); });
  size_t found = 0;
  std::string lowered;
  const auto t1 = std::chrono::steady_clock::now();
  for (long p = 0; p < passes; ++p) {
    for (const std::string& j : joined) {
      lowered = j;
      std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
      found += lowered.find(needle) != std::string::npos;
    }
  }
  const double peer_s = seconds_since(t1);
  benchmark::DoNotOptimize(shown);
  benchmark::DoNotOptimize(found);

  state.counters["ours"] = static_cast<double>(passes) / ours_s;
  state.counters["peer"] = static_cast<double>(passes) / peer_s;
}
BENCHMARK(BM_BrowseBuildVsFind)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
