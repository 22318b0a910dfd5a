// Bindings every mesh and screen program shares.
layout(set = 0, binding = 0) uniform FrameConstants {
  vec4 fog_colour;
  vec4 fog_params;   // start, end, density, mode
  vec4 screen;       // 640, 480, 1/640, 1/480
  vec4 half_pixel;   // 0.5, 0, 0, 0
} frame;

layout(set = 2, binding = 0) uniform sampler2D tex0;
layout(set = 2, binding = 1) uniform sampler2D tex1;
layout(set = 2, binding = 2) uniform sampler2D tex2;
layout(set = 2, binding = 3) uniform sampler2D tex3;

// Shader flags, four stage modes (a byte each), colour (0xAARRGGBB, all ones
// for none), reserved.
layout(push_constant) uniform Push {
  uint flags;
  uint stage_modes;
  uint colour;
  uint extra;
} pc;

layout(constant_id = 0) const int SPEC0 = 0;
layout(constant_id = 1) const int SPEC1 = 0;

vec4 unpack_argb(uint c) {
  return vec4(float((c >> 16) & 0xffu), float((c >> 8) & 0xffu), float(c & 0xffu), float(c >> 24)) / 255.0;
}

float fog_factor(float dist) {
  int mode = int(frame.fog_params.w + 0.5);
  if (mode == 1) return exp(-frame.fog_params.z * dist);
  if (mode == 2) { float e = frame.fog_params.z * dist; return exp(-e * e); }
  if (mode == 3) {
    float span = max(frame.fog_params.y - frame.fog_params.x, 1e-6);
    return clamp((frame.fog_params.y - dist) / span, 0.0, 1.0);
  }
  return 1.0;
}
