#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "mesh_io.glsl"
#include "lit_mesh.glsl"
#include "mesh_rows.glsl"
// ff_mesh.vert's block read from the storage view of the draw uniforms: the
// draw's first instance is the block's offset in 16-byte rows, so items in a
// run need no binding of their own.
void main() { lit_vertex_at(gl_InstanceIndex); }
