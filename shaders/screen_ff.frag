#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
layout(location = 0) in vec4 v_colour;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 out_colour;
void main() {
  if (SPEC0 == 1) {  // the shadow quad: its vertex colour only
    out_colour = v_colour;
    return;
  }
  // Full-target copies sample the source pixel under this one.
  vec4 c = texture(tex0, gl_FragCoord.xy / vec2(textureSize(tex0, 0))) * v_colour;
  if (pc.extra == 1u) c *= unpack_argb(pc.colour);
  out_colour = c;
}
