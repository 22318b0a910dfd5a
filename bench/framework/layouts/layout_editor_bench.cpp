// One frame of the layout editor while a drag runs over a 500-object layout,
// against copying that UiLayout alone in the same run (the copy the frame
// makes for change detection is the floor). Goal: at most 2x the copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "framework/layouts/layout_editor.h"

namespace {

lumek::UiLayout big_layout() {
  lumek::UiLayout l = lumek::lumek_make_layout(12345678, "bench", 1920, 1080);
  for (int i = 0; i < 500; ++i) {
    const float x = static_cast<float>(i % 25) / 25.0f, y = static_cast<float>(i / 25) / 20.0f;
    l.objects.push_back({i + 1, "object " + std::to_string(i), x, y, 0.03f, 0.04f});
  }
  return l;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_DragVsCopy(benchmark::State& state) {
  const lumek::LayoutRect view{0, 0, 1920, 1080};
  lumek::UiLayout layout = big_layout();
  lumek::LayoutEditorState s;
  s.grid = 0.001f;
  lumek::layout_history_record(s, layout);
  lumek::LayoutEditorInput in;
  in.left_down = true;
  in.mouse_x = 0.5f * 1920 + 10;  // inside object 263 of the middle row
  in.mouse_y = 0.65f * 1080 + 10;
  lumek::layout_editor_interact(s, layout, in, view);
  if (!s.drag_active) state.SkipWithError("the press started no drag");

  const lumek::UiLayout source = layout;
  const int kCopies = 2000;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCopies; ++i) {
    lumek::UiLayout copy = source;
    benchmark::DoNotOptimize(copy.objects.data());
  }
  const double copy_s = seconds_since(t0) / kCopies;

  int64_t frames = 0, changed = 0;
  t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    in.mouse_x += (frames & 1) ? -40.0f : 40.0f;  // back and forth: the layout changes every frame
    changed += lumek::layout_editor_interact(s, layout, in, view).layout_changed ? 1 : 0;
    ++frames;
  }
  const double frame_s = seconds_since(t0) / static_cast<double>(frames);
  state.counters["ours"] = 1.0 / frame_s;  // drag frames a second
  state.counters["peer"] = 1.0 / copy_s;   // layout copies a second
  state.counters["changed_share"] = static_cast<double>(changed) / static_cast<double>(frames);
}
BENCHMARK(BM_DragVsCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
