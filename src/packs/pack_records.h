// The plain records that travel through packs as typed entries. They are
// filled by the cook from the data folder and by PackFile's typed readers from
// pack entries; they own their data and never point into a pack.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// ---- model sets (kind 2) ----

struct ModelVertex {
  float position[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};
  // Bytes rather than floats: four floats here would grow the vertex from 36 bytes to 48.
  uint8_t colour[4] = {255, 255, 255, 255};
  float uv[2] = {0, 0};
};
// 12 + 12 + 4 + 8 bytes, so there is no padding. The type is also trivially copyable, which
// PackCursor::read_list demands of records it copies as one block.
static_assert(sizeof(ModelVertex) == 36);

// The string makes this a varying record, so it cannot go through read_list and has to be read
// field by field.
struct ModelSection {
  uint32_t flags = 0;
  uint32_t layer[4] = {0, 0, 0, 0};
  int32_t tex[4] = {-1, -1, -1, -1};
  int32_t ambient = 0;
  float power = 0;
  int32_t first_triangle = 0;
  int32_t triangle_count = 0;
  std::string texture;  // kind-1 entry name; empty for none
  float center[3] = {0, 0, 0};
  float half[3] = {0, 0, 0};
};

struct ModelNode {
  int32_t parent = -1;
  float translation[3] = {0, 0, 0};
  float euler[3] = {0, 0, 0};
  // Starts at 1, not 0, so a default node neither moves, turns nor shrinks anything.
  float scale[3] = {1, 1, 1};
  int32_t first_section = 0;
  int32_t section_count = 0;
  int32_t opaque_count = 0;
  int32_t middle_count = 0;
  uint32_t flags = 0;
  float center[3] = {0, 0, 0};
  float half[3] = {0, 0, 0};
};
// 15 floats or 60 bytes, plus six 4-byte integers or 24 bytes, make 84 without padding.
static_assert(sizeof(ModelNode) == 84);

struct SlotModel {
  int32_t slot = -1;
  float centre[3] = {0, 0, 0};
  std::vector<ModelVertex> vertices;
  // 16 bits reach vertices 0 to 65535, so one slot model can address at most 65,536 of them.
  std::vector<uint16_t> indices;
  std::vector<ModelSection> sections;
  std::vector<ModelNode> nodes;
};

struct ModelSet {
  int32_t asset = -1;
  int32_t first_slot = -1;
  std::vector<SlotModel> models;
};

// ---- motion sets (kind 3) ----

struct MotionCurve {
  uint32_t kind = 0;
  // Key times and values are separate lists, and nothing in this type keeps their lengths in step.
  std::vector<int16_t> times;
  std::vector<float> values;
  uint8_t present = 0;
};

// Curves are grouped here by what they drive, then by axis, but the payload puts the axis outside:
// rotate[0], translate[0], steps[0], rotate[1] and so on. The sixth curve read is therefore
// steps[1], and copying in member order would mix them up.
struct MotionTrack {
  uint32_t flags = 0;
  uint8_t null = 0;
  MotionCurve rotate[3];
  MotionCurve translate[3];
  MotionCurve steps[3];
};

struct MotionSet {
  int32_t asset = -1;
  std::vector<int32_t> slot_clips;
  // The position is the clip number, so a clip without tracks must keep its empty list; removing
  // it would renumber the clips after it.
  std::vector<std::vector<MotionTrack>> clips;  // clip number n at index n
};

// ---- collision grids (kind 4) ----

