// The small battle tables of the scenes family: the fight camera's rails,
// the bark rules, the result screen's trophy map and the in-engine ending's
// shots, beeps and route speeds.
#include <cstdio>

#include "tools/extract/tables/table_writer.h"
#include "tools/extract/world/world_families.h"

namespace {

// A rail row is eight bytes, the address of its points and then their count, so row 3 lies at
// RAILS + 24.
constexpr uint32_t RAILS = 0x2329F8, RAIL_COUNT = 8;
constexpr uint32_t RAIL_ZONES = 0x232AD8, RAIL_ZONE_PAIRS = 5;
// The spacing fits 35 entries per table: 35 two-byte rules end at 0x2037AE, just short of
// CHANCE_HUMAN, and 35 floats take 140 bytes, so CHANCE_HUMAN's end at 0x20383C, just short of
// CHANCE_FIXED.
constexpr uint32_t SPEAKER_RULES = 0x203768, CHANCE_HUMAN = 0x2037B0, CHANCE_FIXED = 0x203840, CHANCE_AI = 0x2038D0;
constexpr int32_t BARK_KINDS = 35;
constexpr uint32_t RANKER_SCRIPTS[] = {0x2430CC, 0x2430D0, 0x2430D4};
constexpr uint32_t TROPHY_MAP = 0x249D28, MAX_TROPHY_PAIRS = 64;
// SHOT_SIZE covers the last field read, a float at offset 48. Shot k belongs to state 8 + k, so
// the eleven shots print as 0x8 to 0x12.
constexpr uint32_t ENDING_SHOTS = 0x242E90, SHOT_SIZE = 52, SHOTS = 11, FIRST_ENDING_STATE = 8;
constexpr uint32_t BEEPS = 0x1B5B14, MAX_BEEPS = 32;
constexpr uint32_t ROUTE_SPEEDS = 0x21C66C;

std::string scene_tables_hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

std::string float_at(const XbeImage& xbe, uint32_t a) { return cook_table_format_float(xbe.read_f32(a)); }

}  // namespace

std::string cook_scene_rails_text(const XbeImage& xbe) {
  std::string t = ";; (rails MODE (points (x y z) ...) (zones (first end) x5)), port frame";
  for (uint32_t i = 0; i < RAIL_COUNT; ++i) {
    const uint32_t a = xbe.read_u32(RAILS + 8 * i);
    const int32_t count = xbe.read_s32(RAILS + 8 * i + 4);
    t += "\n(rails " + std::to_string(i) + "\n  (points";
    // A null point address or a count of zero or less gives an empty points list, but the rails
    // form is still written so that the mode numbers stay complete.
    for (int32_t j = 0; a != 0 && j < count; ++j) {
      const uint32_t p = a + 12 * static_cast<uint32_t>(j);
      float z = -xbe.read_f32(p + 8);
      // Negating a stored 0.0 gives -0.0, which compares equal to 0.0f, so the assignment changes
      // nothing but the sign.
      if (z == 0.0f) z = 0.0f;  // never "-0"
      t += " (" + float_at(xbe, p) + " " + float_at(xbe, p + 4) + " " + cook_table_format_float(z) + ")";
    }
    t += ")\n  (zones";
    const uint32_t zones = xbe.read_u32(RAIL_ZONES + 4 * i);
    for (uint32_t k = 0; k < RAIL_ZONE_PAIRS; ++k) {
      // A mode without a zone table prints five (0 0) pairs, which keeps the form the same length
      // for every mode.
      const int32_t first = zones != 0 ? xbe.read_s32(zones + 8 * k) : 0;
      const int32_t end = zones != 0 ? xbe.read_s32(zones + 8 * k + 4) : 0;
      t += " (" + std::to_string(first) + " " + std::to_string(end) + ")";
    }
    t += "))";
  }
  return t;
}

