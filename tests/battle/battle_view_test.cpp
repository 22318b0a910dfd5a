// The battle view: the constructor's defaults, the snapshot conversion of a
// fixture World, and the blends of cameras, fighters and matrices (the
// rotation blend against GLM's quaternions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <random>

#include "src/battle/battle_view.h"
#include "tests/fixtures/battle_world.h"

namespace {

// Compares exactly, with no tolerance, so it suits matrices that were set to the identity and not
// computed. The result is summed as 0 or 1 by the defaults test.
bool identity(const Mat4f& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r * 4 + c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

}  // namespace

TEST(BattleView, ConstructorDefaults) {
  auto v = std::make_unique<BattleView>();
  EXPECT_EQ(v->viewed_fighter, -1);
  EXPECT_EQ(v->key_fast, 0);
  // Both snapshots are checked because a blend reads the two of them, so a default missing in
  // either would show on screen.
  for (const BattleSnapshot* s : {&v->previous, &v->current}) {
    EXPECT_EQ(s->camera.fov, 52.0f);
    EXPECT_EQ(s->camera.scene.blend, 1.0f);
    EXPECT_EQ(s->camera.eye[1], 0.0f);
    EXPECT_EQ(s->seat_cameras[3].fov, 52.0f);
    EXPECT_EQ(s->seat_cameras[3].scene.blend, 1.0f);
    for (const FighterView& f : s->fighters) {
      EXPECT_EQ(f.active, 0);
      EXPECT_EQ(f.clip, 28);
      EXPECT_EQ(f.motion_state, 11);
      // 11 lies outside the states 1 to 8 that count as camouflaged, so a fresh view is not
      // camouflaged.
      EXPECT_EQ(f.camo_state, 11);
      // -1 is outside the accepted range of 0 to 1, so an untouched view cannot set the frame's
      // camouflage strength.
      EXPECT_EQ(f.camo_alpha, -1.0f);
      // One count over three arrays: a single matrix that is not the identity, or a changed array
      // length, moves the total away from 165.
      int identities = 0;
      for (const Mat4f& m : f.pose.slots) identities += identity(m);
      for (const Mat4f& m : f.pose.mounts) identities += identity(m);
      for (const Mat4f& m : f.pose.blocks) identities += identity(m);
      EXPECT_EQ(identities, 165);
      EXPECT_EQ(f.pose.slot_flags[95], 0);
      EXPECT_EQ(f.pose.block_counts[3], 0);
    }
  }
}

// ---- snapshots ----

namespace {

using battle_fixture::F;
using battle_fixture::V;

// Smaller than one 16.16 step (1/65536, about 1.5e-5), so for the small values used here a
// conversion that is off by one fixed-point unit fails.
constexpr float kTol = 1e-5f;

void expect_vec(const float* got, float x, float y, float z, const char* what) {
  EXPECT_NEAR(got[0], x, kTol) << what;
  EXPECT_NEAR(got[1], y, kTol) << what;
  EXPECT_NEAR(got[2], z, kTol) << what;
}

// Both types store columns one after another, so element 4 * c + r goes to g[c][r]. The
// translation and the bottom row are dropped; a swapped index would give the inverse rotation.
glm::mat3 glm_rotation(const Mat4f& m) {
  glm::mat3 g;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) g[c][r] = m.m[4 * c + r];
  return g;
}

// The inverse of glm_rotation with a translation added in elements 12 to 14, the fourth column.
Mat4f from_glm(const glm::mat3& g, const glm::vec3& t) {
  Mat4f m;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m.m[4 * c + r] = g[c][r];
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
  m.m[15] = 1;
  return m;
}

// The reference blend: GLM's quaternion from the matrices, the sign flip,
// a linear blend, the normalise and back.
glm::mat3 glm_blend(const Mat4f& a, const Mat4f& b, float alpha) {
  const glm::quat q1 = glm::quat_cast(glm_rotation(a));
  glm::quat q2 = glm::quat_cast(glm_rotation(b));
  // q and -q are the same rotation, but a linear blend between quaternions with a negative dot
  // product would take the long way round. Flipping one picks the short way.
  if (glm::dot(q1, q2) < 0.0f) q2 = -q2;
  // The blend of two unit quaternions is shorter than 1 unless they are equal or alpha is at an
  // end, and mat3_cast expects unit length, so the normalise must come first.
  return glm::mat3_cast(glm::normalize(glm::lerp(q1, q2, alpha)));
}

// The trace of a rotation is 1 + 2 cos(angle): 3 gives 0 degrees, 0 gives 120. Rounding can push
// the cosine just past 1, where acos returns NaN, hence the clamp. The result has no sign or axis.
float rotation_angle(const Mat4f& m) { return std::acos(std::clamp((m.m[0] + m.m[5] + m.m[10] - 1) / 2, -1.f, 1.f)); }

}  // namespace

