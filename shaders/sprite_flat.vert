#version 450
// sprite_plain.vert for sprites whose four corners share one colour: the
// software device interpolates such a colour to the very same value at every
// pixel (its slopes are zero), so passing it on flat gives the same bits
// without the per-pixel plane evaluation or the per-triangle slope set-up.
layout(location = 0) in vec2 in_pos;
layout(location = 2) in vec4 in_colour;
layout(location = 0) flat out vec4 v_colour;
void main() {
  gl_Position = vec4(in_pos, 0.0, 1.0);
  v_colour = in_colour;
}
