/*
 * Builds, multiplies and inverts 4 x 4 transforms, applies them to points and directions, and
 * keeps a stack of them for nested transforms. The translation, scaling and rotation builders
 * start from the identity and overwrite a few elements. The stack's translate, rotate and scale
 * calls build such a matrix in a local and pass it to mat4_stack_mul, which multiplies it into the
 * top entry. The stack belongs to the caller, who must set its index and load its first entry
 * before building on it.
 */
#include "src/render/mat4.h"

#include <cmath>
#include <cstring>

void mat4_identity(Mat4* out) {
  std::memset(out->m, 0, sizeof out->m);
  out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

// Column c of the result is b times column c of a. The result is gathered in a local so that out
// may be a or b, which mat4_stack_mul relies on.
void mat4_mul(Mat4* out, const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += b.m[4 * k + row] * a.m[4 * c + k];
      r.m[4 * c + row] = s;
    }
  }
  *out = r;
}

void mat4_translation(Mat4* out, float x, float y, float z) {
  mat4_identity(out);
  out->m[12] = x;
  out->m[13] = y;
  out->m[14] = z;
}

void mat4_scaling(Mat4* out, float x, float y, float z) {
  mat4_identity(out);
  out->m[0] = x;
  out->m[5] = y;
  out->m[10] = z;
}

// The angle is in radians; a positive one turns +y towards +z.
void mat4_rotation_x(Mat4* out, float angle) {
  mat4_identity(out);
  float c = std::cos(angle), s = std::sin(angle);
  out->m[5] = c;
  out->m[6] = s;
  out->m[9] = -s;
  out->m[10] = c;
}

// The minus sign sits in column 0 here, so a positive angle turns +z towards +x.
void mat4_rotation_y(Mat4* out, float angle) {
  mat4_identity(out);
  float c = std::cos(angle), s = std::sin(angle);
  out->m[0] = c;
  out->m[2] = -s;
  out->m[8] = s;
  out->m[10] = c;
}

void mat4_rotation_z(Mat4* out, float angle) {
  mat4_identity(out);
  float c = std::cos(angle), s = std::sin(angle);
  out->m[0] = c;
  out->m[1] = s;
  out->m[4] = -s;
  out->m[5] = c;
}

// Inverting the transposed matrix gives the transposed inverse, so writing the rows back as
// columns yields the inverse itself. A pivot column with no entry of at least 1e-20 counts as
// singular and gives the identity.
void mat4_inverse(Mat4* out, const Mat4& m) {
  // Gauss-Jordan in double with partial pivoting; each row is one column of m.
  double a[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = m.m[4 * r + c];
    for (int c = 0; c < 4; ++c) a[r][4 + c] = (r == c) ? 1.0 : 0.0;
  }
  for (int i = 0; i < 4; ++i) {
    int pivot = i;
    for (int r = i + 1; r < 4; ++r) {
      if (std::fabs(a[r][i]) > std::fabs(a[pivot][i])) pivot = r;
    }
    if (std::fabs(a[pivot][i]) < 1e-20) {
      mat4_identity(out);
      return;
    }
    if (pivot != i) {
      for (int c = 0; c < 8; ++c) {
        double t = a[i][c];
        a[i][c] = a[pivot][c];
        a[pivot][c] = t;
      }
    }
    // A copy, since the loop turns a[i][i] into 1 before it reaches the later columns; f below is
    // copied for the same reason.
    double p = a[i][i];
    for (int c = 0; c < 8; ++c) a[i][c] /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == i) continue;
      double f = a[r][i];
      if (f == 0.0) continue;
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[i][c];
    }
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out->m[4 * r + c] = static_cast<float>(a[r][4 + c]);
  }
}

