#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "screen_block.glsl"
void main() {
  vec2 wave = texture(tex0, v_tc[0]).rg;
  vec2 offset = vec2(wave.x * b.haze.x * 0.02, 0.0);
  vec4 sharp = texture(tex2, v_tc[2] + offset);
  vec4 blurred = texture(tex1, v_tc[1] + offset);
  out_colour = mix(sharp, blurred, clamp(b.haze.y, 0.0, 1.0)) * b.tint;
}
