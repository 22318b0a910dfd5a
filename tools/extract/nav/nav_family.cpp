#include "tools/extract/nav/nav_family.h"

#include <cstdio>

bool write_nav_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "nav: not built yet\n");
  return false;
}
