// The effect table: everything tables/effects.sexp describes (particle
// definitions, the named effects that group emitters, the effect sets that a
// game event starts, sprite kinds, flare pieces, impact, foot-landing and
// shot looks and a few small lookup tables), read at every fight start, and
// the evaluation of the particle curves it carries.
//
// Reading never fails on a malformed value: numbers that don't convert read
// 0, missing keys take their defaults, forms with bad ids or other heads are
// skipped. The load fails only when the file can't be read or holds too few
// definitions, effects or effect sets.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "framework/lsexp/sexp.h"

struct PackFile;

// A curve point (x, y); a list that is not empty ends with an x of -1.
struct CurvePoint {
  float x = 0, y = 0;
};
// A colour key (time, byte value); ends with a time of -1 like a curve.
struct ColorKey {
  float time = 0;
  int32_t value = 0;
};

// One "particle" form. The field names are the file's keys; what they do to
// a particle belongs to the particle spawn and integration (particles.h).
struct EffectDef {
  float forces[6] = {};
  int32_t draw_flag = 0;
  bool gravity_off = false;
  float gravity[4] = {};
  bool force_a_off = false;
  float force_a = 0;
  float force_a_rot[3] = {};
  bool force_b_off = false;
  float force_b = 0;
  bool force_b_radial = false;
  float force_b_range = 0;
  float force_b_rot[3] = {};
  float offset[3] = {};
  int32_t color_time = 0;  // curve input kinds (fx_curve_input)
  int32_t alpha_time = 0;
  float life = 0;
  float life_jitter = 0;
  float mass = 0;
  int32_t mass_time = 0;
  float scale = 0;
  int32_t scale_time = 0;
  float scale_jitter = 0;
  float speed_min = 0;
  int32_t speed_min_time = 0;
  float speed_max = 0;
  int32_t speed_max_time = 0;
  float color[4] = {};
  float hsv_spread[3] = {};
  float alpha_bias = 0;
  int32_t shape = 0;
  int32_t shape_kind = 0;
  int32_t shape_axis = 0;
  float emitter_setup[11] = {};
  float spread_deg = 0;
  float spread_jitter = 0;
  float speed = 0;
  float speed_jitter = 0;
  float burst_radius = 0;
  int32_t texture = 0;
  int32_t frame_count = 0;
  // Key lists: color_r sets byte 0 of the packed colour, color_g byte 1,
  // color_b byte 2, alpha byte 3.
  std::vector<ColorKey> color_r, color_g, color_b, alpha;
  std::vector<CurvePoint> scale_curve, force_b_curve, force_a_curve, rate_curve, mass_curve, speed_curve,
      speed_min_curve, speed_max_curve;
};

struct EffectEmitterItem {
  uint32_t flags = 0;  // bit 0x2: started with the effect; the word becomes the emitter's options
  int32_t particle = 0;
};
struct EffectEntry {
  std::string name;
  std::vector<EffectEmitterItem> emitters;
};
struct EffectSet {
  std::vector<int32_t> effects;
  std::vector<int32_t> sprites;  // sprite-kind ids
};
struct SpriteKind {
  // Entries that no form names stay zero; a form's missing keys give model
  // -1, frames 1, step 1.
  int32_t model = 0;  // first texture number of the flip-book
  int32_t frames = 0;
  int32_t step = 0;  // frames advanced per effects update
  bool scale_from_kind = false;
  bool no_billboard = false;
  uint32_t flags = 0;
};
struct FlareCell {
  float left = 0, top = 0, right = 0, bottom = 0;  // texels
};
struct FlarePiece {
  int32_t cell = 0;
  float along = 0;  // place along the flare line
  float scale = 0;
  uint32_t color = 0;  // 0xRRGGBB
};
struct ImpactEffect {
  float scale = 0;         // the sprites' scale
  int32_t effect_set = 0;  // -1 when the form has none
  bool mark = false;       // also a scorch mark
};
struct FootLanding {
  int32_t sets[3] = {};  // by leg group; -1 none
};
struct ShotLook {
  bool billboard = false;
  int32_t model = 0;  // -1 when the form has none
  int32_t quad = 0;   // -1 when the form has none
  bool flame = false;
  float scale = 0;
  float flame_z = 0;
  float flame_scale[3] = {};
};

inline constexpr int kFxMinEffects = 62;
inline constexpr int kFxMinEffectSets = 79;

struct EffectsTable {
  std::vector<EffectDef> defs;           // index = particle id
  std::vector<EffectEntry> effects;      // index = effect id
  std::vector<EffectSet> effect_sets;    // index = effect-set id
  std::vector<SpriteKind> sprite_kinds;  // index = sprite-kind id
  FlareCell flare_cells[12];
  std::vector<FlarePiece> flare_pieces;
  std::vector<ImpactEffect> impact_fx;  // index = a weapon's impact effect number
  FootLanding foot_landing[15];         // by motion state
  std::vector<ShotLook> shot_looks;     // index = a weapon's shot model number
  float arc_delays[4][4] = {};          // restart delays in effects updates
  int32_t lamp_glow_models[14] = {};    // seven body classes of two columns
  int32_t lamp_glow_columns[4] = {};
};

