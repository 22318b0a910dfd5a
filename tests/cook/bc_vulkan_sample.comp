#version 450
layout(local_size_x = 4, local_size_y = 4) in;
layout(binding = 0) uniform sampler2D tex;
layout(std430, binding = 1) buffer Out { vec4 texels[]; };
layout(push_constant) uniform Size { int width; int height; } size;
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= size.width || p.y >= size.height) return;
  texels[p.y * size.width + p.x] = texelFetch(tex, p, 0);
}
