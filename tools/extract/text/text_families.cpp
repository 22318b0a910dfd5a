/*
 * Both family writers here only report on standard error and return false, leaving output and
 * manifest untouched.
 */
#include "tools/extract/text/text_families.h"

#include <cstdio>

bool write_text_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "text: not built yet\n");
  return false;
}

bool write_scripts_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "scripts: not built yet\n");
  return false;
}
