/*
 * Cooks a list of packs in two parallel passes. The first runs cook_pack on every job, which
 * serialises the plain items and lists the pictures; the second cooks the pictures of all packs as
 * one list of tasks. Each job counts its pictures down, and the thread that ends the last one
 * gathers the results and writes the pack. Both passes share one PackCookRun for settings,
 * cancelling and totals. An error stays with its job, so the other packs are still written.
 */
#include "src/cook/pack_cook.h"
#include "src/cook/pack_cook_internal.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include <SDL_thread.h>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/time.h"
#include "src/cook/cook_texture.h"
#include "src/cook/pack_plan.h"
#include "src/packs/pack_library.h"

namespace {

// Runs body(i) for i in [0, n) on the calling thread plus min(n, workers) - 1
// threads, taking indexes from one atomic counter; joins them all.
template <typename Body>
void run_pool(size_t n, int32_t workers, Body body) {
  std::atomic<size_t> next{0};
  auto loop = [&] {
    for (;;) {
      // Each index is handed out once. The counter runs past n by one for each thread that finds
      // no work left, which does no harm.
      size_t i = next.fetch_add(1);
      if (i >= n) return;
      body(i);
    }
  };
  size_t extra = 0;
  // The calling thread works too, hence the minus 1: 3 items and 8 workers start 2 threads. The
  // test for n keeps an empty list from wrapping below zero.
  if (n > 0 && workers > 1) extra = std::min(n, static_cast<size_t>(workers)) - 1;
  std::vector<std::thread> threads;
  threads.reserve(extra);
  for (size_t t = 0; t < extra; ++t) {
    try {
      threads.emplace_back([&] {
        loop();
        SDL_TLSCleanup();  // a failed picture load leaves SDL's error text in this thread's storage
      });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones started and this one do the work
    }
  }
  loop();
  for (std::thread& t : threads) t.join();
}

PackWriteHook g_write_hook = nullptr;

}  // namespace

// The hook is a plain pointer that cook_finish_pack reads on worker threads without a lock, so set
// it before a run starts.
void pack_cook_set_write_hook(PackWriteHook hook) { g_write_hook = hook; }

// A positive request is taken as it is; the cap of 16 applies only to the automatic count. The
// lower bound matters because hardware_concurrency may return 0.
int32_t cook_worker_count(int32_t threads) {
  if (threads > 0) return threads;
  // Asked once: the count reads a system file each time, and the extract
  // families ask on their quickest paths.
  static const int32_t machine = static_cast<int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  return machine;
}

// Falls back to the automatic worker count when the platform gives no positive number, and never
// exceeds it.
int32_t cook_usable_cores() {
  static const int32_t usable = [] {
    const int32_t n = platform_usable_cpu_count();
    return n > 0 ? std::min(n, cook_worker_count(0)) : cook_worker_count(0);
  }();
  return usable;
}

// Runs once per pack, on the thread that ended its last picture, or from cook_pack if it has none.
// A cancelled run or an earlier error writes nothing.
void cook_finish_pack(PackJob& job) {
  PackCookRun& run = *job.run;
  if (run.cancelled() || !job.error.empty()) return;
  for (size_t t = 0; t < job.textures.size(); ++t) {
    const TextureJob& tex = job.textures[t];
    if (!job.texture_errors[t].empty()) {
      // A skipped picture gets neither an entry nor a source line; a required one fails the whole
      // pack.
      if (tex.optional) {
        std::fprintf(stderr, "cook: %s: %s (skipped)\n", job.pack->name.c_str(), job.texture_errors[t].c_str());
        continue;
      }
      job.error = job.texture_errors[t];
      return;
    }
    // emplace keeps a stamp already noted for this file.
    if (job.picture_stamps[t]) job.builder.read_stamps.emplace(tex.file, *job.picture_stamps[t]);
    CookedTexture& r = job.results[t];
    // Only the block bytes are moved out; the format and sizes of r are still read below.
    PackBuilderEntry& e = job.builder.add_entry(PACK_TEXTURE, -1, tex.file, std::move(r.blocks));
    e.record.kind_word0 = static_cast<uint32_t>(r.format);
    e.record.kind_word1 = r.width;
    e.record.kind_word2 = r.height;
    e.record.kind_word3 = r.levels;
    job.builder.sources.push_back(tex.file);
  }
  if (g_write_hook) g_write_hook(job);
  uint64_t size = 0;
  bool ok = job.builder.write(pack_path(run.settings->cache_dir, job.pack->name), run.settings->data_dir,
                              pack_plan_hash(*run.plan, *job.pack), size, job.error);
  // All jobs live until the run ends, so the pack's data is released now to keep memory down.
  job.builder = PackBuilder{};
  job.results.clear();
  job.results.shrink_to_fit();
  if (ok) {
    run.bytes.fetch_add(static_cast<int64_t>(size));
    run.packs.fetch_add(1);
  }
}

bool cook_packs(const CookSettings& settings, const PackPlan& plan, const PackPlan* tables,
                const std::vector<const PlanPack*>& packs, CookStats& stats, std::string& error) {
  return cook_packs_noted(settings, plan, tables, packs, nullptr, stats, error);
}

