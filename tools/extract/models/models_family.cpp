#include "tools/extract/models/models_family.h"

#include <cstdio>

bool write_models_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "models: not built yet\n");
  return false;
}
