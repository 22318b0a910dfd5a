#include "framework/core/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"

namespace lumek {
namespace {

bool write_all(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// True when a file exists at path, can be read and is not S-expression text.
bool existing_is_unparsable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::optional<std::string> text = lsexp::sexp_read_text_file(path);
  if (!text) return false;
  return !lsexp::sexp_parse_owned(std::move(*text)).ok;
}

}  // namespace

bool lumek_write_file_safely(const std::string& path, std::string_view text, std::string_view tag) {
  if (path.empty()) return false;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty() && !lsexp::sexp_create_dirs(parent.string())) return false;

  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = write_all(fd, text);
  ok = (::fsync(fd) == 0) && ok;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }

  if (existing_is_unparsable(path)) {
    const std::string bad = path + ".bad";
    if (::rename(path.c_str(), bad.c_str()) != 0) {
      // Never replace a file we could not keep aside.
      ::unlink(tmp.c_str());
      return false;
    }
    std::fprintf(stderr, "[%.*s] Kept unparsable %s as %s\n", static_cast<int>(tag.size()),
                 tag.data(), path.c_str(), bad.c_str());
  }

  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace lumek
