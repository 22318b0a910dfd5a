// Stage lighting: the point-light and lamp defaults, then each selector's
// lighting record (fog, light, tint, gamma), shadow colour, depth of field,
// heat wave and lamps. Vectors in the port frame (z negated, a zero printed
// "-0"); colours as read.
#include <algorithm>
#include <cstdio>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/source/world_text.h"
#include "tools/extract/world/world_families.h"

namespace {

// These fields lie in a row: twelve bytes of position, the colour at +12 and the range at +16.
// LAMP_POSITION follows directly at 0x280CFC.
constexpr uint32_t POINT_LIGHT_POSITION = 0x280CE8, POINT_LIGHT_COLOUR = 0x280CF4, POINT_LIGHT_RANGE = 0x280CF8;
constexpr uint32_t POINT_HEIGHT_SCALE = 0x280604;
constexpr uint32_t LAMP_POSITION = 0x280CFC;
constexpr uint32_t RECORD_INDEX = 0x4168BC;
constexpr uint32_t RECORDS = 0x2013E8;  // a record address per selector
constexpr uint32_t RECORD_SIZE = 84;
constexpr uint32_t LIGHT_DIRECTIONS = 0x201518;  // stage_light_directions
constexpr uint32_t SHADOW_COLOURS = 0x201408;
constexpr uint32_t DOF_LEVELS = 0x203740, HEAT_WAVES = 0x203760;
constexpr uint32_t STAGE_LIGHTS = 0x281648;  // StageLights, 24 bytes a selector
// Drops the top byte of the stored fog colour, so 0xFF102030 would print as 0x102030. The light
// and shadow colours are printed unmasked.
constexpr uint32_t FOG_COLOUR_MASK = 0xFFFFFF;
constexpr uint32_t ZONES = 5;

std::string stage_lighting_f9(const XbeImage& xbe, uint32_t a) { return world_float_text(xbe.read_f32(a)); }

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

// Writes the fields of record r, whose first word is the address of its name. The lighting form is
// left open here, because write_stage_lighting adds more fields and lamp_lines closes it.
void record_lines(const XbeImage& xbe, uint32_t s, uint32_t r, std::string& t) {
  t += "(lighting (selector " + std::to_string(s) + ") (record " + hex(r) + ") (name " +
       lsexp::sexp_quote_string(xbe.read_string(xbe.read_u32(r))) + ")\n";
  t += "  (fog (kind " + std::to_string(xbe.read_s32(r + 20)) + ") (colour " +
       hex(xbe.read_u32(r + 4) & FOG_COLOUR_MASK) + ") (density " + stage_lighting_f9(xbe, r + 8) + ") (start " + stage_lighting_f9(xbe, r + 12) +
       ") (end " + stage_lighting_f9(xbe, r + 16) + "))\n";
  // The direction comes from a table of its own, twelve bytes a selector, while colour, diffuse
  // and ambient come from the record.
  t += "  (light (direction " + cook_world_vec3_text(xbe, LIGHT_DIRECTIONS + 12 * s) + ") (colour " +
       hex(xbe.read_u32(r + 24)) + ") (diffuse " + stage_lighting_f9(xbe, r + 28) + ") (ambient " + stage_lighting_f9(xbe, r + 32) +
       "))  ; stage_light_directions\n";
  // The integers run on without gaps: four tint words from 36, three low gamma words from 52 and
  // three high ones from 64, ending at 76.
  t += "  (tint " + cook_world_int_list_text(xbe, r + 36, 4) + ")  ; a r g b, scene_tint_set\n";
  t += "  (gamma (low " + cook_world_int_list_text(xbe, r + 52, 3) + ") (high " +
       cook_world_int_list_text(xbe, r + 64, 3) + "))  ; gamma_levels_set\n";
  t += "  (record-4c " + std::to_string(xbe.read_u8(r + 76)) + ") (record-50 " + stage_lighting_f9(xbe, r + 80) +
       ")  ; to D_004168AC and D_00416850, read by nothing ported\n";
}

// Writes a selector's lamps and then closes both the lamps form and the lighting form opened by
// record_lines, so it has to be the last call for a selector.
void lamp_lines(const XbeImage& xbe, uint32_t s, std::string& t) {
  // The entry's count is at offset 8, followed by the addresses of the zone ranges, positions and
  // records. Its first eight bytes are not printed.
  const uint32_t entry = STAGE_LIGHTS + 24 * s;
  const int32_t count = xbe.read_s32(entry + 8);
  const uint32_t ranges = xbe.read_u32(entry + 12);
  const uint32_t positions = xbe.read_u32(entry + 16);
  const uint32_t records = xbe.read_u32(entry + 20);
  t += "  (lamps (count " + std::to_string(count) + ")\n    (ranges";
  // Lamp lines reach past the count to every index below a zone's end.
  int32_t lamps = count;
  for (uint32_t z = 0; z < ZONES; ++z) {
    const int32_t first = xbe.read_s32(ranges + 8 * z), end = xbe.read_s32(ranges + 8 * z + 4);
    t += " (" + std::to_string(first) + " " + std::to_string(end) + ")";
    // With a count of 4 and a zone ending at 6, lamps becomes 6 and indices 0 to 5 are printed,
    // while the count field still says 4.
    lamps = std::max(lamps, end);
  }
  t += ")  ; first and end lamp by zone (aokawa_zone_at on stages 2 and 3, else 0)\n";
  for (int32_t i = 0; i < lamps; ++i) {
    // Positions and records are parallel arrays with strides of 12 and 24 bytes. A record is a
    // direction followed by three colour floats.
    const uint32_t rec = records + 24 * static_cast<uint32_t>(i);
    t += "    (lamp (position " + cook_world_vec3_text(xbe, positions + 12 * static_cast<uint32_t>(i)) +
         ") (direction " + cook_world_vec3_text(xbe, rec) + ") (colour " + stage_lighting_f9(xbe, rec + 12) + " " + stage_lighting_f9(xbe, rec + 16) +
         " " + stage_lighting_f9(xbe, rec + 20) + "))\n";
  }
  t += "  ))\n";
}

}  // namespace

