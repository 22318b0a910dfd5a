// A run of the reports in a process of its own, for the crash, session and
// watchdog tests: report_child MODE [ARGS...].
//   crash KIND CRASH_PATH FIGHT_PATH [fight]   hooks on, then dies by KIND
//   session ACTION                             report_startup(false), then:
//     crash      report_crash_on_purpose
//     hang       sleep until killed
//     queue N    queue N reports of different kinds, then report_shutdown
//     idle       report_shutdown
//     toggle     held: reports on twice, then off
//   watchdog                                   heartbeats, a 16 s stall, then
//                                              heartbeats until the log shows the hang
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "src/app/run_log.h"
#include "src/reports/reports_internal.h"
#include "src/versus/fightrec.h"
#include "tests/fixtures/fight_record_fixture.h"

namespace {

// Nothing may allocate from here on (the malloc guard, when preloaded).
void arm_malloc_guard() {
  if (auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "malloc_guard_arm"))) arm();
}

[[gnu::noinline, gnu::no_sanitize("undefined")]] void crash_write_0x10() {
  static volatile uintptr_t where = 0x10;
  *reinterpret_cast<volatile int*>(where) = 1;
}
[[gnu::noinline, gnu::no_sanitize("undefined")]] void crash_read_0() {
  static volatile uintptr_t where = 0;
  static volatile int sink;
  sink = *reinterpret_cast<volatile int*>(where);
}
[[gnu::noinline]] void crash_ud2() { asm volatile("ud2"); }
[[gnu::noinline]] void crash_divide() {
  int a = 7, zero = 0;
  asm volatile("cltd\n\tidivl %1" : "+a"(a) : "r"(zero) : "edx");
}
[[gnu::noinline]] int crash_recurse(int depth) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(depth);
  return crash_recurse(depth + 1) + pad[0];
}

// What a call through a pure virtual slot reaches; optimisers remove such a
// call from a constructor (it is undefined), so the child calls it as the
// slot would.
extern "C" void __cxa_pure_virtual();

int crash_mode(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string kind = argv[2];
  report_publish_crash_context("{\"session\":\"00000000000000aa\"}");
  if (!report_install_crash_hooks(argv[3], argv[4])) return 3;
  if (argc > 5 && std::string(argv[5]) == "fight") {
    fixtures::FightFixtureOptions o;
    o.steps = 30;
    static FightRecorder rec;
    fixtures::record_fight(o, rec);
    fightrec_note_step(fixtures::fight_input(o, 30));
  }
  if (kind == "runtime_error") throw std::runtime_error("boom in the child");
  if (kind == "int") throw 7;
  if (kind == "terminate") std::terminate();
  if (kind == "pure") __cxa_pure_virtual();
  arm_malloc_guard();
  if (kind == "write") crash_write_0x10();
  if (kind == "read") crash_read_0();
  if (kind == "ud2") crash_ud2();
  if (kind == "divide") crash_divide();
  if (kind == "recurse") return crash_recurse(0);
  if (kind == "abort") std::abort();
  return 4;
}

int session_mode(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string action = argv[2];
  if (const char* logs = std::getenv("REPORT_CHILD_LOGS")) open_run_log_in(logs, argc, argv, 10);
  // Held (as an automated run is), the thread leaves earlier files alone.
  report_startup(action == "toggle");
  if (action == "crash") report_crash_on_purpose();
  if (action == "hang") {
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
  }
  if (action == "toggle") {
    report_set_enabled(true);
    report_set_enabled(true);
    std::printf("markers %zu\n", list_report_files(report_folder(), "running-", ".txt").size());
    std::fflush(stdout);
    report_set_enabled(false);
  }
  if (action == "queue") {
    const int n = argc > 3 ? std::atoi(argv[3]) : 1;
    static const char* kKinds[] = {"startup", "renderer", "hang", "crash", "manual", "other"};
    // The rate limit's 10 s gap would refuse all but the first.
    for (int i = 0; i < n && i < 6; ++i) {
      report_settings_state().last_report_time = -1e9;
      report_queue(kKinds[i], std::string("queued report ") + std::to_string(i), {}, {});
    }
  }
  const auto start = std::chrono::steady_clock::now();
  report_shutdown();
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("shutdown took %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  return 0;
}

int watchdog_mode() {
  report_startup(false);
  report_settings_state().held = false;
  for (int i = 0; i < 20; ++i) {
    report_frame_heartbeat();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  std::this_thread::sleep_for(std::chrono::seconds(16));
  for (int i = 0; i < 100; ++i) {
    report_frame_heartbeat();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  report_shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "crash") return crash_mode(argc, argv);
  if (mode == "session") return session_mode(argc, argv);
  if (mode == "watchdog") return watchdog_mode();
  return 2;
}
