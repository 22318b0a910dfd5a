// A cube prop shape for the stage and fight fixtures.
#pragma once
#include "src/world/fixed_math.h"
#include "src/world/stage_props.h"

namespace stage_test {

// A cube of half-size `half` (16.16) about the prop's origin, outward normals.
inline PropShape cube_shape_fixed(Fixed half) {
  PropShape s;
  int k = 0;
  for (int a = 0; a < 3; ++a) {
    for (int sign : {1, -1}) {
      const int u = (a + 1) % 3, v = (a + 2) % 3;
      FixedVec3 p[4];
      const int su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
      for (int c = 0; c < 4; ++c) {
        Fixed* q = &p[sign > 0 ? c : 3 - c].x;
        q[a] = sign * half;
        q[u] = su[c] * half;
        q[v] = sv[c] * half;
      }
      // Counter-clockwise from outside; stored so that (v2 - v0) x (v1 - v0) faces out.
      s.tri[k][0] = p[0], s.tri[k][1] = p[2], s.tri[k][2] = p[1];
      ++k;
      s.tri[k][0] = p[0], s.tri[k][1] = p[3], s.tri[k][2] = p[2];
      ++k;
    }
  }
  return s;
}

}  // namespace stage_test
