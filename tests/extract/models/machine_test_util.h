// A machine family run over a small source: its standard output and error
// captured, its manifest, and the files it left.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/machine_xbe.h"
#include "tools/extract/driver/extract_driver.h"

namespace machine_tests {

struct FamilyRun {
  bool ok = false;
  std::string out, err;
  FamilyManifest manifest;
  int32_t asked = 0;
};

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct MachineRun {
  fixtures::DataFolder game;
  fixtures::DataFolder out;
  ExtractSource source;
  ExtractProgress progress;

  MachineRun(const std::string& tag, const fixtures::MachineXbe& xbe,
             const std::vector<fixtures::MachineAsset>& assets = {})
      : game(tag + "_game"), out(tag + "_out") {
    std::string error;
    EXPECT_TRUE(fixtures::open_machine_source(source, game.root, xbe.build(), assets, error)) << error;
  }

  FamilyRun run(ExtractFamilyWriter writer, const std::vector<int32_t>& only = {}) {
    ExtractOutput output;
    output.root = out.root;
    output.only_assets = only;
    output.progress = &progress;
    FamilyRun r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.ok = writer(source, output, r.manifest);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    r.asked = progress.asked;
    return r;
  }

  std::string file(const std::string& rel) const { return read_text(out.path(rel)); }
};

}  // namespace machine_tests
