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
#include "tests/fixtures/family_run.h"
#include "tests/fixtures/table_xbe.h"
#include "tests/fixtures/world_assets.h"
#include "tools/extract/driver/extract_driver.h"

// The source reads from game and a run writes into out, so results are looked for under out.
struct WorldRun {
  fixtures::DataFolder game;
  fixtures::DataFolder out;
  ExtractSource source;
  ExtractProgress progress;

  WorldRun(const std::string& tag, std::vector<uint8_t> xbe, const std::vector<fixtures::WorldAsset>& assets = {})
      : game(tag + "_game"), out(tag + "_out") {
    std::string error;
    // ASSERT_ macros cannot be used in a constructor, so a source that fails to open is reported
    // and the test still goes on.
    EXPECT_TRUE(fixtures::open_world_source(source, game.root, std::move(xbe), assets, error)) << error;
  }

  // Each call makes a new ExtractOutput, but root and progress are shared between calls.
  FamilyRun run(const FamilyWriter& writer, const std::vector<int32_t>& only = {}) {
    ExtractOutput output;
    output.root = out.root;
    output.only_assets = only;
    output.progress = &progress;
    return capture_family_run(writer, source, output);
  }
};
