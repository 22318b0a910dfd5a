// A graph list, its clip and a machine's part models from fuzzed bytes, posed
// and drawn by the frame builder as the developer viewer's fighter 0: the
// pose walk, the IK chains, the mount hierarchy and the shadow parts' graph
// walk must end (cycles, indices past the list, graphs deeper than the
// matrix stack) and every entry's matrix must stay finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "src/battle/model_pose.h"
#include "src/battle/scene_frame.h"
#include "src/battle/scenery.h"
#include "src/render/render.h"

namespace {

struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t u8() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  int8_t s8() { return static_cast<int8_t>(u8()); }
  float small() { return static_cast<float>(s8()) / 8.0f; }
};

MotionCurve constant(float v) {
  MotionCurve c;
  c.values = {v};
  c.present = 1;
  return c;
}

GraphNode graph_node(Bytes& in) {
  GraphNode g;
  g.type = in.u8() % 8;
  const uint8_t kind = in.u8();
  g.flags = kind < 32 ? kGraphRootMotion : (uint32_t{in.u8()} << 10 | uint32_t{in.u8()} << 2) & 0x3FFFC;
  g.track = in.s8() % 6;
  for (float& t : g.translate) t = in.small();
  for (float& r : g.rotate) r = in.small() / 2;
  g.matrix = in.s8() % 40;
  g.remap = in.s8() % 40;
  const int children = in.u8() % 4;
  for (int c = 0; c < children; ++c) g.children.push_back(in.s8());
  return g;
}

SlotModel part_model(Bytes& in) {
  SlotModel m;
  const int nodes = in.u8() % 80;
  m.sections.resize(in.u8() % 8);
  for (int i = 0; i < nodes; ++i) {
    ModelNode n;
    n.parent = in.s8() % 90;
    for (float& t : n.translation) t = in.small();
    for (float& r : n.euler) r = in.small() / 2;
    n.first_section = in.s8() % 10;
    n.section_count = in.u8() % 3;
    m.nodes.push_back(n);
  }
  return m;
}

bool finite(const Mat4& m) {
  for (float v : m.m) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scenery* const scenery = new Scenery();
  static Renderer renderer;  // no device: the frame build needs none
  Bytes in{data, size};
  FighterTable table;
  const int count = in.u8() % 128 + 1;
  for (int i = 0; i < count; ++i) table.graph_nodes.push_back(graph_node(in));
  std::vector<MotionTrack> clip(4);
  for (MotionTrack& t : clip) {
    t.flags = uint32_t{in.u8()} << 3;
    for (MotionCurve& c : t.rotate) c = constant(in.small() / 2);
    for (MotionCurve& c : t.translate) c = constant(in.small());
  }
  MachineModel& m = scenery->fighter_models[0];
  m = MachineModel{};
  m.table = &table;
  m.leg_root = in.s8();
  m.arm_a_root = in.s8();
  m.arm_b_root = in.s8();
  for (MotionSet* set : {&m.leg_motions, &m.arm_a_motions, &m.arm_b_motions}) {
    set->slot_clips.assign(29, -1);
    set->slot_clips[28] = 0;
    set->clips = {clip};
  }
  for (int p = 0; p < kMachinePartCount; ++p) {
    const int models = in.u8() % 3;
    for (int k = 0; k < models; ++k) {
      m.part_sets[p].models.push_back(part_model(in));
      m.part_meshes[p].mesh_ids.push_back(k);
    }
    m.part_flags[p] = !m.part_sets[p].models.empty();
  }
  m.sticker_set.models.push_back(part_model(in));
  m.sticker_meshes.mesh_ids = {1};
  SceneView view;
  FrameParams params;
  scene_build_frame(*scenery, renderer, &view, 1, nullptr, static_cast<float>(in.u8()), 0.5f, params);
  for (const DrawListEntry& e : scenery->entries) {
    if (!finite(e.matrix)) std::abort();
  }
  m = MachineModel{};
  return 0;
}
