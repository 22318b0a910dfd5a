// Route files and key lists over arbitrary text. The first byte picks the
// reader: even, parse_route_keys on the rest; odd, read_script_file on the
// first part as a.route, with the second part as b.route beside it for the
// main file to include.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "fuzz/tables_input.h"
#include "src/app/route.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TablesInput in = fuzz::split_tables_input(data, size);
  if (in.files.empty()) return 0;
  if (in.reader % 2 == 0) {
    uint32_t mask = 0xDEADu;
    std::string text(in.files[0]);
    if (!parse_route_keys(text, mask)) check(mask == 0xDEADu);  // untouched on failure
    return 0;
  }
  const std::string dir = fuzz::scratch_dir() + "/route";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  const char* const names[] = {"a.route", "b.route"};
  for (size_t i = 0; i < 2 && i < in.files.size(); ++i)
    if (fuzz::scratch_file(std::string("route/") + names[i], in.files[i]).empty()) return 0;
  std::vector<RouteStep> steps;
  std::string error;
  if (read_script_file(steps, dir + "/a.route", error)) {
    check(error.empty());
    for (const RouteStep& s : steps) check(!s.action.empty() && !s.where.empty());
  } else {
    check(!error.empty());
  }
  return 0;
}
