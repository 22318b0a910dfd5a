// The weapon blocks: one asset per weapon model of an arm or back slot, with
// attach points in four streams (stream 0 the muzzles), an optional open and
// close frame pair and an optional clip of scale, rotate and translate
// curves. Written as the weapon-blocks form of tables/fighter_assets.sexp,
// in the port frame (stream 3's z, rotate y and z and translate y and z
// negated).
//
// Block layout, little-endian, offsets from the first byte:
//   0  version: 0 none, 1 points, 2 points and clip, 3+ points, frames, clip
//   4  H, the point header: H+4 point count n, H+16+4k stream k's offset
//      from H (0: empty); a point is x y z (floats) and a signed node
//   8  C, the clip (version 2+): u16 channel count, u16 clip value, then
//      60-byte channels from C+4: u16 id, u16 curve mask, +4 values offset
//      and +8 headers offset from C (0: none)
//   12 F, the frames record (version 3+): kind (2), open, close (from 1)
// A channel's twelve curve slots are present by mask bits 14 down to 3;
// slots 1-3 are scale, 4-6 rotate, 7-9 translate, 0, 10 and 11 read only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/extract/fighters/model_text.h"

struct ExtractSource;

// Block ids of the four block lists: every id above 0 once, ascending.
std::vector<int32_t> cook_model_block_ids(const ExtractSource& source);

// Appends the points of one stream, at most 64, each " (x y z node)"; stops
// at the first point whose 16 bytes don't fit and returns false then.
bool cook_model_append_points(std::span<const uint8_t> bytes, uint64_t first, uint32_t count, bool negate_z,
                              std::string& out);

// Appends block `id`'s form, nothing for fewer than 4 bytes or version 0.
// Adds its warnings (a stream or channel running past the end, a clip cut
// at the text cap) to `warnings`; prints the channels' and the cut's lines.
void cook_model_weapon_block(int32_t id, std::span<const uint8_t> bytes, ModelTextSink& out, int32_t& warnings);

// The whole weapon-blocks form, every block of cook_model_block_ids, and
// "fighters: N weapon block warnings" on standard error when there were any.
void write_weapon_blocks(const ExtractSource& source, ModelTextSink& out);
