// tables/effects.sexp from fuzzed text: the load succeeds or fails with a
// message, never crashes; a loaded table then runs the emitter pool for a
// few updates on every effect set, so that any definition it accepts moves
// its particles without undefined behaviour, hangs or unbounded growth.
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/effects/effects_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static EffectsSystem* fx = [] {
    EffectsPtr made;
    std::string error;
    if (!fx_create(made, error)) std::abort();
    return made.release();  // one system for the run, as a fight keeps one
  }();
  const lsexp::SexpDocument doc = lsexp::sexp_parse(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string error;
  if (!load_effects_table_doc(doc, fx->table, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  fx_start_fight(*fx, 0, 0);
  for (size_t s = 0; s < fx->table.effect_sets.size() && s < 200; ++s)
    fx_pool_start_set(fx->pool, static_cast<int32_t>(s), {0, 1, 0}, {0, 1, 0});
  // At most the live particles and each update's bounded spawns (with a
  // streak's eight children), two billboards apiece.
  const size_t most = size_t{kFxEmitters} * (kFxParticles + size_t{kFxSpawnLimit} * 9) * 2;
  for (int u = 0; u < 4; ++u) {
    fx_pool_update(fx->pool);
    if (fx->pool.billboards.size() > most) std::abort();
  }
  return 0;
}
