/*
 * Measures how far the fixed-point pose code and the floating-point drawing code drift apart, and
 * prints the largest differences. pose_compare first runs both leg solvers against a
 * double-precision reference, then looks up the build, counts features of its motion data, and
 * poses the model both ways for a few clips, places and body turns. PoseWalks holds the two
 * results of the latest walk, so compare must follow walk for the same inputs. The worst errors
 * travel upward in ErrorRecord, from single nodes to places, poses and the whole build.
 */
#include "src/app/pose_compare.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "src/app/pose_compare_internal.h"
#include "src/battle/machine_model.h"
#include "src/battle/model_pose.h"
#include "src/world/battle_data.h"
#include "src/world/fighter.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/motion/leg_ik.h"

namespace {

// The reference legs, and the same lengths as each solver is handed them.
constexpr double kThigh = 1.03096938, kShin = 1.10064769;
// Fixed values carry 16 fraction bits: 1.03096938 * 65536 is about 67565.6, rounded to 67566. The
// rounding is part of the error charged to the fixed solver.
constexpr Fixed kThighFixed = 67566, kShinFixed = 72132;
constexpr float kThighFloat = 1.0309694f, kShinFloat = 1.1006477f;
constexpr int32_t kLegSamples = 4000;         // intervals: one more sample
constexpr double kStraightSpan = 1.13161707;  // from a reach of 1 to fully straight
// Separates the error figures of bent legs from those of nearly straight ones, where the knee
// position is far more sensitive to rounding.
constexpr double kNearReach = 2.1;
constexpr uint8_t kBendSide = 1;

constexpr float kAngleRadians = 1.4629181e-9f;  // radians in one step of a 2^32 turn
constexpr float kFixedUnit = 1.0f / 65536.0f;
constexpr double kFixedUnitDouble = 1.0 / 65536.0;

constexpr int32_t kClipCount = 37;
constexpr int32_t kArmAimClip[2] = {21, 22};
constexpr int32_t kSlots = 20;
constexpr int32_t kMounts = 5;
constexpr int32_t kCockpitMount = 4;        // the simulation keeps mount 4 as its cockpit frame
constexpr uint32_t kTrackFlagBits = 0x7E0;  // flag bits 5 to 10

// A clip to play and the motion state handed to both walks along with it.
struct ComparePose {
  const char* name;
  int32_t clip;
  int32_t parameter;
};
constexpr ComparePose kPoses[] = {{"idle", 28, 11}, {"walk", 0, 0}, {"run", 2, 2}, {"jump", 10, 4}};

struct ComparePlace {
  FixedVec3 pos;
  Angle heading;
};
// Positions are in 1/65536 units and headings in steps of a 2^32 turn. The second place has x near
// 111.2 and a heading of about 2.0 radians, the third x = -250.5 and about -2.5 radians. Distance
// matters because float spacing grows with magnitude: near 250 it is 1/65536, as coarse as the
// fixed format.
constexpr ComparePlace kPlaces[] = {
    {{0, 0, 0}, 0},
    {{7284982, 20972, 9983099}, 1367130551u},
    {{-16416768, 1327104, 5292032}, static_cast<Angle>(-1708913189)},
};
constexpr int32_t kPlaceCount = 3;

struct TurnVariant {
  Angle body_turn, aim_pitch;
  Fixed lean;
};
// The second variant is about 0.3 radians of body turn, -0.25 of aim pitch and a lean of 0.2; the
// first leaves the clip unadjusted.
constexpr TurnVariant kVariants[] = {{0, 0, 0}, {205069583u, static_cast<Angle>(-170891319), 13107}};

// The cast to int32_t makes the upper half of the turn negative, so the result lies between minus
// and plus pi: 0xC0000000 gives about -1.571 rather than 4.712.
float signed_radians(Angle a) { return static_cast<float>(static_cast<int32_t>(a)) * kAngleRadians; }

// A maximum in which a NaN never wins.
void keep_larger(double& best, double value) {
  if (value > best) best = value;
}
void keep_larger(float& best, float value) {
  if (value > best) best = value;
}

// The two maxima are tracked separately. The label names where the node error occurred, not the
// rotation error.
struct ErrorRecord {
  float node = 0;
  float rotation = 0;
  char label[160] = "";
};

double distance(const double a[3], const double b[3]) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The exact leg in the fixed solver's own convention: the thigh turned from
// the hip-to-target line toward minus the aimed frame's y axis (side 1),
// which for a hip at the origin with an identity basis is the horizontal
// perpendicular (-sy, cy, 0) of the target's heading.
void reference_leg(const double t[3], double reach, double knee[3], double foot[3]) {
  // reach must be the length of t and above zero, since it divides here and in the cosine below.
  const double u[3] = {t[0] / reach, t[1] / reach, t[2] / reach};
  const double h = std::sqrt(t[0] * t[0] + t[1] * t[1]);
  const double cy = h > 0 ? t[0] / h : 1.0, sy = h > 0 ? t[1] / h : 0.0;
  const double v[3] = {-sy, cy, 0.0};
  // At or past full length the leg points straight at the target, and the foot stops at the leg's
  // length instead of reaching it.
  if (reach >= kThigh + kShin) {
    for (int i = 0; i < 3; ++i) {
      knee[i] = kThigh * u[i];
      foot[i] = (kThigh + kShin) * u[i];
    }
    return;
  }
  // Law of cosines for the angle at the hip. At reach 1 the cosine is about 0.413, an angle near
  // 65.6 degrees. The clamp keeps rounding from pushing it past 1, which would make the square
  // root below NaN.
  const double ca = std::clamp((kThigh * kThigh + reach * reach - kShin * kShin) / (2 * kThigh * reach), -1.0, 1.0);
  const double sa = std::sqrt(1 - ca * ca);
  for (int i = 0; i < 3; ++i) {
    // u and v are perpendicular unit vectors, so the knee stays exactly one thigh length from the
    // hip.
    knee[i] = kThigh * (ca * u[i] - sa * v[i]);
    foot[i] = t[i];
  }
}

// Rounds the target to the nearest 1/65536, runs the simulation's solver and converts the joints
// back to doubles, so the quantised input counts as part of the fixed error.
void fixed_leg(const double t[3], double knee[3], double foot[3]) {
  const FixedVec3 target{static_cast<Fixed>(std::llround(t[0] * 65536)), static_cast<Fixed>(std::llround(t[1] * 65536)),
                         static_cast<Fixed>(std::llround(t[2] * 65536))};
  FixedXform hip;
  hip.rot.m[0][0] = hip.rot.m[1][1] = hip.rot.m[2][2] = kFixedOne;
  FixedXform hip_out, knee_out, foot_out;
  fighter_solve_two_bone_ik(target, hip, kThighFixed, kShinFixed, kBendSide, hip_out, knee_out, foot_out);
  knee[0] = knee_out.t.x * kFixedUnitDouble, knee[1] = knee_out.t.y * kFixedUnitDouble;
  knee[2] = knee_out.t.z * kFixedUnitDouble;
  foot[0] = foot_out.t.x * kFixedUnitDouble, foot[1] = foot_out.t.y * kFixedUnitDouble;
  foot[2] = foot_out.t.z * kFixedUnitDouble;
}

// --- The build's graph ---

bool valid_node(const std::vector<BuildGraphNode>& nodes, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < nodes.size();
}

int32_t first_child(const std::vector<BuildGraphNode>& nodes, int32_t i) {
  const std::vector<int32_t>& c = nodes[static_cast<size_t>(i)].children;
  return c.empty() ? -1 : c.front();
}

// Depth first from `root` on a stack, the last entry first, children
// appended in order; each node once, so a table whose children loop back
// still ends. fn(index, below a chain start).
template <class Fn>
void walk_graph(const std::vector<BuildGraphNode>& nodes, int32_t root, Fn fn) {
  std::vector<uint8_t> seen(nodes.size());
  std::vector<std::pair<int32_t, bool>> stack{{root, false}};
  while (!stack.empty()) {
    // Copied rather than referenced, because the pop and the later pushes would invalidate a
    // reference into the stack.
    const auto [i, below_chain] = stack.back();
    stack.pop_back();
    // Checking on removal also filters a root of -1 and bad child indices, so such a graph simply
    // yields no calls.
    if (!valid_node(nodes, i) || seen[static_cast<size_t>(i)]) continue;
    seen[static_cast<size_t>(i)] = 1;
    const BuildGraphNode& n = nodes[static_cast<size_t>(i)];
    fn(i, below_chain);
    // The chain start itself is reported as not below a chain; only its descendants are.
    const bool below = below_chain || n.type == kGraphChainStart;
    for (int32_t c : n.children) stack.emplace_back(c, below);
  }
}

// The tip of a leg chain: first child, its first child and, unless that is
// a one-bone end, its first child too; -1 when the chain is cut short.
int32_t chain_tip(const std::vector<BuildGraphNode>& nodes, int32_t i) {
  const int32_t c1 = first_child(nodes, i);
  if (!valid_node(nodes, c1)) return -1;
  const int32_t c2 = first_child(nodes, c1);
  if (!valid_node(nodes, c2)) return -1;
  if (nodes[static_cast<size_t>(c2)].type == kGraphChainEnd) return c2;
  const int32_t c3 = first_child(nodes, c2);
  return valid_node(nodes, c3) ? c3 : c2;
}

// Counts that describe the motion data, plus the slot mask PoseWalks uses to separate IK nodes
// from the rest.
struct DataCounts {
  int32_t chain_clips = 0, tips_turning = 0, tips_still = 0, arm_tracks = 0;
  uint32_t chain_slots = 0;  // matrix slots on an IK chain
};

DataCounts count_data(const BattleData& data, const FighterBuild& b) {
  const std::vector<BuildGraphNode>& nodes = data.graph_nodes;
  DataCounts d;
  walk_graph(nodes, b.leg_graph, [&](int32_t i, bool below_chain) {
    const BuildGraphNode& n = nodes[static_cast<size_t>(i)];
    // The range check keeps the shift inside the mask and drops nodes without a matrix slot.
    if (below_chain && n.matrix >= 0 && n.matrix < kSlots) d.chain_slots |= 1u << n.matrix;
    if (n.type != kGraphChainStart) return;
    const int32_t tip = chain_tip(nodes, i);
    if (tip < 0) return;
    for (int32_t c = 0; c < kClipCount; ++c) {
      const BuildMotionClip* clip = fighter_motion_clip(b.leg_motions, c);
      if (!clip) continue;
      ++d.chain_clips;
      const BuildMotionTrack* t = fighter_clip_track(clip, nodes[static_cast<size_t>(tip)].track);
      // A tip counts as still when the clip has no track for it or the track does not translate.
      // One that translates without rotating is counted in neither total.
      if (!t || (t->flags & kTrackTranslateBits) == 0) {
        ++d.tips_still;
      } else if (t->flags & kTrackRotateBits) {
        ++d.tips_turning;
      }
    }
  });
  const int32_t roots[2] = {b.arm_a_graph, b.arm_b_graph};
  const BuildMotionSet* sets[2] = {&b.arm_a_motions, &b.arm_b_motions};
  for (int arm = 0; arm < 2; ++arm) {
    const BuildMotionClip* aim = fighter_motion_clip(*sets[arm], kArmAimClip[arm]);
    walk_graph(nodes, roots[arm], [&](int32_t i, bool) {
      const int32_t track = nodes[static_cast<size_t>(i)].track;
      // Only nodes that the arm's aim clip also drives are compared, as that clip is the
      // yardstick.
      const BuildMotionTrack* at = track >= 0 ? fighter_clip_track(aim, track) : nullptr;
      if (!at) return;
      for (int32_t c = 0; c < kClipCount; ++c) {
        const BuildMotionTrack* t = fighter_clip_track(fighter_motion_clip(*sets[arm], c), track);
        // The exclusive or keeps just the bits that differ: 0x20 against 0x60 leaves 0x40 and
        // counts, while a difference below bit 5 is masked away. The total is per node and clip,
        // so one node can add several.
        if (t && ((t->flags ^ at->flags) & kTrackFlagBits)) ++d.arm_tracks;
      }
    });
  }
  return d;
}

// The last key time of the clip's longest curve, in steps.
int32_t clip_length(const BuildMotionSet& set, int32_t clip) {
  int32_t last = 0;
  const BuildMotionClip* c = fighter_motion_clip(set, clip);
  if (!c) return 0;
  for (const BuildMotionTrack& t : *c) {
    for (int k = 0; k < 3; ++k) {
      if (!t.rotate[k].times.empty()) last = std::max<int32_t>(last, t.rotate[k].times.back());
      if (!t.translate[k].times.empty()) last = std::max<int32_t>(last, t.translate[k].times.back());
    }
  }
  return last;
}

// --- The two walks side by side ---

struct PoseWalks {
  const MachineModel& model;
  const BattleData& data;
  const FighterBuild& build;
  uint32_t chain_slots;
  std::FILE* out;
  // Both poses live on the heap and are reused by each walk.
  std::unique_ptr<FighterPose> fixed = std::make_unique<FighterPose>();
  std::unique_ptr<ModelPose> drawn = std::make_unique<ModelPose>();

