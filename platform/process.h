// Process and system queries that stand in for the Windows services the
// problem reports use.
#pragma once

#include <cstdint>
#include <string>

enum class PlatformProcessState { kGone, kRunning, kDenied };

// Whether the process with this id still runs. Ids outside 1..INT_MAX are
// gone: 0 and negative ids name process groups, not a process.
PlatformProcessState platform_process_state(uint64_t pid);
uint64_t platform_process_id();
// The processors this process may run on (its affinity mask); 0 when the
// system can't tell.
int32_t platform_usable_cpu_count();
// The system's name and release ("Linux 6.1.0-18-amd64"); "" when unknown.
std::string platform_os_description();
// The system's random source; false when it can't be read.
bool platform_random_u64(uint64_t* out);
