// garage_catalog_dump OUT: writes the whole data folder fixture, cooks it
// into a cache with the pack cook, loads the parts catalogue as the front
// end does and writes its canonical text to OUT. The golden-file test
// compares it with tests/garage/catalog.golden; after a deliberate change
// of the fixture or the readers, write the golden anew with
// build/asan/tests/garage_catalog_dump tests/garage/catalog.golden.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/garage/catalog_fixture.h"
#include "tests/garage/catalog_dump.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: garage_catalog_dump OUT\n");
    return 2;
  }
  garage_test::CookedCatalog cooked("garage_catalog_dump");
  if (!cooked.ok) {
    std::fprintf(stderr, "garage_catalog_dump: %s\n", cooked.error.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << garage_catalog_dump(cooked.catalogue);
  return out ? 0 : 1;
}
