// A table writer over a synthetic executable that a test fills first.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/table_xbe.h"
#include "tools/extract/tables/table_writer.h"

struct TableXbeWriter : ::testing::Test {
  fixtures::TableXbe xbe;
  ExtractSource source;
  FamilyManifest manifest;
  TableWriter writer;
  fixtures::DataFolder out{"table_writer"};

  // Builds the executable and sets the writer up on it, its map loaded.
  void open() {
    std::string error;
    ASSERT_TRUE(fixtures::open_table_source(source, xbe.build(), error)) << error;
    ExtractOutput output;
    output.root = out.root;
    cook_table_writer_init(writer, source, output, manifest);
    cook_table_load_sjis_map(writer);
  }
  void TearDown() override { cook_table_writer_destroy(writer); }
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
