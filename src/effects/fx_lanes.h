// Which build of the effects' vector code runs: eight lanes where the
// processor (and the system) has AVX2, four otherwise, and four when
// DUSK_FX_LANES=4 asks for them (the tests run both).
#pragma once

#if defined(__GNUC__) || defined(__clang__)
// Functions built for processors with AVX2, called only where it is there.
#define FX_WIDE_LANES 1
#define FX_WIDE __attribute__((target("avx2")))
#endif

bool fx_wide_lanes();
