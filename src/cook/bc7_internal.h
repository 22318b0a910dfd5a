// Inner operations of the BC7 encoder, shared with the tests. Not for other
// callers.
#pragma once

#include <cstdint>

#include "src/cook/bc7.h"

// The endpoint codes and p-bits the encoder gives two endpoints (0..1 per
// component) in `mode` (1, 5, 6 or 7); `alpha` when alpha counts.
void bc7_quantize_endpoints(int mode, bool alpha, const float lo[4], const float hi[4], const Bc7Params& params,
                            uint8_t qlo[4], uint8_t qhi[4], uint8_t pbits[2]);
