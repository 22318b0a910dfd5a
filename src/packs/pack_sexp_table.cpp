// Kind 5: a data-folder S-expression file stored whole, parsed on read.
#include "framework/lsexp/sexp.h"
#include "platform/fs.h"
#include "src/packs/pack_file.h"

// Returns true only when the entry exists and its text parsed. `doc` keeps its old content if the
// entry is missing but is overwritten by a failed parse.
bool PackFile::read_sexp_table(std::string_view table, lsexp::SexpDocument& doc, std::string& error) const {
  const PackEntry* e = find_named(PACK_SEXP_TABLE, table);
  if (!e) {
    error = "pack " + name + " has no " + std::string(table);
    return false;
  }
  const char* text = reinterpret_cast<const char*>(entry_data(*e));
  doc = lsexp::sexp_parse(std::string_view(text, static_cast<size_t>(e->data_size)));
  if (doc.ok) return true;
  error = "can't parse " + std::string(table);
  // The note takes its line and message from the first error, so there must be one.
  if (!doc.errors.empty())
    platform_note_failure(error, std::string(table) + " in " + path, static_cast<int>(doc.errors.front().line),
                          doc.errors.front().message);
  return false;
}
