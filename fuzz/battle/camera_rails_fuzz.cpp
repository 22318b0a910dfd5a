// tables/camera_rails.sexp as any text: the reader keeps to its eight rails
// and five zones, and a rail choice on what it read, for every rail and a
// position in each stage zone, stays inside the rail's points.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "src/battle/battle_camera.h"
#include "src/battle/camera_rails.h"
#include "src/world/world.h"

namespace {

World& fuzz_world() {
  static World* w = [] {
    auto* world = new World();
    world->battle_data = std::make_shared<BattleData>();
    world->fighters[0].active = 1;
    return world;
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto rails = std::make_unique<CameraRails>();
  camera_rails_read(*rails, lsexp::sexp_parse(std::string_view(reinterpret_cast<const char*>(data), size)));
  World& w = fuzz_world();
  static const float kPlaces[][3] = {{0, 5, 0}, {0, 30, 0}, {0, 5, 40}, {-150, 0, 0}, {30.5f, -30, -59.6f}};
  for (int32_t selector = 0; selector < 8; ++selector)
    for (const float* p : kPlaces) {
      Fighter& f = w.fighters[0];
      f.pos = {static_cast<Fixed>(p[0] * 65536), static_cast<Fixed>(p[1] * 65536), static_cast<Fixed>(p[2] * 65536)};
      f.combat.hit_centre = f.pos;
      BattleCamera camera;
      camera.stage_selector = selector;
      CameraView view;
      camera_rail_view(view, camera, *rails, w, 0, 12.5f);
      const size_t count = rails->rail_points[selector].size();
      if (count > 0 && (camera.rail_point[0] < 0 || static_cast<size_t>(camera.rail_point[0]) >= count)) std::abort();
    }
  return 0;
}
