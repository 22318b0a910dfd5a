// Runs n jobs on worker threads and takes their results on the calling
// thread in job order, so files, forms and lines come out as one thread
// would make them. At most twice the workers' jobs are in flight, which
// bounds memory to a few decoded sounds.
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>

#include "tools/extract/source/extract_workers.h"

// make(i) runs on a worker (or inline with one worker) and must only read
// shared state; take(i, result) runs on the caller in order, and a false
// stops further jobs (those in flight are still waited for).
template <class Make, class Take>
bool audio_run_ordered(int32_t workers, uint64_t n, Make make, Take take) {
  using Result = decltype(make(uint64_t{0}));
  if (workers <= 1) {
    for (uint64_t i = 0; i < n; ++i) {
      Result r = make(i);
      if (!take(i, r)) return false;
    }
    return true;
  }
  ExtractWorkers pool(workers);
  std::deque<std::pair<uint64_t, std::future<Result>>> pending;
  const size_t in_flight = static_cast<size_t>(workers) * 2;
  bool ok = true;
  auto take_oldest = [&] {
    auto [i, future] = std::move(pending.front());
    pending.pop_front();
    Result r = future.get();
    if (ok) ok = take(i, r);
  };
  for (uint64_t i = 0; i < n && ok; ++i) {
    while (pending.size() >= in_flight && ok) take_oldest();
    if (!ok) break;
    auto task = std::make_shared<std::packaged_task<Result()>>([&make, i] { return make(i); });
    pending.emplace_back(i, task->get_future());
    pool.add([task] { (*task)(); });
  }
  while (!pending.empty()) take_oldest();
  return ok;
}
