#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_ARB_shader_draw_parameters : require
#include "common.glsl"
#include "mesh_io.glsl"
#include "lit_mesh.glsl"
// ff_mesh_rows.vert for devices that draw a run of items in one multi-draw:
// the draw's first instance plus its index in the run picks the item's entry
// of the frame's row table, whose x holds the block's offset in 16-byte rows.
layout(std430, set = 1, binding = 2) readonly buffer Rows {
  vec4 rows[];
} blocks;
mat4 matrix_at(int o) { return mat4(blocks.rows[o], blocks.rows[o + 1], blocks.rows[o + 2], blocks.rows[o + 3]); }
void main() {
  int o = floatBitsToInt(blocks.rows[gl_InstanceIndex + gl_DrawIDARB].x);
  lit_vertex(matrix_at(o), matrix_at(o + 4), matrix_at(o + 8), blocks.rows[o + 12], blocks.rows[o + 13],
             blocks.rows[o + 14]);
}
