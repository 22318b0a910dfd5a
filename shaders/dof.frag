#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "screen_block.glsl"
void main() {
  vec4 blurred = texture(tex0, v_tc[0]);
  vec4 sharp = texture(tex1, v_tc[1]);
  float depth = texture(tex2, v_tc[2]).r;
  float amount = clamp(abs(depth - b.focus_haze.w) * 4.0, 0.0, 1.0);
  out_colour = mix(sharp, blurred, amount) * b.tint;
}
