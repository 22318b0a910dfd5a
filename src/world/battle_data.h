// The fight's read-only set-up data, shared by the World and its copies
// through a shared pointer and freed with the last of them. The game data
// tables fill it once at the fight start (tables_load_battle_assets); the
// fight start adds the bark data; nothing writes it afterwards.
#pragma once
#include <cstdint>
#include <vector>

#include "src/world/battle_lineup.h"
#include "src/world/fixed_math.h"
#include "src/world/machine/fighter_build.h"
#include "src/world/part_tables.h"

// ---- AI tables and route graphs ----

struct WeaponBehaviour {
  int32_t behavior = 0;  // 0..4 fire, 5 laser, 6 melee
  int32_t lock_rule = 0;
};

// An opponent row as the AI reads it.
struct AiOpponentEntry {
  int32_t pilot = 0;
  int32_t loadout = 0;
  int32_t ai_profile = 4;  // row of selection_profiles
  int32_t level = 0;
};

// One node of a route graph: a spline of `segments` segments through
// 3 x segments + 1 points (start, then control, control, end of each).
struct RouteNode {
  int32_t id = 0;
  int32_t kind = 3;
  std::vector<int32_t> links;  // node indices
  int32_t segments = 0;
  std::vector<FixedVec3> points;
};

inline constexpr int kAiTransitionRows = 42;
inline constexpr int kAiSelectionRows = 12;
inline constexpr int kAiSelectionCells = 25;
inline constexpr int kAiStatBands = 20;
inline constexpr int kAiLevelTimingRows = 257;

struct AiTables {
  int32_t transition_normal[kAiTransitionRows][5] = {};
  int32_t transition_alternate[kAiTransitionRows][5] = {};
  int32_t selection_profiles[kAiSelectionRows][kAiSelectionCells] = {};  // transition row indices
  int32_t stat_bands[kAiStatBands][3] = {};                              // boost, jump, dodge
  int32_t result_map[5] = {};
  int32_t level_timing[kAiLevelTimingRows][6] = {};  // row = level + 128; row 256 fixed
  std::vector<int32_t> search_move_weights;
  std::vector<WeaponBehaviour> arm_weapons;
  std::vector<WeaponBehaviour> back_weapons;
  std::vector<AiOpponentEntry> opponents;
  std::vector<int32_t> pilot_teams;
  std::vector<RouteNode> routes;
  // Per node, the link position toward the nearest kind 0 or 1 node (-1
  // none): computed with the routes so the step never searches.
  std::vector<int32_t> route_hops;
};

// ---- stage collision and entry points ----

struct FixedTriangle {
  FixedVec3 v[3];
  FixedVec3 normal;
  int32_t type = 0;
};

inline constexpr int kCollisionCells = 32 * 4 * 32;
inline constexpr int kCollisionFloorCells = 32 * 32;

// What the line and segment tests keep of one triangle, filled at load by
// world_grid_prepare: the box on the projection's two axes that a segment
// must reach for a crossing to pass the 0.05 margin, and that margin as
// fractions of the two edges from v0.
struct TriangleReach {
  int32_t lo[2] = {}, hi[2] = {};
  int32_t g1 = 0, g2 = 0;  // along v1 - v0 and v2 - v0
  uint8_t axes[2] = {};
  uint8_t boxed = 0;  // 0: the triangle's size or shape leaves no bound
};

struct BattleCollision {
  FixedVec3 cell_size;
  FixedVec3 centre;
  std::vector<FixedTriangle> triangles;
  std::vector<FixedTriangle> floor_triangles;
  std::vector<uint32_t> cells;  // first-reference word per cell of the 32 x 4 x 32 grid
  std::vector<uint32_t> refs;
  std::vector<uint32_t> floor_cells;  // one per column of the 32 x 32 floor
  std::vector<uint32_t> floor_refs;
  uint32_t surface_bits[11] = {};
  uint8_t loaded = 0;
  // One per entry of triangles and floor_triangles; while their sizes differ
  // the queries work everything out per call.
  std::vector<TriangleReach> reach;
  std::vector<TriangleReach> floor_reach;
};

struct EntryPoint {
  Fixed x = 0, y = 0, z = 0;
  Angle heading = 0;
};

// ---- curves, leg classes, scenes ----

inline constexpr int kLegClassCount = 21;
inline constexpr int kLegMotionSlots = 37;
inline constexpr int kLegAttachments = 14;

struct LegMotionTiming {
  int32_t track = 0;  // track of the slot's clip whose root curves the slot takes; < 0 none
  Fixed phase_a = 0, phase_b = 0, phase_end = 0;
};

struct LegMotionSlot {
  FixedCurve translate_x;
  FixedCurve translate_z;
  uint8_t loaded = 0;
};

struct LegAttachment {
  FixedVec3 a;
  int32_t selector = 0;
  FixedVec3 b;
};

struct LegClassAssets {
  LegMotionTiming timing[kLegMotionSlots];
  LegMotionSlot slots[kLegMotionSlots];
  Fixed radius = 0;  // 0..2.0
  Fixed walk = 0;
  Fixed run = 0;
  uint8_t motions_loaded = 0;
  LegAttachment attachments[kLegAttachments];
};

inline constexpr int kSceneCount = 47;

struct BattleSceneCamera {
  uint8_t present = 0;  // the root translation was read
  FixedCurve translate_x, translate_y, translate_z, rotate_y;
  uint8_t has_rotate = 0;
};

struct BattleSceneCameras {
  int32_t durations[kSceneCount] = {};
  BattleSceneCamera entries[kSceneCount];
};

// One shot of the in-engine ending (states 8..18).
struct EndingShot {
  Fixed length = 0;
  Fixed fade_in = 0;
  Fixed fade_out_at = 0;
  Fixed capture = 0;
  int32_t route = -1;
  uint8_t script = 0;
  Fixed script_at = 0;
  int32_t paper_a = -1, paper_b = -1, paper_c = -1;
  int32_t paper_fa = 0, paper_fb = 0, paper_fc = 0, paper_fd = 0;
};

inline constexpr int kEndingShots = 11;
inline constexpr int kEndingBeeps = 16;

struct SceneEnding {
  uint8_t loaded = 0;
  EndingShot shots[kEndingShots];
  int32_t beeps[kEndingBeeps] = {};
  int32_t beep_count = 0;
};

struct RailPoints {
  int32_t mode = 0;  // the stage index read for
  std::vector<FixedVec3> points;
  int32_t zones[5][2] = {};  // (first, end) point indices
};

// A clip's marks, read by the presentation's motion marks.
struct ClipMarks {
  std::vector<int32_t> marks;
};

// ---- the record ----

struct BattleData {
  // part_tables.presets holds the entrants too: the presets of vantoors.sexp,
  // then the line-up's entrants, numbered as build ids.
  PartTables part_tables;
  WeaponTables weapon_tables;
  AiTables ai;
  BattleCollision collision;
  std::vector<EntryPoint> entry_points;
  LegClassAssets leg_classes[kLegClassCount];
  std::vector<ClipMarks> motion_marks;
  std::vector<BuildGraphNode> graph_nodes;  // the articulation graphs of every build
  std::vector<FighterBuild> builds;
  BattleSceneCameras scene_cameras;
  SceneEnding scene_ending;
  int32_t bark_lengths[3] = {};
  RailPoints rail_points;
  std::vector<int32_t> bark_ids;

  const std::vector<EntrantBuild>& entrants() const { return part_tables.presets; }
};
