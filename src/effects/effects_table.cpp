/*
 * Turns the parsed forms of tables/effects.sexp into an EffectsTable. load_effects_table empties
 * the table, reads the document from the pack and hands it to load_effects_table_doc, which walks
 * the top-level forms once: three heads fill fixed arrays directly, while other forms need an id
 * and go through read_id_form to the reader of their kind. Those readers look values up by key, so
 * keys may come in any order within a form. A malformed value becomes 0 or a default; only the
 * size check at the end rejects a parsed document.
 */
#include "src/effects/effects_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "src/packs/pack_file.h"

using lsexp::SexpRef;

namespace {

constexpr const char* kRunExtract = " (run kg_extract --only effects)";

// strtof over an atom's text, on a bounded copy: the leading number only,
// 0 for no number or one that does not fit a float.
float atom_float(SexpRef atom) {
  if (lsexp::sexp_is_list(atom)) return 0.0f;
  const std::string_view text = lsexp::sexp_text(atom);
  char buffer[64];
  // strtof needs a terminator, which a string_view does not promise, so at most 63 characters are
  // copied and longer text is cut.
  const size_t n = std::min(text.size(), sizeof buffer - 1);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (n > 0) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  const float f = std::strtof(buffer, nullptr);
  // The texts inf and nan parse, and 1e40 overflows to infinity; all become 0, so the table's
  // floats stay finite and sign tests on times and x values are reliable.
  return std::isfinite(f) ? f : 0.0f;
}

// Clamps instead of wrapping: 0xFFFFFFFF reads as 2147483647. Words whose top bit matters, such as
// flags, go through fx_table_uint instead.
int32_t atom_int(SexpRef atom) {
  if (!lsexp::sexp_is_valid(atom) || lsexp::sexp_is_list(atom)) return 0;
  const int64_t v = lsexp::sexp_base0_int(lsexp::sexp_text(atom)).value;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

bool flag(SexpRef form, std::string_view key) { return fx_table_int(form, key) != 0; }

// Makes the id a valid index: id 5 on an empty list gives six entries, 0 to 4 default-constructed.
// Such gaps differ from a form that lacks keys: a sprite kind no form names has model 0, one
// without a model key has -1. The id must not be negative, and the reference dies at the next
// growth of the same list.
template <typename T>
T& grow_to(std::vector<T>& list, int32_t id) {
  if (list.size() <= static_cast<size_t>(id)) list.resize(static_cast<size_t>(id) + 1);
  return list[static_cast<size_t>(id)];
}

void read_keys(SexpRef form, std::string_view key, std::vector<ColorKey>& out) {
  out.clear();
  const SexpRef list = lsexp::sexp_find(form, key);
  if (!lsexp::sexp_is_valid(list)) return;
  for (SexpRef c = lsexp::sexp_next(lsexp::sexp_head(list)); lsexp::sexp_is_valid(c); c = lsexp::sexp_next(c)) {
    if (!lsexp::sexp_is_list(c)) continue;
    out.push_back({atom_float(lsexp::sexp_child(c, 0)), atom_int(lsexp::sexp_child(c, 1))});
  }
  // The closing key makes fx_keys_eval hold the last value. With keys (0 255) (50 0), x = 60 lands
  // on the closing key and gives 0; without it the last segment would be extrapolated to 255 - 306
  // = -51. A list with no pairs stays empty and evaluates to 0.
  if (!out.empty() && !(out.back().time < 0.0f)) out.push_back({-1.0f, 0});
}

// Every atom after the head of (key a b ...), read with base detection.
void read_int_list(SexpRef form, std::string_view key, std::vector<int32_t>& out) {
  // Appends without clearing, so a second effect-set form with the same id adds to the first one's
  // lists.
  const SexpRef list = lsexp::sexp_find(form, key);
  for (SexpRef c = lsexp::sexp_arg(list, 0); lsexp::sexp_is_valid(c); c = lsexp::sexp_next(c))
    if (!lsexp::sexp_is_list(c)) out.push_back(atom_int(c));
}

void read_ints(SexpRef form, int32_t* out, int n) {
  // Writes all n outputs; a position without an atom gets 0.
  for (int i = 0; i < n; ++i) out[i] = atom_int(lsexp::sexp_arg(form, static_cast<uint32_t>(i)));
}

// Builds a complete definition from defaults, so a repeated particle id replaces the earlier one
// entirely, curves included.
EffectDef read_particle(SexpRef f) {
  EffectDef d;
  fx_table_floats(f, "forces", d.forces, 6);
  d.draw_flag = fx_table_int(f, "draw_flag");
  d.gravity_off = flag(f, "gravity_off");
  fx_table_floats(f, "gravity", d.gravity, 4);
  d.force_a_off = flag(f, "force_a_off");
  d.force_a = fx_table_float(f, "force_a");
  fx_table_floats(f, "force_a_rot", d.force_a_rot, 3);
  d.force_b_off = flag(f, "force_b_off");
  d.force_b = fx_table_float(f, "force_b");
  d.force_b_radial = flag(f, "force_b_radial");
  d.force_b_range = fx_table_float(f, "force_b_range");
  fx_table_floats(f, "force_b_rot", d.force_b_rot, 3);
  fx_table_floats(f, "offset", d.offset, 3);
  d.color_time = fx_table_int(f, "color_time");
  d.alpha_time = fx_table_int(f, "alpha_time");
  d.life = fx_table_float(f, "life");
  d.life_jitter = fx_table_float(f, "life_jitter");
  d.mass = fx_table_float(f, "mass");
  d.mass_time = fx_table_int(f, "mass_time");
  d.scale = fx_table_float(f, "scale");
  d.scale_time = fx_table_int(f, "scale_time");
  d.scale_jitter = fx_table_float(f, "scale_jitter");
  d.speed_min = fx_table_float(f, "speed_min");
  d.speed_min_time = fx_table_int(f, "speed_min_time");
  d.speed_max = fx_table_float(f, "speed_max");
  d.speed_max_time = fx_table_int(f, "speed_max_time");
  fx_table_floats(f, "color", d.color, 4);
  fx_table_floats(f, "hsv_spread", d.hsv_spread, 3);
  d.alpha_bias = fx_table_float(f, "alpha_bias");
  d.shape = fx_table_int(f, "shape");
  d.shape_kind = fx_table_int(f, "shape_kind");
  d.shape_axis = fx_table_int(f, "shape_axis");
  fx_table_floats(f, "emitter_setup", d.emitter_setup, 11);
  d.spread_deg = fx_table_float(f, "spread_deg");
  d.spread_jitter = fx_table_float(f, "spread_jitter");
  d.speed = fx_table_float(f, "speed");
  d.speed_jitter = fx_table_float(f, "speed_jitter");
  d.burst_radius = fx_table_float(f, "burst_radius");
  d.texture = fx_table_int(f, "texture");
  d.frame_count = fx_table_int(f, "frame_count");
  read_keys(f, "color_r", d.color_r);
  read_keys(f, "color_g", d.color_g);
  read_keys(f, "color_b", d.color_b);
  read_keys(f, "alpha", d.alpha);
  fx_table_curve(f, "scale_curve", d.scale_curve);
  fx_table_curve(f, "force_b_curve", d.force_b_curve);
  fx_table_curve(f, "force_a_curve", d.force_a_curve);
  fx_table_curve(f, "rate_curve", d.rate_curve);
  fx_table_curve(f, "mass_curve", d.mass_curve);
  fx_table_curve(f, "speed_curve", d.speed_curve);
  fx_table_curve(f, "speed_min_curve", d.speed_min_curve);
  fx_table_curve(f, "speed_max_curve", d.speed_max_curve);
  return d;
}

// Emitters keep their order in the file. A repeated id replaces the name but adds its emitters
// after the earlier ones. Particle numbers are not matched against defs here, so effect and
// particle forms may come in any order.
void read_effect(SexpRef f, EffectEntry& e) {
  e.name = lsexp::sexp_find_string(f, "name").value_or("");
  for (SexpRef c = lsexp::sexp_next(lsexp::sexp_head(f)); lsexp::sexp_is_valid(c); c = lsexp::sexp_next(c)) {
    if (!lsexp::sexp_atom_is(lsexp::sexp_head(c), "emitter")) continue;
    const SexpRef flags = lsexp::sexp_arg(c, 0);
    e.emitters.push_back({lsexp::sexp_is_valid(flags) ? fx_table_uint(flags) : 0u, atom_int(lsexp::sexp_arg(c, 1))});
  }
}

void read_sprite_kind(SexpRef f, SpriteKind& k) {
  k.model = lsexp::sexp_find_int(f, "model").value_or(-1);
  k.frames = lsexp::sexp_find_int(f, "frames").value_or(1);
  k.step = lsexp::sexp_find_int(f, "step").value_or(1);
  k.scale_from_kind = lsexp::sexp_find_int(f, "scale_from_kind").value_or(0) != 0;
  k.no_billboard = lsexp::sexp_find_int(f, "no_billboard").value_or(0) != 0;
  const SexpRef flags = lsexp::sexp_find_arg(f, "flags", 0);
  k.flags = lsexp::sexp_is_valid(flags) ? fx_table_uint(flags) : 0u;
}

void read_shot_look(SexpRef f, ShotLook& s) {
  s.billboard = lsexp::sexp_find_int(f, "billboard").value_or(0) != 0;
  s.model = lsexp::sexp_find_int(f, "model").value_or(-1);
  s.quad = lsexp::sexp_find_int(f, "quad").value_or(-1);
  // Only exactly 1 turns the flame on, whereas any nonzero billboard value counts as true.
  s.flame = lsexp::sexp_find_int(f, "flame").value_or(0) == 1;
  s.scale = fx_table_float(f, "scale");
  s.flame_z = fx_table_float(f, "flame_z");
  fx_table_floats(f, "flame_scale", s.flame_scale, 3);
}

// A form with an id: by its head, into the table; unknown heads and ids out
// of a fixed table's range are skipped.
void read_id_form(SexpRef f, std::string_view head, int32_t id, EffectsTable& t) {
  if (head == "particle") {
    grow_to(t.defs, id) = read_particle(f);
  } else if (head == "effect") {
    read_effect(f, grow_to(t.effects, id));
  } else if (head == "effect-set") {
    EffectSet& s = grow_to(t.effect_sets, id);
    read_int_list(f, "effects", s.effects);
    read_int_list(f, "sprites", s.sprites);
  } else if (head == "sprite-kind") {
    // An id of 12 or more fails this test, matches no later head either and so is dropped; the
    // array cannot grow as the vectors do.
    read_sprite_kind(f, grow_to(t.sprite_kinds, id));
  } else if (head == "flare-cell" && id < 12) {
    float r[4];
    fx_table_floats(f, "rect", r, 4);
    t.flare_cells[id] = {r[0], r[1], r[2], r[3]};
  } else if (head == "impact-fx") {
    ImpactEffect& e = grow_to(t.impact_fx, id);
    e.scale = fx_table_float(f, "scale");
    e.effect_set = lsexp::sexp_find_int(f, "effect_set").value_or(-1);
    e.mark = lsexp::sexp_find_int(f, "mark").value_or(0) != 0;
  } else if (head == "foot-landing" && id < 15) {
    read_ints(lsexp::sexp_find(f, "sets"), t.foot_landing[id].sets, 3);
  } else if (head == "shot-look") {
    read_shot_look(f, grow_to(t.shot_looks, id));
  } else if (head == "flare-piece") {
    FlarePiece& p = grow_to(t.flare_pieces, id);
    p.cell = lsexp::sexp_find_int(f, "cell").value_or(0);
    p.along = fx_table_float(f, "along");
    p.scale = fx_table_float(f, "scale");
    const SexpRef colour = lsexp::sexp_find_arg(f, "color", 0);
    p.color = lsexp::sexp_is_valid(colour) ? fx_table_uint(colour) : 0u;
  }
}

}  // namespace

void fx_table_floats(SexpRef form, std::string_view key, float* out, int n) {
  const SexpRef list = lsexp::sexp_find(form, key);
  SexpRef c = lsexp::sexp_arg(list, 0);
  for (int i = 0; i < n; ++i) {
    // A nested list takes up a position and reads 0, unlike in read_int_list, which skips it.
    out[i] = lsexp::sexp_is_valid(c) ? atom_float(c) : 0.0f;
    c = lsexp::sexp_next(c);
  }
}

float fx_table_float(SexpRef form, std::string_view key) {
  const SexpRef v = lsexp::sexp_find_arg(form, key, 0);
  return lsexp::sexp_is_valid(v) ? atom_float(v) : 0.0f;
}

int32_t fx_table_int(SexpRef form, std::string_view key) { return atom_int(lsexp::sexp_find_arg(form, key, 0)); }

uint32_t fx_table_uint(SexpRef atom) {
  if (!lsexp::sexp_is_valid(atom) || lsexp::sexp_is_list(atom)) return 0;
  const lsexp::SexpBase0Int r = lsexp::sexp_base0_int(lsexp::sexp_text(atom));
  // As strtoul: a negative number wraps, one past the range gives all ones.
  if (!r.in_range || r.value > int64_t{0xFFFFFFFF}) return 0xFFFFFFFFu;
  // The conversion is modulo 2^32: -1 gives 0xFFFFFFFF and -2 gives 0xFFFFFFFE.
  return static_cast<uint32_t>(r.value);
}

void fx_table_curve(SexpRef form, std::string_view key, std::vector<CurvePoint>& out) {
  out.clear();
  const SexpRef list = lsexp::sexp_find(form, key);
  if (!lsexp::sexp_is_valid(list)) return;
  for (SexpRef c = lsexp::sexp_next(lsexp::sexp_head(list)); lsexp::sexp_is_valid(c); c = lsexp::sexp_next(c)) {
    if (!lsexp::sexp_is_list(c)) continue;
    out.push_back({atom_float(lsexp::sexp_child(c, 0)), atom_float(lsexp::sexp_child(c, 1))});
  }
  // fx_curve_eval reports `held` on reaching this point and returns the y before it, so its own y
  // of 0 is never blended in.
  if (!out.empty() && !(out.back().x < 0.0f)) out.push_back({-1.0f, 0.0f});
}

// Empties the twelve key and curve lists and leaves the scalar fields as they are.
void fx_free_effect_def(EffectDef& def) {
  for (auto* keys : {&def.color_r, &def.color_g, &def.color_b, &def.alpha}) *keys = {};
  for (auto* curve : {&def.scale_curve, &def.force_b_curve, &def.force_a_curve, &def.rate_curve, &def.mass_curve,
                      &def.speed_curve, &def.speed_min_curve, &def.speed_max_curve})
    *curve = {};
}

// Assigning a fresh table also resets the fixed arrays, so values of an earlier load cannot show
// through where the new document has no form.
void fx_free_effect_defs(EffectsTable& table) {
  for (EffectDef& d : table.defs) fx_free_effect_def(d);
  table = EffectsTable{};
}

bool load_effects_table_doc(const lsexp::SexpDocument& doc, EffectsTable& out, std::string& error) {
  // Needed before reading because the effect and effect-set readers append and grow_to never
  // shrinks a list.
  fx_free_effect_defs(out);
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) {
    const SexpRef f = lsexp::sexp_doc_form(doc, i);
    const SexpRef head_atom = lsexp::sexp_head(f);
    // Stray atoms and forms whose head is itself a list have no name to dispatch on.
    if (!lsexp::sexp_is_list(f) || lsexp::sexp_is_list(head_atom)) continue;
    const std::string_view head = lsexp::sexp_text(head_atom);
    if (head == "lamp-glow-models") {
      read_ints(f, out.lamp_glow_models, 14);
    } else if (head == "lamp-glow-columns") {
      read_ints(f, out.lamp_glow_columns, 4);
    } else if (head == "arc-delays") {
      for (int k = 0; k < 16; ++k) {
        const SexpRef v = lsexp::sexp_arg(f, static_cast<uint32_t>(k));
        // Sixteen flat values fill the rows in order: k = 6 goes to [1][2].
        out.arc_delays[k / 4][k % 4] = lsexp::sexp_is_valid(v) ? atom_float(v) : 0.0f;
      }
    } else {
      const std::optional<int32_t> id = lsexp::sexp_find_int(f, "id");
      // The upper bound caps each vector at 256 entries, whatever id the file holds; the lower one
      // keeps grow_to's index valid.
      if (id && *id >= 0 && *id <= 255) read_id_form(f, head, *id, out);
    }
  }
  // Sizes are the highest id plus one, not a count of forms, so gaps pass. After success effect
  // ids 0 to 61 and set ids 0 to 78 can be indexed without a size test. On failure `out` keeps
  // what was read.
  if (out.defs.empty() || out.effects.size() < static_cast<size_t>(kFxMinEffects) ||
      out.effect_sets.size() < static_cast<size_t>(kFxMinEffectSets)) {
    error = std::string("tables/effects.sexp is incomplete") + kRunExtract;
    return false;
  }
  return true;
}

bool load_effects_table(const PackFile& core, EffectsTable& out, std::string& error) {
  // Cleared here as well as in the document loader, because a failed pack read returns before that
  // one runs.
  fx_free_effect_defs(out);
  lsexp::SexpDocument doc;
  if (!core.read_sexp_table("tables/effects.sexp", doc, error)) {
    // Added to the reader's own text, which is why the constant starts with a space.
    error += kRunExtract;
    return false;
  }
  return load_effects_table_doc(doc, out, error);
}
