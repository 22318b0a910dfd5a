// Kept apart from the library so the cook can ask it without depending on the
// library, which itself runs the cook.
#include "src/packs/pack_library.h"

#include <cstdio>

bool pack_digest_holds(const PackFile& pack) {
  std::string why;
  if (check_pack_digest(pack, why)) return true;
  std::fprintf(stderr, "packs: %s, cooking it again\n", why.c_str());
  std::remove(pack.path.c_str());
  return false;
}

bool load_fresh_pack(const CookSettings& settings, const PackPlan& plan, const PlanPack& pack, PackFile& file) {
  std::string scratch;
  return load_pack_file(pack_path(settings.cache_dir, pack.name), file, scratch) &&
         file.header.plan_hash == pack_plan_hash(plan, pack) && pack_digest_holds(file) &&
         refresh_pack_stamps(file, settings.data_dir);
}

bool pack_is_fresh(const CookSettings& settings, const PackPlan& plan, const PlanPack& pack) {
  PackFile file;
  bool fresh = load_fresh_pack(settings, plan, pack, file);
  file.destroy();
  return fresh;
}
