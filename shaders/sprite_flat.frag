#version 450
// sprite_plain.frag with its colour flat: drawn with sprite_flat.vert.
layout(location = 0) flat in vec4 v_colour;
layout(location = 0) out vec4 out_colour;
void main() {
  vec4 c = v_colour;
  // Premultiplied for the one / one-minus-source-alpha blend.
  out_colour = vec4(c.rgb * c.a, c.a);
}
