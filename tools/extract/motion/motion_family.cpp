#include "tools/extract/motion/motion_family.h"

#include <cstdio>

bool write_motion_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "motion: not built yet\n");
  return false;
}