TEST(BattleViewSnapshot, WithoutFightTheFreeCamera) {
  auto w = std::make_unique<World>();
  w->camera.pos = V(1, 2, 3);
  w->camera.yaw = 0xC0000000u;  // read unsigned: three quarter turns
  // Read signed, unlike the yaw: 0xF0000000 is -0x10000000, a sixteenth of a turn down, or
  // -0.3926991 radians. Read unsigned it would be 5.89.
  w->camera.pitch = 0xF0000000u;
  // An active fighter that is also the viewed one must still be ignored while there is no fight,
  // both for the camera and in the copied fighters.
  w->fighters[2].active = 1;
  auto s = std::make_unique<BattleSnapshot>();
  battle_view_snapshot(*s, *w, 2);
  expect_vec(s->camera.eye, 1, 2, 3, "eye");
  EXPECT_NEAR(s->camera.yaw, 4.712389f, 1e-5);
  EXPECT_NEAR(s->camera.pitch, -0.3926991f, 1e-6);
  EXPECT_EQ(s->camera.look_at, 0);
  EXPECT_EQ(s->camera.fov, 52.0f);
  for (const FighterView& f : s->fighters) EXPECT_EQ(f.active, 0);
}

TEST(BattleViewSnapshot, MainAndSeatCameras) {
  auto w = battle_fixture::fight_world();
  auto s = std::make_unique<BattleSnapshot>();
  // A computer fighter viewed at heading 0 from the origin.
  Fighter& f3 = w->fighters[3];
  // At the origin with heading 0 the expected vectors are the bare camera offsets: forward is +z,
  // the eye is 10 behind and 5 up, the target 6 ahead and 1.5 up.
  f3.pos = V(0, 0, 0);
  f3.heading = 0;
  battle_view_snapshot(*s, *w, 3);
  expect_vec(s->camera.eye, 0, 5, -10, "computer eye");
  expect_vec(s->camera.target, 0, 1.5f, 6, "computer target");
  EXPECT_EQ(s->camera.look_at, 1);
  // Viewed 7 or an inactive fighter: the first seat-0 fighter, whose target
  // loses the simulation's shake.
  Fighter& f0 = w->fighters[0];
  // The shake is taken off the target only: x loses 0.5 and y gains 0.25, which gives 2.25 from a
  // stored 2. The eye is expected unchanged.
  f0.camera.camera_shake = V(0.5, -0.25, 0);
  for (int viewed : {7, -1, 4}) {
    if (viewed == 4) w->fighters[4].active = 0;
    // The same snapshot is refilled each time, so the computer camera left by the previous call
    // must be fully replaced.
    battle_view_snapshot(*s, *w, viewed);
    expect_vec(s->camera.eye, f0.camera.camera_eye.x / 65536.f, 4, f0.camera.camera_eye.z / 65536.f, "seat 0 eye");
    expect_vec(s->camera.target, f0.camera.camera_target.x / 65536.f - 0.5f, 2.25f, f0.camera.camera_target.z / 65536.f,
               "seat 0 target");
  }
  EXPECT_EQ(s->seat_cameras[0].look_at, 1);
  EXPECT_EQ(s->seat_cameras[1].look_at, 0);  // no fighter at seat 1
  expect_vec(s->seat_cameras[1].eye, 0, 0, 0, "empty seat");
  // No seat-0 fighter at all: fighter 0's camera (now a computer one).
  f0.seat = -1;
  f0.pos = V(0, 0, 0);
  f0.heading = 0;
  battle_view_snapshot(*s, *w, 9);
  expect_vec(s->camera.eye, 0, 5, -10, "fighter 0");
}

