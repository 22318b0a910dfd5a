#include "framework/core/safe_file.h"

#include <cstdio>
#include <filesystem>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "platform/fs.h"

namespace lumek {
namespace {

bool replace(const std::string& path, std::string_view text) {
  const PlatformBytes piece{text.data(), text.size()};
  std::string error;
  return platform_replace_file(path, &piece, 1, error);
}

}  // namespace

bool lumek_write_file_safely(const std::string& path, std::string_view text, std::string_view tag) {
  if (path.empty()) return false;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty() && !lsexp::sexp_create_dirs(parent.string())) return false;

  // A file that is there but cannot be read is never replaced: nothing could
  // keep what it holds.
  std::string old;
  const lsexp::SexpFileState state = lsexp::sexp_read_text_file_state(path, old);
  if (state == lsexp::SexpFileState::unreadable) return false;
  if (state == lsexp::SexpFileState::read && !lsexp::sexp_parse(old).ok) {
    // A copy, not a rename: the path keeps the old bytes until the new file
    // is in place.
    const std::string bad = path + ".bad";
    if (!replace(bad, old)) return false;
    std::fprintf(stderr, "[%.*s] Kept unparsable %s as %s\n", static_cast<int>(tag.size()), tag.data(), path.c_str(),
                 bad.c_str());
  }
  return replace(path, text);
}

}  // namespace lumek
