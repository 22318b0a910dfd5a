// The effects family: the particle records the effects use (numbered by
// address), the effects, effect sets, sprite kinds, flares, impact and
// foot-landing effects, shot looks, lamp glows and arc delays, all in the
// console game's frame and units.
#include <cstdio>
#include <fstream>
#include <set>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/world_text.h"
#include "tools/extract/world/world_families.h"

namespace {

constexpr uint32_t EFFECT_LISTS = 0x215848, EFFECT_NAMES = 0x20C8B0;
constexpr uint32_t EFFECTS = 62;
constexpr uint32_t MAX_EMITTERS = 32;
// Tested as a single bit, so the end row may carry other flags too.
constexpr uint32_t EMITTER_END = 0x200000;  // flag of the row that ends an effect's list
constexpr uint32_t CURVES_OFFSET = 284, CURVES = 12;
constexpr uint32_t MAX_KEYS = 64;
// Curves 0 to 3 in CURVE_NAMES. Reordering the names without this count would print integer values
// as floats or the reverse.
constexpr uint32_t INT_CURVES = 4;  // the colour bytes' curves come first
constexpr uint32_t EFFECT_SETS = 0x205B30, SETS = 79, MAX_SET_ENTRIES = 16;
constexpr uint32_t SPRITE_KINDS = 0x215D68;
constexpr uint32_t FLARE_CELLS = 0x22E370, FLARE_PIECES = 0x22E430, MAX_FLARE_PIECES = 32;
constexpr uint32_t IMPACT_FX = 0x253320, FOOT_LANDINGS = 0x242AF0, SHOT_LOOKS = 0x2533C0;
constexpr uint32_t LAMP_GLOW_MODELS = 0x242BFC, LAMP_GLOW_COLUMNS = 0x242C34, ARC_DELAYS = 0x2325F8;

enum FieldKind { FLOAT, S32, U8, S16 };
// One run of equal elements in a particle record: the name written in the form, the byte offset
// from the record's start, how an element is read, and how many follow each other.
struct ParticleField {
  const char* key;
  uint32_t offset;
  FieldKind kind;
  uint32_t count;
};
// Written in this order, which is also ascending offset. The offsets are explicit because the rows
// don't cover the whole record: the words at 132, 268 and 280 are left out, as are the three bytes
// after each U8 field. As a check on a run, color takes four floats from 164 to 179, and
// hsv_spread follows at 180.
constexpr ParticleField PARTICLE_FIELDS[] = {
    {"forces", 0, FLOAT, 6},         {"draw_flag", 24, S32, 1},        {"gravity_off", 28, U8, 1},
    {"gravity", 32, FLOAT, 4},       {"force_a_off", 48, U8, 1},       {"force_a", 52, FLOAT, 1},
    {"force_a_rot", 56, FLOAT, 3},   {"force_b_off", 68, U8, 1},       {"force_b", 72, FLOAT, 1},
    {"force_b_radial", 76, U8, 1},   {"force_b_range", 80, FLOAT, 1},  {"force_b_rot", 84, FLOAT, 3},
    {"offset", 96, FLOAT, 3},        {"color_time", 108, S32, 1},      {"alpha_time", 112, S32, 1},
    {"life", 116, FLOAT, 1},         {"life_jitter", 120, FLOAT, 1},   {"mass", 124, FLOAT, 1},
    {"mass_time", 128, S32, 1},      {"scale", 136, FLOAT, 1},         {"scale_time", 140, S32, 1},
    {"scale_jitter", 144, FLOAT, 1}, {"speed_min", 148, FLOAT, 1},     {"speed_min_time", 152, S32, 1},
    {"speed_max", 156, FLOAT, 1},    {"speed_max_time", 160, S32, 1},  {"color", 164, FLOAT, 4},
    {"hsv_spread", 180, FLOAT, 3},   {"alpha_bias", 192, FLOAT, 1},    {"shape", 196, S32, 1},
    {"shape_kind", 200, S32, 1},     {"shape_axis", 204, S32, 1},      {"emitter_setup", 208, FLOAT, 11},
    {"spread_deg", 252, FLOAT, 1},   {"spread_jitter", 256, FLOAT, 1}, {"speed", 260, FLOAT, 1},
    {"speed_jitter", 264, FLOAT, 1}, {"burst_radius", 272, FLOAT, 1},  {"texture", 276, S16, 1},
    {"frame_count", 278, S16, 1},
};
// In the order of the curve pointers from CURVES_OFFSET, so rate_curve, index 7, has its pointer
// at 284 + 28 = 312.
const char* const CURVE_NAMES[CURVES] = {"color_r",     "color_g",       "color_b",         "alpha",
                                         "scale_curve", "force_b_curve", "force_a_curve",   "rate_curve",
                                         "mass_curve",  "speed_curve",   "speed_min_curve", "speed_max_curve"};

std::string EffectsI(const XbeImage& xbe, uint32_t a) { return std::to_string(xbe.read_s32(a)); }
std::string EffectsF(const XbeImage& xbe, uint32_t a) { return world_float_text(xbe.read_f32(a)); }
std::string EffectsX(const XbeImage& xbe, uint32_t a) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", xbe.read_u32(a));
  return b;
}

