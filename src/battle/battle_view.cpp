/*
 * Converts fixed-point Worlds into float pictures and blends two such pictures into what one frame
 * shows. BattleView::update has to run after a step, because it fills both pictures through
 * battle_view_snapshot; the camera and fighter getters then read those pictures and write into the
 * caller's record, leaving the view unchanged. The flags and block counts stored with a pose
 * decide later whether a matrix is blended or taken from the current picture. Cameras blend either
 * as eye and target, as yaw and pitch, or, while one scene camera plays, by evaluating its curves
 * again at the time in between.
 */
#include "src/battle/battle_view.h"

#include <cmath>
#include <new>
#include <type_traits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "src/battle/battle_view_internal.h"
#include "src/battle/camera_rails.h"
#include "src/battle/camouflage.h"
#include "src/world/world.h"

// Mat4f starts as all zeros, which would collapse geometry to a point, so the diagonals are set
// here to make each unwritten matrix an identity.
ModelPose::ModelPose() {
  for (Mat4f& m : slots) m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  for (Mat4f& m : mounts) m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  for (Mat4f& m : blocks) m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
}

namespace {

using namespace battle_view_math;

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Differences wrapped to +-pi, so a yaw blends the short way.
float wrap(float d) {
  // One turn is enough for angles that each lie within +-pi, as radians() gives them. From 3.0 to
  // -3.0 the difference is -6.0, which becomes about 0.283, so the blend crosses pi instead of
  // swinging back through 0.
  if (d > kPi) return d - kTwoPi;
  if (d < -kPi) return d + kTwoPi;
  return d;
}

// The result is not wrapped again and may lie slightly beyond +-pi, which sine and cosine accept.
float lerp_angle(float from, float to, float a) { return from + wrap(to - from) * a; }

void lerp3(float out[3], const float a[3], const float b[3], float t) {
  for (int k = 0; k < 3; ++k) out[k] = lerp(a[k], b[k], t);
}

// Twelve 16.16 values (three axis groups, then the translation) into the
// four columns. Hundreds of these run every step, so on x86-64 the
// conversion goes four values at a time.
inline void to_matrix(Mat4f& out, const FixedXform& x) {
  // Both branches below read the transform as twelve consecutive values, so padding or a reordered
  // member in FixedXform would scramble the matrices.
  static_assert(sizeof(FixedXform) == 12 * sizeof(Fixed));
#if defined(__SSE2__) || defined(_M_X64)
  const __m128 k = _mm_set1_ps(kFixedToFloat);
  const __m128i* in = reinterpret_cast<const __m128i*>(&x);
  const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(in)), k);      // values 0..3
  const __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(in + 1)), k);  // 4..7
  const __m128 c = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(in + 2)), k);  // 8..11
  // Lane 3 of the mask is zero: it clears the fourth value of a column, which at that point still
  // holds a neighbour's number.
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 one_w = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
  // Column 1 needs values 3, 4 and 5, which straddle two loads. This gathers them as 3 3 4 5, and
  // the shuffle below picks lanes 0, 2 and 3. Column 2 takes 6 and 7 from b and 8 from c; column 3
  // takes 9 to 11 from c and gets 1 as its last element.
  const __m128 t = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 3, 3));  // 3 3 4 5
  _mm_storeu_ps(out.m, _mm_and_ps(a, xyz));
  _mm_storeu_ps(out.m + 4, _mm_and_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 2, 0)), xyz));
  _mm_storeu_ps(out.m + 8, _mm_and_ps(_mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 0, 3, 2)), xyz));
  _mm_storeu_ps(out.m + 12, _mm_or_ps(_mm_and_ps(_mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 2, 1)), xyz), one_w));
#else
  const Fixed* in = &x.rot.m[0][0];
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 3; ++r) out.m[4 * c + r] = fixed(in[3 * c + r]);
    out.m[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
  }
#endif
}

