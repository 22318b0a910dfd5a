// Leg IK: aiming a frame at a point, the one-bone aim, the law of cosines in
// fixed point and the two-bone solver of the leg chains. Frames follow the
// row-vector convention (rows are the frame's axes in world space); a bone
// points along its frame's x axis and bends about its z axis.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

// out = frame turned so that its x axis points at target, with frame's
// translation; returns the distance to target (16.16, rounded, saturated).
Fixed fighter_aim_frame(const FixedVec3& target, const FixedXform& frame, FixedXform& out);
// aimed = the frame aimed at target; end = aimed moved by length along its x.
void fighter_aim_bone(const FixedVec3& target, const FixedXform& frame, Fixed length, FixedXform& aimed,
                      FixedXform& end);
// Cosine and sine (16.16) of the angle between sides a and b of a triangle
// whose third side is c. An impossible triangle folds flat: cos 1.0 when c is
// too short (or a side is 0), -1.0 when too long; sin 0 then.
void sim_law_of_cosines(Fixed a, Fixed b, Fixed c, Fixed& cos_out, Fixed& sin_out);
// Hip, knee and foot frames of a leg of thigh and shin lengths reaching for
// target from hip. bend 0 puts the knee on the +y side of the aimed hip frame,
// 1 mirrors it. Out of reach (target at thigh + shin or further) the leg is
// straight toward the target.
void fighter_solve_two_bone_ik(const FixedVec3& target, const FixedXform& hip, Fixed thigh, Fixed shin, uint8_t bend,
                               FixedXform& hip_out, FixedXform& knee_out, FixedXform& foot_out);
