// Table row counts: the number of rows that the data folder's manifest states
// for each table file it lists, (table (file F) ... (rows N)). A table cut
// short at a form boundary (an extraction stopped mid-file, a copy that ran
// out of room) still parses, so only its count tells it from a whole one;
// the start-up loaders compare the rows they find with these counts and
// refuse a table that has fewer.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "framework/lsexp/sexp.h"

struct TableRowCounts {
  // By the file as the manifest names it ("tables/opponents.sexp"); a file
  // listed twice keeps its last count.
  std::map<std::string, int64_t, std::less<>> rows;
};

// Reads the counts from <data_folder>/manifest.sexp. A folder without a
// manifest gives no counts and succeeds; a manifest that can't be parsed
// fails with sexp_load_file's text. Forms without a (rows N) give no count.
bool tables_read_row_counts(TableRowCounts& counts, const std::string& data_folder, std::string& error);

// False with "<file>: <rows> of the <named> rows the manifest names
// (kg_extract --only tables)" when the manifest names more rows for `file`
// than the parsed table holds, its rows being its top-level forms headed by
// one of `heads`; true otherwise, also for a file it gives no count.
bool tables_check_rows(const TableRowCounts& counts, std::string_view file, const lsexp::SexpDocument& doc,
                       std::initializer_list<std::string_view> heads, std::string& error);
