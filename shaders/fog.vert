#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "mesh_io.glsl"
layout(set = 1, binding = 0) uniform Block {
  mat4 wvp;  // every block of these programs starts with the whole transform
} b;
void main() {
  gl_Position = b.wvp * vec4(in_pos, 1.0);
  v_colour = in_colour;
  v_uv = in_uv;
  v_fog = fog_factor(gl_Position.w);
}
