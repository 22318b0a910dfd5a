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

}  // namespace writer_tests
