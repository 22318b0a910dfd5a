#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
layout(set = 1, binding = 0) uniform Block {
  vec4 texel[4];  // texel-size pairs in .xy
  vec4 tint;
  vec4 pad0;
  vec4 focus_haze;  // .w focus (byte 108)
  vec4 haze;
} b;
layout(location = 0) in vec4 in_pos;
layout(location = 1) in vec2 in_tc0;
layout(location = 2) in vec2 in_tc1;
layout(location = 3) in vec2 in_tc2;
layout(location = 4) in vec2 in_tc3;
layout(location = 0) out vec2 v_tc[4];
void main() {
  gl_Position = in_pos;
  v_tc[0] = in_tc0 * b.texel[0].xy;
  v_tc[1] = in_tc1 * b.texel[1].xy;
  v_tc[2] = in_tc2 * b.texel[2].xy;
  v_tc[3] = in_tc3 * b.texel[3].xy;
}
