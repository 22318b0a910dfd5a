#include "src/import/setup.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "src/app/options.h"

bool setup_has_game_data(const Options& options) {
  std::string path = options.data_dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += "manifest.sexp";
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int setup_run_window(const Options& options) {
  std::fprintf(stderr, "setup: no game data in %s (the first-run import is not available yet)\n",
               options.data_dir.c_str());
  return 1;
}
