// What the fight's asset load asks of the packs: the pack name of a stage, a
// motion set's clip by slot and the sampling of one motion curve. Its own
// library over the pack records alone, so the fight tables, the battle
// presentation and the viewer all may use it.
#pragma once
#include <string>
#include <vector>

#include "src/packs/pack_records.h"

// "stage_" and the number.
std::string scene_stage_pack_name(int stage);
// The clip of a slot through the set's slot table; null when the slot or its
// clip index is out of range.
const std::vector<MotionTrack>* battle_motion_by_id(const MotionSet& set, int slot);

// Interpolation kinds of a motion curve. The kind rotated left by 19 bits is
// 1..7 for the named kinds; any other non-zero kind samples as the full
// Hermite form.
enum : uint32_t {
  kCurveConstant = 0,          // values[0]; the times are not looked at
  kCurveStep = 0x2000,         // the value of the segment's start key
  kCurveLinear = 0x4000,       // straight between keys
  kCurveSmooth = 0x6000,       // ease in and out between keys
  kCurveTangentIn = 0x8000,    // smooth plus one tangent term (two floats a key)
  kCurveTangentOut = 0xA000,   // smooth plus the other tangent term
  kCurveTwoTangents = 0xC000,  // smooth plus both tangents (three floats a key)
  kCurveHermite = 0xE000,      // cubic Hermite with each key's own tangent
};

// The curve at time t (in the clip's unit). Key 0 sits at time 0; key i >= 1
// at times[i - 1], the stored bits read as unsigned 16-bit. A curve whose
// present byte is not 1 samples 0, missing values read 0, and there is no
// clamping: past the last key the last segment goes on, before 0 the first.
float battle_motion_track_value(const MotionCurve& curve, float t);