TEST(BattleViewSnapshot, PoseAndFields) {
  auto w = battle_fixture::fight_world();
  Fighter& f = w->fighters[1];
  // Turn and pitch change sign on conversion, a quarter turn becoming -pi/2 and an eighth -pi/4,
  // while the lean keeps its sign as sway.
  f.body_turn = kQuarterTurn;
  f.camera.view_pitch = kQuarterTurn / 2;
  f.lean = F(0.5);
  auto s = std::make_unique<BattleSnapshot>();
  // The viewed index of -1 affects the main camera only; the fighters are converted all the same.
  battle_view_snapshot(*s, *w, -1);
  const FighterView& v = s->fighters[1];
  EXPECT_EQ(v.clip, 3);
  EXPECT_FLOAT_EQ(v.clip_time, 10);
  EXPECT_NEAR(v.turn, -1.5707964f, 1e-6);
  EXPECT_NEAR(v.pitch, -0.7853982f, 1e-6);
  EXPECT_FLOAT_EQ(v.sway, 0.5f);
  // Written slots (mask 0x5A5A5) converted, the rest identity with flag 0.
  EXPECT_EQ(v.pose.slot_flags[0], 1);
  EXPECT_EQ(v.pose.slot_flags[1], 0);
  // Slot 34 is bit 2 of the second group of 32. The low hex digit 5 of the mask has bits 0 and 2
  // set and bit 1 clear; bit 25 lies above the mask's highest set bit, 18.
  EXPECT_EQ(v.pose.slot_flags[32 + 2], 1);
  EXPECT_EQ(v.pose.slot_flags[25], 0);
  EXPECT_NEAR(v.pose.slots[2].m[12], 2.0f, kTol);           // translation column
  // Element 8 is row 0 of the third column, +sin for a turn about y. A transposed matrix would
  // hold -sin there and fail.
  EXPECT_NEAR(v.pose.slots[2].m[8], std::sin(0.2f), 1e-4);  // third axis group, x
  EXPECT_EQ(v.pose.slots[1].m[12], 0.0f);
  EXPECT_EQ(v.pose.mount_flags[4], 1);
  EXPECT_NEAR(v.pose.mounts[4].m[13], 3.0f, kTol);
  EXPECT_EQ(v.pose.block_counts[2], 8);
  // Group 2 starts at index 32, so with a count of 8 its last filled matrix is 32 + 7, and 32 + 8
  // must stay the identity.
  EXPECT_NEAR(v.pose.blocks[32 + 7].m[13], 7.0f, kTol);
  EXPECT_EQ(v.pose.blocks[32 + 8].m[13], 0.0f);  // past the count
}

TEST(BattleViewSnapshot, Camouflage) {
  auto w = battle_fixture::fight_world();
  // The lift grows from 0 to 10 in state 1 as the timer runs from 60 to 0. State 3 holds 10 even
  // at timer 7, and state 7 reaches 5 at timer 10, not 30, so the states do not share one formula.
  struct Case {
    int32_t state;
    double timer;
    float lift;
  } cases[] = {{1, 60, 0}, {1, 0, 10}, {2, 30, 5}, {3, 7, 10}, {5, 30, 5}, {7, 10, 5}, {0, 30, 0}, {11, 30, 0}};
  auto s = std::make_unique<BattleSnapshot>();
  for (const Case& c : cases) {
    w->fighters[2].camo.camo_state = c.state;
    w->fighters[2].camo.camo_timer = F(c.timer);
    battle_view_snapshot(*s, *w, -1);
    const FighterView& v = s->fighters[2];
    // 1.5 is the height without lift; the case's lift is added to y alone.
    EXPECT_NEAR(v.camo_point[1], 1.5f + c.lift, kTol) << c.state << " " << c.timer;
    EXPECT_EQ(v.camo_size, 5.0f);
    EXPECT_FLOAT_EQ(v.camo_timer, static_cast<float>(c.timer));
  }
  // Strength: a computer opponent 0.25, a seated fighter its percentage,
  // anyone in versus 0.25, a retired or inactive fighter -1.
  w->fighters[0].camo.camo_spare = 60;
  w->battle_state.slots[4].parked = 1;
  w->fighters[5].active = 0;
  battle_view_snapshot(*s, *w, -1);
  EXPECT_FLOAT_EQ(s->fighters[0].camo_alpha, 0.6f);
  EXPECT_FLOAT_EQ(s->fighters[1].camo_alpha, 0.25f);
  EXPECT_FLOAT_EQ(s->fighters[4].camo_alpha, -1.0f);
  EXPECT_FLOAT_EQ(s->fighters[5].camo_alpha, -1.0f);
  // Versus overrides the seated fighter's own percentage, so fighter 0 drops from 0.6 to 0.25 with
  // nothing else changed.
  w->vs.enabled = 1;
  battle_view_snapshot(*s, *w, -1);
  EXPECT_FLOAT_EQ(s->fighters[0].camo_alpha, 0.25f);
}

