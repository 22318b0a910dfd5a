#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
layout(location = 0) in vec4 v_colour;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 out_colour;
float curve(float x, int channel) {
  vec4 t = texture(tex1, vec2((floor(clamp(x, 0.0, 1.0) * 255.0 + 0.5) + 0.5) / 256.0, 0.5));
  return t[channel];
}
void main() {
  vec4 c = texture(tex0, gl_FragCoord.xy / vec2(textureSize(tex0, 0)));
  out_colour = vec4(curve(c.r, 0), curve(c.g, 1), curve(c.b, 2), c.a);
}
