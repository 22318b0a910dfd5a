#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "screen_block.glsl"
void main() {
  out_colour = 0.25 * (texture(tex0, v_tc[0]) + texture(tex1, v_tc[1]) + texture(tex2, v_tc[2]) +
                       texture(tex3, v_tc[3]));
}
