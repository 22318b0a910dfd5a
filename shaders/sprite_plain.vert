#version 450
// sprite.vert for sprite_plain.frag: the colour is all that shader reads, so
// only it is passed on (the software device sets up every value passed on,
// per triangle). Sprites lie at w = 1, where the colour interpolated without
// the perspective divide is the very same value, one divide a pixel fewer.
layout(location = 0) in vec2 in_pos;
layout(location = 2) in vec4 in_colour;
layout(location = 0) noperspective out vec4 v_colour;
void main() {
  gl_Position = vec4(in_pos, 0.0, 1.0);
  v_colour = in_colour;
}
