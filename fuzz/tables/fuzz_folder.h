// One scratch data folder per process whose every start table is the
// fuzzer's input, so each row reader of a loader sees the same text.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& fuzz_data_folder(const uint8_t* data, size_t size) {
  static const std::string root = [] {
    // Never removed: under TMPDIR, the harness's own folder that run-fuzz.sh
    // empties before each run.
    std::string tmpl = (std::filesystem::temp_directory_path() / "dusk-tables-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    const std::string r = tmpl;
    std::filesystem::create_directories(r + "/tables");
    return r;
  }();
  static const char* const kFiles[] = {
      "opponents",    "pilots",         "vantoors",         "identities",   "teams", "tournaments", "tournament_rules",
      "bodies",       "legs",           "arm_weapons",      "back_weapons", "chips", "options",     "event_triggers",
      "day_schedule", "opponent_pools", "tournament_groups"};
  for (const char* name : kFiles) {
    if (FILE* f = std::fopen((root + "/tables/" + name + ".sexp").c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  }
  return root;
}
