// mesh_rows.glsl's block read 64 bits a component: the software device loads
// a storage buffer at a per-vertex index lane by lane, one component at a
// time, so half the components halve that work. The rows hold the same bits;
// a row's first float is the low half of its first word.
layout(std430, set = 1, binding = 2) readonly buffer WideRows {
  u64vec2 rows[];
} blocks;
vec4 row_at(int o) {
  u64vec2 r = blocks.rows[o];
  return uintBitsToFloat(uvec4(uint(r.x), uint(r.x >> 32), uint(r.y), uint(r.y >> 32)));
}
mat4 matrix_at(int o) { return mat4(row_at(o), row_at(o + 1), row_at(o + 2), row_at(o + 3)); }
void lit_vertex_at(int o) {
  lit_vertex(matrix_at(o), matrix_at(o + 4), matrix_at(o + 8), row_at(o + 12), row_at(o + 13), row_at(o + 14));
}
