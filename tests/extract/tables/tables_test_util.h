// A table writer over a synthetic executable that a test fills first.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The row lines of a table file, each with its continuation lines ("\n"
// between them); comment lines left out.
inline std::vector<std::string> table_row_lines(const std::string& path) {
  std::istringstream in(read_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(";;", 0) == 0) continue;
    if (line.rfind("  ", 0) == 0 && !lines.empty())
      lines.back() += "\n" + line;
    else
      lines.push_back(line);
  }
  return lines;
}