  // Feeds one set of inputs to both sides. The fixed side takes them as they are; the float side
  // gets the place as a root matrix and the phase divided by 65536.
  void walk(const ComparePose& p, Fixed phase, const ComparePlace& place, const TurnVariant& v) {
    PoseCompareFixedInput in;
    in.clip = p.clip;
    in.phase = phase;
    in.state = p.parameter;
    in.pos = place.pos;
    in.heading = place.heading;
    in.body_turn = v.body_turn;
    in.aim_pitch = v.aim_pitch;
    in.lean = v.lean;
    pose_compare_fixed_walk(data, build, in, *fixed);

    Mat4 root = mat4_rotation_y(signed_radians(place.heading));
    root.m[12] = static_cast<float>(place.pos.x) * kFixedUnit;
    root.m[13] = static_cast<float>(place.pos.y) * kFixedUnit;
    root.m[14] = static_cast<float>(place.pos.z) * kFixedUnit;
    PoseContext ctx;
    scene_pose_context_init(ctx, model, p.clip, static_cast<float>(phase) * kFixedUnit, root);
    ctx.motion_state = p.parameter;
    // Yaw and pitch change sign on the way to the drawn pose while lean does not; altering one
    // sign would show up as a large error in the turned variant.
    ctx.yaw_adjust = -signed_radians(v.body_turn);
    ctx.pitch_adjust = -signed_radians(v.aim_pitch);
    ctx.roll_adjust = static_cast<float>(v.lean) * kFixedUnit;
    scene_eval_model_pose(ctx, *drawn);
  }

