#include "tools/extract/collision/collision_family.h"

#include <cstdio>

bool write_collision_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "collision: not built yet\n");
  return false;
}
