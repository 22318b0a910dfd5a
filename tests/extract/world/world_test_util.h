// A family run over a small world source, its standard output and error
// captured, and the files it left.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/table_xbe.h"
#include "tests/fixtures/world_assets.h"
#include "tools/extract/driver/extract_driver.h"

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

// Every file below root by relative path, with its bytes.
inline std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[std::filesystem::relative(e.path(), root).string()] = read_text(e.path().string());
  return files;
}

struct WorldRun {
  fixtures::DataFolder game;
  fixtures::DataFolder out;
  ExtractSource source;
  ExtractProgress progress;

  WorldRun(const std::string& tag, std::vector<uint8_t> xbe, const std::vector<fixtures::WorldAsset>& assets = {})
      : game(tag + "_game"), out(tag + "_out") {
    std::string error;
    EXPECT_TRUE(fixtures::open_world_source(source, game.root, std::move(xbe), assets, error)) << error;
  }

  FamilyRun run(const std::function<bool(const ExtractSource&, ExtractOutput&, FamilyManifest&)>& writer,
                const std::vector<int32_t>& only = {}) {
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
};
