// A data folder holding the sample start tables, whose files the tests
// replace one at a time.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "src/tables/tables.h"
#include "tests/fixtures/start_tables.h"

struct TablesFolder : ::testing::Test {
  fixtures::DataFolder data{"tables_test"};
  RosterTables sample_roster = fixtures::sample_roster_tables();
  StoryTables sample_story = fixtures::sample_story_tables();

  void SetUp() override { fixtures::write_start_tables(data, sample_roster, sample_story); }

  // Replaces tables/<file> with the import's two header lines and `rows`.
  void write_table(const std::string& file, const std::string& rows) const {
    data.write("tables/" + file, ";; " + file + ": a test table\n;; see docs/tables.md.\n" + rows);
  }

  // tables/<file> cut to its first `rows` forms, where the manifest names
  // `named`.
  struct CutTable {
    const char* file;
    int rows, named;
  };
  // Rewrites the sample with c's file cut where the line of its next form
  // begins (so the rest still parses), and expects load(error) to refuse it
  // with the count's text.
  template <class Load>
  void expect_cut_refused(const CutTable& c, Load&& load) {
    SetUp();
    const std::string file = std::string("tables/") + c.file;
    std::ifstream in(data.path(file));
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    size_t at = s.find("\n(");  // the line of the first form (the header lines are comments)
    for (int k = 0; k < c.rows && at != std::string::npos; ++k) at = s.find("\n(", at + 1);
    ASSERT_NE(at, std::string::npos) << file << " has no " << c.rows + 1 << " forms";
    data.write(file, s.substr(0, at + 1));
    std::string error;
    EXPECT_FALSE(load(error)) << file;
    EXPECT_EQ(error, file + ": " + std::to_string(c.rows) + " of the " + std::to_string(c.named) +
                         " rows the manifest names (kg_extract --only tables)");
  }

  RosterTables load_roster() const {
    RosterTables r;
    std::string error;
    EXPECT_TRUE(tables_load_roster(r, data.root, error)) << error;
    return r;
  }
  StoryTables load_story() const {
    StoryTables s;
    std::string error;
    EXPECT_TRUE(tables_load_story(s, data.root, error)) << error;
    return s;
  }
};
