// What the writers' tests share: running a checking tool we did not write
// and reading what it prints.
#pragma once

#include <string>

#include "tests/fixtures/run_command.h"

namespace writer_tests {

using fixtures::python;
using fixtures::source_dir;

// The command's standard output; `status` receives its exit status.
inline std::string run(const std::string& command, int* status = nullptr) {
  return fixtures::command_output(command, status);
}

// tests/extract/models/gltf_decode.py MODE FILE
inline std::string decode(const std::string& mode, const std::string& gltf, int* status = nullptr) {
  return run(python() + " " + source_dir() + "/tests/extract/models/gltf_decode.py " + mode + " '" + gltf + "'",
             status);
}

// Runs the Khronos validator over the quoted .gltf paths in `files`; its
// report, with `status` 0 when no file has an error.
inline std::string validate_gltf(const std::string& files, int* status) {
  return run("DUSK_SOURCE_DIR=" + source_dir() + " node " + source_dir() + "/tests/cook/gltf_tools.js validate" + files,
             status);
}

}  // namespace writer_tests
