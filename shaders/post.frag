#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
layout(set = 1, binding = 0) uniform Block {
  vec4 unused[4];
  vec4 params;  // brightness exponent, antialias switch
} b;
layout(location = 0) in vec4 v_colour;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 out_colour;
void main() {
  vec2 size = vec2(textureSize(tex0, 0));
  vec2 uv = gl_FragCoord.xy / size;
  vec4 c = texture(tex0, uv);
  if (b.params.y > 0.5) {
    vec2 t = 1.0 / size;
    vec4 n = texture(tex0, uv + vec2(t.x, 0)) + texture(tex0, uv - vec2(t.x, 0)) +
             texture(tex0, uv + vec2(0, t.y)) + texture(tex0, uv - vec2(0, t.y));
    c = mix(c, n * 0.25, 0.5);
  }
  out_colour = vec4(pow(c.rgb, vec3(b.params.x)), c.a);
}
