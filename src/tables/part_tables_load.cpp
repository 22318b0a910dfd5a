#include "src/tables/part_tables_load.h"

#include "src/tables/fight_readers.h"

using namespace lsexp;
using namespace fight_tables;

namespace {

const SexpDocument* read_table(const PackFile& core, const char* file, SexpDocument& own, std::string& error) {
  return read_pack_table(core, std::string("tables/") + file, own, error);
}

bool tables_load_part_weights(const PackFile& core, const char* file, const char* head, std::string& error,
                              std::vector<LevelCurve>& out) {
  SexpDocument own;
  const SexpDocument* doc = read_table(core, file, own, error);
  if (!doc) return false;
  for_each_form(*doc, head, [&](SexpRef row) { out.push_back(read_curve(row, "weight")); });
  return true;
}

// (KEY id tune): id -1 when the key is missing.
void tables_read_part_pair(SexpRef pair, int32_t& id, int32_t& tune) {
  const SexpRef v = sexp_arg(pair, 0);
  id = sexp_is_valid(pair) ? node_int(v) : -1;
  tune = node_int(sexp_next(v));
}

// A curve from the key, or from the fallback key when the row has no list
// under the first.
LevelCurve curve_or(SexpRef row, std::string_view key, std::string_view fallback) {
  return sexp_is_valid(sexp_find(row, key)) ? read_curve(row, key) : read_curve(row, fallback);
}

bool tables_load_vantoor_presets(const PackFile& core, const char* file, std::string& error, PartTables& t) {
  SexpDocument own;
  const SexpDocument* doc = read_table(core, file, own, error);
  if (!doc) return false;
  for_each_form(*doc, "vantoor", [&](SexpRef row) {
    // 1,191 rows of eight keys: one walk along each row and its weapons.
    static const std::string_view kKeys[] = {"body", "leg", "chip", "weapon", "color", "sticker", "option"};
    static const std::string_view kSlots[] = {"arm_a", "arm_b", "back_a", "back_b"};
    SexpRef found[7], slots[4];
    find_keys(row, kKeys, found);
    find_keys(found[3], kSlots, slots);
    BuildParts b;
    tables_read_part_pair(found[0], b.body, b.body_tune);
    tables_read_part_pair(found[1], b.leg, b.leg_tune);
    tables_read_part_pair(found[2], b.chip, b.chip_tune);
    for (int k = 0; k < 4; ++k) tables_read_part_pair(slots[k], b.weapon[k], b.weapon_tune[k]);
    b.color = node_int(sexp_arg(found[4], 0));
    b.sticker = node_int(sexp_arg(found[5], 0));
    const SexpRef options = found[6];
    SexpRef o = sexp_arg(options, 0);
    for (int k = 0; k < 10; ++k, o = sexp_next(o)) b.option[k] = sexp_is_valid(options) ? node_int(o) : -1;
    t.presets.push_back(b);
  });
  return true;
}

WeaponRow tables_read_weapon_row(SexpRef r) {
  WeaponRow w;
  w.geometry = row_int(r, "geometry");
  w.weight = read_curve(r, "weight");
  w.behavior = row_int(r, "behavior");
  w.delivery = row_int(r, "delivery");
  w.lock_rule = row_int(r, "lock_rule");
  w.impact = row_int(r, "impact");
  w.impact_alt = row_int(r, "impact_alt");
  w.impact_fx = row_int(r, "impact_fx");
  w.muzzle_fx = row_int(r, "muzzle_fx");
  w.shot_model = row_int(r, "shot_model");
  w.elevation_deg = row_int(r, "elevation_deg");
  w.refire_frames = row_int(r, "refire_frames");
  w.shot_life = row_int(r, "shot_life");
  w.shot_speed = row_fixed(r, "shot_speed");
  w.beam_length = row_fixed(r, "beam_length");
  w.beam_rate = row_fixed(r, "beam_rate");
  w.spread_deg = row_int(r, "spread_deg");
  w.turn_min_deg = row_fixed(r, "turn_min_deg");
  w.turn_deg = read_curve(r, "turn_deg");
  w.shots_min = row_int(r, "shots_min");
  w.shots = read_curve(r, "shots");
  w.damage_min = row_int(r, "damage_min");
  w.damage = read_curve(r, "damage");
  w.blast_radius_end = read_curve(r, "blast_radius_end");
  w.blast_radius_start = row_int(r, "blast_radius_start");
  w.impact_frames = read_curve(r, "impact_frames");
  w.impact_damage = read_curve(r, "impact_damage");
  w.resource_min = row_int(r, "resource_min");
  w.resource = read_curve(r, "resource");
  w.recharge_frames = read_curve(r, "recharge_frames");
  w.stagger = read_curve(r, "stagger");
  w.knockback = read_curve(r, "knockback");
  w.break_chance = read_curve(r, "break_chance");
  return w;
}

bool load_weapon_rows(const PackFile& core, const char* file, std::vector<WeaponRow>& out, std::string& error) {
  SexpDocument own;
  const SexpDocument* doc = read_table(core, file, own, error);
  if (!doc) return false;
  for_each_form(*doc, "weapon", [&](SexpRef row) { out.push_back(tables_read_weapon_row(row)); });
  return true;
}

bool load_durability(const PackFile& core, const char* file, const char* head, std::vector<LevelCurve>& out,
                     std::string& error) {
  SexpDocument own;
  const SexpDocument* doc = read_table(core, file, own, error);
  if (!doc) return false;
  for_each_form(*doc, head, [&](SexpRef row) { out.push_back(read_curve(row, "durability")); });
  return true;
}

}  // namespace

