#version 450
layout(set = 0, binding = 0) uniform sampler2D tex0;
layout(set = 0, binding = 1) uniform sampler2D tex1;
layout(set = 0, binding = 2) uniform sampler2D tex2;
layout(set = 0, binding = 3) uniform sampler2D tex3;
layout(location = 0) in vec4 v_colour;
layout(location = 1) in vec2 v_uv;
layout(location = 2) in float v_switch;
layout(location = 3) in float v_value;
layout(location = 4) in vec2 v_pair;
layout(location = 0) out vec4 out_colour;
void main() {
  vec4 t = v_switch > 0.5 ? texture(tex0, v_uv) : vec4(1.0);
  // A positive value blurs horizontally by that many texels.
  if (v_value > 0.0 && v_switch > 0.5) {
    t = 0.5 * t + 0.25 * (texture(tex0, v_uv + vec2(v_value, 0)) + texture(tex0, v_uv - vec2(v_value, 0)));
  }
  vec4 c = t * v_colour;
  // Premultiplied for the one / one-minus-source-alpha blend.
  out_colour = vec4(c.rgb * c.a, c.a);
}
