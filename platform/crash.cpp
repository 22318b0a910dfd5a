/*
 * Catches fatal signals, gives the installed writer a description of the fault, then lets the
 * default action end the process. Installing prepares what the handler relies on: the module
 * table, a loaded unwinder and an alternate stack for the calling thread; other threads reserve
 * their own stack. The signal handler and platform_crash_from_hook share one claim, so the writer
 * runs at most once per process. Frame capture, module lookup and raw writing are helpers that
 * keep their data in static storage or the caller's buffers.
 */
#include "platform/crash.h"

#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

constexpr size_t kSignalStackBytes = 64 * 1024;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// An access this close to the stack pointer that faults is the guard page.
constexpr uint64_t kGuardReach = 64 * 1024;

// Addresses from low up to but not including high belong to the module; base is the load offset
// added to its ELF addresses.
struct Module {
  uint64_t base = 0;
  uint64_t low = 0;
  uint64_t high = 0;
  char name[512] = {};
};
constexpr int kMaxModules = 512;
Module g_modules[kMaxModules];
int g_module_count = 0;

PlatformCrashWriter g_writer = nullptr;
std::atomic<uint8_t> g_crashing{0};
std::atomic<int32_t> g_crashing_thread{0};

int32_t thread_id() { return static_cast<int32_t>(::syscall(SYS_gettid)); }

// Cuts a long name to fit: a 600-byte name in a 512-byte field keeps 511 and the terminator. The
// size must not be 0.
void copy_name(char* out, size_t size, const char* in) {
  size_t n = std::strlen(in);
  if (n >= size) n = size - 1;
  std::memcpy(out, in, n);
  out[n] = 0;
}

int note_module(dl_phdr_info* info, size_t, void*) {
  // A nonzero return ends the walk, so modules past the table's end are left out.
  if (g_module_count >= kMaxModules) return 1;
  Module& m = g_modules[g_module_count];
  m.base = info->dlpi_addr;
  m.low = UINT64_MAX;
  m.high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uint64_t lo = info->dlpi_addr + ph.p_vaddr;
    if (lo < m.low) m.low = lo;
    if (lo + ph.p_memsz > m.high) m.high = lo + ph.p_memsz;
  }
  // Without a loadable segment the slot isn't counted, and the next module overwrites it.
  if (m.high <= m.low) return 0;
  const char* name = info->dlpi_name;
  if (!name || !*name) {
    // The program itself comes without a name.
    const ssize_t n = ::readlink("/proc/self/exe", m.name, sizeof m.name - 1);
    // readlink adds no terminator; a failure leaves an empty name.
    m.name[n > 0 ? n : 0] = 0;
  } else {
    copy_name(m.name, sizeof m.name, name);
  }
  ++g_module_count;
  return 0;
}

struct ThreadStack {
  void* memory = nullptr;
  ~ThreadStack() {
    if (!memory) return;
    stack_t off{};
    // Disabled before the unmap, so the kernel never holds a signal stack whose memory is gone.
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory, kSignalStackBytes);
  }
};
thread_local ThreadStack t_stack;

void sleep_ms(long ms) {
  // nanosleep writes the remaining time back into ts, so an interrupted sleep continues instead of
  // starting over.
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Leaves the signal to its default action: pending until the handler
// returns, it then ends the process as the system would have.
void end_with_default(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  ::raise(sig);
}

// True for the first crashing thread; a later one elsewhere waits for the
// first to end the process.
bool claim_crash() {
  uint8_t expected = 0;
  if (g_crashing.compare_exchange_strong(expected, 1)) {
    g_crashing_thread.store(thread_id());
    return true;
  }
  // A second crash on the same thread, as from inside the writer, must not wait for itself.
  // Another thread gives up after 20 seconds and ends the process.
  if (g_crashing_thread.load() != thread_id()) sleep_ms(20000);
  return false;
}

// Off x86-64 the registers stay unread: the stack pointer and error word are 0, so no stack
// overflow is recognised and the operation is 0.
void fill_fault(int sig, const siginfo_t* info, const void* context, PlatformFault& f) {
  f.signal = sig;
  f.address = reinterpret_cast<uint64_t>(info ? info->si_addr : nullptr);
  uint64_t sp = 0;
  uint64_t err = 0;
#if defined(__x86_64__)
  if (context) {
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    f.pc = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    sp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
    err = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_ERR]);
  }
