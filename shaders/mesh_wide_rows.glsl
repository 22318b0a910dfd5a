// mesh_rows.glsl's block read 64 bits a component, two rows a load: the
// software device loads a storage buffer at a per-vertex index lane by lane,
// a component at a time, so fewer, wider components cut that work. The rows
// hold the same bits (a row's first float is the low half of its first
// word); blocks start on an even row.
layout(std430, set = 1, binding = 2) readonly buffer WideRows {
  u64vec4 pairs[];
} blocks;
vec4 row_of(uint64_t a, uint64_t b) { return uintBitsToFloat(uvec4(uint(a), uint(a >> 32), uint(b), uint(b >> 32))); }
mat4 matrix_at(int p) {
  u64vec4 a = blocks.pairs[p], b = blocks.pairs[p + 1];
  return mat4(row_of(a.x, a.y), row_of(a.z, a.w), row_of(b.x, b.y), row_of(b.z, b.w));
}
// The light rows are read only where the item is lit, the one place
// lit_vertex uses them: an unlit draw skips those loads.
void lit_vertex_at(int o) {
  int p = o >> 1;
  vec4 light_dir = vec4(0.0), light_colour = vec4(0.0), ambient = vec4(0.0);
  if ((pc.flags & 16u) != 0u) {
    u64vec4 light = blocks.pairs[p + 6];
    light_dir = row_of(light.x, light.y);
    light_colour = row_of(light.z, light.w);
    ambient = row_of(blocks.pairs[p + 7].x, blocks.pairs[p + 7].y);
  }
  lit_vertex(matrix_at(p), matrix_at(p + 2), matrix_at(p + 4), light_dir, light_colour, ambient);
}
