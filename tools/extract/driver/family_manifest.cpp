#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/fs.h"
#include "tools/extract/driver/extract_driver.h"

namespace fs = std::filesystem;

bool import_write_family_manifest(const ExtractOutput& output, const FamilyManifest& manifest) {
  const fs::path folder = fs::path(output.root) / "manifest";
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows at the open
  std::ofstream out(folder / (manifest.family + ".sexp"), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << ";; " << manifest.family << ": written by kg_extract (tools/extract), see docs/assets.md\n";
  for (const std::string& form : manifest.forms) out << form << '\n';
  out.flush();
  return out.good();
}

namespace {

// The whole file, or false: a join that silently drops a family's forms
// would mark an incomplete folder as complete.
bool read_whole(const fs::path& path, std::string& text) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

bool import_join_manifests(const ExtractOutput& output) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(output.root) / "manifest", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".sexp") entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

  std::vector<std::string> parts(entries.size() + 1);
  parts[0] = ";; every family's manifest/<family>.sexp joined (kg_extract, docs/assets.md)\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!read_whole(entries[i], parts[i + 1])) {
      std::fprintf(stderr, "extract: can't read %s\n", entries[i].c_str());
      return false;
    }
  }
  std::vector<PlatformBytes> pieces;
  for (const std::string& p : parts) pieces.push_back({p.data(), p.size()});
  std::string error;
  return platform_replace_file(output.root + "/manifest.sexp", pieces.data(), pieces.size(), error);
}
