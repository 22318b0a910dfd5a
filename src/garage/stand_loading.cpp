// The stand's model cache and its background loads: assembly on the main
// thread, the pack reads on one worker task, the uploads back on the main
// thread when the result is taken.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "src/app/perf.h"
#include "src/battle/scenery.h"
#include "src/garage/model_stand.h"
#include "src/packs/pack_library.h"
#include "src/ui/ui_kit.h"

namespace {

// An id outside the list, such as the -1 of an unset part, reads as -1 and so still fills its
// place in the key.
int32_t entry_at(const std::vector<int32_t>& list, int32_t id) {
  return id >= 0 && static_cast<size_t>(id) < list.size() ? list[static_cast<size_t>(id)] : -1;
}

// The chip is left out: a row with only a chip has nothing to draw.
bool any_part(const BuildRow& r) {
  return r.body >= 0 || r.leg >= 0 || r.arm_a >= 0 || r.arm_b >= 0 || r.back_a >= 0 || r.back_b >= 0;
}

StandBuildRow stand_row(const BuildRow& r) {
  StandBuildRow row;
  row.body = r.body;
  row.leg = r.leg;
  row.weapons[0] = r.arm_a;
  row.weapons[1] = r.arm_b;
  row.weapons[2] = r.back_a;
  row.weapons[3] = r.back_b;
  row.colour = r.colour;
  row.sticker = r.sticker;
  row.name = "stand";
  return row;
}

// A failed key is not requested again by garage_stand_model, so a broken machine is logged once
// instead of on each call.
void fail_key(ModelStand& s, const std::string& key, const std::string& why) {
  std::fprintf(stderr, "model stand: %s\n", why.c_str());
  s.failed.insert(key);
}

std::string exception_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

// A launcher set on the stand replaces std::async. The explicit async policy matters: a deferred
// task would never report ready to the zero-second wait in garage_stand_begin.
std::future<bool> launch_worker(ModelStand& s, std::function<bool()> work) {
  if (s.launch) return s.launch(std::move(work));
  return std::async(std::launch::async, std::move(work));
}

// Assembles the waiting request and starts its worker; a failure of either
// fails the key and leaves no load running.
void start_request(Ui& ui, ModelStand& s) {
  s.request.pending = false;
  // The last build row is scratch space for the stand, overwritten by each request, so the list
  // must not be empty here.
  s.fighters.builds.back() = s.request.row;
  auto load = std::make_unique<StandLoad>();
  load->key = s.request.key;
  load->start = run_perf_now();
  load->model = std::make_unique<MachineModel>();
  std::string error;
  const int32_t build = static_cast<int32_t>(s.fighters.builds.size()) - 1;
  if (!scene_assemble_machine_model(*load->model, load->job, s.fighters, build, s.manifest, *ui.packs, error,
                                    s.request.loose)) {
    fail_key(s, load->key, error);
    return;
  }
  // The worker gets raw pointers into heap objects owned by the StandLoad. Moving the unique_ptr
  // into the stand leaves their addresses unchanged, but the load must outlive the task.
  MachineModel* model = load->model.get();
  MachineSources* job = &load->job;
  try {
    load->result = launch_worker(s, [model, job] { return scene_load_machine_data(*model, *job); });
  } catch (...) {
    fail_key(s, load->key, exception_text(std::current_exception()));
    scene_release_machine_model(load->job, *ui.packs);
    return;
  }
  // Published only once the worker is launched, so a load held by the stand has a result to wait
  // for.
  s.load = std::move(load);
}

}  // namespace

bool ModelStand::idle() const { return !load && !request.pending; }

// Builds the key from part classes, not part ids, so parts sharing a class share one cached model.
// The chip does not enter it, and " parts" keeps a loose set apart from a whole machine. Eight
// numbers of up to 11 characters, seven spaces, the suffix and the terminator need 102 bytes.
std::string garage_stand_key(const ModelStand& s, const BuildRow& r, bool loose) {
  const FighterTable& t = s.fighters;
  char text[112];
  std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d%s", entry_at(t.body_classes, r.body),
                entry_at(t.leg_classes, r.leg), entry_at(t.arm_classes, r.arm_a), entry_at(t.arm_classes, r.arm_b),
                entry_at(t.back_classes, r.back_a), entry_at(t.back_classes, r.back_b), r.colour, r.sticker,
                loose ? " parts" : "");
  return text;
}

// Never waits for a load: it returns the cached model or null, and the caller asks again later.
// Null with pending set means a load is on its way; null without it means no parts, a stand not
// ready or a failed key.
const MachineModel* garage_stand_model(Ui& ui, ModelStand& s, const BuildRow& row, bool need_chip, bool* whole_out,
                                       bool* pending_out) {
  const bool whole = row.body >= 0 && row.leg >= 0 && (!need_chip || row.chip >= 0);
  if (whole_out) *whole_out = whole;
  if (pending_out) *pending_out = false;
  if (!any_part(row) || !s.ready) return nullptr;
  const std::string key = garage_stand_key(s, row, !whole);
  if (auto it = s.cache.find(key); it != s.cache.end()) return it->second.get();
  if (s.failed.count(key)) return nullptr;
  if (pending_out) *pending_out = true;
  if (s.load && s.load->key == key) return nullptr;
  // There is one waiting request, so a newer row replaces one that has not started yet.
  s.request.row = stand_row(row);
  s.request.key = key;
  s.request.loose = !whole;
  s.request.pending = true;
  garage_stand_begin(ui, s);
  return nullptr;
}

void garage_stand_begin(Ui& ui, ModelStand& s) {
  if (!s.ready || !ui.renderer || !ui.packs) return;
  if (s.load) {
    // The zero wait only tests for completion, so a running worker does not stall the caller.
    // Taking a finished result empties the load and lets the waiting request start at once.
    if (s.load->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) garage_stand_poll_load(ui, s);
    if (s.load) return;
  }
  if (!s.request.pending) return;
  start_request(ui, s);
}

// Blocks until the worker is done, because get() waits; garage_stand_begin tests readiness first,
// while garage_stand_wait relies on the blocking.
void garage_stand_poll_load(Ui& ui, ModelStand& s) {
  if (!s.load) return;
  std::unique_ptr<StandLoad> load = std::move(s.load);
  bool ok = false;
  std::string error;
  try {
    // Rethrows whatever the worker threw. The job's error text is read only after this, when the
    // worker no longer writes to it.
    ok = load->result.get();
    error = load->job.error;
  } catch (...) {
    error = exception_text(std::current_exception());
  }
  if (ok) {
    const uint64_t upload_start = run_perf_now();
    if (ui.renderer) scene_upload_machine_textures(*load->model, load->job, *ui.renderer, s.scene->textures);
    const uint64_t end = run_perf_now();
    SDL_Log("load: stand machine %s in %.1f ms (its upload %.1f ms)", load->key.c_str(),
            static_cast<double>(end - load->start) * 1e-6, static_cast<double>(end - upload_start) * 1e-6);
    s.cache[load->key] = std::move(load->model);
  } else {
    fail_key(s, load->key, error);
  }
  // Runs for success and failure alike, and after the upload, which still uses the job.
  if (ui.packs) scene_release_machine_model(load->job, *ui.packs);
}

void garage_stand_wait(Ui& ui, ModelStand& s) {
  // Dropped first so that nothing new is waiting; the running load is then finished and cached or
  // marked failed, leaving the stand idle.
  s.request.pending = false;
  if (s.load) garage_stand_poll_load(ui, s);
}
