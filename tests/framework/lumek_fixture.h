// A fresh framework data root per test, made and removed by the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/config.h"
#include "framework/core/paths.h"

namespace lumek_test {

// Bytes come back unchanged, with no newline translation. A missing file gives an empty string,
// the same as an empty one.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders, then replaces the whole file; the temporary stream closes at the end
// of the statement, so a read right after sees the text.
inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class DataRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumek-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    lumek::FrameworkConfig config;
    config.data_root = root_.string();
    lumek::lumek_resolve_roots(config);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload does not throw on a failed removal.
    std::filesystem::remove_all(root_, ec);
  }
  // Relies on the root resolved in SetUp.
  std::filesystem::path path(const std::string& rel) const { return lumek::lumek_data_path(rel); }
  std::string read(const std::string& rel) const { return read_file(path(rel)); }
  void write(const std::string& rel, const std::string& text) const { write_file(path(rel), text); }
  bool exists(const std::string& rel) const { return std::filesystem::exists(path(rel)); }
  // A framework configuration on this data root.
  lumek::FrameworkConfig data_config() const {
    lumek::FrameworkConfig config;
    config.data_root = root_.string();
    return config;
  }

  std::filesystem::path root_;
};

}  // namespace lumek_test
