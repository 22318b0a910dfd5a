#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
layout(location = 0) in vec4 in_pos;
layout(location = 2) in vec4 in_colour;
layout(location = 3) in vec2 in_uv;
layout(location = 0) out vec4 v_colour;
layout(location = 1) out vec2 v_uv;
void main() {
  vec2 p = (in_pos.xy + frame.half_pixel.x) * frame.screen.zw * 2.0 - 1.0;
  gl_Position = vec4(p, 0.0, 1.0);
  v_colour = in_colour;
  v_uv = in_uv;
}
