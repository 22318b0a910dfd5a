// Column-major 4 x 4 float matrices acting on column vectors, three-float
// vectors and a fixed-depth matrix stack for the scene builders.
#pragma once
#include <cstdint>

// Elements 12, 13 and 14 hold the translation. There is no initialiser, so a local Mat4 has
// indeterminate contents until a builder or an assignment fills it.
struct Mat4 {
  float m[16];  // element 4 * column + row
};

struct Vec3 {
  float x, y, z;
};

// Has no initialiser either: set index to 0 and load entry 0 before the first push or multiply.
struct MatrixStack {
  Mat4 entries[64];
  // Position of the current top, not a count; push and pop keep it within 0 to 63.
  int32_t index;
};

void mat4_identity(Mat4* out);
// out = b x a: a is applied first, b second.
void mat4_mul(Mat4* out, const Mat4& a, const Mat4& b);
void mat4_translation(Mat4* out, float x, float y, float z);
void mat4_scaling(Mat4* out, float x, float y, float z);
void mat4_rotation_x(Mat4* out, float angle);
void mat4_rotation_y(Mat4* out, float angle);
void mat4_rotation_z(Mat4* out, float angle);
// out may be m, because the elements are copied before out is written.
void mat4_inverse(Mat4* out, const Mat4& m);
// The builders as values, for products written as expressions.
inline Mat4 mat4_identity() {
  // The pointer argument selects the void overload above, which writes all 16 elements, so m needs
  // no initial value.
  Mat4 m;
  mat4_identity(&m);
  return m;
}
inline Mat4 mat4_translation(float x, float y, float z) {
  Mat4 m;
  mat4_translation(&m, x, y, z);
  return m;
}
inline Mat4 mat4_scaling(float x, float y, float z) {
  Mat4 m;
  mat4_scaling(&m, x, y, z);
  return m;
}
inline Mat4 mat4_rotation_x(float angle) {
  Mat4 m;
  mat4_rotation_x(&m, angle);
  return m;
}
inline Mat4 mat4_rotation_y(float angle) {
  Mat4 m;
  mat4_rotation_y(&m, angle);
  return m;
}
inline Mat4 mat4_rotation_z(float angle) {
  Mat4 m;
  mat4_rotation_z(&m, angle);
  return m;
}
// Use this for positions, with the divide by w, and mat4_transform_dir for directions, which
// ignores translation and w.
void mat4_project_point(Vec3* out, const Vec3& p, const Mat4& m);
void mat4_transform_dir(Vec3* out, const Vec3& v, const Mat4& m);
void mat4_get_translation(Vec3* out, const Mat4& m);

float mat4_vec3_length(const Vec3& v);
void mat4_vec3_add(Vec3* out, const Vec3& a, const Vec3& b);
void mat4_vec3_sub(Vec3* out, const Vec3& a, const Vec3& b);
void mat4_vec3_scale(Vec3* out, const Vec3& v, float s);
void mat4_vec3_cross(Vec3* out, const Vec3& a, const Vec3& b);
float mat4_vec3_dot(const Vec3& a, const Vec3& b);
void mat4_vec3_normalize(Vec3* out, const Vec3& v);

void mat4_stack_push(MatrixStack* s);
void mat4_stack_pop(MatrixStack* s);
Mat4* mat4_stack_top(MatrixStack* s);
void mat4_stack_load_identity(MatrixStack* s);
void mat4_stack_load(MatrixStack* s, const Mat4& m);
void mat4_stack_translate(MatrixStack* s, float x, float y, float z);
void mat4_stack_rotate_x(MatrixStack* s, float angle);
void mat4_stack_rotate_y(MatrixStack* s, float angle);
void mat4_stack_rotate_z(MatrixStack* s, float angle);
void mat4_stack_scale(MatrixStack* s, float x, float y, float z);
// Changes the top entry alone; the entries below keep their values for later pops.
void mat4_stack_mul(MatrixStack* s, const Mat4& m);
