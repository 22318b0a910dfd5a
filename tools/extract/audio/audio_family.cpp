#include "tools/extract/audio/audio_family.h"

#include <cstdio>

bool write_audio_family(const ExtractSource&, ExtractOutput&, FamilyManifest&) {
  std::fprintf(stderr, "audio: not built yet\n");
  return false;
}
