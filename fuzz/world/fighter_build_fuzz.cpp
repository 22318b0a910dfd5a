// Feeds packs made from the input through the fighter table reader and the
// build assembly. The first byte picks how the rest is used:
//   even: the rest is the fighter table's payload as given;
//   odd:  the rest drives a fighter table built field by field (small
//         indices, so the class, graph, motion, block and model lookups are
//         reached), with motion and model sets for assets 0..7 in a second
//         pack.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "src/world/battle_data.h"
#include "src/world/machine/fighter_build.h"

namespace {

// A cursor over the input that every builder below draws from by reference, so the order of calls
// decides which byte becomes which field. Once the input is spent, byte() keeps returning 0, so a
// short input still gives a complete table, padded with zeros and empty lists.
struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t byte() { return n ? (--n, *p++) : 0; }
  // The remainder keeps the sign, so the range is -39..39: 0xFF gives -1 and 0x80 (-128) gives -8.
  // Negative indices are thus as reachable as ones past the end.
  int32_t small() { return static_cast<int8_t>(byte()) % 40; }
  float real() {
    static const float kSpecial[] = {0.0f,
                                     -0.0f,
                                     1.5707964f,
                                     3.1415927f,
                                     1e30f,
                                     -1e30f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity()};
    const uint8_t b = byte();
    // A first byte below 8 picks a special value and takes no more input. Any other is dropped and
    // a second byte gives quarters from -32 to 31.75, so 0x09 0x06 reads as 1.5.
    return b < 8 ? kSpecial[b] : static_cast<float>(static_cast<int8_t>(byte())) / 4.0f;
  }
  std::vector<int32_t> list() {
    std::vector<int32_t> v(byte() % 12);
    for (int32_t& x : v) x = small();
    return v;
  }
  // The present flag is drawn apart from the key count, so a present curve may have no keys. Times
  // come in input order, unsorted and possibly repeated, but times and values stay the same
  // length.
  MotionCurve curve() {
    MotionCurve c;
    c.kind = byte() % 4;
    c.present = byte() & 1;
    const size_t keys = byte() % 4;
    for (size_t i = 0; i < keys; ++i) {
      c.times.push_back(static_cast<int16_t>(small()));
      c.values.push_back(real());
    }
    return c;
  }
};

FighterTable table_of(Bytes& in) {
  FighterTable t;
  // The order of this list fixes which input bytes fill which table; moving an entry changes what
  // existing inputs mean.
  for (auto* l : {&t.body_classes,  &t.leg_classes,   &t.arm_classes,  &t.back_classes,  &t.leg_graphs,
                  &t.arm_a_graphs,  &t.arm_b_graphs,  &t.leg_motions,  &t.body_motions,  &t.arm_motion_class,
                  &t.arm_a_motions, &t.arm_b_motions, &t.arm_a_blocks, &t.arm_b_blocks,  &t.back_a_blocks,
                  &t.back_b_blocks, &t.arm_a_models,  &t.arm_b_models, &t.back_a_models, &t.back_b_models})
    *l = in.list();
  t.builds.resize(in.byte() % 5);
  for (FighterBuildRow& r : t.builds) {
    r.body = in.small();
    r.leg = in.small();
    for (int32_t& w : r.weapons) w = in.small();
  }
  t.weapon_muzzles.resize(in.byte() % 4);
  for (WeaponMuzzleSet& m : t.weapon_muzzles) {
    m.asset = in.small();
    m.points.resize(in.byte() % 3);
    for (MuzzlePoint& p : m.points) p.position[0] = in.real();
  }
  t.weapon_blocks.resize(in.byte() % 4);
  for (WeaponBlock& b : t.weapon_blocks) {
    b.asset = in.small();
    b.has_clip = in.byte() & 1;
    b.clip = in.small() * 1000;
    b.has_frames = in.byte() & 1;
    b.frames_open = in.small() * 1000;
    b.frames_close = in.small();
    b.channels.resize(in.byte() % 3);
    for (BlockChannel& c : b.channels) c.rotate[0] = in.curve();
  }
  t.graph_nodes.resize(in.byte() % 4);
  for (GraphNode& n : t.graph_nodes) {
    for (float& r : n.rotate) r = in.real();
    n.translate[1] = in.real();
    // With at most three nodes and children from -39 to 39, a node can name itself, an ancestor or
    // an index that does not exist.
    n.children = in.list();
  }
  return t;
}

