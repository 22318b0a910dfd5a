// Skipping a chain of ten talks, timed alternately with playing the same
// talks drawn, in the same run so a busy machine slows both alike.
//   BM_SkipChain  state_skip_talk_states over ten talks: `ours` the dry-run
//                 updates a second (script loads included), `peer` drawn
//                 talk_runner_step updates a second, `ratio` ours / peer
//                 (goal 20), `chain_ms` one whole skip (goal: ten skips
//                 inside a 16.7 ms frame, so below 16.7 for the chain)
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/fixtures/talk_files.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int kTalks = 10;

double seconds(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The fixtures' talk files (their font spells HELLO), then ten longer talks.
struct Folder {
  fixtures::DataFolder data{"frontend_bench"};
  Folder() {
    fixtures::write_talk_files(data, 8);
    std::string text;
    for (int i = 0; i < kTalks; ++i) {
      text += "(text " + std::to_string(i + 1) + " \"HELLO HELLO HALO\nOH HELLO{press}\")\n";
      char name[16];
      std::snprintf(name, sizeof name, "talk_%02x", 0x30 + i);
      std::string script = "(script " + std::string(name) + " (state " + std::to_string(0x30 + i) + ")\n";
      for (int k = 0; k < 6; ++k)
        script += "  (text " + std::to_string(i + 1) + " (at 64 320) (speed 2) (color 0xFFFFFFFF))\n  (wait 60)\n";
      data.write("scripts/" + std::string(name) + ".sexp", script + "  (end))\n");
    }
    data.write("text/talk.sexp", text);
  }
};

// Ten rows for leaving 1 for 2, each played once in turn.
StoryTables chain_tables() {
  StoryTables t;
  t.triggers.resize(110);
  for (int i = 0; i < kTalks; ++i) {
    EventTrigger& r = t.triggers[static_cast<size_t>(i)];
    r.state = 0x30 + i;
    r.src = 1;
    r.dst = 2;
  }
  return t;
}

void BM_SkipChain(benchmark::State& state) {
  static Folder folder;
  auto world = std::make_unique<World>();
  auto fe = std::make_unique<FrontEnd>();
  Ui ui;
  ui.data_folder = folder.data.root;
  std::string font_error;
  if (!talk_load_font_atlas(ui.font, ui.data_folder, font_error)) {
    state.SkipWithError(font_error.c_str());
    return;
  }
  fe->world = world.get();
  fe->story_tables = chain_tables();
  fe->talk_view.font = &ui.font;
  fe->conversations_skipped = true;

  std::vector<TalkScript> scripts(kTalks);
  int64_t updates = 0;
  for (int i = 0; i < kTalks; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "talk_%02x", 0x30 + i);
    std::string error;
    if (!talk_load_script(scripts[static_cast<size_t>(i)], ui.font, ui.data_folder, name, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    updates += talk_dry_run(scripts[static_cast<size_t>(i)], fe->talk_view, 0);
  }

  double ours = 0, peer = 0;
  std::vector<SpriteItem> draw;
  std::vector<int> cues;
  for (auto _ : state) {
    world->story = StoryProgress{};
    world->story.talk_src = 1;
    world->story.talk_dst = 2;
    std::FILE* keep = stdout;  // the skip lines are not what is timed
    stdout = std::fopen("/dev/null", "w");
    auto t0 = clock_type::now();
    const int32_t n = state_skip_talk_states(*fe, ui, 0x30);
    auto t1 = clock_type::now();
    std::fclose(stdout);
    stdout = keep;
    if (n != 2) state.SkipWithError("the chain did not end at its destination");
    ours += seconds(t0, t1);

    auto t2 = clock_type::now();
    const uint8_t input[2] = {1, 0};
    for (const TalkScript& s : scripts) {
      TalkRunner runner;
      talk_runner_start(runner, 0, 1);
      do {
        draw.clear();
        cues.clear();
      } while (talk_runner_step(runner, s, fe->talk_view, input, draw, cues) != 0);
    }
    auto t3 = clock_type::now();
    benchmark::DoNotOptimize(draw.data());
    peer += seconds(t2, t3);
  }
  const double n = static_cast<double>(state.iterations()) * static_cast<double>(updates);
  state.counters["ours"] = n / ours;
  state.counters["peer"] = n / peer;
  state.counters["ratio"] = peer / ours;
  state.counters["chain_ms"] = ours * 1e3 / static_cast<double>(state.iterations());
  state.SetLabel("talk updates/s; peer: drawn talk_runner_step");
}
BENCHMARK(BM_SkipChain);

}  // namespace
BENCHMARK_MAIN();