  // rotation is the largest absolute difference between matching matrix entries, not an angle, and
  // node is the distance between the two origins. The float matrix keeps its translation in
  // elements 12 to 14.
  static void measure(const FixedXform& f, const Mat4f& m, float& node, float& rotation) {
    rotation = 0;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c)
        keep_larger(rotation, std::fabs(static_cast<float>(f.rot.m[r][c]) * kFixedUnit - m.m[4 * r + c]));
    }
    const float dx = static_cast<float>(f.t.x) * kFixedUnit - m.m[12];
    const float dy = static_cast<float>(f.t.y) * kFixedUnit - m.m[13];
    const float dz = static_cast<float>(f.t.z) * kFixedUnit - m.m[14];
    node = std::sqrt(dx * dx + dy * dy + dz * dz);
  }

  static void take(ErrorRecord& r, float node, float rotation, const char* pose, float time, const char* what, int part,
                   int slot) {
    keep_larger(r.rotation, rotation);
    // A strict comparison, so among equal errors the first one met keeps the label.
    if (node > r.node) {
      r.node = node;
      std::snprintf(r.label, sizeof r.label, "%s frame %.2f %s %d.%d", pose, static_cast<double>(time), what, part,
                    slot);
    }
  }

  void compare(const char* pose, float time, ErrorRecord& place, ErrorRecord& off_chain) {
    for (int part = 0; part < 3; ++part) {
      for (int slot = 0; slot < kSlots; ++slot) {
        // The fixed pose keeps one bit mask per part, while the drawn pose uses a flat array with
        // 32 entries per part: part 1, slot 3 is index 35.
        const bool f = (fixed->node_written[part] >> slot & 1) != 0;
        const bool d = drawn->slot_flags[32 * part + slot] != 0;
        if (f != d) {
          std::fprintf(out, "pose-compare: %s frame %.2f node %d.%d stored by one walk only\n", pose,
                       static_cast<double>(time), part, slot);
        }
        // A node stored by one side alone has been printed above but adds no error, since there is
        // nothing to measure it against.
        if (!f || !d) continue;
        float node, rotation;
        measure(fixed->node_frames[part][slot], drawn->slots[32 * part + slot], node, rotation);
        take(place, node, rotation, pose, time, "node", part, slot);
        // The chain mask was gathered from the leg graph and applies to part 0 only; the same slot
        // numbers in the other parts are unrelated nodes.
        if (part != 0 || !(chain_slots >> slot & 1)) take(off_chain, node, rotation, pose, time, "node", part, slot);
      }
    }
    for (int m = 0; m < kMounts; ++m) {
      const bool f = m == kCockpitMount ? fixed->cockpit_valid != 0 : fixed->mount_valid[m] != 0;
      // Unlike nodes, a mount that only one side has is passed over without a message.
      if (!f || drawn->mount_flags[m] == 0) continue;
      float node, rotation;
      measure(m == kCockpitMount ? fixed->cockpit_frame : fixed->mount_frames[m], drawn->mounts[m], node, rotation);
      take(place, node, rotation, pose, time, "mount", 0, m);
      take(off_chain, node, rotation, pose, time, "mount", 0, m);
    }
  }

  // One pose of the table; returns its worst record.
  ErrorRecord run(const ComparePose& p, int32_t build_id) {
    const int32_t last = clip_length(build.leg_motions, p.clip);
    ErrorRecord places[kPlaceCount], off_chain;
    int32_t poses = 0;
    // Four samples a step, both ends included. A clip whose last key is 30 gives 121 phases, and
    // with three places and two variants 726 poses.
    for (int64_t k = 0; k <= int64_t{4} * last; ++k) {
      // 16384 is a quarter step in 1/65536 units. The product is formed in 64 bits and capped,
      // since from step 32768 on it would no longer fit a Fixed.
      const auto phase = static_cast<Fixed>(std::min<int64_t>(k * 16384, INT32_MAX));
      const float time = static_cast<float>(phase) * kFixedUnit;
      for (int pl = 0; pl < kPlaceCount; ++pl) {
        for (const TurnVariant& v : kVariants) {
          walk(p, phase, kPlaces[pl], v);
          // Errors are kept apart by place to show how they grow with distance, while the
          // off-chain record pools all places.
          compare(p.name, time, places[pl], off_chain);
          ++poses;
        }
      }
    }
    ErrorRecord worst;
    for (const ErrorRecord& r : places) {
      if (r.node >= worst.node) worst = r;
    }
    // The record copied above carries the rotation of the place with the worst node error, so it
    // is reset and the maximum taken again over all places.
    worst.rotation = 0;
    for (const ErrorRecord& r : places) keep_larger(worst.rotation, r.rotation);
    std::fprintf(out,
                 "pose-compare build %d %-4s: %d poses, largest node error %.5f units (%s), largest rotation entry "
                 "error %.6f; by place (origin, 111 out, 265 out) %.5f %.5f %.5f\n",
                 build_id, p.name, poses, static_cast<double>(worst.node), worst.label,
                 static_cast<double>(worst.rotation), static_cast<double>(places[0].node),
                 static_cast<double>(places[1].node), static_cast<double>(places[2].node));
    std::fprintf(out, "pose-compare build %d %-4s: off the IK chains %.5f units (%s), rotation %.6f\n", build_id,
                 p.name, static_cast<double>(off_chain.node), off_chain.label, static_cast<double>(off_chain.rotation));
    return worst;
  }
};

}  // namespace