TEST(BattleViewUpdate, CamouflagePointKeepsThePreviousStep) {
  auto p = battle_fixture::fight_world(0);
  auto c = battle_fixture::fight_world(1);
  // Set in the current step only, so the expected point mixes the two: position from the previous
  // step, lift of 10 from the current one.
  c->fighters[1].camo.camo_state = 3;  // lift 10 now
  auto v = std::make_unique<BattleView>();
  v->update(*p, *c);
  const FixedVec3& old = p->fighters[1].combat.target_point;
  expect_vec(v->current.fighters[1].camo_point, old.x / 65536.f, old.y / 65536.f + 10, old.z / 65536.f, "moved back");
  // Inactive in the previous step: the current point stays.
  p->fighters[2].active = 0;
  v->update(*p, *c);
  const FixedVec3& now = c->fighters[2].combat.target_point;
  expect_vec(v->current.fighters[2].camo_point, now.x / 65536.f, now.y / 65536.f, now.z / 65536.f, "new fighter");
}

TEST(BattleViewBlend, FirstStepIsStill) {
  auto w = battle_fixture::fight_world(3);
  auto v = std::make_unique<BattleView>();
  // One World serves as both steps, so every blend factor must give the same view.
  v->update(*w, *w);
  FighterView a, b;
  battle_view_fighter(a, *v, 2, 0.0f);
  battle_view_fighter(b, *v, 2, 0.7f);
  // Compares every byte, so a last-bit rounding difference between factors 0 and 0.7 fails too.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  CameraView ca, cb;
  battle_view_camera(ca, *v, 0.0f);
  battle_view_camera(cb, *v, 0.7f);
  EXPECT_EQ(std::memcmp(&ca, &cb, sizeof ca), 0);
}

TEST(BattleViewBlend, FighterRules) {
  auto v = std::make_unique<BattleView>();
  FighterView& f = v->previous.fighters[1];
  FighterView& t = v->current.fighters[1];
  f.active = t.active = 1;
  // The two yaws are only 0.28 radians apart across pi. Blending the raw numbers would give 0,
  // facing the opposite way.
  f.yaw = 3.0f;
  t.yaw = -3.0f;
  f.position[0] = 0;
  t.position[0] = 4;
  f.clip = t.clip = 5;
  f.clip_time = 10;
  t.clip_time = 12;
  const Mat4f a = from_glm(glm::mat3(1.0f), {0, 0, 0});
  const Mat4f b = from_glm(glm::mat3_cast(glm::angleAxis(1.0f, glm::vec3(0, 1, 0))), {2, 0, 0});
  f.pose.slots[3] = a;
  t.pose.slots[3] = b;
  f.pose.slot_flags[3] = t.pose.slot_flags[3] = 1;
  f.pose.slots[4] = a;  // present only in the current step
  t.pose.slots[4] = b;
  t.pose.slot_flags[4] = 1;
  // Block 0 exists in both steps, but a changed count makes the whole group show the current
  // matrices unblended.
  f.pose.block_counts[0] = 2;  // count changed
  t.pose.block_counts[0] = 3;
  f.pose.blocks[0] = a;
  t.pose.blocks[0] = b;
  FighterView out;
  battle_view_fighter(out, *v, 1, 0.5f);
  EXPECT_NEAR(std::fabs(out.yaw), 3.1415927f, 1e-5);  // across pi, not through 0
  EXPECT_FLOAT_EQ(out.position[0], 2);
  EXPECT_FLOAT_EQ(out.clip_time, 11);
  EXPECT_NEAR(out.pose.slots[3].m[12], 1.0f, kTol);
  // Halfway, the normalised linear blend gives exactly half the angle by symmetry, so 1 radian
  // becomes 0.5.
  EXPECT_NEAR(rotation_angle(out.pose.slots[3]), 0.5f, 1e-5);
  EXPECT_EQ(std::memcmp(&out.pose.slots[4], &b, sizeof b), 0);
  EXPECT_EQ(std::memcmp(&out.pose.blocks[0], &b, sizeof b), 0);
  // A clip change or a restart shows the current time.
  t.clip = 6;
  battle_view_fighter(out, *v, 1, 0.5f);
  // A plain blend would give 11, a time that belongs to neither clip.
  EXPECT_FLOAT_EQ(out.clip_time, 12);
  t.clip = 5;
  // The clip is the same but its time fell from 10 to 2, which is taken as a restart; blending
  // would show 6.
  t.clip_time = 2;
  battle_view_fighter(out, *v, 1, 0.5f);
  EXPECT_FLOAT_EQ(out.clip_time, 2);
  // Inactive in either step: exactly the current view.
  f.active = 0;
  battle_view_fighter(out, *v, 1, 0.5f);
  EXPECT_EQ(std::memcmp(&out, &t, sizeof out), 0);
}

