/*
 * Decides whether game data is present by looking for a regular file named manifest.sexp in the
 * data folder.
 */
#include "src/import/setup.h"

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
