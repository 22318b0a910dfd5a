// Trails: ribbons that follow a moving point through its last 33 positions.
// Each effects update pushes a new head; every frame the ribbon is rebuilt
// as a strip of camera-facing quads whose width and alpha fall off from the
// head to the tail, into one dynamic mesh per trail and view so that split
// views don't overwrite each other's ribbons within a frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/packs/pack_records.h"
#include "src/render/mat4.h"

struct EffectsSystem;
struct FxTrail;
struct DrawListEntry;
struct Renderer;

// The first free slot with every point at `position`; -1 when all 50 are live.
int32_t fx_trail_start(EffectsSystem& fx, const Vec3& position, int32_t length, int32_t owner);
// A new head with the plain style; slots outside 0..49 are ignored.
void fx_trail_push(EffectsSystem& fx, int32_t trail, const Vec3& position);
// Starts the 30-update fade after which the slot frees itself.
void fx_trail_end(EffectsSystem& fx, int32_t trail);
void fx_step_trails(EffectsSystem& fx);
// Rebuilds the ribbon of one trail seen from `eye`, the head interpolated by
// `factor`, in `count` vertices (36 bytes each, as ModelVertex) that hold the
// ribbon template: only positions and colours are written, the same ones for
// every trail, so a buffer takes the template once and serves any number of
// builds. A template of fewer than four vertices is left as it is.
void fx_trail_write(const FxTrail& trail, float factor, const Vec3& eye, uint8_t* vertices, size_t count);
// fx_trail_write on a vertex list.
void fx_trail_build(const FxTrail& trail, float factor, const Vec3& eye, std::vector<ModelVertex>& vertices);
// Rewrites and draws the mesh of every live trail for view `view_index`
// (views past 3 use view 0's meshes).
void fx_draw_trails(EffectsSystem& fx, Renderer& renderer, float factor, const Mat4& view, const Vec3& eye,
                    int32_t view_index, std::vector<DrawListEntry>& items);
