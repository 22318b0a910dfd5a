#include "src/import/setup.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "src/app/options.h"

bool setup_has_game_data(const Options& options) {
  std::string path = options.data_dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += "manifest.sexp";
  std::error_code ec;  // any error counts as no data
  return std::filesystem::is_regular_file(path, ec);
}

int setup_run_window(const Options& options) {
  std::fprintf(stderr, "setup: no game data in %s (the first-run import is not available yet)\n",
               options.data_dir.c_str());
  return 1;
}
