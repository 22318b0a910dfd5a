#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "mesh_io.glsl"
#include "lit_mesh.glsl"
// ff_mesh.vert's block read from the storage view of the draw uniforms: the
// draw's first instance is the block's offset in 16-byte rows, so items in a
// run need no binding of their own.
layout(std430, set = 1, binding = 2) readonly buffer Rows {
  vec4 rows[];
} blocks;
mat4 matrix_at(int o) { return mat4(blocks.rows[o], blocks.rows[o + 1], blocks.rows[o + 2], blocks.rows[o + 3]); }
void main() {
  int o = gl_InstanceIndex;
  lit_vertex(matrix_at(o), matrix_at(o + 4), matrix_at(o + 8), blocks.rows[o + 12], blocks.rows[o + 13],
             blocks.rows[o + 14]);
}
