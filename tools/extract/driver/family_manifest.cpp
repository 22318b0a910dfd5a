#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "tools/extract/driver/extract_driver.h"

namespace fs = std::filesystem;

namespace {

constexpr char kJoinLine[] = ";; every family's manifest/<family>.sexp joined (kg_extract, docs/assets.md)\n";

// The whole file appended to text, or false: a join that silently drops a
// family's forms would mark an incomplete folder as complete.
bool append_whole(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool good = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  size_t have = text.size();
  // Sized from fstat, but read to the end whatever it said.
  size_t room = good ? static_cast<size_t>(st.st_size) + 1 : 0;
  while (good) {
    text.resize(have + room);
    const ssize_t n = ::read(fd, text.data() + have, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) good = false;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
    room -= static_cast<size_t>(n);
    if (room == 0) room = 4096;  // it grew since the fstat
  }
  text.resize(have);
  ::close(fd);
  return good;
}

}  // namespace

bool import_write_family_manifest(const ExtractOutput& output, const FamilyManifest& manifest, std::string* written) {
  // One buffer and one write: the textures family alone hands over a
  // thousand forms.
  std::string text = ";; " + manifest.family + ": written by kg_extract (tools/extract), see docs/assets.md\n";
  size_t size = text.size();
  for (const std::string& form : manifest.forms) size += form.size() + 1;
  text.reserve(size);
  for (const std::string& form : manifest.forms) {
    text += form;
    text += '\n';
  }
  const std::string folder = output.root + "/manifest";
  const std::string path = folder + "/" + manifest.family + ".sexp";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENOENT) {
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows at the open
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (fd < 0) return false;
  const bool good = platform_write_fully(fd, text.data(), text.size());
  if (::close(fd) != 0 || !good) return false;
  if (written) *written = std::move(text);
  return true;
}

bool import_join_text(const ExtractOutput& output, std::string& text, const std::vector<WrittenManifest>* written) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(output.root) / "manifest", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".sexp") entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

  text = kJoinLine;
  for (const fs::path& entry : entries) {
    // What this run wrote whole is joined from memory; the rest, such as an
    // earlier run's leftovers, is read back and must read whole.
    const WrittenManifest* known = nullptr;
    if (written) {
      const std::string stem = entry.stem().native();
      for (const WrittenManifest& w : *written)
        if (w.family == stem) known = &w;
    }
    if (known) {
      text += known->text;
    } else if (!append_whole(entry.native(), text)) {
      std::fprintf(stderr, "extract: can't read %s\n", entry.c_str());
      return false;
    }
  }
  return true;
}

bool import_join_manifests(const ExtractOutput& output) {
  std::string text;
  if (!import_join_text(output, text)) return false;
  const PlatformBytes piece{text.data(), text.size()};
  std::string error;
  return platform_replace_file(output.root + "/manifest.sexp", &piece, 1, error);
}
