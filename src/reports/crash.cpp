// Crash hooks and the crash file: on a fatal signal, abort() or a pure
// virtual call the crashing thread writes the reason, the run log's path,
// the last published context and its frames, and the fight in progress,
// with raw file calls from buffers prepared beforehand; the next run's
// report thread reads the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/crash.h"
#include "src/reports/reports_internal.h"
#include "src/versus/fightrec.h"

namespace {

// Writes what is known about a crash to a file and reads such a file back. on_crash leads to
// write_crash_file, which puts the reason, the log's path, the context and the stack on labelled
// lines, then the fight's bytes in a second file. Paths and context come from static buffers that
// must be filled beforehand, because allocating or locking in a signal handler can hang.
// read_crash_text parses the same layout, so writer and reader have to change together.
void put(int fd, const char* text) { platform_write_all(fd, text, std::strlen(text)); }

void put_hex(int fd, uint64_t value) {
  char hex[24];
  report_format_hex(hex, value);
  put(fd, hex);
}

// Writes one line per frame. Address 0x7f001234 in "/opt/a/lib.so" with base 0x7f000000 gives
// "0x7f001234 lib.so+0x1234"; with no known module the address stands alone.
void put_frame(int fd, uint64_t address) {
  put_hex(fd, address);
  const char* name = nullptr;
  uint64_t base = 0;
  if (platform_module_of(address, &name, &base)) {
    const char* file = name;
    // Keeps what follows the last separator of either kind, so no folder names reach the file.
    for (const char* p = name; *p; ++p) {
      if (*p == '/' || *p == '\\') file = p + 1;
    }
    const size_t n = std::strlen(file);
    if (n >= 1 && n <= 259) {
      put(fd, " ");
      put(fd, file);
      put(fd, "+");
      put_hex(fd, address - base);
    }
  }
  put(fd, "\n");
}

struct FaultName {
  uint32_t code;
  const char* name;
};

// Returns only constants and string literals, so it needs no allocation during a crash.
FaultName fault_name(PlatformFaultKind kind) {
  switch (kind) {
    case PlatformFaultKind::kAccessViolation:
      return {0xC0000005u, "EXCEPTION_ACCESS_VIOLATION"};
    case PlatformFaultKind::kInPageError:
      return {0xC0000006u, "EXCEPTION_IN_PAGE_ERROR"};
    case PlatformFaultKind::kIllegalInstruction:
      return {0xC000001Du, "EXCEPTION_ILLEGAL_INSTRUCTION"};
    case PlatformFaultKind::kIntDivideByZero:
      return {0xC0000094u, "EXCEPTION_INT_DIVIDE_BY_ZERO"};
    case PlatformFaultKind::kStackOverflow:
      return {0xC00000FDu, "EXCEPTION_STACK_OVERFLOW"};
    case PlatformFaultKind::kOther:
      break;
  }
  return {0xC0000090u, "exception"};
}

void write_fight_bytes(void* context, const void* bytes, size_t length) {
  platform_write_all(*static_cast<int*>(context), bytes, length);
}

void on_crash(const PlatformFault* fault, const char* reason) { write_crash_file(fault, reason); }

}  // namespace

// Runs on the crashing thread. fault is null when a hook reports the crash, and hook_reason then
// gives the reason.
void write_crash_file(const PlatformFault* fault, const char* hook_reason) {
  const int fd = ::open(report_crash_path_buffer(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    put(fd, "duskmantle-crash 1\nreason ");
    if (fault) {
      const FaultName n = fault_name(fault->kind);
      put(fd, n.name);
      put(fd, " ");
      put_hex(fd, n.code);
      // A negative operation leaves the access out. A write to 0x10 reads
      // "EXCEPTION_ACCESS_VIOLATION 0xc0000005 writing 0x10".
      if (fault->kind == PlatformFaultKind::kAccessViolation && fault->operation >= 0) {
        put(fd, fault->operation == 0 ? " reading " : fault->operation == 1 ? " writing " : " executing ");
        put_hex(fd, fault->address);
      }
    } else {
      put(fd, hook_reason ? hook_reason : "");
    }
    // Filled by report_terminate_handler alone, so other crashes add nothing here.
    if (report_terminate_reason()[0]) {
      put(fd, ": ");
      put(fd, report_terminate_reason());
    }
    put(fd, "\nlog ");
    put(fd, report_log_path_buffer());
    put(fd, "\ncontext ");
    const char* context = nullptr;
    size_t length = 0;
    report_crash_context_text(&context, &length);
    platform_write_all(fd, context, length);
    put(fd, "\nstack\n");
    uint64_t frames[64];
    // Walking a damaged stack can fault again; by now the reason, the log's path and the context
    // have been written.
    const int count = platform_capture_frames(fault ? fault->pc : 0, frames, 64);
    if (fault) {
      put(fd, "pc ");
      put_frame(fd, fault->pc);
    }
    for (int i = 0; i < count; ++i) put_frame(fd, frames[i]);
    ::fsync(fd);
    ::close(fd);
  }
  // Tried whether or not the crash file could be opened, so losing one doesn't lose the other.
  const int fight = ::open(report_fight_path_buffer(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fight >= 0) {
    int context = fight;
    fightrec_flush_crash(&context, write_fight_bytes);
    struct stat st;
    // An empty file means no fight was flushed, and it is removed. If fstat fails the file stays.
    const bool empty = ::fstat(fight, &st) == 0 && st.st_size == 0;
    ::fsync(fight);
    ::close(fight);
    if (empty) ::unlink(report_fight_path_buffer());
  }
}

bool report_reserve_crash_stack() { return platform_reserve_signal_stack(); }

bool report_install_crash_hooks(const std::string& crash_path, const std::string& fight_path) {
  // The paths go in first, because a crash can come as soon as the signals are hooked. The
  // terminate handler is set even when hooking fails; the result speaks for the signals alone.
  report_set_crash_paths(crash_path, fight_path);
  const bool ok = platform_install_crash_signals(on_crash);
  report_install_terminate_handler();
  return ok;
}

// The runtime's pure-call handler, taken over so the call is reported; before
// the hooks are installed it ends the process as the runtime's own does.
extern "C" void __cxa_pure_virtual() { platform_crash_from_hook("a pure virtual call"); }

// Returns false only when the first line differs. Fields the text lacks stay as they were in info,
// and unknown lines are passed over.
bool read_crash_text(const std::string& text, CrashFileInfo& info) {
  size_t at = text.find('\n');
  const std::string first = text.substr(0, at);
  if (first != "duskmantle-crash 1") return false;
  bool in_stack = false;
  while (at != std::string::npos && at + 1 <= text.size()) {
    const size_t start = at + 1;
    // Stops after the final newline, which would otherwise add an empty frame.
    if (start >= text.size()) break;
    at = text.find('\n', start);
    const std::string line = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (in_stack) {
      // After the "stack" line every line is a frame, whatever it starts with. The first 64 are
      // kept, the pc line among them.
      if (info.stack.size() < 64) info.stack.push_back(line.substr(0, 200));
    } else if (line.rfind("reason ", 0) == 0) {
      // 7 is the length of "reason ", so the value is the rest of the line; 4 and 8 below work the
      // same way.
      info.reason = line.substr(7);
    } else if (line.rfind("log ", 0) == 0) {
      info.log_path = line.substr(4);
    } else if (line.rfind("context ", 0) == 0) {
      info.context = line.substr(8);
    } else if (line == "stack") {
      in_stack = true;
    }
  }
  return true;
}

bool read_crash_file(const std::string& path, CrashFileInfo& info) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  return read_crash_text(report_read_file(path), info);
}
