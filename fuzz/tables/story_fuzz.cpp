// A file's text as every story table: loads or fails, never crashes, and
// every loaded table holds exactly its fixed row count.
#include <cstdlib>

#include "fuzz/tables/fuzz_folder.h"
#include "src/tables/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StoryTables s;
  std::string error;
  if (tables_load_story(s, fuzz_data_folder(data, size), error)) {
    if (s.triggers.size() != kTriggerRows || s.pools.size() != kPoolRows) std::abort();
  }
  (void)s.trigger_for_state(159);
  return 0;
}
