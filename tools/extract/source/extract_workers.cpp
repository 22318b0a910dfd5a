/*
 * Shares one queue among the threads, each asleep on the condition variable until a job arrives or
 * the destructor sets closing_.
 */
#include "tools/extract/source/extract_workers.h"

ExtractWorkers::ExtractWorkers(int32_t count, std::function<void()> on_exit) : on_exit_(std::move(on_exit)) {
  for (int32_t i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
}

ExtractWorkers::~ExtractWorkers() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ExtractWorkers::add(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ExtractWorkers::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
      // Closing alone doesn't end a thread: it leaves only when the queue is empty too, so jobs
      // added earlier still run.
      if (jobs_.empty()) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
  if (on_exit_) on_exit_();
}
