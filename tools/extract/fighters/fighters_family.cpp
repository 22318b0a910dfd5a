#include "tools/extract/fighters/fighters_family.h"

#include <cstdio>

bool write_fighters_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "fighters: not built yet\n");
  return false;
}
