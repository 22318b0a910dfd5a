// A fixed set of threads that the asset-by-asset families hand their
// per-asset jobs to, taken in the order given. The destructor runs what is
// still queued and joins every thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ExtractWorkers {
 public:
  // on_exit, when set, runs on each thread as it ends (a library's
  // per-thread state freed there).
  explicit ExtractWorkers(int32_t count, std::function<void()> on_exit = {});
  ~ExtractWorkers();
  ExtractWorkers(const ExtractWorkers&) = delete;
  ExtractWorkers& operator=(const ExtractWorkers&) = delete;
  void add(std::function<void()> job);

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::function<void()> on_exit_;
  std::vector<std::thread> threads_;
};
