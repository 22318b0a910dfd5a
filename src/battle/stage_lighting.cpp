/*
 * Loads the stage lighting table into eight records, one per selector, and turns a record and the
 * story day into a frame's lighting and picture settings. load_stage_lighting walks the top-level
 * forms and hands each lighting form to read_lighting, which picks the record by the form's own
 * selector. scene_stage_lighting_params then reads that record without changing it. The
 * FrameLighting it fills keeps pointers into the StageLighting, so the table must stay in place
 * for as long as the block is used.
 */
#include "src/battle/stage_lighting.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "framework/lsexp/sexp.h"
#include "src/packs/pack_file.h"
#include "src/render/frame_records.h"

using namespace lsexp;

namespace {

constexpr const char* kLightingTable = "tables/stage_lighting.sexp";

// The converters read a copy: atoms are not terminated in the document.
std::string atom(SexpRef r) { return std::string(sexp_text(r)); }

// The absent value stands in for a missing atom only; an atom that is present but not numeric
// reads as 0, which is what strtof returns.
float to_float(SexpRef r, float absent) {
  if (!sexp_is_valid(r)) return absent;
  return std::strtof(atom(r).c_str(), nullptr);
}

int32_t to_int(SexpRef r, int32_t absent) {
  if (!sexp_is_valid(r)) return absent;
  return static_cast<int32_t>(std::strtol(atom(r).c_str(), nullptr, 0));
}

// strtoul covers the full 32 bits even where long has 32, while strtol would stop at 0x7FFFFFFF
// there. Base 0 accepts colours written with 0x.
uint32_t to_colour(SexpRef r) {
  if (!sexp_is_valid(r)) return 0;
  return static_cast<uint32_t>(std::strtoul(atom(r).c_str(), nullptr, 0));
}

float find_float(SexpRef form, std::string_view key, float absent) {
  return to_float(sexp_find_arg(form, key, 0), absent);
}

Vec3 find_vec3(SexpRef form, std::string_view key) { return scene_read_vec3(sexp_find(form, key)); }

void read_fog(SexpRef fog, StageLightingRecord& r) {
  r.fog_kind = to_int(sexp_find_arg(fog, "kind", 0), 0);
  r.fog_colour = to_colour(sexp_find_arg(fog, "colour", 0));
  r.fog_density = find_float(fog, "density", 0);
  r.fog_start = find_float(fog, "start", 0);
  r.fog_end = find_float(fog, "end", 1.0f);
}

void read_light(SexpRef light, StageLightingRecord& r) {
  r.light_direction = find_vec3(light, "direction");
  r.light_colour = to_colour(sexp_find_arg(light, "colour", 0));
  r.diffuse = find_float(light, "diffuse", 1.0f);
  r.ambient = find_float(light, "ambient", 0.25f);
}

void read_lamps(SexpRef lamps, StageLightingRecord& r) {
  // The count is the table's own figure and is not derived from the lamp forms pushed below.
  r.lamp_count = to_int(sexp_find_arg(lamps, "count", 0), 0);
  const SexpRef ranges = sexp_find(lamps, "ranges");
  int zone = 0;
  // Child 0 is the form's head, so values start at 1. An entry that is not a list is skipped
  // without using up a zone, and entries after the fifth are ignored to stay inside lamp_ranges.
  for (SexpRef c = sexp_child(ranges, 1); sexp_is_valid(c) && zone < 5; c = sexp_next(c)) {
    if (!sexp_is_list(c)) continue;
    r.lamp_ranges[zone][0] = to_int(sexp_child(c, 0), 0);
    r.lamp_ranges[zone][1] = to_int(sexp_child(c, 1), 0);
    ++zone;
  }
  for (SexpRef c = sexp_child(lamps, 1); sexp_is_valid(c); c = sexp_next(c)) {
    if (!sexp_is_list(c) || !sexp_atom_is(sexp_head(c), "lamp")) continue;
    r.lamps.push_back({find_vec3(c, "position"), find_vec3(c, "direction"), find_vec3(c, "colour")});
  }
}

// One (lighting (selector n) ...) form over record n; a missing sub-form
// gives its reader's absent values.
void read_lighting(SexpRef form, StageLighting& lighting) {
  const SexpRef selector = sexp_find_arg(form, "selector", 0);
  if (!sexp_is_valid(selector)) return;
  const long n = std::strtol(atom(selector).c_str(), nullptr, 0);
  // Checked while still a long, before it indexes the eight records; a form outside 0..7 is
  // dropped without an error.
  if (n < 0 || n > 7) return;
  StageLightingRecord& r = lighting.records[n];
  read_fog(sexp_find(form, "fog"), r);
  read_light(sexp_find(form, "light"), r);
  // A number missing from one of these lists is stored as 0, so a short list does not keep the
  // constructed 255s of tint and gamma_high.
  scene_read_int_list(sexp_find(form, "tint"), r.tint, 4);
  const SexpRef gamma = sexp_find(form, "gamma");
  scene_read_int_list(sexp_find(gamma, "low"), r.gamma_low, 3);
  scene_read_int_list(sexp_find(gamma, "high"), r.gamma_high, 3);
  r.shadow_colour = to_colour(sexp_find_arg(form, "shadow-colour", 0));
  r.dof_level = find_float(form, "dof-level", 80.0f);
  r.heat_wave = to_int(sexp_find_arg(form, "heat-wave", 0), 0) != 0 ? 1 : 0;
  // Without a lamps form the count and lamp list read as empty too.
  const SexpRef lamps = sexp_find(form, "lamps");
  if (sexp_is_valid(lamps))
    read_lamps(lamps, r);
  else
    r.lamp_count = 0;
}

float fog_mode(int32_t kind) {
  switch (kind) {
    case 0:
      return 0.0f;
    case 2:
      return 1.0f;
    case 3:
      return 2.0f;
    default:  // 1, linear, and anything unknown
      return 3.0f;
  }
}

// Clips without stretching: with low 16 and high 235, input 15 gives 0, 16 to 235 stay as they are
// and 236 gives 255.
void gamma_ramp(uint8_t* ramp, int32_t low, int32_t high) {
  for (int x = 0; x < 256; ++x) ramp[x] = static_cast<uint8_t>(x < low ? 0 : x > high ? 255 : x);
  // Matters when low is above 255, where the loop would have set this last entry to 0.
  ramp[255] = 255;
}

}  // namespace

