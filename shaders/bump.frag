#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "mesh_frag.glsl"
void main() { out_colour = fogged(base_colour()); }
