// What the writers' tests share: running a checking tool we did not write
// and reading what it prints.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace writer_tests {

inline std::string source_dir() {
  const char* s = std::getenv("DUSK_SOURCE_DIR");
  return s ? s : ".";
}

// The command's standard output; `status` receives its exit status.
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = rc;
  } else if (status) {
    *status = -1;
  }
  return out;
}

// Debian's interpreter when there is one: a version manager's shim in front
// of python3 costs a second a call.
inline std::string python() {
  std::FILE* f = std::fopen("/usr/bin/python3", "rb");
  if (!f) return "python3";
  std::fclose(f);
  return "/usr/bin/python3";
}

// tests/extract/models/gltf_decode.py MODE FILE
inline std::string decode(const std::string& mode, const std::string& gltf, int* status = nullptr) {
  return run(python() + " " + source_dir() + "/tests/extract/models/gltf_decode.py " + mode + " '" + gltf + "'",
             status);
}

}  // namespace writer_tests