TEST(BattleViewBlend, CameraYawAndLookAt) {
  CameraView f, t, out;
  f.yaw = 3.0f;
  t.yaw = -3.0f;
  f.fov = 50;
  t.fov = 60;
  camera_interpolate(out, f, t, 0.5f);
  EXPECT_NEAR(std::fabs(out.yaw), 3.1415927f, 1e-5);
  EXPECT_FLOAT_EQ(out.fov, 55);
  // With look_at set the angles must come from the blended eye and target: +x from a zero yaw
  // along +z is pi/2. Blending the yaws 3 and -3 would give pi instead.
  t.look_at = 1;
  t.eye[2] = 0;
  t.target[0] = 1;  // looking along +x
  t.target[2] = 0;
  f.target[0] = 1;
  camera_interpolate(out, f, t, 0.5f);
  EXPECT_EQ(out.look_at, 1);
  EXPECT_NEAR(out.yaw, 1.5707964f, 1e-6);
  EXPECT_NEAR(out.pitch, 0.0f, 1e-6);
}

TEST(BattleViewBlend, MatrixBlendMatchesGlm) {
  std::mt19937 rng(61);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  auto random_rotation = [&] {
    glm::quat q(u(rng), u(rng), u(rng), u(rng));
    return glm::mat3_cast(glm::normalize(q));
  };
  for (int i = 0; i < 2000; ++i) {
    const Mat4f a = from_glm(random_rotation(), {u(rng), u(rng), u(rng)});
    const Mat4f b = from_glm(random_rotation(), {u(rng), u(rng), u(rng)});
    // Runs through 0, 0.1 and so on up to 1, so both ends are tested along with the steps between.
    const float alpha = (i % 11) / 10.0f;
    Mat4f out;
    battle_view_lerp_mount(out, a, b, alpha);
    const glm::mat3 want = glm_blend(a, b, alpha);
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) ASSERT_NEAR(out.m[4 * c + r], want[c][r], 1e-6) << i;
    // The translation is blended linearly and on its own, apart from the quaternions.
    for (int k = 12; k < 15; ++k) EXPECT_NEAR(out.m[k], a.m[k] + (b.m[k] - a.m[k]) * alpha, 1e-6);
    EXPECT_EQ(out.m[3], 0.0f);
    EXPECT_EQ(out.m[15], 1.0f);
  }
  // From 0 to 120 degrees at a quarter: the normalised linear blend gives
  // 27.80 degrees, where slerp would give 30.
  const Mat4f a = from_glm(glm::mat3(1.0f), {0, 0, 0});
  const Mat4f b = from_glm(glm::mat3_cast(glm::angleAxis(glm::radians(120.0f), glm::vec3(0, 0, 1))), {0, 0, 0});
  Mat4f out;
  // By hand: the half angles are 0 and 60 degrees, so the blend has w = 0.75 + 0.25 * 0.5 = 0.875
  // and z = 0.25 * 0.866 = 0.2165. atan(z / w) is 13.90 degrees, and twice that is 27.80.
  battle_view_lerp_mount(out, a, b, 0.25f);
  EXPECT_NEAR(glm::degrees(rotation_angle(out)), 27.80f, 0.01f);
  const glm::mat3 want = glm_blend(a, b, 0.25f);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(out.m[4 * c + r], want[c][r], 1e-6);
}
