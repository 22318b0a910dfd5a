layout(set = 1, binding = 0) uniform Block {
  vec4 texel[4];
  vec4 tint;
  vec4 pad0;
  vec4 focus_haze;  // .w focus (byte 108)
  vec4 haze;        // two haze parameters, twice
} b;
layout(location = 0) in vec2 v_tc[4];
layout(location = 0) out vec4 out_colour;
