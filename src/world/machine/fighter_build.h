// Fighter builds: a part value at a tune, and the machine builds of a fight
// assembled once from the core pack's fighter table into fixed point.
//
// fighter_assemble_build runs at fight start (through the battle asset load)
// and is the one place where the cooked floats of the fighter table, the
// motion sets and the weapon models become 16.16 values (nearest, halves away
// from zero, saturated, NaN 0) and angles (the 16.16 radians times 2^31 / pi);
// the step reads only the integers. The assembled builds and the articulation
// graph nodes live in the BattleData and are read-only for the whole fight.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/packs/pack_records.h"
#include "src/world/fixed_math.h"

struct BattleData;
struct LevelCurve;
struct PackFile;
struct PackLibrary;

// A cooked curve in fixed point: its kind (`mode`: the interpolation the
// clip sampling reads, 0 a constant curve), 16-bit key times in steps,
// 16.16 values and whether the cooked record holds it.
struct FixedCurve {
  int32_t mode = 0;
  std::vector<int16_t> times;
  std::vector<Fixed> values;
  uint8_t present = 0;
};

// One node of the fight's articulation graphs. Nodes name one another by
// their index in BattleData::graph_nodes.
struct BuildGraphNode {
  int32_t type = 0;
  int32_t flags = 0;
  int32_t track = -1;  // the node's track in a motion clip, -1 none
  FixedVec3 translate;
  Angle rotate[3] = {};   // rest rotation about x, y, z
  uint8_t bend_sign = 1;  // 1 when the rest z rotation is not negative (-0.0 too): the IK bend side
  int32_t matrix = -1;
  int32_t spheres = -1;
  std::vector<int32_t> children;  // -1 a weapon attachment
};

// Track flag bits.
inline constexpr uint32_t kTrackRotateBits = 0x700;     // x 0x400, y 0x200, z 0x100
inline constexpr uint32_t kTrackTranslateBits = 0xE0;   // x 0x80, y 0x40, z 0x20
inline constexpr uint32_t kTrackStepTimeBits = 0x3800;  // the track carries step times

// One animated track of a clip.
struct BuildMotionTrack {
  uint32_t flags = 0;
  FixedCurve rotate[3];     // 16.16 radians
  FixedCurve translate[3];  // 16.16
  std::vector<uint16_t> step_times[3];
};

using BuildMotionClip = std::vector<BuildMotionTrack>;

struct BuildMotionSet {
  std::vector<int32_t> slot_clips;  // clip index by clip number, -1 none
  std::vector<BuildMotionClip> clips;
};

// A mount of a weapon model: its parent part (`id`), rest frame and node word.
struct MountPoint {
  int32_t id = 0;
  FixedVec3 position;
  Angle rotation[3] = {};
  int32_t node = 0;
};

struct AttachPoint {
  FixedVec3 position;
  int32_t node = 0;
};

struct BlockTrack {
  int32_t joint = 0;
  uint32_t flags = 0;
  FixedCurve rotate[3];
  FixedCurve translate[3];
};

// The opening and closing block of one weapon slot.
struct BuildWeaponBlock {
  std::vector<AttachPoint> attach[4];
  uint8_t has_clip = 0;
  Fixed clip_last_frame = 0;
  uint8_t has_frames = 0;
  Fixed frame_start = 0;
  Fixed frame_end = 0;
  std::vector<BlockTrack> tracks;
};

// One assembled build. Slots 0 and 1 are the arm weapons (a, b), 2 and 3 the
// back weapons (c, d).
struct FighterBuild {
  int32_t build_id = -1;  // as requested; rows beyond the table assemble row 0
  int32_t body_class = -1;
  int32_t leg_class = -1;
  int32_t weapon_class[4] = {-1, -1, -1, -1};
  uint8_t weapon_fitted[4] = {};
  int32_t leg_graph = -1;  // root nodes in graph_nodes
  int32_t arm_a_graph = -1;
  int32_t arm_b_graph = -1;
  BuildMotionSet leg_motions;
  BuildMotionSet arm_a_motions;
  BuildMotionSet arm_b_motions;
  BuildMotionSet body_motions;
  std::vector<MountPoint> mounts[4];
  std::vector<AttachPoint> muzzles[4];
  BuildWeaponBlock blocks[4];
};

// base plus the tune's addition (64-bit products, divisions rounded half
// away from zero), saturated, never below 0.
int32_t fighter_tuned_value(const LevelCurve& curve, int32_t tune);
// The same sum unsaturated, in whole units (fraction dropped), 0..100,000,000.
int32_t fighter_tuned_whole(const LevelCurve& curve, int32_t tune);

// Assembles every id of `build_ids` that `data.builds` does not hold yet, in
// order, appending each to `data.builds`; rebuilds `data.graph_nodes` first.
// `extra` rows are appended to the fighter table's build rows, so their ids
// follow the cooked ones. An id outside the rows assembles row 0 and keeps
// its id; out-of-range class, graph, motion and block indices give -1.
// Fails with the fighter table reader's message, or "build <id> pose: "
// followed by the motion or model set reader's message or "asset <n> is in
// no pack"; the failing build is dropped, the ones before it stay.
bool fighter_assemble_build(BattleData& data, PackLibrary& packs, const AssetManifest& manifest,
                            const std::vector<int32_t>& build_ids, std::string& error,
                            const std::vector<FighterBuildRow>& extra = {});

// Reads motion-set asset `asset` into `set`; an asset below 0 loads nothing
// and succeeds. Fails with the pack lookup's or the reader's message.
bool fighter_load_motion_set(PackLibrary& packs, const AssetManifest& manifest, int32_t asset, BuildMotionSet& set,
                             std::string& error);

// The open pack holding `asset`, or null with "asset <n> is in no pack" (or
// the library's own message).
const PackFile* fighter_asset_pack(PackLibrary& packs, const AssetManifest& manifest, int32_t asset,
                                   std::string& error);

// The first build with that id, or null.
const FighterBuild* fighter_find_build(const BattleData& data, int32_t build_id);
// The clip of a clip number, or null when the number or its slot entry is
// out of range or -1.
const BuildMotionClip* fighter_motion_clip(const BuildMotionSet& set, int32_t clip);
// Track `track` of a clip, or null for a null clip or an out-of-range number.
const BuildMotionTrack* fighter_clip_track(const BuildMotionClip* clip, int32_t track);
