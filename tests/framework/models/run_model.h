// Runs one of the float32 reference models (tests/framework/models/*.py) on
// cases written one a line, and gives back its output lines.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/run_command.h"

namespace model_test {

inline std::vector<std::string> run_model(const std::string& script, const std::string& cases) {
  return fixtures::lines_of(
      fixtures::checked_output(fixtures::python_script("tests/framework/models/" + script), cases));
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