bool cook_packs_noted(const CookSettings& settings, const PackPlan& plan, const PackPlan* tables,
                      const std::vector<const PlanPack*>& packs,
                      const std::unordered_map<std::string, SourceStamp>* plan_stamps, CookStats& stats,
                      std::string& error) {
  uint64_t start = platform_ticks_ns();
  int32_t workers = cook_worker_count(settings.threads);
  std::error_code ec;
  std::filesystem::create_directories(settings.cache_dir, ec);  // the pack writes report a failure
  cook_init_encoders();

  // Jobs point at this local, which is sound because both pools join their threads before the
  // function returns.
  PackCookRun run;
  run.settings = &settings;
  run.plan = &plan;
  run.plan_stamps = plan_stamps;
  std::vector<std::unique_ptr<PackJob>> jobs;
  jobs.reserve(packs.size());
  for (const PlanPack* p : packs) {
    auto job = std::make_unique<PackJob>();
    job->pack = p;
    job->run = &run;
    jobs.push_back(std::move(job));
  }
  if (!settings.quiet && !jobs.empty()) {
    std::printf("cook: %zu of %zu packs to %s on %d threads\n", jobs.size(), plan.packs.size(),
                settings.cache_dir.c_str(), workers);
    std::fflush(stdout);
  }

  run_pool(jobs.size(), workers, [&](size_t i) { cook_pack(*jobs[i], settings, plan, tables); });

  // Built only after the first pass, since the picture lists aren't known earlier. One list over
  // all packs lets a worker that is done with a small pack help with a large one.
  std::vector<TextureTask> tasks;
  for (size_t j = 0; j < jobs.size(); ++j) {
    // cook_pack returned early here, so the job may have queued pictures but has no result slots.
    if (!jobs[j]->error.empty()) continue;
    for (size_t t = 0; t < jobs[j]->textures.size(); ++t) {
      tasks.push_back({static_cast<uint32_t>(j), static_cast<uint32_t>(t)});
    }
  }
  run_pool(tasks.size(), workers, [&](size_t i) {
    PackJob& job = *jobs[tasks[i].pack];
    uint32_t t = tasks[i].texture;
    // After a cancel the remaining tasks skip the cooking but still count down.
    if (!run.cancelled()) {
      const TextureJob& tex = job.textures[t];
      SourceStamp before;
      if (stat_before_read(settings.data_dir + "/" + tex.file, before)) job.picture_stamps[t] = before;
      cook_asset(settings.data_dir + "/" + tex.file, pack_plan_find_texture(plan, tex.file), tex.mips, job.results[t],
                 job.texture_errors[t]);
    }
    // acq_rel: the finishing thread sees every other worker's slots of this pack.
    if (job.remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) cook_finish_pack(job);
  });

  int32_t written = run.packs.load();
  int64_t bytes = run.bytes.load();
  double seconds = static_cast<double>(platform_ticks_ns() - start) / 1e9;
  // The plan's size is set while the other figures are added, so one CookStats can sum several
  // runs; a cancelled run counts too.
  stats.plan_packs = static_cast<int32_t>(plan.packs.size());
  stats.packs_cooked += written;
  stats.textures += static_cast<int32_t>(tasks.size());
  stats.bytes_written += bytes;
  stats.seconds += seconds;

  if (run.cancelled()) {
    error = "cancelled";
    return false;
  }
  // The result is the jobs' own: a caller's string that already held text
  // keeps it, and still learns that the cook went well.
  bool failed = false;
  for (const auto& job : jobs) {
    if (job->error.empty()) continue;
    failed = true;
    platform_report("cook: " + job->pack->name + ": " + job->error);
    if (error.empty()) error = job->pack->name + ": " + job->error;
  }
  if (!settings.quiet && !jobs.empty()) {
    std::printf("cook: %d packs, %zu textures, %.1f MB in %.2f s\n", written, tasks.size(),
                static_cast<double>(bytes) / 1048576.0, seconds);
    std::fflush(stdout);
  }
  return !failed;
}

// Cooks what is out of date, or everything with force. The plan is also passed as the tables,
// which lets the core pack be cooked. The extra builder is never written; it only collects the
// stamps taken before the plan is read.
bool pack_cook_stale(const CookSettings& settings, CookStats& stats, std::string& error) {
  // The plan's tables are read here, well before the core pack is written.
  PackBuilder noted;
  for (const std::string& file : pack_plan_source_files()) noted.note_before_read(settings.data_dir, file);
  PackPlan plan;
  if (!build_pack_plan(settings, plan, error)) return false;
  std::vector<const PlanPack*> kept;
  for (const PlanPack& p : plan.packs) {
    // The pointers go into plan.packs, so the plan must stay unchanged until the cook is over.
    if (settings.force || !pack_is_fresh(settings, plan, p)) kept.push_back(&p);
  }
  return cook_packs_noted(settings, plan, &plan, kept, &noted.read_stamps, stats, error);
}

// All names are looked up before any cooking, so one unknown name means that nothing is written.
// The core pack is refused because no tables are passed on.
bool cook_named_packs(const CookSettings& settings, const PackPlan& plan, const std::vector<std::string>& names,
                      CookStats& stats, std::string& error) {
  std::vector<const PlanPack*> found;
  for (const std::string& name : names) {
    const PlanPack* p = pack_plan_find_pack(plan, name);
    if (!p || name == "core") {
      error = "no pack " + name + " in the plan";
      return false;
    }
    found.push_back(p);
  }
  return cook_packs(settings, plan, nullptr, found, stats, error);
}
