// Stage lighting: each stage selector's fog, directional light, tint, gamma
// limits, shadow colour, depth of field, heat wave and lamps, read from
// tables/stage_lighting.sexp of the core pack when a fight loads, and the
// frame's lighting block made from them every frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/render/mat4.h"

namespace lsexp {
struct SexpRef;
}
struct FrameParams;
struct PackFile;

struct LampRecord {
  Vec3 position = {0, 0, 0};
  Vec3 direction = {0, 0, 0};
  Vec3 colour = {0, 0, 0};
};

struct StageLightingRecord {
  int32_t fog_kind = 0;  // 0 none, 1 linear, 2 exp, 3 exp2
  uint32_t fog_colour = 0;
  float fog_density = 0;
  float fog_start = 0;
  float fog_end = 1.0f;
  Vec3 light_direction = {0, -1, 0};
  uint32_t light_colour = 0xFFFFFF;
  float diffuse = 1.0f;
  float ambient = 0.25f;
  int32_t tint[4] = {255, 255, 255, 255};  // a, r, g, b
  int32_t gamma_low[3] = {0, 0, 0};
  int32_t gamma_high[3] = {255, 255, 255};
  uint32_t shadow_colour = 0;
  float dof_level = 80.0f;
  uint8_t heat_wave = 0;
  int32_t lamp_count = 0;
  int32_t lamp_ranges[5][2] = {};  // (first, end) lamp per stage zone 0..4
  std::vector<LampRecord> lamps;
};

struct StageLighting {
  Vec3 point_position = {0, -1000, 0};
  uint32_t point_colour = 0;
  float point_range = 0.01f;
  float point_height_scale = 100.0f;
  Vec3 lamp_position = {0, -1000, 0};
  StageLightingRecord records[8];  // by selector
};

struct FramePointLight {
  Vec3 position = {0, -1000, 0};
  uint32_t colour = 0;
  float range = 0.01f;
};

// The frame's lighting block, filled by scene_stage_lighting_params.
struct FrameLighting {
  Vec3 light_direction = {0, -1, 0};
  float light_colour[4] = {1, 1, 1, 0};
  float ambient_colour[4] = {0.25f, 0.25f, 0.25f, 1};
  float third_colour[4] = {1, 1, 1, 1};
  FramePointLight points[6];
  const StageLightingRecord* record = nullptr;
  const StageLighting* table = nullptr;
  int32_t selector = 0;
};

// Reads tables/stage_lighting.sexp over the constructed values; false with
// the pack reader's message when the table is missing or does not parse.
bool load_stage_lighting(const PackFile& core, StageLighting& lighting, std::string& error);
// Values 1, 2 and 3 of the form as floats (strtof), 0 for each missing one.
Vec3 scene_read_vec3(lsexp::SexpRef form);
// Values 1..n of the form as integers (strtol, base 0), 0 for each missing one.
void scene_read_int_list(lsexp::SexpRef form, int32_t* out, int n);
// The frame's lighting and the fog, tint, gamma, shadow, depth-of-field and
// heat values of `frame` for a selector (low three bits) on a story day;
// returns the record's heat-wave flag.
bool scene_stage_lighting_params(const StageLighting& lighting, int32_t selector, uint32_t day, FrameLighting& out,
                                 FrameParams& frame);