// Reads twelve bytes and negates z; it serves directions as well as positions. A zero z prints as
// "-0" here, whereas cook_world_props_vec3_text prints "0", so swapping the two would change the
// output files.
std::string cook_world_vec3_text(const XbeImage& xbe, uint32_t address) {
  return stage_lighting_f9(xbe, address) + " " + stage_lighting_f9(xbe, address + 4) + " " + world_negated_text(xbe.read_f32(address + 8));
}

// Spaces go between values only, so a count of zero or less gives an empty string. The stage-props
// family uses this too.
std::string cook_world_int_list_text(const XbeImage& xbe, uint32_t address, int32_t count) {
  std::string t;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) t += ' ';
    t += std::to_string(xbe.read_s32(address + 4 * static_cast<uint32_t>(i)));
  }
  return t;
}

std::string write_stage_lighting(const XbeImage& xbe) {
  std::string t =
      ";; stage_lighting: per stage selector (stage * 2 + night) what battle_lighting_enter 0x44A98\n"
      ";; and battle_lighting_update 0x44E1F set, the dof and heat haze of battle_task_begin, and the\n"
      ";; stage's lamps (StageLights 0x281648). Directions and positions are in the port frame.\n"
      ";; fog kind is the record's: 0 none, 1 linear, 2 exp, 3 exp2 (fog_params_set 0xA1510).\n";
  t += "(point-light-default (position " + cook_world_vec3_text(xbe, POINT_LIGHT_POSITION) + ") (colour " +
       hex(xbe.read_u32(POINT_LIGHT_COLOUR)) + ") (range " + stage_lighting_f9(xbe, POINT_LIGHT_RANGE) + "))  ; 0x280CE8\n";
  t += "(point-height-scale " + stage_lighting_f9(xbe, POINT_HEIGHT_SCALE) + ")  ; D_00280604\n";
  t += "(lamp-default (position " + cook_world_vec3_text(xbe, LAMP_POSITION) + "))  ; 0x280CFC\n";
  // A single index applies to all eight selectors. It is read as signed, and the unsigned product
  // wraps, so an index of -1 would step back one record of 84 bytes.
  const uint32_t index = static_cast<uint32_t>(xbe.read_s32(RECORD_INDEX));
  for (uint32_t s = 0; s < 8; ++s) {
    // The table gives the first record of a selector's array and the index steps into it: index 2
    // adds 168 bytes.
    const uint32_t r = xbe.read_u32(RECORDS + 4 * s) + RECORD_SIZE * index;
    record_lines(xbe, s, r, t);
    t += "  (shadow-colour " + hex(xbe.read_u32(SHADOW_COLOURS + 4 * s)) + ")  ; shadow_color_set\n";
    // Depth-of-field levels are floats, four bytes a selector, but heat waves are single bytes.
    // The eight levels end at 0x203760, where the heat waves begin.
    t += "  (dof-level " + stage_lighting_f9(xbe, DOF_LEVELS + 4 * s) + ") (heat-wave " + std::to_string(xbe.read_u8(HEAT_WAVES + s)) +
         ")  ; D_00203740, D_00203760\n";
    // This call ends the selector's form, so a new field must be added above it.
    lamp_lines(xbe, s, t);
  }
  return t;
}