// Gives the drawing code's leg solver the shape pose_compare_legs expects. With an identity
// parent, the lower bone's origin is the knee and the tip's origin is the foot.
void pose_compare_scene_leg(const Vec3& target, float a, float b, Vec3& knee, Vec3& foot) {
  const Mat4 identity = mat4_identity();
  Mat4 upper, lower, tip;
  scene_ik_tip_matrices(target, identity, a, b, 1.0f, upper, lower, tip);
  mat4_get_translation(&knee, lower);
  mat4_get_translation(&foot, tip);
}

PoseCompareLegErrors pose_compare_legs(std::FILE* out, PoseCompareLegSolver solver) {
  PoseCompareLegErrors e;
  for (int32_t n = 0; n <= kLegSamples; ++n) {
    // Runs from 1 to 2.13161707, the sum of both bones, so the last sample is a straight leg.
    const double reach = 1 + n * kStraightSpan / kLegSamples;
    // The direction has unit length (0.998 squared plus 0.0632 squared is 1), so the target lies
    // at exactly the distance reach, as reference_leg requires.
    const double t[3] = {0.998 * 0.6 * reach, 0.998 * -0.8 * reach, 0.06321392251711642 * reach};
    double ref_knee[3], ref_foot[3], fk[3], ff[3];
    reference_leg(t, reach, ref_knee, ref_foot);
    fixed_leg(t, fk, ff);
    Vec3 knee{}, foot{};
    solver(Vec3{static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2])}, kThighFloat, kShinFloat,
           knee, foot);
    const double sk[3] = {knee.x, knee.y, knee.z}, sf[3] = {foot.x, foot.y, foot.z};
    // A sample's error is the worse of its knee and foot, so a solver that hits the target with a
    // misplaced knee still scores badly.
    const double fixed_error = std::max(distance(fk, ref_knee), distance(ff, ref_foot));
    const double float_error = std::max(distance(sk, ref_knee), distance(sf, ref_foot));
    // Samples 0 to 3888 fall under 2.1 and the remaining 112 above. Near straight the cosine
    // approaches 1, where a tiny change in it moves the knee sideways a lot.
    const bool near = reach < kNearReach;
    keep_larger(near ? e.fixed_near : e.fixed_far, fixed_error);
    keep_larger(near ? e.float_near : e.float_far, float_error);
    ++e.samples;
    if (near) ++e.near_samples;
  }
  std::fprintf(out,
               "pose-compare IK against doubles (reference legs): reach under 2.1 fixed %.6f float %.6f units; 2.1 "
               "to straight fixed %.6f float %.6f\n",
               e.fixed_near, e.float_near, e.fixed_far, e.float_far);
  return e;
}