std::string field_value(const XbeImage& xbe, FieldKind kind, uint32_t a) {
  switch (kind) {
    case FLOAT:
      return EffectsF(xbe, a);
    case S32:
      return EffectsI(xbe, a);
    case U8:
      return std::to_string(xbe.read_u8(a));
    case S16:
      return std::to_string(static_cast<int16_t>(xbe.read_u16(a)));
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return "";
}

// Has to agree with the width field_value reads for the kind. The third gravity float, for
// instance, is at 32 + 4 * 2 = 40.
uint32_t element_step(FieldKind kind) { return kind == U8 ? 1 : kind == S16 ? 2 : 4; }

// Every particle record address the effects' emitters name, without 0.
std::set<uint32_t> particle_addresses(const XbeImage& xbe) {
  // The set drops repeats and sorts by address, and a record's place in it is its id. With records
  // at 0x300, 0x100 and 0x200, the one at 0x300 gets id 2 in whatever order the emitters name
  // them. A newly named record therefore shifts the ids of those at higher addresses.
  std::set<uint32_t> set;
  for (uint32_t e = 0; e < EFFECTS; ++e) {
    const uint32_t L = xbe.read_u32(EFFECT_LISTS + 4 * e);
    for (uint32_t k = 0; k < MAX_EMITTERS; ++k) {
      // The end row is tested before its particle word is read, so a particle named there isn't
      // collected. MAX_EMITTERS bounds the walk when no end row turns up. effect_lines must stop
      // by the same rule, or it would look up addresses that this set lacks.
      if (xbe.read_u32(L + 8 * k) & EMITTER_END) break;
      const uint32_t p = xbe.read_u32(L + 8 * k + 4);
      if (p != 0) set.insert(p);
    }
  }
  return set;
}

// Appends one particle form: first the fixed fields from PARTICLE_FIELDS, then the twelve curves,
// each reached through its own pointer in the record. P is the record's address in the executable,
// and id is its place in the sorted set.
void particle_lines(const XbeImage& xbe, uint32_t id, uint32_t P, std::string& t) {
  char head[64];
  std::snprintf(head, sizeof head, "(particle (id %u) (xbe 0x%x)\n", id, P);
  t += head;
  for (const ParticleField& f : PARTICLE_FIELDS) {
    t += std::string("  (") + f.key;
    for (uint32_t i = 0; i < f.count; ++i) t += " " + field_value(xbe, f.kind, P + f.offset + element_step(f.kind) * i);
    t += ")\n";
  }
  for (uint32_t c = 0; c < CURVES; ++c) {
    const uint32_t C = xbe.read_u32(P + CURVES_OFFSET + 4 * c);
    t += std::string("  (") + CURVE_NAMES[c];
    // A null pointer means there is no curve. It is written as nil, so the form still holds all
    // twelve names.
    if (C == 0) {
      t += " nil";
    } else {
      for (uint32_t i = 0; i < MAX_KEYS; ++i) {
        const uint32_t K = C + 8 * i;
        // A key is 8 bytes, the time as a float and then the value. The curve's index alone tells
        // whether the value is an integer, as nothing in the key marks it.
        t += " (" + EffectsF(xbe, K) + " " + (c < INT_CURVES ? EffectsI(xbe, K + 4) : EffectsF(xbe, K + 4)) + ")";
        // Tested after the key is written, so the end key appears in the output: times 0, 0.5 and
        // -1 give three keys. Any negative time ends the curve, and MAX_KEYS bounds one that has
        // none.
        if (xbe.read_f32(K) < 0) break;
      }
    }
    // The last curve also closes the particle form opened at the top.
    t += c == CURVES - 1 ? "))\n" : ")\n";
  }
}

// Appends one form for each effect, with its emitters in list order. The set must be the one from
// particle_addresses, and the particle forms must have been numbered by walking that same set, or
// the ids here would point at other records.
void effect_lines(const XbeImage& xbe, const std::set<uint32_t>& particles, std::string& t) {
  for (uint32_t e = 0; e < EFFECTS; ++e) {
    const uint32_t L = xbe.read_u32(EFFECT_LISTS + 4 * e);
    t += "(effect (id " + std::to_string(e) + ") (name " +
         lsexp::sexp_quote_string(xbe.read_string(xbe.read_u32(EFFECT_NAMES + 4 * e))) + ")";
    for (uint32_t k = 0; k < MAX_EMITTERS; ++k) {
      if (xbe.read_u32(L + 8 * k) & EMITTER_END) break;
      const auto it = particles.find(xbe.read_u32(L + 8 * k + 4));
      // The distance from the start of the set is the id given to the particle form. Both walks
      // stop at the same row and only zero is kept out of the set, so -1 stands for an emitter
      // whose particle word is 0.
      const long id = it == particles.end() ? -1 : static_cast<long>(std::distance(particles.begin(), it));
      t += " (emitter " + EffectsX(xbe, L + 8 * k) + " " + std::to_string(id) + ")";
    }
    t += ")\n";
  }
}

// A set is a pair of list addresses, effects first and sprites 4 bytes later; set 2 has them at
// 0x205B40 and 0x205B44. Each list is copied up to its end mark, which isn't written, or to
// MAX_SET_ENTRIES values.
void set_lines(const XbeImage& xbe, std::string& t) {
  for (uint32_t n = 0; n < SETS; ++n) {
    const uint32_t E = xbe.read_u32(EFFECT_SETS + 8 * n), S = xbe.read_u32(EFFECT_SETS + 4 + 8 * n);
    t += "(effect-set (id " + std::to_string(n) + ") (effects";
    for (uint32_t i = 0; i < MAX_SET_ENTRIES && xbe.read_s32(E + 4 * i) != -1; ++i) t += " " + EffectsI(xbe, E + 4 * i);
    t += ") (sprites";
    // The end mark here is -2, so a -1 is an ordinary entry: 3, -1, 5, -2 writes "3 -1 5". Ending
    // this list at -1, as the effects list does, would cut it short.
    for (uint32_t i = 0; i < MAX_SET_ENTRIES && xbe.read_s32(S + 4 * i) != -2; ++i) t += " " + EffectsI(xbe, S + 4 * i);
    t += "))\n";
  }
}

// Appends the smaller tables one after another. The row counts are written into the loops, except
// for the flare pieces, which end at a mark; a changed count or stride would read into whatever
// data follows a table.
void small_table_lines(const XbeImage& xbe, std::string& t) {
  for (uint32_t n = 0; n < 4; ++n) {
    const uint32_t R = SPRITE_KINDS + 32 * n;
    t += "(sprite-kind (id " + std::to_string(n) + ") (model " + EffectsI(xbe, R) + ") (frames " + EffectsI(xbe, R + 4) + ") (step " +
         EffectsI(xbe, R + 8) + ") (scale_from_kind " + EffectsI(xbe, R + 12) + ") (no_billboard " + EffectsI(xbe, R + 16) + ") (flags " +
         EffectsX(xbe, R + 20) + "))\n";
  }
  // Twelve rows of 16 bytes take 0xC0 bytes, which ends exactly at FLARE_PIECES, 0x22E430.
  for (uint32_t n = 0; n < 12; ++n) {
    const uint32_t R = FLARE_CELLS + 16 * n;
    t += "(flare-cell (id " + std::to_string(n) + ") (rect " + EffectsF(xbe, R) + " " + EffectsF(xbe, R + 4) + " " + EffectsF(xbe, R + 8) +
         " " + EffectsF(xbe, R + 12) + "))\n";
  }
  for (uint32_t n = 0; n < MAX_FLARE_PIECES; ++n) {
    const uint32_t R = FLARE_PIECES + 16 * n;
    // A cell of -1 ends the table and is not written. MAX_FLARE_PIECES bounds the walk if there is
    // no such row.
    if (xbe.read_s32(R) == -1) break;
    t += "(flare-piece (id " + std::to_string(n) + ") (cell " + EffectsI(xbe, R) + ") (along " + EffectsF(xbe, R + 4) + ") (scale " +
         EffectsF(xbe, R + 8) + ") (color " + EffectsX(xbe, R + 12) + "))\n";
  }
  for (uint32_t n = 0; n < 13; ++n) {
    const uint32_t R = IMPACT_FX + 12 * n;
    t += "(impact-fx (id " + std::to_string(n) + ") (scale " + EffectsF(xbe, R) + ") (effect_set " + EffectsI(xbe, R + 4) +
         ") (mark " + std::to_string(xbe.read_u8(R + 8)) + "))\n";
  }
  for (uint32_t n = 0; n < 15; ++n) {
    const uint32_t R = FOOT_LANDINGS + 12 * n;
    t += "(foot-landing (id " + std::to_string(n) + ") (sets " + EffectsI(xbe, R) + " " + EffectsI(xbe, R + 4) + " " + EffectsI(xbe, R + 8) +
         "))\n";
  }
  for (uint32_t n = 0; n < 18; ++n) {
    // Rows are 44 bytes apart. The words at +4 and +8 are not written, so the offsets jump from 0
    // to 12.
    const uint32_t R = SHOT_LOOKS + 44 * n;
    t += "(shot-look (id " + std::to_string(n) + ") (billboard " + EffectsI(xbe, R) + ") (model " + EffectsI(xbe, R + 12) +
         ") (quad " + EffectsI(xbe, R + 16) + ") (flame " + EffectsI(xbe, R + 20) + ") (scale " + EffectsF(xbe, R + 24) + ") (flame_z " +
         EffectsF(xbe, R + 28) + ") (flame_scale " + EffectsF(xbe, R + 32) + " " + EffectsF(xbe, R + 36) + " " + EffectsF(xbe, R + 40) + "))\n";
  }
  // The last three tables are flat runs of words, each written as one form without ids, so a value
  // is found by its position. The 14 models take 56 bytes and end where the columns start, at
  // 0x242C34.
  t += "(lamp-glow-models";
  for (uint32_t i = 0; i < 14; ++i) t += " " + EffectsI(xbe, LAMP_GLOW_MODELS + 4 * i);
  t += ")\n(lamp-glow-columns";
  for (uint32_t i = 0; i < 4; ++i) t += " " + EffectsI(xbe, LAMP_GLOW_COLUMNS + 4 * i);
  t += ")\n(arc-delays";
  for (uint32_t i = 0; i < 16; ++i) t += " " + EffectsF(xbe, ARC_DELAYS + 4 * i);
  t += ")\n";
}

// 19 lines: the first names the sources, the others each form.
constexpr const char* HEADER =
    ";; effects: the particle effects' data (decomp docs/port/effects.md, include/tables.h\n"
    ";; ParticleRecord, src/fx/particles.c, src/fx/effects.c), in the console game's frame.\n"
    ";; Written by kg_extract (effects).\n"
    ";; particle: a ParticleRecord, numbered by its address; its curves are (time value)\n"
    ";; keys up to the key of time -1, nil for none; the colour bytes' curves have integer\n"
    ";; values (color_r writes byte 0, which draws as blue, and color_b byte 2).\n"
    ";; effect: a row of effect_lists 0x215848, its (emitter flags particle) rows up to the\n"
    ";; 0x200000 row, named from effect_names 0x20C8B0.\n"
    ";; effect-set: a row of effect_sets 0x205B30, effect ids ended by -1 and sprite effect\n"
    ";; kinds ended by -2.\n"
    ";; sprite-kind: sprite_fx_kinds 0x215D68.\n"
    ";; flare-cell: D_0022E370, left top right bottom texels.\n"
    ";; flare-piece: D_0022E430, cell, along, scale, RGB.\n"
    ";; impact-fx: impact_fx.rows 0x253320 by WeaponRecord.impact_fx, all 13: the set, its\n"
    ";; sprite scale and mark 1 for a scorch mark too.\n"
    ";; foot-landing: foot_landing_sets 0x242AF0 by motion state, the set for leg groups 0, 1, 2 (-1 none).\n"
    ";; shot-look: shot_model_draw's rows 0x2533C0 by WeaponRecord.shot_model.\n"
    ";; arc-delays: arc_restart_delay_max 0x2325F8, [arc side][arc].\n"
    ";; lamp-glow-models: D_00242BFC [body class][column]; lamp-glow-columns: D_00242C34 by lamp.\n";

}  // namespace

