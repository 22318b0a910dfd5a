#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_ARB_shader_draw_parameters : require
#include "common.glsl"
#include "mesh_io.glsl"
#include "lit_mesh.glsl"
#include "mesh_rows.glsl"
// ff_mesh_rows.vert for devices that draw a run of items in one multi-draw:
// the draw's first instance plus its index in the run picks the item's entry
// of the frame's row table, whose x holds the block's offset in 16-byte rows.
void main() { lit_vertex_at(floatBitsToInt(blocks.rows[gl_InstanceIndex + gl_DrawIDARB].x)); }
