/*
 * Opens the core pack, reads the cook plan out of it, then serves other packs by name, cooking one
 * when its cached copy fails a check. Call open before get, which looks names up in that plan.
 * Opened packs stay in a map until dropped, while the core has its own member. The data hash
 * borrows packs through get and drops those it opened itself.
 */
#include "src/packs/pack_library.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "src/cook/pack_cook.h"

PackLibrary::~PackLibrary() {
  packs.clear();
  core.destroy();
}

CookSettings cook_settings_from_library(const PackLibrary& library) {
  CookSettings s;
  s.data_dir = library.data_dir;
  s.cache_dir = library.cache_dir;
  return s;
}

bool PackLibrary::open(const std::string& data_folder, const std::string& cache_folder, std::string& error) {
  data_dir = data_folder;
  cache_dir = cache_folder;
  packs.clear();
  CookSettings settings = cook_settings_from_library(*this);

  std::string scratch;
  core.destroy();
  const std::string core_path = pack_path(cache_dir, "core");
  // The digest needs a loaded file, and stamps are rewritten only once it has held. No plan hash
  // is compared, because the plan is read from this very pack below.
  if (!load_pack_file(core_path, core, scratch) || !pack_digest_holds(core) || !refresh_pack_stamps(core, data_dir)) {
    core.destroy();
    CookStats stats;
    if (!pack_cook_stale(settings, stats, error)) return false;
    // Cooked once: a pack still unreadable or damaged now is not cooked again.
    if (!load_pack_file(core_path, core, error) || !check_pack_digest(core, error)) return false;
  }
  const PackEntry* entry = find_pack_entry(core, PACK_PLAN, -1);
  if (!entry) {
    error = "the core pack has no plan";
    return false;
  }
  PackCursor cursor(core, *entry);
  // Reading goes on with zeros after a short read, so ok is tested once at the end; on failure the
  // plan may be partly filled.
  read_pack_plan(cursor, plan);
  if (!cursor.ok) {
    error = "the core pack's plan is short";
    return false;
  }
  return true;
}

PackFile* PackLibrary::get(const std::string& name, std::string& error) {
  auto it = packs.find(name);
  if (it != packs.end()) return it->second.get();
  // Answered before the plan lookup, so the core never enters the map and drop("core") erases
  // nothing.
  if (name == "core") return &core;
  const PlanPack* entry = pack_plan_find_pack(plan, name);
  if (!entry) {
    error = "no pack " + name + " in the plan";
    return nullptr;
  }
  auto pack = std::make_unique<PackFile>();
  CookSettings settings = cook_settings_from_library(*this);
  if (!load_fresh_pack(settings, plan, *entry, *pack)) {
    pack->destroy();
    CookStats stats;
    if (!cook_named_packs(settings, plan, {name}, stats, error) ||
        !load_pack_file(pack_path(cache_dir, name), *pack, error) || !check_pack_digest(*pack, error)) {
      return nullptr;
    }
  }
  // Moving the unique_ptr into the map leaves the PackFile where it is, so this pointer stays
  // good.
  PackFile* out = pack.get();
  packs.emplace(name, std::move(pack));
  return out;
}

void PackLibrary::drop(const std::string& name) {
  auto it = packs.find(name);
  if (it != packs.end()) packs.erase(it);
}

namespace {

constexpr uint64_t kMixK = 0x9e3779b97f4a7c15ull;

// Multiplication carries bits only upwards, so the shift brings the high half back down.
uint64_t mix(uint64_t h, uint64_t w) {
  uint64_t x = (h ^ w) * kMixK;
  return x ^ (x >> 32);
}

// Mixes the length first, so trailing zero bytes still change the input, then words built low byte
// first, whatever the host's byte order. For n = 11 that is 11, one whole word and the last 3
// bytes in the low 24 bits; for n = 8 the tail word is 0.
uint64_t fold_bytes(uint64_t h, const uint8_t* p, uint64_t n) {
  h = mix(h, n);
  uint64_t whole = n / 8;
  for (uint64_t i = 0; i < whole; ++i) {
    uint64_t w = 0;
    for (int b = 0; b < 8; ++b) w |= static_cast<uint64_t>(p[i * 8 + b]) << (8 * b);
    h = mix(h, w);
  }
  uint64_t w = 0;
  for (uint64_t b = 0; b < n % 8; ++b) w |= static_cast<uint64_t>(p[whole * 8 + b]) << (8 * b);
  return mix(h, w);
}

uint64_t fold_text(uint64_t h, std::string_view s) {
  return fold_bytes(h, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

bool shapes_fights(const std::string& name) {
  for (const char* prefix : {"stage", "leg", "body", "arm_", "back_"}) {
    if (name.compare(0, std::strlen(prefix), prefix) == 0) return true;
  }
  return false;
}

}  // namespace

// Depends on entry order. Textures, kind words and source stamps stay out, so a touched source
// time does not change the hash.
uint64_t data_hash_fold_pack(uint64_t h, const PackFile& pack, DataHashStats& stats) {
  h = fold_text(h, pack.name);
  for (const PackEntry& e : pack.entries) {
    if (e.kind == PACK_TEXTURE) continue;
    h = mix(h, e.kind);
    h = mix(h, static_cast<uint64_t>(static_cast<int64_t>(e.id)));
    h = fold_text(h, pack.string_at(e.name));
    h = fold_bytes(h, pack.entry_data(e), e.data_size);
    stats.entries += 1;
    stats.bytes += e.data_size;
  }
  stats.packs += 1;
  return h;
}

bool PackLibrary::compute_data_hash(DataHashStats& stats, std::string& error) {
  stats = DataHashStats{};
  uint64_t h = 0xcbf29ce484222325ull;
  h = data_hash_fold_pack(h, core, stats);
  for (const PlanPack& p : plan.packs) {
    if (!shapes_fights(p.name)) continue;
    // Packs opened only for hashing are dropped after their turn; those already open stay, as
    // callers may hold pointers to them.
    bool was_open = packs.count(p.name) != 0;
    PackFile* pack = get(p.name, error);
    if (!pack) return false;
    h = data_hash_fold_pack(h, *pack, stats);
    if (!was_open) drop(p.name);
  }
  stats.hash = h;
  return true;
}

void PackLibrary::log_data_hash() {
  auto t0 = std::chrono::steady_clock::now();
  DataHashStats stats;
  std::string error;
  bool ok = compute_data_hash(stats, error);
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
  if (ok) {
    std::printf("data hash: %016llx (%d packs, %d entries, %.1f MB) in %.1f ms\n",
                static_cast<unsigned long long>(stats.hash), stats.packs, stats.entries,
                static_cast<double>(stats.bytes) / 1048576.0, static_cast<double>(ns) / 1e6);
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "data hash: %s\n", error.c_str());
  }
}