void pose_compare(const MachineModel& model, const BattleData* data, int32_t build, std::FILE* out) {
  // The leg test needs no model or battle data, so it prints even when the check below ends the
  // comparison.
  pose_compare_legs(out);
  const FighterBuild* b = data ? fighter_find_build(*data, build) : nullptr;
  if (!b || !model.table || model.leg_root < 0) {
    std::fprintf(out, "pose-compare: no rig for build %d\n", build);
    return;
  }
  const DataCounts d = count_data(*data, *b);
  std::fprintf(out,
               "pose-compare data: %d chain-clips, %d tips turning, %d tips without translation; %d arm tracks with "
               "flags unlike the aim clip's\n",
               d.chain_clips, d.tips_turning, d.tips_still, d.arm_tracks);
  PoseWalks walks{model, *data, *b, d.chain_slots, out};
  ErrorRecord overall;
  for (const ComparePose& p : kPoses) {
    const ErrorRecord worst = walks.run(p, build);
    // The record is taken whole, so the rotation in the closing line belongs to the pose with the
    // largest node error.
    if (worst.node > overall.node) overall = worst;
  }
  std::fprintf(out, "pose-compare build %d: largest %.5f units (%s), rotation %.6f\n", build,
               static_cast<double>(overall.node), overall.label, static_cast<double>(overall.rotation));
}
