#version 450
// sprite.frag for sprites on the white texture: the texel and its blur are
// exactly 1.0 there, so the colour alone gives the same bytes. Drawn with
// sprite_plain.vert.
layout(location = 0) noperspective in vec4 v_colour;
layout(location = 0) out vec4 out_colour;
void main() {
  vec4 c = v_colour;
  // Premultiplied for the one / one-minus-source-alpha blend.
  out_colour = vec4(c.rgb * c.a, c.a);
}