void add_sets(Bytes& in, PackBuilder& b) {
  for (int32_t asset = 0; asset < 8; ++asset) {
    MotionSet m;
    m.asset = asset;
    m.slot_clips = in.list();
    m.clips.resize(in.byte() % 3);
    for (auto& clip : m.clips) {
      clip.resize(in.byte() % 3);
      for (MotionTrack& t : clip) {
        // Puts the byte in bits 6 to 13; the other flag bits stay clear.
        t.flags = static_cast<uint32_t>(in.byte()) << 6;
        for (MotionCurve& c : t.rotate) c = in.curve();
        t.translate[0] = in.curve();
        t.steps[0] = in.curve();
      }
    }
    b.add_motion_set(PACK_MOTION_SET, asset, "m", m);
    ModelSet s;
    s.asset = asset;
    s.models.resize(in.byte() % 2);
    for (SlotModel& model : s.models) {
      model.nodes.resize(in.byte() % 3);
      for (ModelNode& node : model.nodes) {
        // The parent may be the node itself, a later node or out of range.
        node.parent = in.small();
        node.euler[2] = in.real();
        node.translation[0] = in.real();
      }
    }
    b.add_model_set(PACK_MODEL_SET, asset, "w", s);
  }
}

bool write_pack(PackBuilder& b, const std::string& name, PackFile& out) {
  std::string error;
  uint64_t size = 0;
  const std::string path = fuzz::scratch_dir() + "/" + name + ".pack";
  // The pack goes through a real file, and is loaded only if the write succeeded.
  return b.write(path, fuzz::scratch_dir(), 0, size, error) && load_pack_file(path, out, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  // Empty input reads as 0 here and so takes the raw branch with an empty payload.
  const bool structured = in.byte() & 1;
  PackBuilder core, sets;
  AssetManifest manifest;
  if (structured) {
    core.add_fighter_table(PACK_FIGHTER_TABLE, -1, "", table_of(in));
    for (int32_t asset = 0; asset < 8; ++asset) manifest[asset] = {"motion-set", "m", "sets", -1, 0, -1};
    manifest[8] = {"model-set", "w", "", -1, 0, -1};  // in no pack
    // Runs after table_of on the same cursor, so the sets get only the bytes the table left over.
    add_sets(in, sets);
  } else {
    core.add_entry(PACK_FIGHTER_TABLE, -1, "", std::vector<uint8_t>(in.p, in.p + in.n));
  }
  PackLibrary lib;
  auto pack = std::make_unique<PackFile>();
  if (!write_pack(core, "core", lib.core) || !write_pack(sets, "sets", *pack)) return 0;
  // The key must equal the pack name in the manifest rows above for their sets to be found.
  lib.packs["sets"] = std::move(pack);
  BattleData battle;
  std::string error;
  const std::vector<int32_t> ids = {0, 1, 2, 0, -1, 4, 1000};
  fighter_assemble_build(battle, lib, manifest, ids, error, {FighterBuildRow{}});
  for (const FighterBuild& b : battle.builds) {
    // The result is not checked, so this walks whatever builds exist even after a failure.
    // Generated clips have at most two tracks, so -1, 2 and 3 probe outside them.
    for (int32_t c = -1; c < 4; ++c) fighter_clip_track(fighter_motion_clip(b.leg_motions, c), c);
  }
  return 0;
}
