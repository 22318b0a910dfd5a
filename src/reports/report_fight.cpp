// The fight record in reports: the body's replay field and the crash's
// fight file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "src/reports/reports.h"
#include "src/versus/fightrec.h"

namespace {

// Packs a fight into a report's replay field, and saves the fight in progress when a crash signal
// arrives. report_replay_field compresses the bytes, checks their size and encodes them as base64.
// report_install_fight_hooks stores the path and the signal stack before it sets on_crash_signal,
// which has fightrec_flush_crash write the file through write_all.
constexpr size_t kMaxPackedReplay = 1572864;  // 1.5 MiB

// Filled before any crash; the handler only reads them.
char g_fight_path[1024];
alignas(16) char g_signal_stack[65536];
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// A partial write goes on from where it stopped and an interrupted one is tried again. Other
// errors end it quietly, as a crash handler has nobody to tell.
void write_all(void* context, const void* bytes, size_t length) {
  const int fd = *static_cast<int*>(context);
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t n = ::write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    length -= static_cast<size_t>(n);
  }
}

void on_crash_signal(int sig) {
  const int saved = errno;
  const int fd = ::open(g_fight_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    int context = fd;
    fightrec_flush_crash(&context, write_all);
    struct stat st;
    // An empty file is removed, so a file left behind normally means fight data was written.
    const bool empty = ::fstat(fd, &st) == 0 && st.st_size == 0;
    ::fsync(fd);
    ::close(fd);
    if (empty) ::unlink(g_fight_path);
  }
  errno = saved;
  // SA_RESETHAND put the default action back: the signal ends the process.
  ::raise(sig);
}

}  // namespace

std::string base64_encode(const std::vector<uint8_t>& b) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((b.size() + 2) / 3 * 4);
  size_t i = 0;
  // Three bytes make four characters of six bits each: 4D 61 6E gives the values 19, 22, 5 and 46,
  // so "TWFu".
  for (; i + 2 < b.size(); i += 3) {
    const uint32_t v = uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8 | b[i + 2];
    for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
  }
  if (i < b.size()) {
    // One or two bytes are left over and "=" fills up the group: 4D alone gives "TQ==", and 4D 61
    // gives "TWE=".
    const bool two = i + 1 < b.size();
    const uint32_t v = uint32_t(b[i]) << 16 | (two ? uint32_t(b[i + 1]) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += two ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void report_replay_field(const std::vector<uint8_t>& fight, QueuedReport& r) {
  if (fight.empty()) return;
  const std::vector<uint8_t> packed = fightrec_pack_lz4(fight);
  // Checked before base64 adds a third. 1600000 packed bytes are refused and reported as 1562 KiB,
  // a failed packing as 0 KiB.
  if (packed.empty() || packed.size() > kMaxPackedReplay) {
    r.message += " (replay left out: " + std::to_string(packed.size() / 1024) + " KiB)";
    return;
  }
  r.replay = base64_encode(packed);
  // The length before packing, not that of the packed data.
  r.replay_bytes = static_cast<int64_t>(fight.size());
}

bool report_install_fight_hooks(const std::string& fight_path, std::string& error) {
  // The path may have 1023 bytes at most, which leaves room for the terminator copied below.
  if (fight_path.empty() || fight_path.size() >= sizeof g_fight_path) {
    error = "the fight file's path does not fit";
    return false;
  }
  std::memcpy(g_fight_path, fight_path.c_str(), fight_path.size() + 1);
  stack_t ss{};
  // After a stack overflow the normal stack has no room for a handler. sigaltstack covers only the
  // thread that calls it.
  ss.ss_sp = g_signal_stack;
  ss.ss_size = sizeof g_signal_stack;
  if (::sigaltstack(&ss, nullptr) != 0) {
    error = std::string("sigaltstack: ") + std::strerror(errno);
    return false;
  }
  struct sigaction sa {};
  sa.sa_handler = on_crash_signal;
  // SA_ONSTACK selects the stack set above. With SA_RESETHAND, the same fault inside the handler
  // ends the process instead of entering it again.
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : kCrashSignals) {
    if (::sigaction(sig, &sa, nullptr) != 0) {
      error = std::string("sigaction: ") + std::strerror(errno);
      return false;
    }
  }
  return true;
}
