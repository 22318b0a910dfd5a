/*
 * Each of the four family writers prints one line naming its family on standard error and returns
 * false, leaving the output and the manifest untouched.
 */
#include "tools/extract/world/world_families.h"

#include <cstdio>

// The parameters stay unnamed, so the signature matches the header without unused-parameter
// warnings.
bool write_stages_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "stages: not built yet\n");
  return false;
}

bool write_stage_props_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "stage-props: not built yet\n");
  return false;
}

bool write_effects_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "effects: not built yet\n");
  return false;
}

bool write_scenes_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "scenes: not built yet\n");
  return false;
}
