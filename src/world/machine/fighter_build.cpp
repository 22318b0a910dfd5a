/*
 * Evaluates part curves at a tune and looks up builds, motion clips and tracks. Both evaluators
 * narrow one shared 128-bit sum: one saturates the 16.16 value, the other drops the fraction and
 * caps whole units. The lookups return pointers into the caller's vectors, so a pointer lasts only
 * until its vector grows. A null clip is accepted by the track lookup, which lets the two motion
 * lookups be chained.
 */
#include "src/world/machine/fighter_build.h"

#include "src/world/battle_data.h"

namespace {

__extension__ typedef __int128 Wide;

// Nearest integer to n / d, halves away from zero; d is never 0 here.
Wide div_round_wide(Wide n, Wide d) {
  const bool negative = (n < 0) != (d < 0);
  const Wide an = n < 0 ? -n : n, ad = d < 0 ? -d : d;
  // Doubling both sides adds the half without losing it for an odd divisor: 7 / 2 becomes (14 + 2)
  // / 4 = 4.
  const Wide q = (2 * an + ad) / (2 * ad);
  return negative ? -q : q;
}

}  // namespace

namespace {

// base + the tune's rise (scaled by `negative` for a negative tune), unsaturated.
Wide tuned_sum(const LevelCurve& c, int32_t tune) {
  const Wide m = tune < 0 ? -Wide{tune} : Wide{tune};
  Wide add;
  // A mid of 99 must be caught here, or the last branch would divide by 99 - 99.
  if (c.mid == 99) {
    add = div_round_wide(Wide{c.at_mid} * m, 99);
  } else if (c.mid == 0) {
    add = div_round_wide(Wide{c.at_max} * m, 99);
  } else if (m < c.mid) {
    add = div_round_wide(Wide{c.at_mid} * m, c.mid);
  } else {
    // With mid 50, at_mid 100 and at_max 198, a tune of 75 adds 100 + 25 * 98 / 49 = 150.
    add = Wide{c.at_mid} + div_round_wide((m - c.mid) * (Wide{c.at_max} - c.at_mid), Wide{99} - c.mid);
  }
  if (tune < 0) add *= c.negative;
  return Wide{c.base} + add;
}

}  // namespace

int32_t fighter_tuned_value(const LevelCurve& c, int32_t tune) {
  const Wide sum = tuned_sum(c, tune);
  if (sum <= 0) return 0;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

int32_t fighter_tuned_whole(const LevelCurve& c, int32_t tune) {
  constexpr Wide kMostWhole = 100000000;
  const Wide sum = tuned_sum(c, tune);
  if (sum < 1) return 0;
  // Shifting the wide sum keeps whole values above 32767, which a 32-bit 16.16 number can't hold.
  const Wide whole = sum >> 16;
  return static_cast<int32_t>(whole > kMostWhole ? kMostWhole : whole);
}

const FighterBuild* fighter_find_build(const BattleData& data, int32_t build_id) {
  for (const FighterBuild& b : data.builds) {
    if (b.build_id == build_id) return &b;
  }
  return nullptr;
}

const BuildMotionClip* fighter_motion_clip(const BuildMotionSet& set, int32_t clip) {
  if (clip < 0 || static_cast<size_t>(clip) >= set.slot_clips.size()) return nullptr;
  const int32_t at = set.slot_clips[static_cast<size_t>(clip)];
  if (at < 0 || static_cast<size_t>(at) >= set.clips.size()) return nullptr;
  return &set.clips[static_cast<size_t>(at)];
}

const BuildMotionTrack* fighter_clip_track(const BuildMotionClip* clip, int32_t track) {
  if (!clip || track < 0 || static_cast<size_t>(track) >= clip->size()) return nullptr;
  return &(*clip)[static_cast<size_t>(track)];
}