// Treats p as having w = 1 and divides by the resulting w. When that is 0 the undivided x, y and z
// are returned.
void mat4_project_point(Vec3* out, const Vec3& p, const Mat4& m) {
  const float* e = m.m;
  float x = e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12];
  float y = e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13];
  float z = e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14];
  float w = e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15];
  if (w != 0.0f) {
    x /= w;
    y /= w;
    z /= w;
  }
  *out = {x, y, z};
}

// Leaves out elements 12 to 14, so translation has no effect; scaling in m does change the length.
void mat4_transform_dir(Vec3* out, const Vec3& v, const Mat4& m) {
  const float* e = m.m;
  Vec3 r{e[0] * v.x + e[4] * v.y + e[8] * v.z, e[1] * v.x + e[5] * v.y + e[9] * v.z,
         e[2] * v.x + e[6] * v.y + e[10] * v.z};
  *out = r;
}

void mat4_get_translation(Vec3* out, const Mat4& m) { *out = {m.m[12], m.m[13], m.m[14]}; }

float mat4_vec3_length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
void mat4_vec3_add(Vec3* out, const Vec3& a, const Vec3& b) { *out = {a.x + b.x, a.y + b.y, a.z + b.z}; }
void mat4_vec3_sub(Vec3* out, const Vec3& a, const Vec3& b) { *out = {a.x - b.x, a.y - b.y, a.z - b.z}; }
void mat4_vec3_scale(Vec3* out, const Vec3& v, float s) { *out = {s * v.x, s * v.y, s * v.z}; }

void mat4_vec3_cross(Vec3* out, const Vec3& a, const Vec3& b) {
  Vec3 r{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  *out = r;
}

float mat4_vec3_dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector comes back unchanged instead of being divided by zero.
void mat4_vec3_normalize(Vec3* out, const Vec3& v) {
  float sq = v.x * v.x + v.y * v.y + v.z * v.z;
  if (sq > 0.0f) {
    float k = 1.0f / std::sqrt(sq);
    *out = {v.x * k, v.y * k, v.z * k};
  } else {
    *out = v;
  }
}

// Duplicates the top entry so that later changes can be undone by a pop. At index 63 the array is
// full and the call does nothing.
void mat4_stack_push(MatrixStack* s) {
  if (s->index <= 62) {
    s->entries[s->index + 1] = s->entries[s->index];
    ++s->index;
  }
}

void mat4_stack_pop(MatrixStack* s) {
  if (s->index > 0) --s->index;
}

Mat4* mat4_stack_top(MatrixStack* s) { return &s->entries[s->index]; }
void mat4_stack_load_identity(MatrixStack* s) { mat4_identity(mat4_stack_top(s)); }
void mat4_stack_load(MatrixStack* s, const Mat4& m) { *mat4_stack_top(s) = m; }

// Computes top x m, so the newest transform reaches a point first. After translate (1, 0, 0) and
// scale by 2, the point (1, 0, 0) is scaled to 2 and then moved to x = 3.
void mat4_stack_mul(MatrixStack* s, const Mat4& m) {
  Mat4* top = mat4_stack_top(s);
  mat4_mul(top, m, *top);
}

void mat4_stack_translate(MatrixStack* s, float x, float y, float z) {
  Mat4 t;
  mat4_translation(&t, x, y, z);
  mat4_stack_mul(s, t);
}

void mat4_stack_rotate_x(MatrixStack* s, float angle) {
  Mat4 t;
  mat4_rotation_x(&t, angle);
  mat4_stack_mul(s, t);
}

void mat4_stack_rotate_y(MatrixStack* s, float angle) {
  Mat4 t;
  mat4_rotation_y(&t, angle);
  mat4_stack_mul(s, t);
}

void mat4_stack_rotate_z(MatrixStack* s, float angle) {
  Mat4 t;
  mat4_rotation_z(&t, angle);
  mat4_stack_mul(s, t);
}

void mat4_stack_scale(MatrixStack* s, float x, float y, float z) {
  Mat4 t;
  mat4_scaling(&t, x, y, z);
  mat4_stack_mul(s, t);
}
