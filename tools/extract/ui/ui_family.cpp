#include "tools/extract/ui/ui_family.h"

#include <cstdio>

bool write_ui_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "ui: not built yet\n");
  return false;
}
