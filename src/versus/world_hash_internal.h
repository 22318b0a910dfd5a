// How many values each record's fold takes, for the tests: the counts are
// part of what keeps hashes comparable between builds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FoldCountRow {
  std::string record;
  uint64_t folds = 0;
};

// One row per record fold, then "battle" and "world".
std::vector<FoldCountRow> fightrec_fold_counts();
