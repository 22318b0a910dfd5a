// Stage 0 texture times the vertex colour; stage mode 0 draws untextured.
layout(location = 0) in vec4 v_colour;
layout(location = 1) in vec2 v_uv;
layout(location = 2) in float v_fog;
layout(location = 0) out vec4 out_colour;

vec4 base_colour() {
  vec4 c = v_colour;
  if ((pc.stage_modes & 0xffu) != 0u) c *= texture(tex0, v_uv);
  if (pc.colour != 0xffffffffu) c *= unpack_argb(pc.colour);
  return c;
}

vec4 fogged(vec4 c) { return vec4(mix(frame.fog_colour.rgb, c.rgb, v_fog), c.a); }
