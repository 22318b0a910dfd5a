// The triangle primitives against exact geometry (collision_model.py): each
// section writes 10,000 random cases, inputs then outputs, one a line, and
// the model recomputes crossings, plan heights and sphere entries with exact
// fractions; answers agree within 2 units and, away from edges, on hit or miss.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "src/world/stage/collision_grid.h"

namespace collision_model_test {

struct Dump {
  std::string section;
  std::filesystem::path path;
  std::ofstream out;
  explicit Dump(const std::string& s)
      : section(s),
        path(std::filesystem::temp_directory_path() / ("dusk_collision_" + s + "_" + std::to_string(getpid()))) {
    out.open(path);
  }
  ~Dump() { std::filesystem::remove(path); }
  void vec(const FixedVec3& v) { out << v.x << ' ' << v.y << ' ' << v.z << ' '; }
  int check() {
    out.close();
    const char* root = std::getenv("DUSK_SOURCE_DIR");
    if (!root) return -1;
    const std::string script = std::string(root) + "/tests/world/stage/collision_model.py";
    return std::system(("/usr/bin/python3 " + script + " " + section + " " + path.string()).c_str());
  }
};

struct Cases {
  std::mt19937 rng{20261215};
  Fixed coord(int units) { return std::uniform_int_distribution<int32_t>(-units << 16, units << 16)(rng); }
  FixedVec3 point(int units) { return {coord(units), coord(units), coord(units)}; }
  // A point of the triangle's plane at weights drawn from -0.25..1.25, so
  // about half the points fall inside.
  FixedVec3 near(const FixedTriangle& t) {
    std::uniform_real_distribution<double> w(-0.25, 1.25);
    double a = w(rng), b = w(rng);
    if (a + b > 1.25) a = 1.25 - a, b = 1.25 - b;
    auto at = [&](Fixed v0, Fixed v1, Fixed v2) {
      return static_cast<Fixed>(v0 + a * (int64_t{v1} - v0) + b * (int64_t{v2} - v0));
    };
    return {at(t.v[0].x, t.v[1].x, t.v[2].x), at(t.v[0].y, t.v[1].y, t.v[2].y), at(t.v[0].z, t.v[1].z, t.v[2].z)};
  }
  FixedTriangle triangle() {
    FixedTriangle t;
    for (FixedVec3& v : t.v) v = point(40);
    const int64_t a[3] = {int64_t{t.v[2].x} - t.v[0].x, int64_t{t.v[2].y} - t.v[0].y, int64_t{t.v[2].z} - t.v[0].z};
    const int64_t b[3] = {int64_t{t.v[1].x} - t.v[0].x, int64_t{t.v[1].y} - t.v[0].y, int64_t{t.v[1].z} - t.v[0].z};
    // The cross product of 16.16 edges, brought below 2^31 before normalising.
    const int64_t n[3] = {(a[1] * b[2] - a[2] * b[1]) >> 20, (a[2] * b[0] - a[0] * b[2]) >> 20,
                          (a[0] * b[1] - a[1] * b[0]) >> 20};
    int32_t u[3];
    sim_fixed_normalize(u, n[0], n[1], n[2], kFixedOne);
    t.normal = {u[0], u[1], u[2]};
    return t;
  }
};

TEST(CollisionModel, SegmentCrossings) {
  Dump d("crossing");
  Cases c;
  for (int k = 0; k < 10000; ++k) {
    const FixedTriangle t = c.triangle();
    // Through a point near the triangle, from a random side.
    const FixedVec3 x = c.near(t), o = c.point(20);
    const double s = std::uniform_real_distribution<double>(0.2, 0.8)(c.rng);
    const FixedVec3 p0{x.x + o.x, x.y + o.y, x.z + o.z};
    const FixedVec3 p1{static_cast<Fixed>(x.x - o.x * s / (1 - s)), static_cast<Fixed>(x.y - o.y * s / (1 - s)),
                       static_cast<Fixed>(x.z - o.z * s / (1 - s))};
    SegmentHit hit;
    const bool two_sided = k % 2;
    const bool h = world_triangle_segment_hit(t, p0, p1, two_sided, 0, hit);
    for (const FixedVec3& v : t.v) d.vec(v);
    d.vec(t.normal);
    d.vec(p0);
    d.vec(p1);
    d.out << two_sided << ' ' << h << ' ';
    d.vec(hit.point);
    d.out << '\n';
  }
  EXPECT_EQ(d.check(), 0);
}

TEST(CollisionModel, PlanHeights) {
  Dump d("height");
  Cases c;
  for (int k = 0; k < 10000; ++k) {
    FixedTriangle t = c.triangle();
    if (t.normal.y == 0) continue;
    const FixedVec3 at = c.near(t);
    const Fixed x = at.x, z = at.z;
    Fixed h = 0;
    const bool in = world_triangle_height_at(t, x, z, h);
    for (const FixedVec3& v : t.v) d.vec(v);
    d.vec(t.normal);
    d.out << x << ' ' << z << ' ' << in << ' ' << h << '\n';
  }
  EXPECT_EQ(d.check(), 0);
}

TEST(CollisionModel, SphereEntries) {
  Dump d("sphere");
  Cases c;
  for (int k = 0; k < 10000; ++k) {
    const FixedVec3 a = c.point(50), b = c.point(50);
    // A centre near the segment, so that most segments meet the sphere.
    const double u = std::uniform_real_distribution<double>(-0.2, 1.2)(c.rng);
    const FixedVec3 off = c.point(10);
    const FixedVec3 centre{static_cast<Fixed>(a.x + u * (int64_t{b.x} - a.x) + off.x),
                           static_cast<Fixed>(a.y + u * (int64_t{b.y} - a.y) + off.y),
                           static_cast<Fixed>(a.z + u * (int64_t{b.z} - a.z) + off.z)};
    const Fixed r = std::uniform_int_distribution<int32_t>(1 << 16, 20 << 16)(c.rng);
    FixedVec3 p;
    const bool h = world_segment_vs_sphere(a, b, centre, r, p);
    d.vec(a);
    d.vec(b);
    d.vec(centre);
    d.out << r << ' ' << h << ' ';
    d.vec(p);
    d.out << '\n';
  }
  EXPECT_EQ(d.check(), 0);
}

}  // namespace collision_model_test
