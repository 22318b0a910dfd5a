// Crash signals: the POSIX stand-in for an unhandled-exception filter. The
// handlers run on a per-thread alternate stack and hand the fault to one
// callback; everything here is lock- and allocation-free once installed.
#pragma once

#include <cstddef>
#include <cstdint>

enum class PlatformFaultKind {
  kAccessViolation,
  kInPageError,
  kIllegalInstruction,
  kIntDivideByZero,
  kStackOverflow,
  kOther,
};

// One fault of the processor, as the crash writer names it.
struct PlatformFault {
  PlatformFaultKind kind = PlatformFaultKind::kOther;
  int operation = -1;    // access violations: 0 reading, 1 writing, 8 executing; -1 unknown
  uint64_t address = 0;  // the faulting address of an access
  uint64_t pc = 0;       // the instruction that faulted
  int signal = 0;
};

// Runs once on the first crashing thread: fault for a processor fault, null
// with reason for abort() and the other hooks.
using PlatformCrashWriter = void (*)(const PlatformFault* fault, const char* reason);

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT,
// snapshots the loaded modules and warms the stack walker. Reserves the
// calling thread's alternate stack.
bool platform_install_crash_signals(PlatformCrashWriter writer);
// A 64 KiB alternate signal stack for the calling thread, so the handler
// runs after a stack overflow; kept for the thread's life.
bool platform_reserve_signal_stack();
// The hooks without a processor fault (a pure virtual call): writes once,
// then ends the process with SIGABRT's default action.
[[noreturn]] void platform_crash_from_hook(const char* reason);
// The calling thread's frames, innermost first, without the handler's own
// frames when `from_pc` is found among them; at most max.
int platform_capture_frames(uint64_t from_pc, uint64_t* frames, int max);
// The module holding address from the snapshot: its file name (folders
// included) and load base. False when no module holds it.
bool platform_module_of(uint64_t address, const char** name, uint64_t* base);
// write(2) in a loop until all is written, an error or a zero-length write.
void platform_write_all(int fd, const void* bytes, size_t length);