struct CollisionTriangle {
  float corners[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  float normal[3] = {0, 0, 0};
  int32_t type = 0;
};
// Nine corner floats, three normal floats and the type: 36 + 12 + 4.
static_assert(sizeof(CollisionTriangle) == 52);

// Holds two sets of triangles, cells and refs, one plain and one for floors, while dims and cell
// are stored once.
struct CollisionGrid {
  int32_t asset = -1;
  int32_t dims[3] = {0, 0, 0};
  float cell[3] = {0, 0, 0};
  float centre_original[3] = {0, 0, 0};
  std::vector<CollisionTriangle> triangles;
  std::vector<int32_t> cells;
  std::vector<int32_t> refs;
  std::vector<CollisionTriangle> floor_triangles;
  std::vector<int32_t> floor_cells;
  std::vector<int32_t> floor_refs;
  // 11 words of 32 bits give room for 352 flags.
  uint32_t surface_bits[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// ---- stage table (kind 7) ----

struct StageEntryPoint {
  float position[3] = {0, 0, 0};
  float yaw = 0;
};
static_assert(sizeof(StageEntryPoint) == 16);

struct StageObject {
  int32_t model = -1;
  int32_t layer = 0;
  int32_t submit = 0;
  int32_t animate = 0;
  int32_t lods[3] = {0, 0, 0};
  int32_t zones[5] = {0, 0, 0, 0, 0};
};
// Twelve 4-byte integers: four single ones, three lods and five zones.
static_assert(sizeof(StageObject) == 48);

struct StageRow {
  std::string name;
  int32_t model_set = -1;
  int32_t collision = -1;
  std::vector<StageEntryPoint> entry_points;
  std::vector<StageObject> objects;
};

struct StageTable {
  float lod_mid = 120.0f;
  float lod_far = 200.0f;
  // A plain array without a count or a bounds check: the selector must be 0 to 7, and a row that
  // was not filled shows an empty name and model_set -1.
  StageRow stages[8];  // row n for stage selector n
};

// ---- fighter table (kind 8) ----

struct FighterBuildRow {
  int32_t body = 0;
  int32_t leg = 0;
  int32_t weapons[4] = {0, 0, 0, 0};  // arm a, arm b, back a, back b
  int32_t colour = 0;
  int32_t sticker = 0;
  std::string name;
};

struct MuzzlePoint {
  float position[3] = {0, 0, 0};
  int32_t node = 0;
};
static_assert(sizeof(MuzzlePoint) == 16);

struct WeaponMuzzleSet {
  int32_t asset = 0;
  std::vector<MuzzlePoint> points;
};

// Has six curves against a MotionTrack's nine, with no steps, and stores its channel number
// instead of relying on its position.
struct BlockChannel {
  int32_t channel = 0;
  uint32_t flags = 0;
  MotionCurve rotate[3];
  MotionCurve translate[3];
};

struct WeaponBlock {
  int32_t asset = 0;
  std::vector<MuzzlePoint> streams[4];
  // The frame numbers start at 0, so a zero there does not tell whether frames were given; test
  // this flag first. has_clip does the same for clip.
  uint8_t has_frames = 0;
  int32_t frames_open = 0;
  int32_t frames_close = 0;
  uint8_t has_clip = 0;
  int32_t clip = 0;
  std::vector<BlockChannel> channels;
};

struct GraphNode {
  uint32_t node = 0;
  int32_t type = 0;
  uint32_t flags = 0;
  int32_t track = -1;
  float translate[3] = {0, 0, 0};
  float rotate[3] = {0, 0, 0};
  int32_t matrix = -1;
  int32_t spheres = -1;
  int32_t remap = -1;
  int32_t f34 = 0;
  // Integers rather than pointers, so the table can be copied or moved without fixing up links.
  std::vector<int32_t> children;
};

// Each list has its own length and nothing here ties them together, so check an index against the
// very list it is used on. Arms and backs have separate a and b lists for models and blocks, but
// share one class list per part.
struct FighterTable {
  std::vector<int32_t> body_models;
  std::vector<int32_t> body_sticker_models;
  std::vector<int32_t> leg_models;
  std::vector<int32_t> arm_a_models;
  std::vector<int32_t> arm_b_models;
  std::vector<int32_t> back_a_models;
  std::vector<int32_t> back_b_models;
  std::vector<int32_t> leg_motions;
  std::vector<int32_t> body_motions;
  std::vector<int32_t> arm_a_motions;
  std::vector<int32_t> arm_b_motions;
  std::vector<int32_t> arm_motion_class;
  std::vector<std::vector<int32_t>> part_paints;
  std::vector<int32_t> leg_graphs;
  std::vector<int32_t> arm_a_graphs;
  std::vector<int32_t> arm_b_graphs;
  std::vector<int32_t> arm_a_blocks;
  std::vector<int32_t> arm_b_blocks;
  std::vector<int32_t> back_a_blocks;
  std::vector<int32_t> back_b_blocks;
  std::vector<WeaponMuzzleSet> weapon_muzzles;
  std::vector<WeaponBlock> weapon_blocks;
  std::vector<int32_t> body_classes;
  std::vector<int32_t> leg_classes;
  std::vector<int32_t> arm_classes;
  std::vector<int32_t> back_classes;
  std::vector<FighterBuildRow> builds;
  // std::array because a plain float[3] cannot be a vector element; it stays trivially copyable.
  std::vector<std::array<float, 3>> leg_attachments;
  std::vector<GraphNode> graph_nodes;
};

// ---- asset manifest (kind 6) ----

struct AssetManifestRow {
  // Text here, while a PackEntry carries a number for its kind, so the two cannot be compared
  // directly.
  std::string kind;  // "model-set", "motion-set", "texture-set", "collision-grid"
  std::string file;
  std::string pack;  // home pack
  int32_t slot_a = -1;
  int32_t slot_b = 0;
  int32_t texture_set = -1;
};

// Asset id (ascending, signed) to row.
struct AssetManifest : std::map<int32_t, AssetManifestRow> {
  // The row's file, or "" when the id is missing; never inserts.
  std::string row_text(int32_t id) const;
};
