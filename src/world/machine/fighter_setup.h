// Machine set-up: an entrant's build becomes a Fighter at fight start.
//
// Everything is derived in integers from the fight's part tables (tuned
// curves, weight factors, clamps with fixed rounding), so two runs set up
// bit-identical fighters. There is no failure: a part id of -1 is no part,
// an id out of range uses row 0, an empty table contributes nothing.
#pragma once
#include <cstdint>

#include "src/world/battle_lineup.h"
#include "src/world/fixed_math.h"

struct BattleData;
struct Fighter;

// Where a fighter starts: its position and heading.
struct FighterPlacement {
  FixedVec3 pos;
  Angle heading = 0;
};

// Resets `f` and sets it up for fighter slot `slot` (seat -1 a computer
// fighter) from `build`, its build id and its placement; returns the value of
// the placement pose.
int32_t fighter_setup(Fighter& f, const BattleData& data, int32_t slot, int32_t seat, const EntrantBuild& build,
                      int32_t build_id, const FighterPlacement& place);
// The viewer's entry: the build of entrant `entrant` of the data (entrant 0
// when out of range), with `entrant` as the build id.
int32_t fighter_setup_viewer(Fighter& f, const BattleData& data, int32_t slot, int32_t seat, int32_t entrant,
                             const FighterPlacement& place);
// Durability, chip, options, camouflage, lock boxes, weapon slots, hit
// sphere, facing and target point.
void fighter_setup_parts(Fighter& f, const BattleData& data, const EntrantBuild& build);

// sqrt(frame / total) * (1 - tune / 990), times (capacity / total)^10 when
// the build is over capacity; 16.16.
Fixed fighter_weight_factor(Fixed frame, Fixed total, Fixed capacity, int32_t tune);
// The eleven control masks of a pad from eight button numbers (0..7).
void fighter_button_map(uint16_t map[11], const int32_t buttons[8]);
// Half width and half height of a lock box, as 16.16 fractions of 320 x 240;
// table_b picks the lock box, else the reticle box.
void fighter_lock_box(int32_t kind, int32_t range, bool table_b, Fixed out[2]);
// The camouflage record of a device of `frames` (none when 0 or less).
void fighter_camo_reset(Fighter& f, int32_t frames, int32_t recharge_frames);