// Replaces the whole table from the core pack's tables/effects.sexp; the old
// content goes first, also when the load then fails. False with the pack
// reader's text + " (run kg_extract --only effects)", or with
// "tables/effects.sexp is incomplete (run kg_extract --only effects)" when it
// holds no particle, fewer than 62 effects or fewer than 79 effect sets.
bool load_effects_table(const PackFile& core, EffectsTable& out, std::string& error);
// The same from a parsed document (the pack read apart).
bool load_effects_table_doc(const lsexp::SexpDocument& doc, EffectsTable& out, std::string& error);
void fx_free_effect_defs(EffectsTable& table);
void fx_free_effect_def(EffectDef& def);

// ---- form readers: (key v ...) children of a form ----

// Items 1..n after the key as floats; each missing one 0.
void fx_table_floats(lsexp::SexpRef form, std::string_view key, float* out, int n);
// The first item as a decimal float (leading number only; no number 0).
float fx_table_float(lsexp::SexpRef form, std::string_view key);
// The first item as an integer with base detection (0x hexadecimal, a leading
// 0 octal, else decimal), saturated to 32 bits; 0 when missing.
int32_t fx_table_int(lsexp::SexpRef form, std::string_view key);
// An atom with the same base detection as an unsigned 32-bit word; 0 when missing.
uint32_t fx_table_uint(lsexp::SexpRef atom);
// Every (x y) child list of the keyed list, then the closing (-1, 0) unless
// the last point read already has a negative x.
void fx_table_curve(lsexp::SexpRef form, std::string_view key, std::vector<CurvePoint>& out);

// ---- curve evaluation ----

// Inline: every particle step evaluates several of these.

// Saturating float-to-integer conversion of table arithmetic: truncation,
// NaN 0, the 32-bit range at the ends.
inline int32_t fx_float_to_int(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(f);
}

// Curve input kinds: 0 the first value, 1 the age, 2 the clock, 3 or more the
// age as a percentage of the life (100 when the life is 0 or less).
inline float fx_curve_input(int32_t age, int32_t clock, int32_t life, int32_t kind) {
  if (kind == 0) return 0.0f;
  if (kind == 1) return static_cast<float>(age);
  if (kind == 2) return static_cast<float>(clock);
  if (life <= 0) return 100.0f;
  return static_cast<float>(age) * 100.0f / static_cast<float>(life);
}

namespace fx_detail {
// Moves the cursor forward to the segment that holds x. Cursors are bytes:
// a list longer than 256 points stops moving at its 256th.
template <typename Point, typename X>
void advance_cursor(const std::vector<Point>& list, uint8_t cursor[2], float x, X x_of) {
  const size_t n = list.size();
  size_t i = cursor[1];
  if (i >= n) i = cursor[1] = cursor[0] = 0;  // a cursor of another list: start again
  if (!(x > x_of(list[i]) && x_of(list[i]) >= 0.0f && i + 1 < n)) return;
  size_t j = i + 1;
  while (x > x_of(list[j]) && x_of(list[j]) >= 0.0f && j + 1 < n && j < 255) ++j;
  cursor[0] = static_cast<uint8_t>(j - 1);
  cursor[1] = static_cast<uint8_t>(j);
}
}  // namespace fx_detail

// The curve at x from the remembered segment `cursor` (previous, current
// point), which only moves forward; `def` for an empty curve. `held`, when
// given, tells whether the curve held its closing key.
inline float fx_curve_eval(const std::vector<CurvePoint>& curve, uint8_t cursor[2], float x, float def,
                           bool* held = nullptr) {
  if (held) *held = false;
  if (curve.empty()) return def;
  fx_detail::advance_cursor(curve, cursor, x, [](const CurvePoint& p) { return p.x; });
  const CurvePoint& p = curve[cursor[0]];
  const CurvePoint& c = curve[cursor[1]];
  if (c.x < 0.0f) {
    if (held) *held = true;
    return p.y;
  }
  if (c.x == p.x) return p.y;
  return p.y + (x - p.x) / (c.x - p.x) * (c.y - p.y);
}

// A colour key list at x in integers: between keys k0 + trunc((x - t0) x
// (k1 - k0) / (t1 - t0)), the held value outside.
inline int32_t fx_keys_eval(const std::vector<ColorKey>& keys, uint8_t cursor[2], float x) {
  if (keys.empty()) return 0;
  fx_detail::advance_cursor(keys, cursor, x, [](const ColorKey& k) { return k.time; });
  const ColorKey& p = keys[cursor[0]];
  const ColorKey& c = keys[cursor[1]];
  if (c.time < 0.0f || c.time == p.time || !(x > p.time)) return p.value;
  const float rise = static_cast<float>(int64_t{c.value} - p.value);
  const int64_t v = int64_t{p.value} + fx_float_to_int((x - p.time) * rise / (c.time - p.time));
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
