// The developer viewer's dance: per-tick values for model parts and the
// root, with the three part track sets built from them. The viewer reads and
// builds it (src/app/dance.h); the scene draws fighter 0 from it.
#pragma once
#include <cstdint>
#include <vector>

#include "src/packs/pack_records.h"

// part: 0 legs, 1 arm_a, 2 arm_b, 3 root; track within the part (0 for the
// root); component 0 rx, 1 ry, 2 rz, 3 tx, 4 ty, 5 tz.
struct DanceChannel {
  int32_t part = 0;
  int32_t track = 0;
  int32_t component = 0;
};

struct DanceClip {
  int32_t ticks = 0;  // valid 1..60000
  std::vector<DanceChannel> channels;
  std::vector<float> values;  // tick-major: tick j channel k at j x channels + k, j = 0..ticks
  std::vector<MotionTrack> legs_tracks;
  std::vector<MotionTrack> arm_a_tracks;
  std::vector<MotionTrack> arm_b_tracks;
  bool white = false;  // --dance-white: the white backdrop
};
