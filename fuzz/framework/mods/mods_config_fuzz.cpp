// mods_enabled.lisp texts from arbitrary bytes: the reader never crashes,
// and an enabled set is only ever named by a non-empty enabled list.
#include <cstdint>
#include <string>

#include "framework/mods/mods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  lumek::ModsConfig config;
  if (!lumek::mods_config_parse(text, config)) return 0;
  if (!config.has_enabled_list && !config.enabled.empty()) __builtin_trap();
  return 0;
}
