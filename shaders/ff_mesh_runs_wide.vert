#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_ARB_shader_draw_parameters : require
#extension GL_ARB_gpu_shader_int64 : require
#include "common.glsl"
#include "mesh_io.glsl"
#include "lit_mesh.glsl"
#include "mesh_wide_rows.glsl"
// ff_mesh_runs.vert with the rows read 64 bits a component; the row table's
// entry is the low half of its row's first word, rows two a load.
void main() {
  int t = gl_InstanceIndex + gl_DrawIDARB;
  u64vec4 e = blocks.pairs[t >> 1];
  lit_vertex_at(int(uint((t & 1) != 0 ? e.z : e.x)));
}
