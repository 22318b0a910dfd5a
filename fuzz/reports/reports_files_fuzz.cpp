// The reports folder's files are outside input: a crash file, a session
// marker and an outbox file name, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "src/reports/reports_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CrashFileInfo info;
  if (read_crash_text(text, info) && (info.stack.size() > 64 || info.reason.find('\n') != std::string::npos)) {
    __builtin_trap();
  }
  for (const std::string& line : info.stack) {
    if (line.size() > 200) __builtin_trap();
  }
  SessionMarkerInfo marker;
  read_session_marker(text, marker);
  std::string id;
  int tries = -1;
  parse_outbox_name(text, id, tries);
  if (tries < 1 || id.size() > text.size()) __builtin_trap();
  return 0;
}
