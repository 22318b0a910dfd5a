// A data folder holding the sample start tables, whose files the tests
// replace one at a time.
#pragma once

#include <gtest/gtest.h>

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
