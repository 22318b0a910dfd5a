/*
 * Poses a leg in fixed point by turning a frame to face a target, then bending hip and knee by
 * angles found from side lengths. The two-bone solver aims the hip first and takes the returned
 * distance as the third side of a triangle with the two bones. Squares and products of lengths are
 * formed in 64 or 128 bits, and a root too large for 16.16 saturates instead of wrapping. No state
 * is kept between calls.
 */
#include "src/world/motion/leg_ik.h"

#include <limits>

#include "src/world/fixed_math_internal.h"

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

Fixed root32(UInt128 n) { return sim_saturate_wide(static_cast<Int128>(sim_isqrt_round128(n))); }

FixedMat3 rows(Fixed a, Fixed b, Fixed c, Fixed d, Fixed e, Fixed f, Fixed g, Fixed h, Fixed i) {
  FixedMat3 m;
  m.m[0][0] = a, m.m[0][1] = b, m.m[0][2] = c;
  m.m[1][0] = d, m.m[1][1] = e, m.m[1][2] = f;
  m.m[2][0] = g, m.m[2][1] = h, m.m[2][2] = i;
  return m;
}

// Unit direction of (p, q) in the plane, (1.0, 0) for the zero vector.
void plane_unit(int64_t p, int64_t q, bool zero, Fixed& c, Fixed& s) {
  if (zero) {
    c = kFixedOne;
    s = 0;
    return;
  }
  Fixed u[3];
  sim_fixed_normalize(u, p, q, 0, kFixedOne);
  c = u[0];
  s = u[1];
}

// A frame moved by (length, 0, 0) in its own axes.
FixedXform along_x(Fixed length, const FixedXform& f) {
  FixedXform local;
  local.rot = rows(kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne);
  local.t = FixedVec3{length, 0, 0};
  FixedXform out;
  sim_xform_compose(out, local, f);
  return out;
}

}  // namespace

Fixed fighter_aim_frame(const FixedVec3& target, const FixedXform& frame, FixedXform& out) {
  // Copied first, so out may be the same object as frame.
  const FixedXform f = frame;
  const int64_t d[3] = {int64_t{target.x} - f.t.x, int64_t{target.y} - f.t.y, int64_t{target.z} - f.t.z};
  Fixed local[3];
  // Dot products with the rows give the target in the frame's own axes, each rounded once from the
  // wide sum.
  for (int r = 0; r < 3; ++r)
    local[r] =
        sim_round16_wide(Int128{d[0]} * f.rot.m[r][0] + Int128{d[1]} * f.rot.m[r][1] + Int128{d[2]} * f.rot.m[r][2]);
  const int64_t x = local[0], y = local[1], z = local[2];
  const UInt128 h2 = static_cast<UInt128>(x * x) + static_cast<UInt128>(y * y);
  const UInt128 l2 = h2 + static_cast<UInt128>(z * z);
  const Fixed h = root32(h2);
  const Fixed dist = root32(l2);
  Fixed cy, sy, cp, sp;
  // Yaw turns in the frame's xy plane, then pitch lifts toward z. Local (3, 4, 0) gives yaw 0.6 /
  // 0.8, no pitch and distance 5.0; a target straight along z leaves yaw at identity.
  plane_unit(x, y, h2 == 0, cy, sy);
  plane_unit(h, z, l2 == 0, cp, sp);
  const FixedMat3 yaw = rows(cy, sy, 0, -sy, cy, 0, 0, 0, kFixedOne);
  const FixedMat3 pitch = rows(cp, 0, sp, 0, kFixedOne, 0, -sp, 0, cp);
  FixedMat3 turned;
  sim_mat3_mul(turned, yaw, f.rot);
  sim_mat3_mul(out.rot, pitch, turned);
  out.t = f.t;
  return dist;
}

void fighter_aim_bone(const FixedVec3& target, const FixedXform& frame, Fixed length, FixedXform& aimed,
                      FixedXform& end) {
  FixedXform a;
  fighter_aim_frame(target, frame, a);
  aimed = a;
  end = along_x(length, a);
}

void sim_law_of_cosines(Fixed a, Fixed b, Fixed c, Fixed& cos_out, Fixed& sin_out) {
  // The cosine is n / m: sides 3, 4 and 5 give n = 0, so cosine 0 and sine 1.0. For positive sides
  // n >= m means c <= |a - b|, and n <= -m means c >= a + b.
  const Int128 n = Int128{a} * a + Int128{b} * b - Int128{c} * c;
  const Int128 m = 2 * Int128{a} * b;
  sin_out = 0;
  if (!(m > 0 && n < m)) {
    cos_out = kFixedOne;
    return;
  }
  if (n <= -m) {
    cos_out = -kFixedOne;
    return;
  }
  cos_out = sim_round_div_wide(n << 16, m);
  // The sine at 2^-12 of the squared lengths keeps the product small.
  const Int128 u = n >= 0 ? (n + 0x800) >> 12 : -((0x800 - n) >> 12);
  const Int128 v = (m + 0x800) >> 12;
  if (v == 0) return;
  // (v - u)(v + u) is v squared minus u squared, so its root over v is the sine.
  const Int128 p = (v - u) * (v + u);
  const auto r = static_cast<Int128>(sim_isqrt_round128(p > 0 ? static_cast<UInt128>(p) : 0));
  sin_out = sim_round_div_wide(r << 16, v);
}

void fighter_solve_two_bone_ik(const FixedVec3& target, const FixedXform& hip, Fixed thigh, Fixed shin, uint8_t bend,
                               FixedXform& hip_out, FixedXform& knee_out, FixedXform& foot_out) {
  FixedXform h;
  const Fixed c = fighter_aim_frame(target, hip, h);
  FixedXform k;
  const auto reach = static_cast<int32_t>(static_cast<uint32_t>(thigh) + static_cast<uint32_t>(shin));
  // Thigh 3, shin 4, distance 5 in the aimed frame: the hip turns by 0.6 / 0.8 and the knee lands
  // at (1.8, 2.4), from where the shin's (3.2, -2.4) ends on the target at (5, 0).
  if (reach > c) {
    Fixed ca, sa, ck, sk;
    sim_law_of_cosines(thigh, c, shin, ca, sa);
    const Fixed s = bend == 0 ? sa : -sa;
    sim_mat3_mul(h.rot, rows(ca, s, 0, -s, ca, 0, 0, 0, kFixedOne), h.rot);
    sim_law_of_cosines(thigh, shin, c, ck, sk);
    const Fixed kk = bend == 0 ? -sk : sk;
    FixedXform knee_local;
    // The triangle gives the inner knee angle; negating its cosine turns it into the bend away
    // from a straight leg.
    knee_local.rot = rows(-ck, kk, 0, -kk, -ck, 0, 0, 0, kFixedOne);
    knee_local.t = FixedVec3{thigh, 0, 0};
    sim_xform_compose(k, knee_local, h);
  } else {
    k = along_x(thigh, h);
  }
  foot_out = along_x(shin, k);
  knee_out = k;
  hip_out = h;
}