Vec3 scene_read_vec3(SexpRef form) {
  return {to_float(sexp_child(form, 1), 0), to_float(sexp_child(form, 2), 0), to_float(sexp_child(form, 3), 0)};
}

void scene_read_int_list(SexpRef form, int32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = to_int(sexp_child(form, static_cast<uint32_t>(i + 1)), 0);
}

bool load_stage_lighting(const PackFile& core, StageLighting& lighting, std::string& error) {
  SexpDocument doc;
  if (!core.read_sexp_table(kLightingTable, doc, error)) return false;
  // Forms may come in any order, and one with an unknown head is passed over.
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    const SexpRef form = sexp_doc_form(doc, i);
    const SexpRef head = sexp_head(form);
    if (sexp_atom_is(head, "point-light-default")) {
      lighting.point_position = find_vec3(form, "position");
      lighting.point_colour = to_colour(sexp_find_arg(form, "colour", 0));
      lighting.point_range = find_float(form, "range", 0.01f);
    } else if (sexp_atom_is(head, "point-height-scale")) {
      lighting.point_height_scale = to_float(sexp_child(form, 1), 0);
    } else if (sexp_atom_is(head, "lamp-default")) {
      lighting.lamp_position = find_vec3(form, "position");
    } else if (sexp_atom_is(head, "lighting")) {
      read_lighting(form, lighting);
    }
  }
  return true;
}