constexpr Mat4f kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Every matrix, flag and count of the pose written once: converted where the
// fighter holds a transform, identity elsewhere.
void take_pose(ModelPose& pose, const FighterPose& p) {
  // Slots 20 to 31 of each part have no source transform, so they stay identity with flag 0. The k
  // < 20 test comes first, keeping the frame index inside that range. Part 1, node 2 lands in slot
  // 34.
  for (int part = 0; part < 3; ++part)
    for (int k = 0; k < 32; ++k) {
      const bool written = k < 20 && (p.node_written[part] >> k & 1u);
      if (written)
        to_matrix(pose.slots[32 * part + k], p.node_frames[part][k]);
      else
        pose.slots[32 * part + k] = kIdentity;
      pose.slot_flags[32 * part + k] = written ? 1 : 0;
    }
  // The four weapon mounts and the cockpit make the five mounts.
  for (int k = 0; k < 4; ++k) {
    // The matrix is converted whether or not the mount is valid; the copied flag is what tells
    // readers, and battle_view_fighter, if it may be used.
    to_matrix(pose.mounts[k], p.mount_frames[k]);
    pose.mount_flags[k] = p.mount_valid[k];
  }
  to_matrix(pose.mounts[4], p.cockpit_frame);
  pose.mount_flags[4] = p.cockpit_valid;
  pose.gap_19a5[0] = pose.gap_19a5[1] = pose.gap_19a5[2] = 0;
  pose.ik_tips = 0;
  // The simulation keeps a weapon's block count at 16 or less.
  for (int w = 0; w < 4; ++w) {
    const int32_t count = p.part_node_count[w];
    pose.block_counts[w] = count;
    for (int k = 0; k < count; ++k) to_matrix(pose.blocks[16 * w + k], p.part_nodes[w][k]);
    // Blocks past the count become identity so that nothing from the picture built before stays in
    // the reused record. A negative count counts as 0 here and clears all sixteen.
    for (int k = count < 0 ? 0 : count; k < 16; ++k) pose.blocks[16 * w + k] = kIdentity;
  }
}

// Every field of the view written; the camouflage tail follows.
void take_fighter(FighterView& v, const Fighter& f) {
  v.active = f.active;
  v.gap_01[0] = v.gap_01[1] = v.gap_01[2] = 0;
  put(v.position, f.pos);
  v.yaw = radians(f.heading);
  v.clip = f.clip;
  v.clip_time = fixed(f.phase);
  v.motion_state = f.state;
  // Turn and pitch change sign on the way into the view, so code that goes back to the
  // simulation's values must negate them again.
  v.turn = -radians(f.body_turn);
  v.pitch = -radians(f.camera.view_pitch);
  v.sway = fixed(f.lean);
  take_pose(v.pose, f.pose);
  v.hidden = 0;
  v.gap_end[0] = v.gap_end[1] = v.gap_end[2] = 0;
}

// A seated fighter's own camera without the shake, which the draw puts
// back by the player's share (camera_follow_fighter).
void seated_camera(CameraView& c, const Fighter& f) {
  const FighterCamera& cam = f.camera;
  put(c.eye, cam.camera_eye);
  // The subtraction is done unsigned so that it wraps at 32 bits, where signed overflow would be
  // undefined.
  put(c.target, FixedVec3{static_cast<Fixed>(static_cast<uint32_t>(cam.camera_target.x) - cam.camera_shake.x),
                          static_cast<Fixed>(static_cast<uint32_t>(cam.camera_target.y) - cam.camera_shake.y),
                          static_cast<Fixed>(static_cast<uint32_t>(cam.camera_target.z) - cam.camera_shake.z)});
  c.look_at = 1;
}

// Behind and above a computer fighter, looking ahead of it.
void computer_camera(CameraView& c, const Fighter& f) {
  float p[3];
  put(p, f.pos);
  // Heading 0 faces +z: the eye then sits 10 behind on z and 5 up, and the target 6 ahead and 1.5
  // up. A heading of a quarter turn moves both offsets onto the x axis.
  const float h = radians(f.heading), s = std::sin(h), co = std::cos(h);
  c.eye[0] = p[0] - 10.0f * s;
  c.eye[1] = p[1] + 5.0f;
  c.eye[2] = p[2] - 10.0f * co;
  c.target[0] = p[0] + 6.0f * s;
  c.target[1] = p[1] + 1.5f;
  c.target[2] = p[2] + 6.0f * co;
  c.look_at = 1;
}

