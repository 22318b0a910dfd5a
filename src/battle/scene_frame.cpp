#include "src/battle/scene_frame.h"

#include <bit>
#include <cmath>

void scene_camera_matrices(CameraMatrices& out, const SceneView& view, float yaw, float pitch, float aspect, float fov,
                           float roll) {
  const Vec3 eye = {view.camera.eye[0], view.camera.eye[1], view.camera.eye[2]};
  const Vec3 f = {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
  Vec3 r, u;
  mat4_vec3_cross(&r, f, {0, 1, 0});
  mat4_vec3_normalize(&r, r);
  mat4_vec3_cross(&u, r, f);
  Mat4& v = out.view;
  const Vec3 rows[3] = {r, u, f};
  for (int i = 0; i < 3; ++i) {
    v.m[i] = rows[i].x;
    v.m[4 + i] = rows[i].y;
    v.m[8 + i] = rows[i].z;
    v.m[12 + i] = -mat4_vec3_dot(rows[i], eye);
  }
  v.m[3] = v.m[7] = v.m[11] = 0;
  v.m[15] = 1;
  if (roll != 0 || std::isnan(roll)) {
    Mat4 z;
    mat4_rotation_z(&z, roll);
    Mat4 rolled;
    mat4_mul(&rolled, v, z);  // rotation_z(roll) x view
    v = rolled;
  }
  const float g = std::tan(fov * 3.14159265358979f / 180.0f * 0.5f);
  Mat4& p = out.projection;
  p = Mat4{};
  p.m[0] = 1.0f / g / aspect;
  p.m[5] = 1.0f / g;
  p.m[10] = std::bit_cast<float>(0x3F800054u);  // 1.00001
  p.m[11] = 1.0f;
  p.m[14] = std::bit_cast<float>(0xBDCCCD52u);  // -0.100001
  out.eye = eye;
}
