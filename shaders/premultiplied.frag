#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
layout(location = 0) in vec4 v_colour;
layout(location = 1) in vec2 v_uv;
layout(location = 2) in float v_blend;
layout(location = 0) out vec4 out_colour;
void main() {
  vec4 c = texture(tex0, v_uv) * v_colour;
  // Premultiplied output: weight 0 adds, weight 1 covers.
  out_colour = vec4(c.rgb * c.a, c.a * v_blend);
}