// Builds the whole file in memory and returns the number of distinct particle records through
// particle_count. The addresses are gathered before anything is written, because the particle and
// effect forms both take their ids from that one set.
std::string cook_world_effects_text(const XbeImage& xbe, size_t& particle_count) {
  const std::set<uint32_t> particles = particle_addresses(xbe);
  particle_count = particles.size();
  std::string t = HEADER;
  uint32_t id = 0;
  // Walks the set in ascending order, so the running id equals the distance that effect_lines
  // computes.
  for (uint32_t p : particles) particle_lines(xbe, id++, p, t);
  effect_lines(xbe, particles, t);
  set_lines(xbe, t);
  small_table_lines(xbe, t);
  return t;
}

// Writes the file first and adds the manifest form only when that succeeds, so a failed write
// leaves the manifest as it was.
bool write_effects_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  size_t particles = 0;
  const std::string text = cook_world_effects_text(source.xbe, particles);
  if (!extract_write_text_file(output.root, "tables/effects.sexp", text)) {
    std::fprintf(stderr, "effects: can't write %s\n", (output.root + "/tables/effects.sexp").c_str());
    return false;
  }
  // The path and the four table addresses are spelled out in this text, not taken from the
  // constants at the top, so a change to EFFECT_LISTS, EFFECT_SETS, SPRITE_KINDS or FLARE_CELLS
  // has to be made here as well.
  manifest.forms.push_back(
      "(table (name effects) (file \"tables/effects.sexp\") (xbe effect_lists 0x215848 "
      "effect_sets 0x205b30 sprite_fx_kinds 0x215d68 D_0022E370 0x22e370))");
  std::printf("effects: %zu particle records, %d effects, %d sets\n", particles, static_cast<int>(EFFECTS),
              static_cast<int>(SETS));
  return true;
}
