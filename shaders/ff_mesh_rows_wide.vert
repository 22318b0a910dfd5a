#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_ARB_gpu_shader_int64 : require
#include "common.glsl"
#include "mesh_io.glsl"
#include "lit_mesh.glsl"
#include "mesh_wide_rows.glsl"
// ff_mesh_rows.vert with the block read 64 bits a component.
void main() { lit_vertex_at(gl_InstanceIndex); }
