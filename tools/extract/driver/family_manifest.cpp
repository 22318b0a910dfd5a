#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "tools/extract/driver/extract_driver.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".sexp";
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

// The names of the folder's *.sexp entries in ascending code-unit order; no
// folder has none. False when the folder can't be read to the end: a join of
// part of the list would vouch for a folder it has not seen.
bool list_manifests(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return errno == ENOENT;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    // A name that is only the suffix is a hidden file with no extension.
    if (name.size() > kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix) names.emplace_back(name);
  }
  const bool whole = errno == 0;
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return whole;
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

bool import_join_pieces(const ExtractOutput& output, const std::vector<WrittenManifest>* written,
                        std::vector<std::string>& read, std::vector<PlatformBytes>& pieces) {
  const std::string folder = output.root + "/manifest";
  std::vector<std::string> names;
  if (!list_manifests(folder, names)) {
    std::fprintf(stderr, "extract: can't read %s\n", folder.c_str());
    return false;
  }

  // What this run wrote whole is joined from memory; the rest, such as an
  // earlier run's leftovers, is read back and must read whole. The pieces
  // point into read, so it is filled first and not grown after.
  std::vector<const std::string*> known(names.size(), nullptr);
  read.assign(names.size(), std::string());
  for (size_t i = 0; i < names.size(); ++i) {
    if (written) {
      const std::string_view stem = std::string_view(names[i]).substr(0, names[i].size() - kSuffix.size());
      for (const WrittenManifest& w : *written)
        if (w.family == stem) known[i] = &w.text;
    }
    if (known[i]) continue;
    const std::string path = folder + "/" + names[i];
    if (!append_whole(path, read[i])) {
      std::fprintf(stderr, "extract: can't read %s\n", path.c_str());
      return false;
    }
  }
  pieces.clear();
  pieces.reserve(names.size() + 1);
  pieces.push_back({kJoinLine, sizeof kJoinLine - 1});
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& bytes = known[i] ? *known[i] : read[i];
    if (!bytes.empty()) pieces.push_back({bytes.data(), bytes.size()});
  }
  return true;
}

bool import_join_text(const ExtractOutput& output, std::string& text, const std::vector<WrittenManifest>* written) {
  std::vector<std::string> read;
  std::vector<PlatformBytes> pieces;
  if (!import_join_pieces(output, written, read, pieces)) return false;
  size_t size = 0;
  for (const PlatformBytes& piece : pieces) size += piece.size;
  text.clear();
  text.reserve(size);
  for (const PlatformBytes& piece : pieces) text.append(static_cast<const char*>(piece.data), piece.size);
  return true;
}

bool import_join_manifests(const ExtractOutput& output) {
  std::string text;
  if (!import_join_text(output, text)) return false;
  const PlatformBytes piece{text.data(), text.size()};
  std::string error;
  return platform_replace_file(output.root + "/manifest.sexp", &piece, 1, error);
}
