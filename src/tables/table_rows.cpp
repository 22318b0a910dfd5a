/*
 * Collects the row counts stated by the manifest into a map keyed by file name, then holds a
 * parsed table's number of forms against its entry there.
 */
#include "src/tables/table_rows.h"

#include <filesystem>

#include "framework/lsexp/sexp_fields.h"
#include "src/tables/fight_readers.h"

using namespace lsexp;

bool tables_read_row_counts(TableRowCounts& counts, const std::string& data_folder, std::string& error) {
  // Emptied first, so a folder without a manifest leaves no counts from an earlier read.
  counts.rows.clear();
  const std::string path = data_folder + "/manifest.sexp";
  // An error of the existence check itself is not taken for a missing manifest; the load below is
  // then still tried.
  std::error_code ec;
  // Fixture folders made for one loader carry no manifest; a whole folder
  // always does (it is the first-run gate).
  if (!std::filesystem::exists(path, ec) && !ec) return true;
  SexpDocument doc;
  if (!sexp_load_file(path, doc, error)) return false;
  fight_tables::for_each_form(doc, "table", [&](SexpRef form) {
    const std::optional<std::string> file = sexp_find_string(form, "file");
    const std::optional<int32_t> rows = sexp_find_int(form, "rows");
    if (file && rows) counts.rows.insert_or_assign(*file, *rows);
  });
  return true;
}

bool tables_check_rows(const TableRowCounts& counts, std::string_view file, const SexpDocument& doc,
                       std::initializer_list<std::string_view> heads, std::string& error) {
  const auto it = counts.rows.find(file);
  if (it == counts.rows.end()) return true;
  int64_t rows = 0;
  // One walk per head, all added to one sum, so a head given twice would count its rows twice.
  for (std::string_view head : heads) fight_tables::for_each_form(doc, head, [&](SexpRef) { ++rows; });
  if (rows >= it->second) return true;
  error = std::string(file) + ": " + std::to_string(rows) + " of the " + std::to_string(it->second) +
          " rows the manifest names (kg_extract --only tables)";
  return false;
}
