/*
 * Evaluates keyed animation curves in fixed point and uses them to pose build nodes and weapon
 * blocks. One sampler fills a node's translation and rotation from a track. For weapon blocks, a
 * state machine picks the opening, middle or closing segment, and the channel sampler writes the
 * joints and moves the frame on by one. When that sampler reports the end of a segment, the queued
 * state takes over, so state, queue, frame and hold count in the slot must change together.
 */
#include "src/world/motion/clip.h"

#include "src/world/fighter.h"
#include "src/world/wrap_math.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Reading past the end gives 0. The curve code depends on this, as it fetches the next key's words
// before knowing whether the kind needs them.
Fixed value_at(const FixedCurve& c, size_t i) { return i < c.values.size() ? c.values[i] : 0; }

// A key time in 16.16; the stored word's bits times 65,536, wrapping.
int32_t key_time(int16_t t) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(t)) << 16); }

// (num / den) in 16.16, to nearest with halves away from zero, saturated.
Fixed segment_fraction(int64_t num, int64_t den) {
  const int64_t n = num * kFixedOne;  // |num| < 2^32, so exact
  int64_t q = n / den;
  const int64_t r = n % den;
  // For 2/3 the quotient is 43690 with remainder 2, and twice 2 reaches 3, so the result is 43691.
  // The caller must rule out a zero den.
  if (2 * (r < 0 ? -r : r) >= (den < 0 ? -den : den)) q += ((n < 0) != (den < 0)) ? -1 : 1;
  if (q > INT32_MAX) return INT32_MAX;
  if (q < INT32_MIN) return INT32_MIN;
  return static_cast<Fixed>(q);
}

size_t words_per_key(uint32_t kind) {
  if (kind == kCurveStep || kind == kCurveLinear || kind == kCurveSmooth) return 1;
  return kind == kCurveTwoTangents ? 3 : 2;
}

}  // namespace

Fixed sim_curve_eval(const FixedCurve& c, Fixed a) {
  if (c.present != 1) return 0;
  const auto kind = static_cast<uint32_t>(c.mode);
  if (kind == kCurveConstant) return value_at(c, 0);
  const size_t n = c.times.size();
  size_t k = 0;
  int32_t e = 0, d = n == 0 ? 0 : key_time(c.times[0]);
  if (n >= 2) {
    k = n - 1;
    // Times mark segment ends: segment k runs from time k-1, or 0 for the first, to time k, and
    // from value k to value k+1. With times 10 and 20, frame 15 uses values 1 and 2 at half way.
    // Later frames stay in the last segment.
    for (size_t i = 0; i + 1 < n; ++i) {
      if (key_time(c.times[i]) >= a) {
        k = i;
        break;
      }
    }
    e = k == 0 ? 0 : key_time(c.times[k - 1]);
    d = key_time(c.times[k]);
  }
  if (kind == kCurveStep) return value_at(c, k);
  const size_t g = words_per_key(kind);
  const size_t j = k * g;
  // Also keeps a zero-length segment away from the divisions below.
  if (a == e || e == d) return value_at(c, j);
  const Fixed h = value_at(c, j), l = value_at(c, j + g);
  const Fixed t = segment_fraction(int64_t{a} - e, int64_t{d} - e);
  const Fixed t_less_one = wrap_sub(t, kFixedOne);
  // Gives h + (l - h)(3t² - 2t³) once multiplied by t twice. From 0 to 1 at t = 0.25, w is 2.5 and
  // the result 0.15625.
  const Fixed w = sim_mul(wrap_sub(h, l), wrap_sub(wrap_add(t, t), 3 * kFixedOne));
  const Fixed eased = wrap_add(h, sim_mul(sim_mul(w, t), t));
  // This factor is zero at both ends of the segment, so tangents bend the curve without moving its
  // end values. The t - 1 term carries the slope at the start, the t term the slope at the end.
  const Fixed tangent_scale = sim_mul(wrap_sub(a, e), t_less_one);
  const Fixed m1 = value_at(c, j + 1), m2 = value_at(c, j + 2), m3 = value_at(c, j + 3);
  switch (kind) {
    case kCurveLinear:
      return wrap_add(h, sim_mul_div(wrap_sub(l, h), wrap_sub(a, e), wrap_sub(d, e)));
    case kCurveSmooth:
      return eased;
    case kCurveTangentOut:
      return wrap_add(eased, sim_mul(tangent_scale, sim_mul(t, m1)));
    case kCurveTangentIn:
      return wrap_add(eased, sim_mul(tangent_scale, sim_mul(t_less_one, m1)));
    case kCurveTwoTangents:
      return wrap_add(eased, sim_mul(tangent_scale, wrap_add(sim_mul(t_less_one, m1), sim_mul(t, m2))));
    // These kinds hold two words per key, so m1 is this key's tangent and m3 the next key's.
    default:
      return wrap_add(eased, sim_mul(tangent_scale, wrap_add(sim_mul(t_less_one, m1), sim_mul(t, m3))));
  }
}

Angle sim_block_angle(Fixed radians) {
  const auto a = static_cast<int32_t>(sim_angle_from_radians(radians));
  // The bias makes clearing the low 16 bits round toward zero for negative angles as well: -65537
  // becomes -65536, and -1 becomes 0.
  const int64_t biased = a < 0 ? int64_t{a} + 0xFFFF : a;
  return static_cast<Angle>(static_cast<uint64_t>(biased) & ~uint64_t{0xFFFF});
}

