// The random table: loading with every message, the values' forms, and the
// three draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/packs/pack_file.h"
#include "src/world/random_table.h"
#include "tests/fixtures/rand_table_fixture.h"

namespace {

// Each test gets a temp directory named after the process id, so two runs at once don't overwrite
// each other's packs, and TearDown deletes it. load writes a real pack there, reads it back and
// hands it to the loader. No member holds the loaded table: the draw functions take no handle, so
// a load replaces what every later call reads.
struct RandomTable : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("random_table_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A core pack whose tables/rand_table.sexp holds text (none when null).
  PackFile core(const char* text) {
    PackBuilder b;
    // This entry is in each pack, so the case without a random table still has a pack with
    // something in it.
    b.add_entry(PACK_SEXP_TABLE, -1, "tables/other.sexp", std::vector<uint8_t>{'(', ')'});
    if (text) {
      std::string t(text);
      b.add_entry(PACK_SEXP_TABLE, -1, "tables/rand_table.sexp", std::vector<uint8_t>(t.begin(), t.end()));
    }
    std::string path = (dir / "core.pack").string(), error;
    uint64_t size = 0;
    PackFile p;
    // EXPECT is needed here because gtest's ASSERT macros can't be used in a function that returns
    // a value; on failure an empty pack goes on to the caller.
    EXPECT_TRUE(b.write(path, dir.string(), 0, size, error)) << error;
    EXPECT_TRUE(load_pack_file(path, p, error)) << error;
    return p;
  }

  bool load(const std::string& text, std::string& error) { return sim_load_random_table(core(text.c_str()), error); }

  // A rand-table list of n values, value k at place k.
  static std::string table_of(int n, int place = -1, const std::string& value = "") {
    std::string t = "(rand-table";
    // Value i is i % 1000 + 1, so entry 0 holds 1, entry 999 holds 1000 and entry 1000 holds 1
    // again, all within range. The value at place goes in as raw text, so it may be a list, a
    // string or a bad number; place -1 never matches.
    for (int i = 0; i < n; ++i) t += " " + (i == place ? value : std::to_string(i % 1000 + 1));
    return t + ")";
  }
};

}  // namespace

TEST_F(RandomTable, LoadsTheImportLayoutAndDrawsFromTheNextIndex) {
  std::string error;
  ASSERT_TRUE(load(fixtures::rand_table_text(), error)) << error;
  // A full table has 0x7FF = 2047 entries, so 0 and 2046 are its first and last index.
  for (int i : {0, 1, 2, 1000, 2046}) EXPECT_EQ(sim_random_value(i), fixtures::rand_table_value(i)) << i;
  int32_t index = 0;
  // The draw steps the index first and then reads, so entry 0 comes up only after a wrap from
  // 2046.
  EXPECT_EQ(sim_random_next(index), fixtures::rand_table_value(1)) << "a fresh World's first draw reads entry 1";
  EXPECT_EQ(index, 1);
  index = 2046;
  EXPECT_EQ(sim_random_next(index), 0);
  EXPECT_EQ(index, 0);
  index = -3;  // only a damaged snapshot holds one: the draw stays in the table
  sim_random_next(index);
  EXPECT_GE(index, 0);
}

TEST_F(RandomTable, ElementForms) {
  // Numbers follow the C prefixes: 0x is hexadecimal and a leading 0 octal, so 010 is 8. Anything
  // that isn't wholly a number counts as 0 without failing the load; 12x gives 0, not 12.
  struct Case {
    const char* element;
    int32_t value;
  } cases[] = {{"0x7fff", 32767}, {"010", 8}, {"(1 2)", 0}, {"\"5\"", 0}, {"twelve", 0}, {"12x", 0}, {"32767", 32767}};
  for (const Case& c : cases) {
    std::string error;
    // Place 9 would hold 10 by default, so an expected 0 can't come from the filler.
    ASSERT_TRUE(load(table_of(2047, 9, c.element), error)) << c.element << ": " << error;
    EXPECT_EQ(sim_random_value(9), c.value) << c.element;
  }
}

TEST_F(RandomTable, OnlyTheFirstTableCounts) {
  std::string error;
  // The second table has only 5 values and would be refused for its length if it were looked at.
  ASSERT_TRUE(load("(other 1)\nstray\n" + table_of(2047, 0, "77") + "\n" + table_of(5), error)) << error;
  EXPECT_EQ(sim_random_value(0), 77);
}

TEST_F(RandomTable, RefusalsKeepTheTable) {
  std::string error;
  // Entry 3 would be 4 in a plain table, so 4321 still being there after each refusal shows that
  // nothing was written, even by the texts whose fault sits after entry 3.
  ASSERT_TRUE(load(table_of(2047, 3, "4321"), error)) << error;
  struct Case {
    std::string text;  // "-" for no entry at all
    std::string message;
  } cases[] = {
      {"-", "pack core has no tables/rand_table.sexp"},
      {"(rand-table 1 2", "can't parse tables/rand_table.sexp"},
      {"(rand 1 2)\n(1 rand-table)", "rand_table.sexp: no rand-table (kg_extract --only stage-props)"},
      {table_of(2046), "rand_table.sexp: not 0x7FF values"},
      {table_of(2048), "rand_table.sexp: not 0x7FF values"},
      {table_of(2047, 5, "-1"), "rand_table.sexp: entry 5 is not 0..32767"},
      {table_of(2047, 2046, "32768"), "rand_table.sexp: entry 2046 is not 0..32767"},
      {table_of(2047, 0, "0x80000000"), "rand_table.sexp: entry 0 is not 0..32767"},
  };
  for (const Case& c : cases) {
    // The old text must be replaced, not added to.
    error = "old text";
    PackFile p = core(c.text == "-" ? nullptr : c.text.c_str());
    EXPECT_FALSE(sim_load_random_table(p, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(sim_random_value(3), 4321) << c.message;
  }
}

TEST_F(RandomTable, ScaledAndBelow) {
  std::string error;
  // Both draws compute value * a / 32768 and differ in rounding. With 16384 and 3 the product is
  // 1.5: scaled rounds to 2, below drops to 1. With -3 it is -1.5: scaled rounds the half away
  // from zero to -2, and below rounds down, also to -2.
  struct Case {
    int32_t value, a, scaled, below;
  } cases[] = {
      {16384, 3, 2, 1},
      {16384, -3, -2, static_cast<int32_t>(0xFFFFFFFEu)},
      {16384, 0, 0, 0},
      {32767, 0x7FFFFFFF, 0x7FFEFFFF, 0x7FFEFFFF},
      {32767, INT32_MIN, static_cast<int32_t>(-0x7FFF0000), -0x7FFF0000},
      {1, 16383, 0, 0},
      {1, 16384, 1, 0},
  };
  for (const Case& c : cases) {
    // The value goes in entry 1 because a draw from index 0 reads entry 1.
    ASSERT_TRUE(load(table_of(2047, 1, std::to_string(c.value)), error));
    int32_t index = 0;
    EXPECT_EQ(sim_random_scaled(index, c.a), c.scaled) << c.value << " " << c.a;
    EXPECT_EQ(index, 1);
    // Set back so that both functions draw the same entry.
    index = 0;
    EXPECT_EQ(sim_random_below(index, c.a), c.below) << c.value << " " << c.a;
    EXPECT_EQ(index, 1) << "a draw always advances";
  }
}
