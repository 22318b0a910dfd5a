// Dance files (--dance FILE, with --camera): fighter 0's model posed from a
// table of per-tick values instead of its clips.
//
//   # comment
//   ticks N                      (1..60000)
//   channels NAME...             legs|arm_a|arm_b.TRACK.(r|t)(x|y|z) or root.(r|t)(x|y|z)
//   V V V ...                    values, tick-major, (ticks + 1) x channels in all
#pragma once
#include <string>
#include <vector>

#include "src/battle/model_pose.h"

struct MachineModel;

// Track numbers above this are refused, as every other reader caps ids.
inline constexpr int32_t kDanceMaxTrack = 65535;

// One channel name; false for a name of no form above.
bool dance_parse_channel(const std::string& name, DanceChannel& out);
// Fills `clip` (ticks 0 and empty lists on entry). False with "can't read P",
// "bad channel W" or "P: want ticks, channels and N values, read M".
bool read_dance_file(DanceClip& clip, const std::string& path, std::string& error);
// One part's track set: motion 28's tracks (may be null) frozen at time 0,
// then every channel of `part` keyed over the clip's ticks on top of its rest
// value. `nodes` (may be null) give the rest pose, walked from `root`.
void dance_build_part_tracks(const DanceClip& clip, int part, const std::vector<MotionTrack>* motion28,
                             const std::vector<GraphNode>* nodes, int32_t root, std::vector<MotionTrack>& out);
// The three part track sets from the drawn model of fighter 0.
void dance_build_tracks(DanceClip& clip, const MachineModel& model);
