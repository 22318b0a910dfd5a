// The smoke run (ctest's NAME_smoke, which sets DUSK_BENCH_SMOKE) proves a
// benchmark builds and runs. A benchmark whose iteration does a fixed, large
// piece of work asks this and does a small one instead; scripts/bench.sh and
// runs by hand measure the full size.
#pragma once

#include <cstdlib>

inline bool bench_smoke_run() { return std::getenv("DUSK_BENCH_SMOKE") != nullptr; }
