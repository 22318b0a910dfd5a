// Kept apart from the library so the cook can ask it without depending on the
// library, which itself runs the cook.
#include "src/packs/pack_library.h"

bool load_fresh_pack(const CookSettings& settings, const PackPlan& plan, const PlanPack& pack, PackFile& file) {
  std::string scratch;
  return load_pack_file(pack_path(settings.cache_dir, pack.name), file, scratch) &&
         file.header.plan_hash == pack_plan_hash(plan, pack) && refresh_pack_stamps(file, settings.data_dir);
}

bool pack_is_fresh(const CookSettings& settings, const PackPlan& plan, const PlanPack& pack) {
  PackFile file;
  bool fresh = load_fresh_pack(settings, plan, pack, file);
  file.destroy();
  return fresh;
}
