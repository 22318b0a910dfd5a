// Runs one of the float32 reference models (tests/framework/models/*.py) on
// cases written one a line, and gives back its output lines.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace model_test {

inline std::vector<std::string> run_model(const std::string& script, const std::string& cases) {
  const char* source = std::getenv("DUSK_SOURCE_DIR");
  const std::filesystem::path dir = std::filesystem::path(source ? source : ".") / "tests/framework/models";
  std::string input = (std::filesystem::temp_directory_path() / "model-cases-XXXXXX").string();
  const int fd = mkstemp(input.data());
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  std::ofstream(input) << cases;
  const std::string cmd = "python3 '" + (dir / script).string() + "' < '" + input + "'";
  std::vector<std::string> lines;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[8192];
    std::string text;
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << cmd;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  std::filesystem::remove(input);
  return lines;
}

// The model's floats are hex text: exact.
inline std::vector<float> model_floats(const std::string& line) {
  std::vector<float> out;
  std::istringstream in(line);
  for (std::string t; in >> t;) out.push_back(t == "nan" ? NAN : std::strtof(t.c_str(), nullptr));
  return out;
}

// A float as the models read it back exactly.
inline std::string hex(float f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", static_cast<double>(f));
  return buf;
}

}  // namespace model_test
