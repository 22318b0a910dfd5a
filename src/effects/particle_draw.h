// Particle drawing: the pool's billboards of the last effects update become
// camera-space quad instances, interpolated to the frame's moment, with
// streak copies, sorted far to near; the fight draw later hands them to the
// renderer as one instanced draw of the particle program. Only the particle
// atlas is sampled: a billboard picks one of 22 cells of an 8 x 4 atlas.
#pragma once
#include <cstdint>
#include <vector>

#include "src/effects/emitter_pool.h"
#include "src/render/mat4.h"

struct FrameArena;

// One camera-facing quad as the particle program reads it: camera-space x,
// y, z; blend weight (0 additive, 1 otherwise); red, green, blue, alpha;
// the atlas cell's u and v offsets; size x cos(spin), size x sin(spin).
struct FxQuadInstance {
  float values[12] = {};
};
static_assert(sizeof(FxQuadInstance) == 48);

inline constexpr int32_t kFxMaxBillboards = 2440;

// Rebuilds `quads` from at most 2,440 billboards seen through `view` at
// interpolation `factor`, streak copies after them, sorted by depth (far
// first; of equal depths the later first); quads behind the camera go.
void fx_draw_particles(const std::vector<FxBillboard>& billboards, float factor, const Mat4& view,
                       std::vector<FxQuadInstance>& quads);
// Appends the quads to the arena's instances and one particle draw item
// with the projection as its constant block; nothing for no quads.
void fx_emit_billboards(const std::vector<FxQuadInstance>& quads, int32_t texture, const Mat4& projection,
                        FrameArena& arena);
