#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "mesh1_io.glsl"
layout(set = 1, binding = 0) uniform Block {
  mat4 first;   // projection, or view-projection for the shadow block
  mat4 second;  // world-view, or world
} b;
void main() {
  gl_Position = b.first * (b.second * vec4(in_pos, 1.0));
  v_colour = in_colour;
  v_uv = in_uv;
  v_fog = 1.0 + 0.0 * in_instance;
}