bool scene_stage_lighting_params(const StageLighting& lighting, int32_t selector, uint32_t day, FrameLighting& out,
                                 FrameParams& frame) {
  const int32_t s = selector & 7;
  const StageLightingRecord& r = lighting.records[s];
  out.record = &r;
  out.table = &lighting;
  out.selector = s;
  // Resets all six point lights to the table's default, so lights put into the block before this
  // call are lost.
  for (FramePointLight& p : out.points) p = {lighting.point_position, lighting.point_colour, lighting.point_range};
  mat4_vec3_normalize(&out.light_direction, r.light_direction);
  const float rgb[3] = {static_cast<float>((r.light_colour >> 16) & 0xFF) / 255.0f,
                        static_cast<float>((r.light_colour >> 8) & 0xFF) / 255.0f,
                        static_cast<float>(r.light_colour & 0xFF) / 255.0f};
  // Only red, green and blue are written; the fourth components keep what the block already held.
  for (int k = 0; k < 3; ++k) {
    out.light_colour[k] = r.diffuse * rgb[k];
    out.ambient_colour[k] = r.ambient * rgb[k];
  }

  uint32_t fog = r.fog_colour;
  float fog_end = r.fog_end;
  // Odd selectors are the night ones. The factor l falls from 1 on day 0 to 0 on day 15 and climbs
  // again; day 20 gives |10/15 - 1|, about 0.33.
  if (s & 1) {
    // The night's fog fades with the moon over thirty days, as a real.
    const float l = std::fabs(static_cast<float>(30 - static_cast<int32_t>(day % 30)) / 15.0f - 1.0f);
    uint32_t dimmed = 0;
    // Channels are scaled one at a time so that no fraction spills into a neighbour. Each is cut
    // to a whole number: 128 at 0.33 becomes 42. The top byte is dropped.
    for (int shift = 0; shift <= 16; shift += 8) {
      const float byte = static_cast<float>((fog >> shift) & 0xFF);
      dimmed |= static_cast<uint32_t>(static_cast<int32_t>(byte * l)) << shift;
    }
    fog = dimmed;
    // The distance shrinks toward 70, not toward 0: an end of 370 becomes about 170 on day 20 and
    // 70 on day 15.
    fog_end = (fog_end - 70.0f) * l + 70.0f;
  }
  frame.fog_colour[0] = static_cast<float>((fog >> 16) & 0xFF) / 255.0f;
  frame.fog_colour[1] = static_cast<float>((fog >> 8) & 0xFF) / 255.0f;
  frame.fog_colour[2] = static_cast<float>(fog & 0xFF) / 255.0f;
  frame.fog_colour[3] = 1.0f;
  frame.fog_start = r.fog_start;
  frame.fog_end = fog_end;
  frame.fog_density = r.fog_density;
  frame.fog_mode = fog_mode(r.fog_kind);
  // The first value needs no mask, because the shift by 24 already pushes its higher bits out.
  frame.tint = static_cast<uint32_t>(r.tint[0]) << 24 | (static_cast<uint32_t>(r.tint[1]) & 0xFF) << 16 |
               (static_cast<uint32_t>(r.tint[2]) & 0xFF) << 8 | (static_cast<uint32_t>(r.tint[3]) & 0xFF);
  gamma_ramp(frame.levels_red, r.gamma_low[0], r.gamma_high[0]);
  gamma_ramp(frame.levels_green, r.gamma_low[1], r.gamma_high[1]);
  gamma_ramp(frame.levels_blue, r.gamma_low[2], r.gamma_high[2]);
  frame.shadow_colour = r.shadow_colour;
  frame.depth_of_field = 1;
  frame.heat_haze = r.heat_wave;

  // A ten-day triangle wave from 0 to 1: day 0 gives 0, day 3 gives 0.6, day 5 gives 1 and day 9
  // gives 0.2.
  const float o = std::fabs(std::fabs(static_cast<float>(static_cast<int32_t>(day % 10)) - 5.0f) - 5.0f) / 5.0f;
  // With a dof_level of 80 the focus moves between 0.99 at o = 0 and 0.985 at o = 1.
  frame.focus = (r.dof_level - 10.0f * o) * 0.0005f + 0.95f;
  frame.haze_params[0] = o + 1.0f;
  frame.haze_params[1] = 3.0f * o;
  return r.heat_wave != 0;
}