void fighter_sample_track(const BuildGraphNode& node, const BuildMotionTrack* track, Fixed time, FixedVec3& t,
                          Angle r[3]) {
  // The node's own pose stands unless the track replaces it. A group is replaced on all three axes
  // together, so an absent curve in it gives 0 rather than the node's value.
  t = node.translate;
  for (int i = 0; i < 3; ++i) r[i] = node.rotate[i];
  if (track == nullptr) return;
  if (track->flags & kTrackRotateBits)
    for (int i = 0; i < 3; ++i) r[i] = sim_angle_from_radians(sim_curve_eval(track->rotate[i], time));
  if (track->flags & kTrackTranslateBits)
    t = FixedVec3{sim_curve_eval(track->translate[0], time), sim_curve_eval(track->translate[1], time),
                  sim_curve_eval(track->translate[2], time)};
}

namespace {

// Segments of a block clip: opening [0, frame_start], middle [frame_start,
// frame_end], closing [frame_end, clip_last_frame].
void play_segment(WeaponSlot& s, Fixed start, Fixed end) {
  s.block_frame = start;
  s.block_frame_start = start;
  s.block_clip_end = end;
}
void opening(WeaponSlot& s, const BuildWeaponBlock& b) { play_segment(s, 0, b.frame_start); }
void middle(WeaponSlot& s, const BuildWeaponBlock& b) { play_segment(s, b.frame_start, b.frame_end); }
void closing(WeaponSlot& s, const BuildWeaponBlock& b) { play_segment(s, b.frame_end, b.clip_last_frame); }

}  // namespace

bool fighter_block_channels(WeaponSlot& slot, const BuildWeaponBlock& block, FixedVec3 offsets[16],
                            FixedVec3 angles[16], int32_t count) {
  if (block.has_clip == 1) {
    const Fixed time = std::min(slot.block_frame, block.clip_last_frame);
    // Joint 0 is left alone, and the arrays' 16 entries cap the loop.
    for (int32_t i = 1; i < std::min(count, 16); ++i) {
      const BlockTrack* track = nullptr;
      for (const BlockTrack& t : block.tracks) {
        if (t.joint == i) {
          track = &t;
          break;
        }
      }
      if (track == nullptr) continue;
      Fixed* off[3] = {&offsets[i].x, &offsets[i].y, &offsets[i].z};
      Fixed* ang[3] = {&angles[i].x, &angles[i].y, &angles[i].z};
      for (int axis = 0; axis < 3; ++axis) {
        // Bits 0x80, 0x40, 0x20 select x, y, z of the offset and 0x400, 0x200, 0x100 those of the
        // angle; an unselected axis keeps the caller's value.
        if (track->flags & (0x80u >> axis)) *off[axis] = sim_curve_eval(track->translate[axis], time);
        if (track->flags & (0x400u >> axis))
          *ang[axis] = static_cast<Fixed>(sim_block_angle(sim_curve_eval(track->rotate[axis], time)));
      }
    }
  }
  // For a segment from 0 to 2 the calls sample frames 0, 1 and 2, and the third returns true. By
  // then the frame has already wrapped to 1, so the caller must set up the next segment or it
  // loops.
  const Fixed b = slot.block_frame, c = slot.block_clip_end;
  const Fixed d = wrap_add(b < c ? b : slot.block_frame_start, kFixedOne);
  slot.block_frame = d > c ? wrap_sub(c, kFixedOne) : d;
  return c >= d && b >= c;
}

void fighter_block_play(WeaponSlot& slot, const BuildWeaponBlock& block, bool seated, FixedVec3 offsets[16],
                        FixedVec3 angles[16], int32_t count) {
  int32_t& s = slot.block_state;
  int32_t& q = slot.block_state_next;
  // Without segment frames only the middle state plays: one pass from the stored start, then
  // closed.
  if (block.has_frames == 0) {
    if (q == kBlockMiddle) {
      s = kBlockMiddle;
      q = kBlockClosed;
      slot.block_frame = slot.block_frame_start;
    } else if (s != kBlockMiddle) {
      return;
    }
    if (fighter_block_channels(slot, block, offsets, angles, count)) s = kBlockClosed;
    return;
  }
  if (s == kBlockHeld) {
    if (q == kBlockClosing) {
      s = q;
      closing(slot, block);
      q = kBlockClosed;
    } else if (q == kBlockMiddle) {
      s = q;
      middle(slot, block);
      q = kBlockHeld;
    } else {
      // Any other queued state lets the hold count run, and these calls return without writing the
      // pose. Once the count reaches the limit, the block closes by itself.
      const Fixed held = slot.block_hold;
      slot.block_hold = wrap_add(held, kFixedOne);
      if (held < kBlockHoldSteps) return;
      s = kBlockClosing;
      closing(slot, block);
      q = kBlockClosed;
      slot.block_hold = 0;
    }
  } else if (s == kBlockClosed) {
    // A closed block leaves this state only for a seated fighter with opening queued.
    if (!seated || q != kBlockOpening) return;
    s = kBlockOpening;
    opening(slot, block);
    q = kBlockHeld;
  }
  // A segment started above is sampled in the same call. At its end the queued state becomes
  // current and gets its default successor: opening leads to held, held to closing, closing to
  // closed.
  if (!fighter_block_channels(slot, block, offsets, angles, count)) return;
  slot.block_hold = 0;
  const int32_t next = q;
  s = next;
  switch (next) {
    case kBlockClosed:
      opening(slot, block);
      q = kBlockClosed;
      break;
    case kBlockOpening:
      opening(slot, block);
      q = kBlockHeld;
      break;
    case kBlockMiddle:
      middle(slot, block);
      q = kBlockHeld;
      break;
    case kBlockHeld:
      q = kBlockClosed;
      break;
    case kBlockClosing:
      closing(slot, block);
      q = kBlockClosed;
      break;
    default:
      break;
  }
}
