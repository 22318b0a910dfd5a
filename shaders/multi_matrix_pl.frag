#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "mesh_frag.glsl"
// The skinned pass binds a machine's paint to slot 0 with every stage mode
// 0, so its parts sample slot 0 always; an empty slot is the white texture.
void main() {
  vec4 c = v_colour * texture(tex0, v_uv);
  if (pc.colour != 0xffffffffu) c *= unpack_argb(pc.colour);
  out_colour = fogged(c);
}
