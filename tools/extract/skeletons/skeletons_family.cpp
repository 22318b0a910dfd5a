#include "tools/extract/skeletons/skeletons_family.h"

#include <cstdio>

bool write_skeletons_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "skeletons: not built yet\n");
  return false;
}