// A valid requested index wins with any nonzero active flag. Otherwise the first fighter with flag
// 1 in seat 0 is taken, and fighter 0 when there is none, so the result can be used as an index
// without a test.
int main_camera_fighter(const World& w, int32_t viewed) {
  if (viewed >= 0 && viewed < kFighterCount && w.fighters[viewed].active) return viewed;
  for (int i = 0; i < kFighterCount; ++i)
    if (w.fighters[i].active == 1 && w.fighters[i].seat == 0) return i;
  return 0;
}

// Fighter 0 counts as present with any flag, the others with flag 1.
bool present(const Fighter& f, int i) { return i == 0 ? f.active != 0 : f.active == 1; }

// Expects a unit quaternion in x, y, z, w order. Elements 12 to 14, the translation, are left
// alone and must be filled by the caller.
void quat_to_matrix(Mat4f& m, const float q[4]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  m.m[0] = 1 - 2 * (y * y + z * z);
  m.m[1] = 2 * (x * y + z * w);
  m.m[2] = 2 * (x * z - y * w);
  m.m[4] = 2 * (x * y - z * w);
  m.m[5] = 1 - 2 * (x * x + z * z);
  m.m[6] = 2 * (y * z + x * w);
  m.m[8] = 2 * (x * z + y * w);
  m.m[9] = 2 * (y * z - x * w);
  m.m[10] = 1 - 2 * (x * x + y * y);
  m.m[3] = m.m[7] = m.m[11] = 0.0f;
  m.m[15] = 1.0f;
}

}  // namespace

// look_at stays 0 here, so yaw and pitch define this camera and its target has no meaning.
void battle_view_world_camera(CameraView& out, const World& w) {
  out = CameraView{};
  put(out.eye, w.camera.pos);
  out.yaw = static_cast<float>(w.camera.yaw) * kAngleToRadians;
  out.pitch = radians(w.camera.pitch);
}

void battle_view_snapshot(BattleSnapshot& out, const World& w, int32_t viewed) {
  // Each field is written once: the 65 KB record is rebuilt every step.
  out.camera = CameraView{};
  // Reset first because the loop at the end writes just the seats that have a fighter; an empty
  // seat keeps the default camera.
  for (CameraView& c : out.seat_cameras) c = CameraView{};
  // Without a fight there are no fighters to convert: the views return to their defaults and the
  // main camera is the free-flight one.
  if (!w.battle_data) {
    for (FighterView& f : out.fighters) {
      // Constructing in place skips a temporary of more than 10 KB. It is allowed without a
      // destructor call because the type is trivially destructible, which the assertion guards.
      static_assert(std::is_trivially_destructible_v<FighterView>);
      new (&f) FighterView();
    }
    battle_view_world_camera(out.camera, w);
    return;
  }
  for (int i = 0; i < kFighterCount; ++i) {
    take_fighter(out.fighters[i], w.fighters[i]);
    // Runs after take_fighter, which leaves the camouflage fields unwritten; without this call
    // they would keep values from an earlier step.
    scene_fighter_camo_view(w, w.fighters[i], out.fighters[i]);
  }
  const Fighter& f = w.fighters[main_camera_fighter(w, viewed)];
  if (f.seat != -1)
    seated_camera(out.camera, f);
  else
    computer_camera(out.camera, f);
  // The first present fighter of a seat supplies its camera; later ones with the same seat are
  // ignored.
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < kFighterCount; ++i)
      if (present(w.fighters[i], i) && w.fighters[i].seat == k) {
        seated_camera(out.seat_cameras[k], w.fighters[i]);
        break;
      }
}

void BattleView::update(const World& p, const World& c) {
  battle_view_snapshot(previous, p, viewed_fighter);
  battle_view_snapshot(current, c, viewed_fighter);
  if (!p.battle_data) return;
  // The current picture's camouflage point holds the previous step's point
  // with the current step's lift.
  for (int i = 0; i < kFighterCount; ++i) {
    // A fighter missing from either step keeps the point its snapshot gave it, since there is no
    // pair of positions to take a difference from.
    if (!present(p.fighters[i], i) || c.fighters[i].active != 1) continue;
    const FixedVec3& a = p.fighters[i].combat.target_point;
    const FixedVec3& b = c.fighters[i].combat.target_point;
    const Fixed d[3] = {static_cast<Fixed>(static_cast<uint32_t>(a.x) - static_cast<uint32_t>(b.x)),
                        static_cast<Fixed>(static_cast<uint32_t>(a.y) - static_cast<uint32_t>(b.y)),
                        static_cast<Fixed>(static_cast<uint32_t>(a.z) - static_cast<uint32_t>(b.z))};
    // Adds the previous target point minus the current one. If the target's x went from 10 to 12,
    // a current point at x 12 moves by -2 to 10. With the same World passed twice the difference
    // is 0.
    for (int k = 0; k < 3; ++k) current.fighters[i].camo_point[k] += fixed(d[k]);
  }
}

