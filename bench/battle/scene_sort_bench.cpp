// scene_sort_draw_list against std::stable_sort of the same list with the
// same order, on a frame-sized list of mixed keys and depths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "src/battle/draw_lists.h"

namespace {

struct Lists {
  // `shuffled` points into `entries`, which gets its full size up front and must not be resized,
  // or the pointers would dangle.
  std::vector<DrawListEntry> entries;
  DrawList shuffled;
  Lists() : entries(1500) {
    // The fixed seed gives the same list on every run.
    std::mt19937 rng(5);
    const uint32_t keys[] = {0x150000, 0x550000, 0x950000};
    for (auto& e : entries) {
      e.key = keys[rng() % 3];
      e.depth = static_cast<float>(rng() % 4000) * 0.25f;
      shuffled.push_back(&e);
    }
  }
};

const Lists& lists() {
  static const Lists l;
  return l;
}

// Lower keys come first. Within 0x150000, which has neither masked bit, smaller depths lead;
// 0x550000 and 0x950000 each have one, so larger depths lead.
bool before(const DrawListEntry* a, const DrawListEntry* b) {
  if (a->key != b->key) return a->key < b->key;
  if (a->key & 0xC00000u) return a->depth > b->depth;
  return a->depth < b->depth;
}

void BM_SceneSort(benchmark::State& state) {
  DrawList list;
  for (auto _ : state) {
    // Sorting works in place, so each round needs a fresh unsorted copy; both benchmarks time this
    // copy alike.
    list = lists().shuffled;
    scene_sort_draw_list(list);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_SceneSort);

void BM_StableSort(benchmark::State& state) {
  DrawList list;
  for (auto _ : state) {
    list = lists().shuffled;
    std::stable_sort(list.begin(), list.end(), before);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_StableSort);

}  // namespace

BENCHMARK_MAIN();