std::string cook_scene_barks_text(const XbeImage& xbe) {
  std::string t =
      ";; by Bark kind 0..34 (enum Bark, include/actor.h): who may say it (0 anyone,\n"
      ";; 1 humans, 2 fixed opponents), the chance a request is kept by speaker;\n"
      ";; the Area Rankers' defeat lines by area (script addresses, bark_<hex> in\n"
      ";; data/scripts/bark.sexp)\n";
  t += cook_table_field_s16_array("speaker-rule", xbe, SPEAKER_RULES, BARK_KINDS) + "\n";
  t += cook_table_field_float_array("chance-human", xbe, CHANCE_HUMAN, BARK_KINDS) + "\n";
  t += cook_table_field_float_array("chance-fixed-opponent", xbe, CHANCE_FIXED, BARK_KINDS) + "\n";
  t += cook_table_field_float_array("chance-ai", xbe, CHANCE_AI, BARK_KINDS) + "\n";
  t += "(ranker-defeat-scripts";
  // RANKER_SCRIPTS lists the slots that hold the script addresses, so the value read from a slot
  // is printed and not the slot's own address.
  for (uint32_t a : RANKER_SCRIPTS) t += " " + scene_tables_hex(xbe.read_u32(a));
  return t + ")";
}

// Returns the text and sets pairs to the number of pairs written; the scenes family passes that on
// as the file's row count.
std::string cook_scene_trophies_text(const XbeImage& xbe, int32_t& pairs) {
  std::string t =
      ";; (trophy-map (TOURNAMENT TROPHY) ...): the result screen's trophy by today's\n"
      ";; tournament (result_screen_setup 0x94F6E); trophies index\n"
      ";; battle_trophy_models and battle_trophy_model_slots\n"
      "(trophy-map";
  pairs = 0;
  for (uint32_t k = 0; k < MAX_TROPHY_PAIRS; ++k) {
    const int32_t tournament = xbe.read_s32(TROPHY_MAP + 8 * k), trophy = xbe.read_s32(TROPHY_MAP + 8 * k + 4);
    // The end marker is -1 in both words. A pair with a single -1 is data and is still printed.
    // Without a marker the loop ends after MAX_TROPHY_PAIRS.
    if (tournament == -1 && trophy == -1) break;
    t += " (" + std::to_string(tournament) + " " + std::to_string(trophy) + ")";
    ++pairs;
  }
  return t + ")";
}

std::string cook_scene_ending_text(const XbeImage& xbe) {
  std::string t =
      ";; (shot STATE (length L) (fade-in T) (fade-out-at T) (capture T) (route R)\n"
      ";; (paper A FA B FB C FC FD) (script ADDRESS) (script-at FRAME)): the in-engine ending's\n"
      ";; shots, ticks and curve frames as stored; -1 none";
  for (uint32_t k = 0; k < SHOTS; ++k) {
    const uint32_t r = ENDING_SHOTS + SHOT_SIZE * k;
    t += "\n(shot " + scene_tables_hex(FIRST_ENDING_STATE + k) + " (length " + float_at(xbe, r) + ") (fade-in " +
         float_at(xbe, r + 4) + ") (fade-out-at " + float_at(xbe, r + 8) + ") (capture " + float_at(xbe, r + 12) +
         ") (route " + std::to_string(xbe.read_s32(r + 16)) + ")\n  (paper";
    // Five signed words fill offsets 20 to 39 and two single bytes follow at 40 and 41. The script
    // address is read at 44, so bytes 42 and 43 are not printed.
    for (uint32_t v = 0; v < 5; ++v) t += " " + std::to_string(xbe.read_s32(r + 20 + 4 * v));
    t += " " + std::to_string(xbe.read_u8(r + 40)) + " " + std::to_string(xbe.read_u8(r + 41));
    t += ") (script " + scene_tables_hex(xbe.read_u32(r + 44)) + ") (script-at " + float_at(xbe, r + 48) + "))";
  }
  t += "\n(beeps";
  for (uint32_t k = 0; k < MAX_BEEPS; ++k) {
    const int32_t v = xbe.read_s32(BEEPS + 4 * k);
    // The value is appended before the test, so the closing -1 is part of the written list. If 32
    // values pass without a -1, the list simply ends there.
    t += " " + std::to_string(v);
    if (v == -1) break;
  }
  t += ")\n";
  // Seven floats take 28 bytes from 0x21C66C and end at 0x21C688. The stage-props family prints
  // the same seven as ending-speeds.
  return t + cook_table_field_float_array("route-speeds", xbe, ROUTE_SPEEDS, 7);
}
