/*
 * Copies one comparison input into the simulation's pose context and evaluates it there, so the
 * walk measured is the simulation's own.
 */
#include "src/app/pose_compare_internal.h"
#include "src/world/fighter.h"
#include "src/world/motion/pose.h"

void pose_compare_fixed_walk(const BattleData& data, const FighterBuild& build, const PoseCompareFixedInput& in,
                             FighterPose& pose) {
  // Cleared first, so nothing of an earlier pose stays behind.
  pose = FighterPose{};
  PoseContext c;
  c.data = &data;
  c.build = &build;
  c.clip = in.clip;
  c.phase = in.phase;
  c.state = in.state;
  c.pos = in.pos;
  c.heading = in.heading;
  c.body_turn = in.body_turn;
  c.aim_pitch = in.aim_pitch;
  c.lean = in.lean;
  fighter_eval_pose(c, pose);
}
