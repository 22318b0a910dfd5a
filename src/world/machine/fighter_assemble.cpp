// The pack-reading half of the build module: it links the pack library, so
// it lives in its own library apart from the step's code.
#include "framework/lsexp/sexp_fields.h"

#include "src/packs/pack_library.h"
#include "src/world/battle_data.h"
#include "src/world/machine/fighter_build.h"

namespace {

Fixed to_fixed(float v) { return lsexp::sexp_float_to_fixed(v); }
// The radians are rounded to 16.16 before scaling, so angles from the packs come in steps of about
// 10430 units, 1/65536 of a radian.
Angle to_angle(float radians) { return sim_angle_from_radians(to_fixed(radians)); }
FixedVec3 to_fixed3(const float (&v)[3]) { return {to_fixed(v[0]), to_fixed(v[1]), to_fixed(v[2])}; }

// Entry `at` of an index list, -1 when `at` is outside it.
int32_t entry_of(const std::vector<int32_t>& list, int32_t at) {
  // A -1 result can be passed straight in as the next index and comes out as -1 again, which lets
  // the lookups below be chained without a test at each link.
  return at >= 0 && static_cast<size_t>(at) < list.size() ? list[static_cast<size_t>(at)] : -1;
}

// The cooked set is dropped after the conversion, so its key times move.
void convert_curve(MotionCurve& in, FixedCurve& out) {
  // Only the times are moved out; the values are converted one by one, so the source still holds
  // them but has lost its times.
  out.mode = static_cast<int32_t>(in.kind);
  out.times = std::move(in.times);
  out.values.resize(in.values.size());
  for (size_t i = 0; i < in.values.size(); ++i) out.values[i] = to_fixed(in.values[i]);
  out.present = in.present;
}

// The key times of a stepped track: taken from the curves after the animated
// rotations that lead the track's curve list.
void take_step_times(const MotionTrack& in, BuildMotionTrack& out) {
  std::vector<const MotionCurve*> list;
  const bool rotates = (in.flags & kTrackRotateBits) != 0;
  if (rotates) {
    for (const MotionCurve& c : in.rotate) list.push_back(&c);
  }
  if (in.flags & kTrackTranslateBits) {
    for (const MotionCurve& c : in.translate) list.push_back(&c);
  }
  for (const MotionCurve& c : in.steps) list.push_back(&c);
  size_t i = 0;
  if (rotates) {
    while (i < 3 && in.rotate[i].kind != 0) ++i;
  }
  // i counts the leading animated rotations, and up to three curves after them supply the times.
  // With all three animated and the translate bits set, i is 3 and the translate curves are read.
  // A curve of kind 0 ends the run and leaves the remaining slots empty.
  for (size_t k = 0; k < 3 && i + k < list.size() && list[i + k]->kind != 0; ++k) {
    for (int16_t t : list[i + k]->times) out.step_times[k].push_back(static_cast<uint16_t>(t));
  }
}

void convert_track(MotionTrack& in, BuildMotionTrack& out) {
  out.flags = in.flags;
  if (in.flags & kTrackStepTimeBits) take_step_times(in, out);  // before the times move
  for (int a = 0; a < 3; ++a) {
    convert_curve(in.rotate[a], out.rotate[a]);
    convert_curve(in.translate[a], out.translate[a]);
  }
}

AttachPoint to_attach(const MuzzlePoint& p) { return {to_fixed3(p.position), p.node}; }

// A 16-bit frame count as 16.16 (the shift keeps the low 16 bits).
Fixed frames_fixed(int32_t frames) { return static_cast<Fixed>(static_cast<uint32_t>(frames) << 16); }

// Attach points and tracks are appended while the clip and frame fields are overwritten, so when
// several blocks share an asset, the lists gather from all of them and the last block sets the
// timing.
void add_block(const WeaponBlock& in, BuildWeaponBlock& out) {
  for (int s = 0; s < 4; ++s) {
    for (const MuzzlePoint& p : in.streams[s]) out.attach[s].push_back(to_attach(p));
  }
  out.has_clip = in.has_clip;
  // A count of frames becomes the index of the last one: a clip of 30 gives 29.0. The mask keeps
  // the low 15 bits of the count.
  out.clip_last_frame =
      in.has_clip
          ? static_cast<Fixed>((static_cast<uint32_t>(in.clip) << 16 & 0x7FFF0000u) - static_cast<uint32_t>(kFixedOne))
          : 0;
  out.has_frames = in.has_frames;
  out.frame_start = in.has_frames ? frames_fixed(in.frames_open) : 0;
  // Without a frame window of its own, the block runs from 0 to the clip's last frame.
  out.frame_end = in.has_frames ? frames_fixed(in.frames_close) : out.clip_last_frame;
  for (const BlockChannel& c : in.channels) {
    BlockTrack t;
    t.joint = c.channel;
    t.flags = c.flags;
    for (int a = 0; a < 3; ++a) {
      // Copied because convert_curve moves the times out, and the table's blocks are read again
      // for other slots and builds.
      MotionCurve r = c.rotate[a], m = c.translate[a];
      convert_curve(r, t.rotate[a]);
      convert_curve(m, t.translate[a]);
    }
    out.tracks.push_back(std::move(t));
  }
}

BuildGraphNode to_graph_node(const GraphNode& in) {
  BuildGraphNode n;
  n.type = in.type;
  n.flags = static_cast<int32_t>(in.flags);
  n.track = in.track;
  n.translate = to_fixed3(in.translate);
  for (int a = 0; a < 3; ++a) n.rotate[a] = to_angle(in.rotate[a]);
  // Decided on the source float, since the converted angle is unsigned and wraps, so it has no
  // sign of its own to test.
  n.bend_sign = in.rotate[2] >= 0.0f ? 1 : 0;  // -0.0 compares equal to 0
  n.matrix = in.matrix;
  n.spheres = in.spheres;
  n.children = in.children;
  return n;
}

// The mounts of the weapon model of slot k; false ends the assembly.
bool load_mounts(PackLibrary& packs, const AssetManifest& manifest, const FighterTable& t, int k, FighterBuild& b,
                 std::string& error) {
  // Indexed by weapon slot: 0 and 1 are the arms, 2 and 3 the back.
  static constexpr std::vector<int32_t> FighterTable::*kModels[4] = {
      &FighterTable::arm_a_models, &FighterTable::arm_b_models, &FighterTable::back_a_models,
      &FighterTable::back_b_models};
  const int32_t asset = entry_of(t.*kModels[k], b.weapon_class[k]);
  // A slot with no class or no model simply has no mounts, which counts as success; only an asset
  // that cannot be found or read ends the assembly.
  if (b.weapon_class[k] < 0 || asset < 0) return true;
  const PackFile* pack = fighter_asset_pack(packs, manifest, asset, error);
  ModelSet set;
  if (!pack || !pack->read_model_set(asset, set, error)) return false;
  if (set.models.empty()) return true;
  // Mounts come from the set's first model alone. The node's parent field supplies the mount id,
  // and its flags field the mount's node.
  for (const ModelNode& item : set.models[0].nodes) {
    MountPoint m;
    m.id = item.parent;
    m.position = to_fixed3(item.translation);
    for (int a = 0; a < 3; ++a) m.rotation[a] = to_angle(item.euler[a]);
    m.node = static_cast<int32_t>(item.flags);
    b.mounts[k].push_back(m);
  }
  return true;
}

bool assemble_one(PackLibrary& packs, const AssetManifest& manifest, const FighterTable& t, int32_t id, FighterBuild& b,
                  std::string& error) {
  // An id outside the table takes row 0, so the caller must make sure the table has at least one
  // row. build_id still records the id that was asked for.
  const FighterBuildRow& row =
      id >= 0 && static_cast<size_t>(id) < t.builds.size() ? t.builds[static_cast<size_t>(id)] : t.builds[0];
  b.build_id = id;
  b.body_class = entry_of(t.body_classes, row.body);
  b.leg_class = entry_of(t.leg_classes, row.leg);
  for (int k = 0; k < 4; ++k) {
    b.weapon_class[k] = entry_of(k < 2 ? t.arm_classes : t.back_classes, row.weapons[k]);
    // Fitted follows the row's weapon entry, not the class, so a weapon whose class lookup gives
    // -1 still counts as fitted.
    b.weapon_fitted[k] = row.weapons[k] >= 0 ? 1 : 0;
  }
  constexpr int32_t kBackFrameBody = 2, kBackFrameClass = 30;  // a body whose empty back slots carry a frame
  if (b.body_class == kBackFrameBody) {
    for (int k = 2; k < 4; ++k) {
      // The slot gets a class but stays unfitted: the block loop below skips it, while load_mounts
      // looks at the class alone and still loads the frame's mounts.
      if (row.weapons[k] < 0) b.weapon_class[k] = kBackFrameClass;
    }
  }
  b.leg_graph = entry_of(t.leg_graphs, b.leg_class);
  b.arm_a_graph = entry_of(t.arm_a_graphs, b.weapon_class[0]);
  b.arm_b_graph = entry_of(t.arm_b_graphs, b.weapon_class[1]);

  auto arm_asset = [&](int k, const std::vector<int32_t>& motions) {
    const int32_t m = entry_of(t.arm_motion_class, b.weapon_class[k]);
    if (m < 0 || b.leg_class < 0) return -1;
    // The list is laid out by leg class in strides of two, with the arm's motion class as the
    // offset: motion class 1 on leg class 3 reads entry 7.
    return entry_of(motions, m + 2 * b.leg_class);
  };
  // Sets load in order and the first failure stops the chain with its error. An asset of -1 counts
  // as loaded and leaves its set empty.
  if (!fighter_load_motion_set(packs, manifest, entry_of(t.leg_motions, b.leg_class), b.leg_motions, error) ||
      !fighter_load_motion_set(packs, manifest, entry_of(t.body_motions, b.body_class), b.body_motions, error) ||
      !fighter_load_motion_set(packs, manifest, arm_asset(0, t.arm_a_motions), b.arm_a_motions, error) ||
      !fighter_load_motion_set(packs, manifest, arm_asset(1, t.arm_b_motions), b.arm_b_motions, error))
    return false;

  static constexpr std::vector<int32_t> FighterTable::*kBlocks[4] = {
      &FighterTable::arm_a_blocks, &FighterTable::arm_b_blocks, &FighterTable::back_a_blocks,
      &FighterTable::back_b_blocks};
  for (int k = 0; k < 4; ++k) {
    const int32_t block =
        b.weapon_fitted[k] && b.weapon_class[k] >= 0 ? entry_of(t.*kBlocks[k], b.weapon_class[k]) : -1;
    // Skipped before the searches so that -1 is not compared with the assets in the tables.
    if (block == -1) continue;
    for (const WeaponMuzzleSet& m : t.weapon_muzzles) {
      if (m.asset != block) continue;
      for (const MuzzlePoint& p : m.points) b.muzzles[k].push_back(to_attach(p));
    }
    for (const WeaponBlock& wb : t.weapon_blocks) {
      if (wb.asset == block) add_block(wb, b.blocks[k]);
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (!load_mounts(packs, manifest, t, k, b, error)) return false;
  }
  return true;
}

}  // namespace

const PackFile* fighter_asset_pack(PackLibrary& packs, const AssetManifest& manifest, int32_t asset,
                                   std::string& error) {
  // An asset missing from the manifest and one listed with an empty pack name fail in the same
  // way, with the message set here.
  const auto row = manifest.find(asset);
  if (row != manifest.end() && !row->second.pack.empty()) return packs.get(row->second.pack, error);
  error = "asset " + std::to_string(asset) + " is in no pack";
  return nullptr;
}

bool fighter_load_motion_set(PackLibrary& packs, const AssetManifest& manifest, int32_t asset, BuildMotionSet& set,
                             std::string& error) {
  // A negative asset means no motions and leaves the set untouched.
  if (asset < 0) return true;
  const PackFile* pack = fighter_asset_pack(packs, manifest, asset, error);
  if (!pack) return false;
  MotionSet cooked;
  if (!pack->read_motion_set(asset, cooked, error)) return false;
  // slot_clips is replaced while clips are appended, so the set passed in should be a fresh one.
  set.slot_clips = std::move(cooked.slot_clips);
  set.clips.reserve(cooked.clips.size());
  for (std::vector<MotionTrack>& clip : cooked.clips) {
    BuildMotionClip& out = set.clips.emplace_back();
    out.resize(clip.size());
    for (size_t i = 0; i < clip.size(); ++i) convert_track(clip[i], out[i]);
  }
  return true;
}

bool fighter_assemble_build(BattleData& data, PackLibrary& packs, const AssetManifest& manifest,
                            const std::vector<int32_t>& build_ids, std::string& error,
                            const std::vector<FighterBuildRow>& extra) {
  FighterTable table;
  if (!packs.core.read_fighter_table(table, error)) return false;
  // Extra rows follow the pack's own, so their ids start at the pack's row count: after 40 rows,
  // the first extra is id 40. They must be in place before the empty-table check and the lookups
  // by id.
  table.builds.insert(table.builds.end(), extra.begin(), extra.end());
  // The graph nodes are rebuilt on each call, whereas builds are added to those already in data.
  data.graph_nodes.clear();
  data.graph_nodes.reserve(table.graph_nodes.size());
  for (const GraphNode& n : table.graph_nodes) data.graph_nodes.push_back(to_graph_node(n));
  if (table.builds.empty()) {  // no row 0 to fall back on: a build of no parts
    FighterBuildRow none;
    none.body = none.leg = -1;
    for (int32_t& w : none.weapons) w = -1;
    table.builds.push_back(none);
  }
  for (int32_t id : build_ids) {
    // Passes over ids already built, whether by an earlier call or by a repeat in this list.
    if (fighter_find_build(data, id)) continue;
    FighterBuild b;
    // A build joins data only once complete. On failure the builds finished before it remain, and
    // the error gains the id that failed.
    if (!assemble_one(packs, manifest, table, id, b, error)) {
      error = "build " + std::to_string(id) + " pose: " + error;
      return false;
    }
    data.builds.push_back(std::move(b));
  }
  return true;
}
