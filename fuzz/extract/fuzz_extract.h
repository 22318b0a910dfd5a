// What the extract harnesses share: the image form of the disc harness's
// input, so that the seed maker and the harness agree on it.
#pragma once

#include <cstdint>

namespace fuzz {

// The disc harness writes its input at the volume descriptor's offset of a
// bare game partition: the input's first 2048 bytes are the descriptor, and
// sector n of the partition is input byte (n - 32) x 2048.
inline constexpr uint64_t kDiscInputAt = 0x10000;

}  // namespace fuzz