#endif
  switch (sig) {
    case SIGSEGV:
      f.kind = PlatformFaultKind::kAccessViolation;
      // The page-fault error word: bit 1 a write, bit 4 an instruction fetch.
      f.operation = (err & 0x10) ? 8 : (err & 0x2) ? 1 : 0;
      // Adding the reach to the address avoids subtracting from sp. With sp 0x70000000, addresses
      // 0x6FFF0000 to 0x70010000 count as overflow.
      if (sp && f.address + kGuardReach >= sp && f.address <= sp + kGuardReach) {
        f.kind = PlatformFaultKind::kStackOverflow;
      }
      break;
    case SIGBUS:
      f.kind = PlatformFaultKind::kInPageError;
      break;
    case SIGILL:
      f.kind = PlatformFaultKind::kIllegalInstruction;
      break;
    case SIGFPE:
      f.kind = info && info->si_code == FPE_INTDIV ? PlatformFaultKind::kIntDivideByZero : PlatformFaultKind::kOther;
      break;
    default:
      f.kind = PlatformFaultKind::kOther;
  }
}

void on_crash_signal(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  // The claim comes first even without a writer, so that later threads still see a crash in
  // progress.
  if (claim_crash() && g_writer) {
    if (sig == SIGABRT) {
      g_writer(nullptr, "abort()");
    } else {
      PlatformFault f;
      fill_fault(sig, info, context, f);
      g_writer(&f, nullptr);
    }
  }
  errno = saved;
  end_with_default(sig);
}

}  // namespace

bool platform_reserve_signal_stack() {
  // The stack belongs to the calling thread; a repeated call keeps the one it has.
  if (t_stack.memory) return true;
  void* memory = ::mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  stack_t ss{};
  ss.ss_sp = memory;
  ss.ss_size = kSignalStackBytes;
  if (::sigaltstack(&ss, nullptr) != 0) {
    ::munmap(memory, kSignalStackBytes);
    return false;
  }
  // Recorded only once the kernel has accepted the stack, so the destructor doesn't undo one that
  // was never set.
  t_stack.memory = memory;
  return true;
}

bool platform_install_crash_signals(PlatformCrashWriter writer) {
  // Set before the handlers go in, so that a signal arriving at once finds the writer and the
  // modules.
  g_writer = writer;
  g_module_count = 0;
  ::dl_iterate_phdr(note_module, nullptr);
  // The first walk loads the unwinder (which allocates); later ones don't.
  void* warm[4];
  ::backtrace(warm, 4);
  const bool stack_ok = platform_reserve_signal_stack();
  struct sigaction sa {};
  sa.sa_sigaction = on_crash_signal;
  // After a stack overflow the normal stack has no room for a handler, hence SA_ONSTACK.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  bool ok = stack_ok;
  // sigaction stands before ok, so one failure doesn't skip the remaining signals.
  for (int sig : kCrashSignals) ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;
  return ok;
}

void platform_crash_from_hook(const char* reason) {
  if (claim_crash() && g_writer) g_writer(nullptr, reason);
  // Outside a handler the raise normally ends the process here; if SIGABRT is blocked, _exit does,
  // with status 134.
  end_with_default(SIGABRT);
  ::_exit(128 + SIGABRT);
}

int platform_capture_frames(uint64_t from_pc, uint64_t* frames, int max) {
  // Static to spare the small signal stack 1280 bytes, so only one thread may capture at a time.
  static void* raw[160];
  const int n = ::backtrace(raw, 160);
  int first = 0;
  // Starting at the faulting pc drops the handler's own frames; if it isn't found, all frames are
  // kept.
  if (from_pc) {
    for (int i = 0; i < n; ++i) {
      if (reinterpret_cast<uint64_t>(raw[i]) == from_pc) {
        first = i;
        break;
      }
    }
  }
  int count = 0;
  for (int i = first; i < n && count < max; ++i) frames[count++] = reinterpret_cast<uint64_t>(raw[i]);
  return count;
}

// Sees only modules present at install. The outputs are set only on true, and the name points into
// the static table.
bool platform_module_of(uint64_t address, const char** name, uint64_t* base) {
  for (int i = 0; i < g_module_count; ++i) {
    const Module& m = g_modules[i];
    if (address >= m.low && address < m.high) {
      *name = m.name;
      *base = m.base;
      return true;
    }
  }
  return false;
}

// Continues after a short write: 60 of 100 bytes taken leaves 40 from offset 60. Errors other than
// EINTR end it silently.
void platform_write_all(int fd, const void* bytes, size_t length) {
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t n = ::write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    length -= static_cast<size_t>(n);
  }
}
