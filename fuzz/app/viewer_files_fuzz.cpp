// Viewer scene files and dance files over arbitrary text. The first byte
// picks the reader: even, read_viewer_script; odd, read_dance_file, and a
// clip it accepts is built into the track sets of a small fixture model.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "fuzz/tables_input.h"
#include "src/app/dance.h"
#include "src/app/viewer_scene.h"
#include "src/battle/machine_model.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Motion 28 with three tracks and a graph of four nodes, one of them cyclic.
struct FixtureModel {
  FighterTable table;
  MachineModel model;
  FixtureModel() {
    table.graph_nodes.resize(4);
    // Node 1 lists node 0 as its child, which closes a loop, and -5 and 99 lie outside the four
    // nodes. A graph walk over this model has to cope with both.
    table.graph_nodes[0].children = {1, 2, -5, 99};
    table.graph_nodes[1].track = 1;
    table.graph_nodes[1].children = {0};
    table.graph_nodes[2].track = 2;
    table.graph_nodes[2].type = 7;
    // Points into this same object, so a copied FixtureModel would still refer to the table of the
    // one it was copied from.
    model.table = &table;
    model.leg_root = 0;
    model.arm_a_root = 2;
    MotionSet& legs = model.leg_motions;
    // Slot 28 leads to clip 0; the other 28 slots hold -1.
    legs.slot_clips.assign(29, -1);
    legs.slot_clips[28] = 0;
    legs.clips.resize(1);
    legs.clips[0].resize(3);
    legs.clips[0][1].flags = 0x700;
    legs.clips[0][1].rotate[0].kind = 0x4000;
    legs.clips[0][1].rotate[0].present = 1;
    legs.clips[0][1].rotate[0].values = {1, 2};
    legs.clips[0][1].rotate[0].times = {5};
    legs.clips[0][2].null = 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TablesInput in = fuzz::split_tables_input(data, size);
  if (in.files.empty()) return 0;
  const std::string path = fuzz::scratch_file("viewer/file.txt", in.files[0]);
  if (path.empty()) return 0;
  std::string error;
  if (in.reader % 2 == 0) {
    ViewerScene scene;
    const bool ok = read_viewer_script(scene, path, error);
    // Success needs at least one fighter in the scene, and failure needs a message.
    check(ok ? !scene.fighters.empty() : !error.empty());
    check(scene.fighters.size() <= 6);
    for (const ViewerFighter& f : scene.fighters) check(f.control >= -2 && f.control <= 3);
    return 0;
  }
  DanceClip clip;
  if (!read_dance_file(clip, path, error)) {
    check(!error.empty());
    return 0;
  }
  check(clip.ticks >= 1 && clip.ticks <= 60000);
  // Each channel has one value per tick plus one more: 60 ticks and 3 channels make 61 * 3 = 183
  // values.
  check(clip.values.size() == (static_cast<size_t>(clip.ticks) + 1) * clip.channels.size());
  // Built on the first accepted clip and shared by later runs in the process.
  static FixtureModel fixture;
  dance_build_tracks(clip, fixture.model);
  for (const DanceChannel& c : clip.channels) {
    check(c.track >= 0 && c.track <= kDanceMaxTrack);
    const std::vector<MotionTrack>* set = c.part == 0   ? &clip.legs_tracks
                                          : c.part == 1 ? &clip.arm_a_tracks
                                          : c.part == 2 ? &clip.arm_b_tracks
                                                        : nullptr;
    // Only parts 0 to 2 have a track set to compare; channels of another part get just the track
    // range check.
    if (!set) continue;
    const MotionTrack& t = (*set)[static_cast<size_t>(c.track)];
    // Components 0 to 2 are rotation axes and those from 3 up are translation axes, so component 4
    // reads translate[1].
    const MotionCurve& curve = c.component < 3 ? t.rotate[c.component] : t.translate[c.component - 3];
    check(curve.values.size() == static_cast<size_t>(clip.ticks) + 1);
  }
  return 0;
}
