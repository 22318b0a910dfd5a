// The main thread's stack reserve.
#pragma once
#include <cstdint>

// Makes the main thread's stack at least `bytes` deep where the system lets
// it: on POSIX the soft RLIMIT_STACK is raised (never lowered), up to the hard
// limit. Call first thing in main. True when the limit now covers `bytes`.
// On Windows the executable's linker setting reserves the stack instead.
bool platform_reserve_main_stack(uint64_t bytes);
