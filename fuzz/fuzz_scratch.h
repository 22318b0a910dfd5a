// A scratch folder for the files a harness hands to a reader, removed when the
// process ends normally (libFuzzer ends a bounded run through exit(), which
// runs static destructors).
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

struct ScratchDir {
  std::string path;
  ScratchDir() {
    // Under TMPDIR: run-fuzz.sh points it at the harness's own folder.
    std::string tmpl = (std::filesystem::temp_directory_path() / "dusk-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()))
      path = tmpl;
    else
      std::abort();
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

// The harness's folder, made on first use.
inline const std::string& scratch_dir() {
  static ScratchDir dir;
  return dir.path;
}

// Writes the bytes to `rel` under the scratch folder (making its folders) and
// returns the full path; empty when the file can't be written.
inline std::string scratch_file(std::string_view rel, const void* data, size_t size) {
  std::string path = scratch_dir() + "/" + std::string(rel);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  return ok ? path : std::string();
}

inline std::string scratch_file(std::string_view rel, std::string_view text) {
  return scratch_file(rel, text.data(), text.size());
}

}  // namespace fuzz
