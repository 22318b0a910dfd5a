// Shared by the stage tests: the fixture grid and stage props as the fight
// loads them, small hand-made grids, and the random table loaded from text.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "src/world/battle_data.h"
#include "src/world/fixed_math.h"
#include "src/world/stage_props.h"

namespace stage_test {

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536 + (v < 0 ? -0.5 : 0.5)); }
inline FixedVec3 V(double x, double y, double z) { return {F(x), F(y), F(z)}; }

// The whole-data-folder grid through the fight's grid check.
const BattleCollision& fixture_grid();
// The whole-data-folder stage props through the table loader.
const StageProps& fixture_props();

// A grid of the fixture's cell layout (4 x 8 x 4 about (0, 12, 0)) whose
// every cell runs `cell` and every column runs `floor`; normals as given.
struct TriangleSpec {
  FixedVec3 v0, v1, v2, normal;
  int32_t type = 1000;
};
BattleCollision small_grid(const std::vector<TriangleSpec>& cell, const std::vector<TriangleSpec>& floor,
                           uint32_t class0_word = 0x100);

// A cube of half-size `half` about the prop's origin, outward normals.
PropShape cube_shape(double half);
// A table whose selector 0 places `rows` (shape 0 a cube of half-size 1,
// its kind `kind`), route 0 of `segments` straight segments along +x and
// the route choice of selector 0 on it.
StageProps small_table(const std::vector<PropPlacement>& rows, int32_t kind, int segments = 3);

// Loads the random table from tables/rand_table.sexp text; fails the test
// on a bad text.
void load_random_table(const std::string& text);

}  // namespace stage_test
