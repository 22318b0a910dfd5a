#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "mesh_io.glsl"
layout(set = 1, binding = 0) uniform Block {
  mat4 world;
  mat4 view;
  mat4 projection;
  vec4 light_dir;
  vec4 light_colour;
  vec4 ambient;
  vec4 third;
  vec4 part_colour;
  vec4 value;
} b;
void main() {
  vec4 wp = b.world * vec4(in_pos, 1.0);
  vec4 vp = b.view * wp;
  gl_Position = b.projection * vp;
  vec4 c = in_colour;
  if ((pc.flags & 16u) != 0u) {
    vec3 n = normalize(mat3(b.world) * in_normal);
    float l = max(dot(n, -normalize(b.light_dir.xyz)), 0.0);
    c.rgb *= clamp(b.ambient.rgb + b.light_colour.rgb * l, 0.0, 1.0);
  }
  v_colour = c;
  v_uv = in_uv;
  v_fog = fog_factor(length(vp.xyz));
}
