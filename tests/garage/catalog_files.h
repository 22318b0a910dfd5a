// A catalogue read from small table texts in a core pack: every file the
// load reads, each empty unless the test gives it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "src/garage/parts_catalog.h"
#include "src/garage/parts_catalog_internal.h"
#include "tests/ui/ui_pack_fixture.h"

namespace garage_test {

// Every table the load reads, empty, and the font with no glyphs.
inline ui_test::Files empty_tables() {
  ui_test::Files files{{"text/font.sexp", ""}};
  for (int32_t f = 0; f < kPartsFileCount; ++f) files[parts_file_name(static_cast<PartsFile>(f))] = "";
  return files;
}

// The catalogue loaded from the empty tables with these texts over them.
struct LoadedCatalog {
  std::unique_ptr<ui_test::PackedUi> packed;
  PartsCatalog catalogue;
  std::string error;
  bool ok = false;
  explicit LoadedCatalog(const ui_test::Files& texts, bool keep_empty = true) {
    ui_test::Files files = keep_empty ? empty_tables() : ui_test::Files{};
    for (const auto& [name, text] : texts) files[name] = text;
    packed = std::make_unique<ui_test::PackedUi>(files);
    ok = catalogue.load(packed->ui, error);
  }
};

}  // namespace garage_test
