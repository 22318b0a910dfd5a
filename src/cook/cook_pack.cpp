// One pack's items, read from the data folder and serialised into its builder.
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/fs.h"
#include "src/cook/pack_cook_internal.h"
#include "src/cook/pack_plan.h"
#include "src/cook/pc_art.h"
#include "src/cook/plan/plan_readers.h"

namespace {

// Returns true with empty output for an empty file. A failed open leaves the output as it was,
// while a read error returns false with the bytes read so far still in it.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  // A zero count from fread means either the end or an error, so the stream is asked which before
  // it is closed.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The model's buffer file beside it: "x.gltf" -> "x.bin".
std::string companion_buffer(const std::string& name) {
  // Cuts five characters, the length of ".gltf", without checking what they are; a shorter name is
  // kept whole.
  std::string stem = name.size() >= 5 ? name.substr(0, name.size() - 5) : name;
  return stem + ".bin";
}

}  // namespace

// Adds the non-picture entries in plan order and only queues the pictures, which the caller's
// second pass cooks. An item that fails sets job.error and returns at once, before the result
// slots are sized, so a job with an error must not get texture tasks.
void cook_pack(PackJob& job, const CookSettings& settings, const PackPlan& plan, const PackPlan* tables) {
  (void)plan;
  if (settings.cancel && settings.cancel->load(std::memory_order_relaxed)) return;
  std::set<std::string> pictures;
  auto add_texture = [&](const std::string& file, bool mips, bool optional) {
    // The first request for a file settles its mips and optional flags, and later ones are
    // dropped. A picture queued by PLAN_TEXTURE therefore stays required when a model names it
    // afterwards.
    if (file.empty() || !pictures.insert(file).second) return;
    job.textures.push_back({file, mips, optional});
  };
  PackBuilder& b = job.builder;
  for (const PlanItem& item : job.pack->items) {
    std::string path = settings.data_dir + "/" + item.name;
    // This range test relies on the table kinds being neighbours in the enum; the cases for them
    // below dereference tables without another check.
    if (item.kind >= PLAN_ASSET_MANIFEST && item.kind <= PLAN_PACK_PLAN && !tables) {
      job.error = "the core pack is cooked only from data/'s tables (cook_all)";
      return;
    }
    switch (item.kind) {
      case PLAN_TEXTURE:
      case PLAN_UI_IMAGE:
        add_texture(item.name, item.kind == PLAN_TEXTURE, false);
        break;
      case PLAN_MODEL_SET: {
        ModelSet set;
        // Both files are noted before the reader runs, so that the stamps are not newer than the
        // bytes that go into the pack.
        b.note_before_read(settings.data_dir, item.name);
        b.note_before_read(settings.data_dir, companion_buffer(item.name));
        if (!read_gltf_model(settings.data_dir, item.name, set, job.error)) return;
        // The names are cleared before the set is serialised, so neither the entry nor the picture
        // loop below sees them; add_texture ignores an empty name.
        if (item.untextured == 1) {
          for (SlotModel& m : set.models) {
            for (ModelSection& s : m.sections) s.texture.clear();
          }
        }
        b.add_model_set(PACK_MODEL_SET, item.asset, item.name, set);
        b.sources.push_back(item.name);
        std::string buffer = companion_buffer(item.name);
        std::error_code ec;
        // The error_code form doesn't throw: a failed check counts as no buffer file, and the
        // buffer is then not listed as a source.
        if (std::filesystem::exists(settings.data_dir + "/" + buffer, ec)) b.sources.push_back(buffer);
        for (const SlotModel& m : set.models) {
          // Model pictures are optional: one that can't be loaded is reported and left out by
          // cook_finish_pack instead of failing the pack.
          for (const ModelSection& s : m.sections) add_texture(s.texture, true, true);
        }
        break;
      }
      case PLAN_MOTION_SET: {
        MotionSet set;
        b.note_before_read(settings.data_dir, item.name);
        if (!pack_cook_read_motion_sexp(path, set, job.error)) return;
        b.add_motion_set(PACK_MOTION_SET, item.asset, item.name, set);
        b.sources.push_back(item.name);
        break;
      }
      case PLAN_COLLISION_GRID: {
        CollisionGrid grid;
        b.note_before_read(settings.data_dir, item.name);
        if (!pack_cook_read_collision_sexp(path, grid, job.error)) return;
        b.add_collision_grid(PACK_COLLISION_GRID, item.asset, item.name, grid);
        b.sources.push_back(item.name);
        break;
      }
      case PLAN_SEXP_TABLE: {
        std::vector<uint8_t> bytes;
        b.note_before_read(settings.data_dir, item.name);
        if (!read_whole_file(path, bytes)) {
          job.error = "can't read " + path;
          platform_note_read_failure(job.error, path);
          return;
        }
        b.add_entry(PACK_SEXP_TABLE, -1, item.name, std::move(bytes));
        b.sources.push_back(item.name);
        break;
      }
      case PLAN_ASSET_MANIFEST:
        b.add_manifest(PACK_MANIFEST, -1, "", tables->manifest);
        break;
      case PLAN_STAGE_TABLE:
        b.add_stage_table(PACK_STAGE_TABLE, -1, "", tables->stages);
        break;
      case PLAN_FIGHTER_TABLE:
        b.add_fighter_table(PACK_FIGHTER_TABLE, -1, "", tables->fighters);
        break;
      case PLAN_PACK_PLAN:
        b.add_plan(PACK_PLAN, -1, "", *tables);
        // Taken before the plan was built, these are the earliest notes.
        if (job.run && job.run->plan_stamps) {
          // Replaces a stamp the builder already holds for the file, where emplace would keep the
          // later one.
          for (const auto& [file, stamp] : *job.run->plan_stamps) b.read_stamps.insert_or_assign(file, stamp);
        }
        b.sources.insert(b.sources.end(), tables->sources.begin(), tables->sources.end());
        break;
      case PLAN_PC_ART: {
        std::vector<uint8_t> text;
        std::vector<std::string> names;
        b.note_before_read(settings.data_dir, "ui/images.sexp");
        if (!cook_pc_art(settings.data_dir, text, names, job.error)) return;
        b.add_entry(PACK_SEXP_TABLE, -1, item.name, std::move(text));
        b.sources.push_back("ui/images.sexp");
        b.sources.insert(b.sources.end(), names.begin(), names.end());
        break;
      }
      default:
        break;
    }
  }
  size_t n = job.textures.size();
  // Sized once, before any texture task starts, so that workers can fill their own elements
  // without the vectors moving.
  job.results.resize(n);
  job.texture_errors.resize(n);
  job.picture_stamps.resize(n);
  job.remaining.store(static_cast<int32_t>(n));
  // Without pictures no task would ever count remaining down to zero, so the pack is finished
  // here.
  if (n == 0) cook_finish_pack(job);
}
