// Draw lists: everything the scene draws in 3D first becomes a DrawListEntry,
// one run of mesh parts of one model node with its world matrix, sort key,
// camera depth, flags and bounding box. Producers append entries with
// scene_emit_model_items; the scene frame buckets them into 17 lists by
// their list number, sorts most of them and hands each to its pass builder.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "src/packs/pack_records.h"
#include "src/render/mat4.h"

// Sort keys of the part groups.
enum : uint32_t {
  kDrawKeyOpaque = 0x150000,       // group 0
  kDrawKeyMiddle = 0x550000,       // the rest, and entries emitted with flag 0x1
  kDrawKeyTranslucent = 0x950000,  // group 1
};

// Entry flag bits the producers here set.
enum : uint32_t {
  kDrawFarthest = 0x1,           // depth +infinity, key kDrawKeyMiddle
  kDrawColour = 0x20,            // the item carries the entry colour
  kDrawUnlit = 0x400,            // the mesh pass leaves the lighting out
  kDrawAdditive = 0x8000,        // additive blending, no depth writes
  kDrawBuiltIn = 0x80000,        // stage 0 samples the built-in texture
  kDrawRainbow = 0x100000,       // rainbow program with the invincibility texture
  kDrawPlain = 0x200000,         // program 0 whatever the part
  kDrawSway = 0x400000,          // stages 0 and 1 sample the sway and wave textures
  kDrawUnsubmitted = 0x2000000,  // no shader flag 1 in lists 2 and 8
};

struct DrawListEntry {
  int32_t list = 0;
  float depth = 0;
  uint32_t key = 0;
  const ModelSection* parts = nullptr;  // first part of the run, inside the model
  int32_t part_count = 0;
  int32_t mesh = -1;
  int32_t texture_base = 0;
  int32_t texture_override = -1;  // replaces stage 0's looked-up texture; -1 none
  Mat4 matrix;
  uint32_t flags = 0;
  uint32_t colour = 0xFFFFFFFFu;
  Vec3 box_centre = {0, 0, 0};
  Vec3 box_half = {0, 0, 0};
  float extra[10] = {};
};

// References into the entry vector; valid until the vector next grows.
using DrawList = std::vector<const DrawListEntry*>;
inline constexpr int kDrawListCount = 17;
using DrawLists = std::array<DrawList, kDrawListCount>;

// translation x rotation z x rotation y x rotation x x scaling of the node.
Mat4 scene_node_local_matrix(const ModelNode& node);
// Appends the entries of every node of the model, walked from node 0 by
// parent links. The view matrix only measures the depth.
void scene_emit_model_items(const SlotModel& model, int32_t mesh, int32_t texture_base, const Mat4& root, int32_t list,
                            uint32_t flags, const Mat4& view, std::vector<DrawListEntry>& entries);
// A run of a node's parts that becomes one entry, with the entry's key.
struct ModelPartGroup {
  uint32_t key = 0;
  const ModelSection* parts = nullptr;
  int32_t count = 0;
};

// One model emitted at many roots (an effect drawn once per shot): what
// depends on the model alone is worked out once by the init, and each emit
// appends exactly the entries scene_emit_model_items would. A model of one
// node with no transform of its own costs an emit its matrix, its depth and
// its entries; any other model takes scene_emit_model_items' whole walk.
// Holds the model by reference.
struct ModelEmitter {
  const SlotModel* model = nullptr;
  int32_t mesh = -1;
  int32_t texture_base = 0;
  int32_t list = 0;
  uint32_t flags = 0;
  bool lone_plain_node = false;
  int32_t group_count = 0;  // the lone node's groups inside the model's parts
  ModelPartGroup groups[3];
  DrawListEntry entry;  // the lone node's entries but for their matrix, depth and group
};
void scene_model_emitter_init(ModelEmitter& out, const SlotModel& model, int32_t mesh, int32_t texture_base,
                              int32_t list, uint32_t flags);
void scene_model_emitter_emit(const ModelEmitter& emitter, const Mat4& root, const Mat4& view,
                              std::vector<DrawListEntry>& entries);

// a x b: b applies to points first.
Mat4 scene_mat4_product(const Mat4& a, const Mat4& b);

// Fills the entry from its part run on for the one part; the caller sets
// list, depth and key.
void scene_part_entry_init(DrawListEntry& entry, const ModelSection* part, int32_t mesh, int32_t texture_override,
                           const Mat4& matrix, uint32_t flags);
// Stable: by key (unsigned), then far first where key & 0xC00000, else near
// first. A NaN depth is never before anything.
void scene_sort_draw_list(DrawList& list);
// Empties every list, then appends each entry with a list number 0..16 to
// its list in entry order.
void scene_bucket_draw_lists(const std::vector<DrawListEntry>& entries, DrawLists& lists);
// False only when all eight corners of the box, taken through
// view_projection x matrix, lie outside one side of the clip cube.
bool scene_box_visible(const Vec3& centre, const Vec3& half, const Mat4& matrix, const Mat4& view_projection);
// Strictly inside: a point on a face is outside.
bool scene_point_in_box(const Vec3& point, const Vec3& centre, const Vec3& half);
