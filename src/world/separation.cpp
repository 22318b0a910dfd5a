/*
 * Works out how far overlapping fighters push each other apart in a step. Pushes of active
 * fighters are cleared first, then every active pair adds its share, and only the final sums are
 * capped, so a fighter squeezed by several others is limited once and not per pair. Positions
 * aren't changed here.
 */
#include "src/world/separation.h"

#include "src/world/stage/collision_grid_internal.h"
#include "src/world/world.h"

using namespace stage_math;

namespace {

void separate_pair(Fighter& a, Fighter& b) {
  const int64_t d[3] = {int64_t{a.pos.x} - b.pos.x, int64_t{a.pos.y} - b.pos.y, int64_t{a.pos.z} - b.pos.z};
  const uint64_t n = static_cast<uint64_t>(wadd64(wadd64(wmul(d[0], d[0]), wmul(d[1], d[1])), wmul(d[2], d[2])));
  const int32_t sum = wadd(a.radius, b.radius);
  int64_t dir[3] = {d[0], d[1], d[2]};
  int32_t overlap;
  if (n != 0) {
    const int32_t dist = isqrt32(n);
    if (dist >= sum) return;
    overlap = wsub(sum, dist);
  } else {
    // Coinciding centres give no direction, so the pair is split along x: radii 10 and 10 give sum
    // 20, h 10 and overlap 10, with a going to +x and b to -x.
    const int32_t h = half(sum);
    overlap = wsub(sum, h);
    if (overlap <= 0) return;
    dir[0] = h, dir[1] = 0, dir[2] = 0;
  }
  const FixedVec3 v = normalize(dir[0], dir[1], dir[2], overlap);
  if (a.combat.durability == 0) {
    b.push = vsub(b.push, v);
  } else if (b.combat.durability != 0) {
    // An odd overlap is rounded up for both, so 7 gives 4 each and the pair is fully parted.
    const FixedVec3 w = normalize(dir[0], dir[1], dir[2], overlap / 2 + (overlap % 2 != 0 && overlap > 0));
    a.push = vadd(a.push, w);
    b.push = vsub(b.push, w);
  } else {
    a.push = vadd(a.push, v);
  }
}

}  // namespace

void sim_separate_fighters(World& w) {
  for (Fighter& f : w.fighters)
    if (f.active == 1) f.push = FixedVec3{};
  for (int i = 0; i < 5; ++i)
    for (int k = i + 1; k < 6; ++k)
      if (w.fighters[i].active == 1 && w.fighters[k].active == 1) separate_pair(w.fighters[i], w.fighters[k]);
  for (Fighter& f : w.fighters) {
    if (f.active != 1) continue;
    const int32_t a = half(f.radius);
    // Compares squares, which avoids a root; a radius of 10 allows a push of 5.
    if (a < 0 || len2(f.push) > static_cast<uint64_t>(int64_t{a} * a)) f.push = normalize(f.push, a);
  }
}
