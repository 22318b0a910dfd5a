// Curves at clip times, and the block rotation angles.
#include <gtest/gtest.h>

#include <cstdint>

#include "src/world/fighter.h"
#include "src/world/motion/clip.h"

namespace motion_clip_test {

// Checks curve evaluation at clip times, the conversion from radians to block angles, and the
// playback that uses both. Hand-built curves are evaluated on their own first, then put into the
// tracks of a small weapon block whose state is stepped frame by frame through opening, holding, a
// middle segment and closing. The playback keeps its progress in the WeaponSlot between calls, so
// the order of calls matters and each expectation depends on the steps before it. The last test
// samples a node's track, which falls back to the node's rest pose.
constexpr Fixed kOne = kFixedOne;

// Times are whole frames while values are fixed point. A linear curve takes one value more than it
// has times, because its first segment starts at frame 0 with no stored key.
FixedCurve curve(uint32_t kind, std::vector<int16_t> times, std::vector<Fixed> values) {
  FixedCurve c;
  c.mode = static_cast<int32_t>(kind);
  c.times = std::move(times);
  c.values = std::move(values);
  c.present = 1;
  return c;
}

TEST(MotionClip, LinearSegmentsAndExtrapolation) {
  const FixedCurve c = curve(kCurveLinear, {10, 20}, {0, 100, 300});
  // Segment ends are 0, 10 and 20. Time 15 is halfway from 100 to 300, so 200; time 25 carries the
  // last slope of 20 a frame on to 400 instead of holding 300.
  struct Case {
    Fixed time, value;
  } cases[] = {{5 * kOne, 50}, {15 * kOne, 200}, {25 * kOne, 400}, {0, 0}, {10 * kOne, 100}, {20 * kOne, 300}};
  for (const Case& k : cases) EXPECT_EQ(sim_curve_eval(c, k.time), k.value) << k.time;
}

TEST(MotionClip, AbsentConstantAndStep) {
  FixedCurve absent = curve(kCurveLinear, {10}, {5, 6});
  absent.present = 0;
  const FixedCurve constant = curve(kCurveConstant, {10, 20}, {77, 1, 2});
  const FixedCurve empty = curve(kCurveConstant, {}, {});
  const FixedCurve step = curve(kCurveStep, {10, 20}, {7, 8});
  for (Fixed t : {0, 3 * kOne, 12 * kOne, 40 * kOne}) {
    EXPECT_EQ(sim_curve_eval(absent, t), 0);
    EXPECT_EQ(sim_curve_eval(constant, t), 77);
    EXPECT_EQ(sim_curve_eval(empty, t), 0);
  }
  EXPECT_EQ(sim_curve_eval(step, 3 * kOne), 7);
  EXPECT_EQ(sim_curve_eval(step, 15 * kOne), 8);
  EXPECT_EQ(sim_curve_eval(step, 30 * kOne), 8);
  // Keys past the values read as 0, never beyond the list.
  const FixedCurve short_values = curve(kCurveLinear, {10, 20, 30}, {50});
  // Halfway from 50 to the missing second value, read as 0, gives 25.
  EXPECT_EQ(sim_curve_eval(short_values, 5 * kOne), 25);
  EXPECT_EQ(sim_curve_eval(short_values, 25 * kOne), 0);
}

TEST(MotionClip, SmoothAndTangentKinds) {
  EXPECT_EQ(sim_curve_eval(curve(kCurveSmooth, {10}, {0, kOne}), 5 * kOne), 32768);
  EXPECT_EQ(sim_curve_eval(curve(kCurveSmooth, {10}, {0, kOne}), 10 * kOne), kOne);
  // Tangent kinds at mid-segment: eased value plus H * tangent term, with
  // H = (a - e) * (t - 1) = 5.0 * -0.5 = -2.5.
  const Fixed e = 32768;
  // At mid-segment the out tangent weighs 0.5 and the in tangent -0.5, so a tangent of 1.0 moves
  // the eased 0.5 by -1.25 here and by +1.25 on the next line.
  EXPECT_EQ(sim_curve_eval(curve(kCurveTangentOut, {10}, {0, kOne, kOne, 0}), 5 * kOne), e - 2 * kOne / 2 - kOne / 4);
  EXPECT_EQ(sim_curve_eval(curve(kCurveTangentIn, {10}, {0, kOne, kOne, 0}), 5 * kOne), e + kOne + kOne / 4);
  // Two tangents: m1 = 1.0, m2 = 2.0 -> (-0.5 + 1.0) * -2.5 = -1.25.
  EXPECT_EQ(sim_curve_eval(curve(kCurveTwoTangents, {10}, {0, kOne, 2 * kOne, kOne, 0, 0}), 5 * kOne),
            e - kOne - kOne / 4);
  // Hermite: m1 the out tangent of key 0, m3 the first tangent of key 1.
  const FixedCurve hermite = curve(kCurveHermite, {10}, {0, kOne, kOne, 2 * kOne});
  EXPECT_EQ(sim_curve_eval(hermite, 5 * kOne), e - kOne - kOne / 4);
  FixedCurve odd = hermite;
  odd.mode = 0x1234;  // unknown kinds play as Hermite
  EXPECT_EQ(sim_curve_eval(odd, 5 * kOne), sim_curve_eval(hermite, 5 * kOne));
}

TEST(MotionClip, BlockAnglesTruncateTowardZero) {
  // One radian is about 10430.38 steps of 0x10000; the fraction is dropped, leaving 10430 * 65536
  // = 683540480.
  EXPECT_EQ(sim_block_angle(kOne), 683540480u);
  EXPECT_EQ(sim_block_angle(-kOne), 0u - 683540480u);
  EXPECT_EQ(sim_block_angle(0), 0u);
  EXPECT_EQ(sim_block_angle(1), 0u);   // 10,430 units: below one step of 0x10000
  EXPECT_EQ(sim_block_angle(-1), 0u);  // toward zero, not down
}

// The clip splits at frames 3 and 5: opening plays 0 to 3, the middle 3 to 5, closing 5 to 8. The
// y translation rises 1.0 a frame, so offsets[1].y reads back as the frame being shown.
BuildWeaponBlock lid_block() {
  BuildWeaponBlock b;
  b.has_clip = 1;
  b.has_frames = 1;
  b.frame_start = 3 * kOne;
  b.frame_end = 5 * kOne;
  b.clip_last_frame = 8 * kOne;
  BlockTrack t;
  t.joint = 1;
  t.flags = 0x400 | 0x40;  // rotate x, translate y
  t.rotate[0] = curve(kCurveConstant, {}, {kOne});
  t.translate[1] = curve(kCurveLinear, {8}, {0, 8 * kOne});
  b.tracks.push_back(t);
  return b;
}

TEST(MotionClip, BlockOpensHoldsAndClosesByItself) {
  const BuildWeaponBlock block = lid_block();
  WeaponSlot slot;
  FixedVec3 offsets[16], angles[16];
  slot.block_state_next = kBlockOpening;
  fighter_block_play(slot, block, false, offsets, angles, 2);
  EXPECT_EQ(slot.block_state, kBlockClosed);  // only a seated fighter opens
  int steps = 0;
  // The step limit makes a block that never reaches its state fail the checks below instead of
  // hanging the test.
  while (slot.block_state != kBlockHeld && steps < 20) {
    fighter_block_play(slot, block, true, offsets, angles, 2);
    ++steps;
  }
  EXPECT_EQ(steps, 4);  // three frames of opening, then the end is seen
  EXPECT_EQ(slot.block_state_next, kBlockClosed);
  EXPECT_EQ(angles[1].x, 683540480);
  EXPECT_EQ(offsets[1].y, 3 * kOne);
  EXPECT_EQ(angles[0].x, 0);  // node 0 is never driven
  // The hold needs no request to end: 89 steps stay held and the next one starts closing.
  for (int i = 0; i < 89; ++i) {
    fighter_block_play(slot, block, true, offsets, angles, 2);
    ASSERT_EQ(slot.block_state, kBlockHeld) << i;
  }
  fighter_block_play(slot, block, true, offsets, angles, 2);  // the 90th held step
  EXPECT_EQ(slot.block_state, kBlockClosing);
  EXPECT_EQ(slot.block_hold, 0);
  steps = 0;
  while (slot.block_state != kBlockClosed && steps < 20) {
    fighter_block_play(slot, block, true, offsets, angles, 2);
    ++steps;
  }
  EXPECT_EQ(slot.block_state, kBlockClosed);
  EXPECT_EQ(offsets[1].y, 8 * kOne);  // the clip played to its last frame
}

TEST(MotionClip, BlockMiddleSegmentOnRequest) {
  const BuildWeaponBlock block = lid_block();
  WeaponSlot slot;
  FixedVec3 offsets[16], angles[16];
  slot.block_state = kBlockHeld;
  slot.block_state_next = kBlockMiddle;
  fighter_block_play(slot, block, true, offsets, angles, 2);
  EXPECT_EQ(slot.block_state, kBlockMiddle);
  EXPECT_EQ(slot.block_frame_start, 3 * kOne);
  EXPECT_EQ(slot.block_clip_end, 5 * kOne);
  for (int i = 0; i < 10 && slot.block_state != kBlockHeld; ++i)
    fighter_block_play(slot, block, true, offsets, angles, 2);
  EXPECT_EQ(slot.block_state, kBlockHeld);
  // Request 4 closes at once.
  slot.block_state_next = kBlockClosing;
  fighter_block_play(slot, block, true, offsets, angles, 2);
  EXPECT_EQ(slot.block_state, kBlockClosing);
  EXPECT_EQ(slot.block_frame_start, 5 * kOne);
}

TEST(MotionClip, BlockWithoutFramesPlaysOnceOnRequest) {
  BuildWeaponBlock block = lid_block();
  block.has_frames = 0;
  WeaponSlot slot;
  // Without frames of its own the block plays the range already in the slot, here 0 to 2.
  slot.block_frame_start = 0;
  slot.block_clip_end = 2 * kOne;
  FixedVec3 offsets[16], angles[16];
  fighter_block_play(slot, block, true, offsets, angles, 2);
  EXPECT_EQ(slot.block_state, kBlockClosed);  // no request, nothing plays
  slot.block_state_next = kBlockMiddle;
  int steps = 0;
  // The slot starts out closed, so the state can only be tested after a first step.
  do {
    fighter_block_play(slot, block, true, offsets, angles, 2);
    ++steps;
  } while (slot.block_state != kBlockClosed && steps < 10);
  // Two frames, then the step that sees the end.
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(slot.block_state_next, kBlockClosed);
}

TEST(MotionClip, SampleTrackFallsBackToRest) {
  BuildGraphNode node;
  node.translate = FixedVec3{1, 2, 3};
  node.rotate[0] = 5;
  node.rotate[1] = 6;
  node.rotate[2] = 7;
  FixedVec3 t;
  Angle r[3];
  fighter_sample_track(node, nullptr, 0, t, r);
  EXPECT_EQ(t.y, 2);
  EXPECT_EQ(r[2], 7u);
  BuildMotionTrack track;
  track.flags = 0x100;  // rotation z only: all three rotations come from the curves
  track.rotate[2] = curve(kCurveConstant, {}, {kOne});
  fighter_sample_track(node, &track, 4 * kOne, t, r);
  // The x curve was never filled in, so it reads 0 and replaces the rest angle of 5.
  EXPECT_EQ(r[0], 0u);
  // Sampled tracks keep the fraction of the angle that sim_block_angle drops, hence 683565276 and
  // not 683540480.
  EXPECT_EQ(r[2], 683565276u);
  EXPECT_EQ(t.x, 1);  // translations stay at rest
  // Translations switch as a group too: x alone is flagged, yet z reads 0 instead of its rest
  // value 3, while the rotations return to rest.
  track.flags = 0x20;
  track.translate[0] = curve(kCurveLinear, {10}, {0, 10 * kOne});
  fighter_sample_track(node, &track, 4 * kOne, t, r);
  EXPECT_EQ(t.x, 4 * kOne);
  EXPECT_EQ(t.z, 0);
  EXPECT_EQ(r[1], 6u);
}

}  // namespace motion_clip_test
