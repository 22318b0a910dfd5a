// viewer_fight_hash OUT: cooks the whole data folder fixture, sets up a viewer
// fight from it (slot 0's build, an opponent row and a build id, entry walks
// kept), then steps it with scripted pad input. Writes the fighter lines,
// the battle hash after the set-up and every 30 steps to step 240 to OUT
// (the cook reports on stdout). Built by
// g++ and by clang (the clang-release kind): the two must print the same
// lines, or a fight set up on one build would not replay on the other.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "src/packs/pack_library.h"
#include "src/tables/stage_props_load.h"
#include "src/versus/world_hash.h"
#include "src/world/pad.h"
#include "src/world/random_table.h"
#include "src/world/setup/viewer_fight.h"
#include "src/world/step_input.h"
#include "src/world/world.h"
#include "src/world/world_step.h"
#include "tests/fixtures/whole_data_folder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: viewer_fight_hash OUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  fixtures::DataFolder d("viewer_fight_hash");
  fixtures::write_whole_data_folder(d);
  PackLibrary lib;
  StageProps props;
  std::string error;
  auto w = std::make_unique<World>();
  ViewerFightOptions o;
  o.build = 7;
  o.opponents = {"o1", "0"};
  o.intro = true;
  o.ai_level = 2;
  if (!lib.open(d.root, d.root + "/cache", error) || !sim_load_random_table(lib.core, error) ||
      !tables_load_stage_props(props, lib.core, error) ||
      !world_setup_viewer_fight(*w, o, lib, nullptr, error, out)) {
    std::fprintf(stderr, "viewer_fight_hash: %s\n", error.c_str());
    return 1;
  }
  world_viewer_init_stage(*w, o, &props);
  std::fprintf(out, "set-up %016" PRIx64 "\n", fightrec_hash_battle(*w));
  for (int i = 1; i <= 240; ++i) {
    StepInput in;
    PadState& p = in.pads[0];
    p.connected = 1;
    p.left_y = static_cast<int16_t>((i / 40) % 2 ? 32767 : -12000);
    p.left_x = static_cast<int16_t>((i / 25) % 3 == 1 ? 20000 : 0);
    p.buttons = static_cast<uint16_t>((i / 50) % 2 ? kPadA : 0);
    world_step(*w, in);
    if (i % 30 == 0) std::fprintf(out, "step %d %016" PRIx64 "\n", i, fightrec_hash_battle(*w));
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
