// The lit mesh vertex from its block's transforms and light: ff_mesh.vert
// reads the block from the uniform buffer, ff_mesh_rows.vert from the rows.
void lit_vertex(mat4 world, mat4 view, mat4 projection, vec4 light_dir, vec4 light_colour, vec4 ambient) {
  vec4 wp = world * vec4(in_pos, 1.0);
  vec4 vp = view * wp;
  gl_Position = projection * vp;
  vec4 c = in_colour;
  if ((pc.flags & 16u) != 0u) {
    vec3 n = normalize(mat3(world) * in_normal);
    float l = max(dot(n, -normalize(light_dir.xyz)), 0.0);
    c.rgb *= clamp(ambient.rgb + light_colour.rgb * l, 0.0, 1.0);
  }
  v_colour = c;
  v_uv = in_uv;
  v_fog = fog_factor(length(vp.xyz));
}