void camera_view_angles(CameraView& v) {
  const float dx = v.target[0] - v.eye[0], dy = v.target[1] - v.eye[1], dz = v.target[2] - v.eye[2];
  // Yaw 0 looks along +z and a direction along +x gives pi / 2. When eye and target coincide, both
  // angles come out as 0.
  v.yaw = std::atan2(dx, dz);
  v.pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
}

// `out` must not be one of the two inputs, because it is cleared before they are read.
void camera_interpolate(CameraView& out, const CameraView& f, const CameraView& t, float a) {
  out = CameraView{};
  // While both pictures play the same scene camera, the playback inputs are blended and the curves
  // evaluated at the time in between, so the view follows the curve instead of a straight chord.
  // Once the camera differs, the finished eyes and angles are blended below.
  if (t.scene.camera && t.scene.camera == f.scene.camera) {
    ScenePlayback p;
    p.camera = t.scene.camera;
    p.time = lerp(f.scene.time, t.scene.time, a);
    p.yaw = lerp_angle(f.scene.yaw, t.scene.yaw, a);
    lerp3(p.origin, f.scene.origin, t.scene.origin, a);
    p.blend = lerp(f.scene.blend, t.scene.blend, a);
    lerp3(p.base_eye, f.scene.base_eye, t.scene.base_eye, a);
    lerp3(p.base_target, f.scene.base_target, t.scene.base_target, a);
    camera_scene_evaluate(out, p);
    camera_view_angles(out);
    return;
  }
  lerp3(out.eye, f.eye, t.eye, a);
  out.fov = lerp(f.fov, t.fov, a);
  out.roll = lerp(f.roll, t.roll, a);
  // The current picture alone decides which form is blended. With look_at the angles are derived
  // from the blended eye and target, so all of them agree.
  if (t.look_at == 1) {
    lerp3(out.target, f.target, t.target, a);
    out.look_at = 1;
    camera_view_angles(out);
  } else {
    out.yaw = lerp_angle(f.yaw, t.yaw, a);
    out.pitch = lerp(f.pitch, t.pitch, a);
  }
}

void battle_view_camera(CameraView& out, const BattleView& view, float alpha) {
  camera_interpolate(out, view.previous.camera, view.current.camera, alpha);
}

void battle_view_seat_camera(CameraView& out, const BattleView& view, int32_t k, float alpha) {
  // A seat below 0 is also taken as 0.
  if (k < 0 || k >= 4) k = 0;
  camera_interpolate(out, view.previous.seat_cameras[k], view.current.seat_cameras[k], alpha);
}

void battle_quat_from_matrix(float q[4], const Mat4f& mat) {
  // r(i, j): row i, column j of the column-major matrix.
  auto r = [&](int i, int j) { return mat.m[4 * j + i]; };
  const float m00 = r(0, 0), m11 = r(1, 1), m22 = r(2, 2);
  const float trace = m00 + m11 + m22;
  // Each branch divides by s, four times the component it solves first, so the branch is chosen to
  // keep that component large. The identity has trace 3, giving s = 4 and w = 1. The matrix must
  // be a pure rotation, since scale would distort the result.
  if (trace > 0.0f) {
    const float s = 2.0f * std::sqrt(trace + 1.0f);
    q[3] = 0.25f * s;
    q[0] = (r(2, 1) - r(1, 2)) / s;
    q[1] = (r(0, 2) - r(2, 0)) / s;
    q[2] = (r(1, 0) - r(0, 1)) / s;
  } else if (m00 >= m11 && m00 >= m22) {
    const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
    q[3] = (r(2, 1) - r(1, 2)) / s;
    q[0] = 0.25f * s;
    q[1] = (r(0, 1) + r(1, 0)) / s;
    q[2] = (r(0, 2) + r(2, 0)) / s;
  } else if (m11 >= m22) {
    // A half turn about y has the diagonal -1, 1, -1 and trace -1, so it comes here: s = 2 *
    // sqrt(4) = 4 and y = 1, where dividing by w would divide by 0.
    const float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
    q[3] = (r(0, 2) - r(2, 0)) / s;
    q[0] = (r(0, 1) + r(1, 0)) / s;
    q[1] = 0.25f * s;
    q[2] = (r(1, 2) + r(2, 1)) / s;
  } else {
    const float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
    q[3] = (r(1, 0) - r(0, 1)) / s;
    q[0] = (r(0, 2) + r(2, 0)) / s;
    q[1] = (r(1, 2) + r(2, 1)) / s;
    q[2] = 0.25f * s;
  }
}

