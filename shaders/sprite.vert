#version 450
layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;
layout(location = 3) in float in_switch;
layout(location = 4) in float in_value;
layout(location = 5) in vec2 in_pair;
layout(location = 0) out vec4 v_colour;
layout(location = 1) out vec2 v_uv;
layout(location = 2) out float v_switch;
layout(location = 3) out float v_value;
layout(location = 4) out vec2 v_pair;
void main() {
  gl_Position = vec4(in_pos, 0.0, 1.0);
  v_colour = in_colour;
  v_uv = in_uv;
  v_switch = in_switch;
  v_value = in_value;
  v_pair = in_pair;
}
