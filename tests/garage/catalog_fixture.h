// The whole data folder fixture cooked by the pack cook and read into a
// parts catalogue through the UI kit, as the front end's load reads it.
#pragma once

#include <string>

#include "src/garage/parts_catalog.h"
#include "src/packs/pack_library.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/whole_data_folder.h"

namespace garage_test {

struct CookedCatalog {
  fixtures::DataFolder data;
  PackLibrary packs;
  Ui ui;
  PartsCatalog catalogue;
  std::string error;
  bool ok = false;
  explicit CookedCatalog(const std::string& name) : data(name) {
    fixtures::write_whole_data_folder(data);
    ok = packs.open(data.root, data.root + "/cache", error) && load_ui_images(ui, data.root, packs, error) &&
         catalogue.load(ui, error);
  }
};

}  // namespace garage_test
