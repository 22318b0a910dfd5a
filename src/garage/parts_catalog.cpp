#include "src/garage/parts_catalog.h"

bool PartsCatalog::load(Ui&, std::string&) {
  vantoors.clear();
  loaded = true;
  return true;
}
