#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "mesh_io.glsl"
#include "lit_mesh.glsl"
layout(set = 1, binding = 0) uniform Block {
  mat4 world;
  mat4 view;
  mat4 projection;
  vec4 light_dir;
  vec4 light_colour;
  vec4 ambient;
  vec4 third;
  vec4 part_colour;
  vec4 value;
} b;
void main() { lit_vertex(b.world, b.view, b.projection, b.light_dir, b.light_colour, b.ambient); }
