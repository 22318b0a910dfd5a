// An item's block read from the storage view of the draw uniforms, as rows
// of 16 bytes: o is the block's first row.
layout(std430, set = 1, binding = 2) readonly buffer Rows {
  vec4 rows[];
} blocks;
mat4 matrix_at(int o) { return mat4(blocks.rows[o], blocks.rows[o + 1], blocks.rows[o + 2], blocks.rows[o + 3]); }
void lit_vertex_at(int o) {
  lit_vertex(matrix_at(o), matrix_at(o + 4), matrix_at(o + 8), blocks.rows[o + 12], blocks.rows[o + 13],
             blocks.rows[o + 14]);
}
