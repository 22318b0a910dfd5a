#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
layout(set = 1, binding = 0) uniform Block { mat4 projection; } b;
struct Quad {
  vec4 pos_blend;   // camera-space x, y, z, blend weight
  vec4 colour;
  vec4 cell_size;   // atlas u, v offsets, size cos, size sin
};
layout(std430, set = 1, binding = 1) readonly buffer Instances { Quad quads[]; } inst;
layout(location = 0) out vec4 v_colour;
layout(location = 1) out vec2 v_uv;
layout(location = 2) out float v_blend;
const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
void main() {
  Quad q = inst.quads[gl_InstanceIndex];
  vec2 c = corners[gl_VertexIndex];
  vec2 rot = vec2(c.x * q.cell_size.z - c.y * q.cell_size.w, c.x * q.cell_size.w + c.y * q.cell_size.z);
  gl_Position = b.projection * vec4(q.pos_blend.xy + rot, q.pos_blend.z, 1.0);
  v_colour = q.colour;
  v_uv = q.cell_size.xy + (c * 0.5 + 0.5) * vec2(0.125, 0.25);
  v_blend = q.pos_blend.w;
}