bool tables_load_part_tables(PartTables& t, const PackFile& core, std::string& error) {
  SexpDocument own;
  const SexpDocument* doc = read_table(core, "bodies.sexp", own, error);
  if (!doc) return false;
  for_each_form(*doc, "body", [&](SexpRef row) {
    t.bodies.push_back({row_int(row, "body_class"), read_curve(row, "weight")});
  });
  doc = read_table(core, "legs.sexp", own, error);
  if (!doc) return false;
  for_each_form(*doc, "leg", [&](SexpRef row) {
    FightLegRow l;
    l.geometry = row_int(row, "geometry");
    l.speed = read_curve(row, "speed");
    l.jump = read_curve(row, "jump");
    l.turn_deg = curve_or(row, "turn_deg", "response_a");
    l.weight = read_curve(row, "weight");
    l.capacity = read_curve(row, "capacity");
    l.landing = read_curve(row, "landing");
    l.knockback_resist = read_curve(row, "knockback_resist");
    l.dodge_ground = curve_or(row, "dodge_ground", "response_b");
    l.dodge_air = curve_or(row, "dodge_air", "response_c");
    l.slide_decay = row_fixed(row, "slide_decay");
    t.legs.push_back(l);
  });
  if (!tables_load_part_weights(core, "arm_weapons.sexp", "weapon", error, t.arm_weights)) return false;
  if (!tables_load_part_weights(core, "back_weapons.sexp", "weapon", error, t.back_weights)) return false;
  if (!tables_load_part_weights(core, "chips.sexp", "chip", error, t.chip_weights)) return false;
  doc = read_table(core, "options.sexp", own, error);
  if (!doc) return false;
  for_each_form(*doc, "option", [&](SexpRef row) { t.option_weights.push_back(row_fixed(row, "weight")); });
  if (!tables_load_vantoor_presets(core, "vantoors.sexp", error, t)) return false;
  if (t.bodies.empty() || t.legs.empty() || t.presets.empty()) {
    error = "part tables empty in the core pack";
    return false;
  }
  return true;
}

bool tables_load_weapon_tables(WeaponTables& t, const PackFile& core, std::string& error) {
  if (!load_weapon_rows(core, "arm_weapons.sexp", t.arm, error)) return false;
  if (!load_weapon_rows(core, "back_weapons.sexp", t.back, error)) return false;
  SexpDocument own;
  const SexpDocument* doc = read_table(core, "chips.sexp", own, error);
  if (!doc) return false;
  for_each_form(*doc, "chip", [&](SexpRef r) {
    ChipRow c;
    c.lock_kind_a = row_int(r, "lock_kind_a");
    c.lock_range_a = read_curve(r, "lock_range_a");
    c.lock_rate = row_int(r, "lock_rate");
    c.lock_kind_b = row_int(r, "lock_kind_b");
    c.lock_range_b = read_curve(r, "lock_range_b");
    c.lock_time = row_int(r, "lock_time");
    c.lock_hit = read_curve(r, "lock_hit");
    c.crit_chance = read_curve(r, "crit_chance");
    c.shield_chance = read_curve(r, "shield_chance");
    c.break_resist = read_curve(r, "break_resist");
    t.chips.push_back(c);
  });
  doc = read_table(core, "options.sexp", own, error);
  if (!doc) return false;
  for_each_form(*doc, "option", [&](SexpRef r) {
    OptionRow o;
    o.durability = row_int(r, "durability");
    o.crit_chance = row_fixed(r, "crit_chance");
    o.break_resist = row_fixed(r, "break_resist");
    o.laser_reduction = row_int(r, "laser_reduction");
    o.camo_frames = row_int(r, "camo_frames");
    o.camo_recharge = row_int(r, "camo_recharge");
    t.options.push_back(o);
  });
  if (!load_durability(core, "bodies.sexp", "body", t.body_durability, error)) return false;
  if (!load_durability(core, "legs.sexp", "leg", t.leg_durability, error)) return false;
  if (t.arm.empty() || t.back.empty()) {
    error = "weapon tables missing in the core pack";
    return false;
  }
  return true;
}