void battle_view_lerp_mount(Mat4f& out, const Mat4f& from, const Mat4f& to, float a) {
  float q1[4], q2[4];
  battle_quat_from_matrix(q1, from);
  battle_quat_from_matrix(q2, to);
  // q and -q are the same rotation. Flipping one when the dot product is negative takes the
  // shorter way and keeps two nearly equal rotations with opposite signs from cancelling to zero
  // halfway.
  if (q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2] + q1[3] * q2[3] < 0.0f)
    for (float& c : q2) c = -c;
  float q[4];
  for (int k = 0; k < 4; ++k) q[k] = lerp(q1[k], q2[k], a);
  const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // Blending linearly shortens the quaternion, and quat_to_matrix needs unit length; the test
  // avoids a division by zero.
  if (len > 0.0f)
    for (float& c : q) c /= len;
  quat_to_matrix(out, q);
  for (int k = 12; k < 15; ++k) out.m[k] = lerp(from.m[k], to.m[k], a);
}

void battle_view_fighter(FighterView& out, const BattleView& view, int32_t fighter, float a) {
  if (fighter < 0 || fighter >= kFighterCount) {
    out = FighterView{};
    return;
  }
  const FighterView& f = view.previous.fighters[fighter];
  const FighterView& t = view.current.fighters[fighter];
  // Starting from a copy of the current view means that whatever is not blended below, such as
  // flags, clip and block counts, shows the current step.
  out = t;
  if (f.active != 1 || t.active != 1) return;
  lerp3(out.position, f.position, t.position, a);
  out.yaw = lerp_angle(f.yaw, t.yaw, a);
  out.turn = lerp(f.turn, t.turn, a);
  out.pitch = lerp(f.pitch, t.pitch, a);
  out.sway = lerp(f.sway, t.sway, a);
  lerp3(out.camo_point, f.camo_point, t.camo_point, a);
  out.camo_size = lerp(f.camo_size, t.camo_size, a);
  // A clip change or a restart shows the current time unblended.
  if (f.clip == t.clip && t.clip_time >= f.clip_time) out.clip_time = lerp(f.clip_time, t.clip_time, a);
  const ModelPose &p = f.pose, &q = t.pose;
  // A slot missing from one picture holds an identity there, and blending with it would drag the
  // part toward the origin, so both flags must be 1.
  for (int k = 0; k < 96; ++k)
    if (p.slot_flags[k] == 1 && q.slot_flags[k] == 1)
      battle_view_lerp_mount(out.pose.slots[k], p.slots[k], q.slots[k], a);
  for (int k = 0; k < 5; ++k)
    if (p.mount_flags[k] == 1 && q.mount_flags[k] == 1)
      battle_view_lerp_mount(out.pose.mounts[k], p.mounts[k], q.mounts[k], a);
  for (int w = 0; w < 4; ++w) {
    // With different counts, block k may not be the same block in both steps, so the copied
    // current matrices stay.
    if (p.block_counts[w] != q.block_counts[w] || q.block_counts[w] <= 0) continue;
    for (int k = 0; k < q.block_counts[w]; ++k)
      battle_view_lerp_mount(out.pose.blocks[16 * w + k], p.blocks[16 * w + k], q.blocks[16 * w + k], a);
  }
}
