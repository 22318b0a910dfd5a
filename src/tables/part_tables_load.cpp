/*
 * Reads the s-expression part tables out of a core pack and appends one row per matching form to
 * the vectors in PartTables and WeaponTables. The three functions at the end choose which of the
 * two is filled, and the readers above them do the work, one table file per call. A reader loads
 * its file into a local document, gathers a form's key lists in one step, then converts those
 * lists into fields. Rows are added to whatever the vectors already hold, so a second load into
 * the same tables would repeat them. The first reader to fail ends the load, and rows added before
 * that stay in the tables.
 */
#include "src/tables/part_tables_load.h"

#include "src/tables/fight_readers.h"

using namespace lsexp;
using namespace fight_tables;

namespace {

// The result is either null or the address of the caller's own document, so it must not outlive
// that local. Callers test it for null and return false, passing on the error string they handed
// in.
const SexpDocument* read_table(const PackFile& core, const char* file, SexpDocument& own, std::string& error) {
  return core.read_sexp_table(std::string("tables/") + file, own, error) ? &own : nullptr;
}

// (KEY id tune): id -1 when the key is missing.
[[gnu::always_inline]] inline void tables_read_part_pair(SexpRef pair, int32_t& id, int32_t& tune) {
  // When both values sit in neighbouring nodes, run is the index of the first, so the id is at run
  // and the tune at run + 1, with no links to follow. SEXP_NONE means they can't be read that way.
  const uint32_t run = sexp_args_in_run(pair, 0, 2);
  if (run != SEXP_NONE) {
    id = node_int_in_run(*pair.storage, run);
    tune = node_int_in_run(*pair.storage, run + 1);
    return;
  }
  // The general path follows the sibling link from the id to the tune. It also takes a missing
  // key, where the validity test on the pair itself gives the id -1; the tune has no such test of
  // its own.
  const SexpRef v = sexp_arg(pair, 0);
  id = sexp_is_valid(pair) ? node_int(v) : -1;
  tune = node_int(sexp_next(v));
}

// A curve from the found key, or from the fallback key's when the row has
// no list under the first.
void curve_or(SexpRef keyed, SexpRef fallback, LevelCurve& out) {
  // The choice rests on whether the first list is present, not on what it holds: a list full of
  // zeros still wins over the fallback.
  keyed_curve(sexp_is_valid(keyed) ? keyed : fallback, out);
}

// Each row is read by one of two routes that fill the same fields: by fixed offsets when its lists
// lie as kVantoorRow describes, or by a key search when they don't. The weapon list is tested
// separately, so a row that fails the first test can still have its four slots read by index.
bool tables_load_vantoor_presets(const PackFile& core, const char* file, std::string& error, PartTables& t) {
  SexpDocument own;
  const SexpDocument* doc = read_table(core, file, own, error);
  if (!doc) return false;
  // The form count is an upper bound if other kinds of form are in the file, and the present size
  // is added because rows are appended after existing ones.
  t.presets.reserve(t.presets.size() + doc->forms.size());
  for_each_form(*doc, "vantoor", [&](SexpRef row) {
    // 1,191 rows of eight keys: one walk along each row and its weapons.
    static const RowKeys<7> kKeys({"body", "leg", "chip", "weapon", "color", "sticker", "option"});
    static const RowKeys<4> kSlots({"arm_a", "arm_b", "back_a", "back_b"});
    const ParseStorage& st = *row.storage;
    // Filled in place: a row built on the stack and copied in was read back
    // in wide loads over the narrow stores just made, which the store
    // buffer can't forward.
    BuildParts& b = t.presets.emplace_back();
    // Numbered in kKeys' order, so 3 is the weapon list, 4 color, 5 sticker and 6 option. The
    // fixed-offset route fills entry 3 alone and returns before the others would be read.
    SexpRef found[7];
    // This test is what makes the index arithmetic below valid. A table with reordered or resized
    // lists fails it and goes through the key search, so no offset is applied to a row of another
    // shape.
    const bool in_layout = keyed_spans_in_order<kVantoorRow>(row);
    if (in_layout) {
      // Value 0 of a key's list, two nodes past it.
      const auto value = [&](uint32_t offset) { return static_cast<uint32_t>(row.index) + offset + 2; };
      // Takes the node index of the id and expects the tune right after it. With a row at node 100
      // and a list at offset 5, value gives 107, so the id is read from 107 and the tune from 108.
      const auto pair = [&](uint32_t at, int32_t& id, int32_t& tune) {
        id = node_int_in_run(st, at);
        tune = node_int_in_run(st, at + 1);
      };
      pair(value(span_at(kVantoorRow, "body")), b.body, b.body_tune);
      pair(value(span_at(kVantoorRow, "leg")), b.leg, b.leg_tune);
      pair(value(span_at(kVantoorRow, "chip")), b.chip, b.chip_tune);
      // No 2 is added here, unlike the pairs above: the ref has to name the weapon list itself,
      // because the slot reading below does its own stepping inside it.
      found[3] = SexpRef{row.storage, row.index + static_cast<int32_t>(span_at(kVantoorRow, "weapon"))};
    } else {
      kKeys.find(row, found);
      tables_read_part_pair(found[0], b.body, b.body_tune);
      tables_read_part_pair(found[1], b.leg, b.leg_tune);
      tables_read_part_pair(found[2], b.chip, b.chip_tune);
    }
    // The four pairs in order, as the tables hold them: read by index.
    if (keyed_spans_in_order<kWeaponSlots>(found[3])) {
      // From the weapon list's node, +1 is its key, +2 the arm_a list, +3 that list's key and +4
      // its id. A slot takes four nodes (list, key, id, tune), hence the stride of 4: arm_a is at
      // +4 and +5, arm_b at +8 and +9, back_a at +12 and +13, back_b at +16 and +17.
      const uint32_t at = static_cast<uint32_t>(found[3].index) + 4;  // arm_a's first value
      for (uint32_t k = 0; k < 4; ++k) {
        b.weapon[k] = node_int_in_run(st, at + 4 * k);
        b.weapon_tune[k] = node_int_in_run(st, at + 4 * k + 1);
      }
    } else {
      SexpRef slots[4];
      // kSlots names the slots in the same order as the fixed layout, so index k means the same
      // slot on both routes. Changing one order without the other would swap weapons between
      // slots.
      kSlots.find(found[3], slots);
      for (int k = 0; k < 4; ++k) tables_read_part_pair(slots[k], b.weapon[k], b.weapon_tune[k]);
    }
    // The rest of the fixed-offset route. The base c already includes the 2 that steps over a
    // list's node and key, so adding a key's offset lands on its first value; the ten options
    // follow one another from there.
    if (in_layout) {
      const uint32_t c = static_cast<uint32_t>(row.index) + 2;
      b.color = node_int_in_run(st, c + span_at(kVantoorRow, "color"));
      b.sticker = node_int_in_run(st, c + span_at(kVantoorRow, "sticker"));
      for (uint32_t k = 0; k < 10; ++k) b.option[k] = node_int_in_run(st, c + span_at(kVantoorRow, "option") + k);
      // Leaves the lambda for this row, not the load: the walk goes on to the next form.
      return;
    }
    b.color = keyed_int(found[4]);
    b.sticker = keyed_int(found[5]);
    const SexpRef options = found[6];
    // The options get their own test for neighbouring nodes, since a row out of layout may still
    // hold its ten values in one run.
    if (const uint32_t run = sexp_args_in_run(options, 0, 10); run != SEXP_NONE) {
      for (int k = 0; k < 10; ++k) b.option[k] = node_int_in_run(st, run + k);
    } else if (sexp_is_valid(options)) {
      // Values that aren't in one run are reached by their sibling links, and ten steps are taken
      // whatever the list's length.
      SexpRef o = sexp_arg(options, 0);
      for (int k = 0; k < 10; ++k, o = sexp_next(o)) b.option[k] = node_int(o);
    } else {
      // Without an option list all ten entries are set to -1, the same mark a missing part pair
      // gets for its id.
      for (int k = 0; k < 10; ++k) b.option[k] = -1;
    }
  });
  return true;
}

// The keys a WeaponRow is filled from. They are the 37 of kWeaponRow less id, name, maker and
// price, which are passed over. Fields look their key up by name, so the order here is free, but
// the count of 33 is repeated in the offsets, the key set and the found array and must change in
// all of them.
constexpr std::array<std::string_view, 33> kWeaponKeys = {
    "geometry",      "weight",        "behavior",     "delivery",         "lock_rule",
    "impact",        "impact_alt",    "impact_fx",    "muzzle_fx",        "shot_model",
    "elevation_deg", "refire_frames", "shot_life",    "shot_speed",       "beam_length",
    "beam_rate",     "spread_deg",    "turn_min_deg", "turn_deg",         "shots_min",
    "shots",         "damage_min",    "damage",       "blast_radius_end", "blast_radius_start",
    "impact_frames", "impact_damage", "resource_min", "resource",         "recharge_frames",
    "stagger",       "knockback",     "break_chance"};

// The row as the tables hold it (the notes after behavior and delivery
// included): its key lists then lie at fixed offsets.
constexpr std::array<KeyedSpan, 37> kWeaponRow = {{{"id", 1, 3},
                                                   {"name", 1, 3},
                                                   {"maker", 2, 4},
                                                   {"geometry", 1, 3},
                                                   {"weight", 0, 9},
                                                   {"behavior", 2, 4},
                                                   {"delivery", 2, 4},
                                                   {"lock_rule", 1, 3},
                                                   {"impact", 1, 3},
                                                   {"impact_alt", 1, 3},
                                                   {"muzzle_fx", 1, 3},
                                                   {"shot_model", 1, 3},
                                                   {"impact_fx", 1, 3},
                                                   {"elevation_deg", 1, 3},
                                                   {"refire_frames", 1, 3},
                                                   {"shot_life", 1, 3},
                                                   {"shot_speed", 1, 3},
                                                   {"beam_length", 1, 3},
                                                   {"beam_rate", 1, 3},
                                                   {"spread_deg", 1, 3},
                                                   {"turn_min_deg", 1, 3},
                                                   {"turn_deg", 0, 9},
                                                   {"shots_min", 1, 3},
                                                   {"shots", 0, 9},
                                                   {"damage_min", 1, 3},
                                                   {"damage", 0, 9},
                                                   {"blast_radius_end", 0, 9},
                                                   {"blast_radius_start", 1, 3},
                                                   {"impact_frames", 0, 9},
                                                   {"impact_damage", 0, 9},
                                                   {"resource_min", 1, 3},
                                                   {"resource", 0, 9},
                                                   {"recharge_frames", 0, 9},
                                                   {"stagger", 0, 9},
                                                   {"knockback", 0, 9},
                                                   {"break_chance", 0, 9},
                                                   {"price", 0, 9}}};

// Each read key's offset in kWeaponRow, in kWeaponKeys' order.
constexpr std::array<uint32_t, 33> kWeaponAt = []<size_t... K>(std::index_sequence<K...>) consteval {
  // Worked out at compile time, so reading a row in layout costs one addition per key. The index
  // sequence must be as long as the array: a shorter one would still compile and leave the last
  // offsets at 0, which points at the row itself.
  return std::array<uint32_t, 33>{span_at(kWeaponRow, kWeaponKeys[K])...};
}
(std::make_index_sequence<33>{});

// 33 keys a row: at the layout's offsets when the row is laid out as the
// tables hold it (the same lists the key walk finds, each key there once),
// else found in one walk rather than a key index built per row. Both read
// the found lists alike. Filled in place, as the presets.
void tables_read_weapon_row(SexpRef r, WeaponRow& w) {
  // Static, so the key set is built on the first row and reused for later ones.
  static const RowKeys<33> kKeys(kWeaponKeys);
  SexpRef f[33];
  if (keyed_spans_in_order<kWeaponRow>(r)) {
    // Entry k is the list for kWeaponKeys[k], just as the search below numbers its results, which
    // lets the field reads that follow ignore which route was taken.
    for (size_t k = 0; k < 33; ++k) f[k] = SexpRef{r.storage, r.index + static_cast<int32_t>(kWeaponAt[k])};
  } else {
    kKeys.find(r, f);
  }
  // The reader has to suit the field: keyed_int and keyed_fixed return one value, while
  // keyed_curve writes into the LevelCurve it is given. key_at ties each field to its key by name
  // rather than by a position that could drift.
  w.geometry = keyed_int(f[key_at(kWeaponKeys, "geometry")]);
  keyed_curve(f[key_at(kWeaponKeys, "weight")], w.weight);
  w.behavior = keyed_int(f[key_at(kWeaponKeys, "behavior")]);
  w.delivery = keyed_int(f[key_at(kWeaponKeys, "delivery")]);
  w.lock_rule = keyed_int(f[key_at(kWeaponKeys, "lock_rule")]);
  w.impact = keyed_int(f[key_at(kWeaponKeys, "impact")]);
  w.impact_alt = keyed_int(f[key_at(kWeaponKeys, "impact_alt")]);
  w.impact_fx = keyed_int(f[key_at(kWeaponKeys, "impact_fx")]);
  w.muzzle_fx = keyed_int(f[key_at(kWeaponKeys, "muzzle_fx")]);
  w.shot_model = keyed_int(f[key_at(kWeaponKeys, "shot_model")]);
  w.elevation_deg = keyed_int(f[key_at(kWeaponKeys, "elevation_deg")]);
  w.refire_frames = keyed_int(f[key_at(kWeaponKeys, "refire_frames")]);
  w.shot_life = keyed_int(f[key_at(kWeaponKeys, "shot_life")]);
  w.shot_speed = keyed_fixed(f[key_at(kWeaponKeys, "shot_speed")]);
  w.beam_length = keyed_fixed(f[key_at(kWeaponKeys, "beam_length")]);
  w.beam_rate = keyed_fixed(f[key_at(kWeaponKeys, "beam_rate")]);
  w.spread_deg = keyed_int(f[key_at(kWeaponKeys, "spread_deg")]);
  w.turn_min_deg = keyed_fixed(f[key_at(kWeaponKeys, "turn_min_deg")]);
  keyed_curve(f[key_at(kWeaponKeys, "turn_deg")], w.turn_deg);
  w.shots_min = keyed_int(f[key_at(kWeaponKeys, "shots_min")]);
  keyed_curve(f[key_at(kWeaponKeys, "shots")], w.shots);
  w.damage_min = keyed_int(f[key_at(kWeaponKeys, "damage_min")]);
  keyed_curve(f[key_at(kWeaponKeys, "damage")], w.damage);
  keyed_curve(f[key_at(kWeaponKeys, "blast_radius_end")], w.blast_radius_end);
  w.blast_radius_start = keyed_int(f[key_at(kWeaponKeys, "blast_radius_start")]);
  keyed_curve(f[key_at(kWeaponKeys, "impact_frames")], w.impact_frames);
  keyed_curve(f[key_at(kWeaponKeys, "impact_damage")], w.impact_damage);
  w.resource_min = keyed_int(f[key_at(kWeaponKeys, "resource_min")]);
  keyed_curve(f[key_at(kWeaponKeys, "resource")], w.resource);
  keyed_curve(f[key_at(kWeaponKeys, "recharge_frames")], w.recharge_frames);
  keyed_curve(f[key_at(kWeaponKeys, "stagger")], w.stagger);
  keyed_curve(f[key_at(kWeaponKeys, "knockback")], w.knockback);
  keyed_curve(f[key_at(kWeaponKeys, "break_chance")], w.break_chance);
}

// The part and weapon loads read bodies, legs, weapons, chips and options
// alike; each table is walked once for whichever of the two is asked for
// (the one not asked for is null), so the fight's load, which asks for both,
// walks each row once.
struct PartSinks {
  // With both pointers set, one form feeds both tables, so entries at the same index describe the
  // same part as long as the vectors started out equally long.
  PartTables* parts;
  WeaponTables* weapons;
};

// One file serves two tables: class and weight go to the part tables, durability to the weapon
// tables. Every body form adds an entry to each table asked for, which keeps the durability list
// in step with the forms.
bool read_bodies(const PackFile& core, PartSinks s, std::string& error) {
  SexpDocument own;
  const SexpDocument* doc = read_table(core, "bodies.sexp", own, error);
  if (!doc) return false;
  static constexpr std::array<std::string_view, 3> kBodyKeys = {"body_class", "weight", "durability"};
  static const RowKeys<3> kBodyRow(kBodyKeys);
  for_each_form(*doc, "body", [&](SexpRef row) {
    SexpRef f[3];
    kBodyRow.find(row, f);
    if (s.parts) {
      FightBodyRow& b = s.parts->bodies.emplace_back();
      b.body_class = keyed_int(f[key_at(kBodyKeys, "body_class")]);
      keyed_curve(f[key_at(kBodyKeys, "weight")], b.weight);
    }
    if (s.weapons) keyed_curve(f[key_at(kBodyKeys, "durability")], s.weapons->body_durability.emplace_back());
  });
  return true;
}

// Works as read_bodies does, with durability alone going to the weapon tables. Three of the
// movement curves may stand under either of two keys.
bool read_legs(const PackFile& core, PartSinks s, std::string& error) {
  SexpDocument own;
  const SexpDocument* doc = read_table(core, "legs.sexp", own, error);
  if (!doc) return false;
  static constexpr std::array<std::string_view, 15> kLegKeys = {
      "geometry",   "speed",     "jump",       "turn_deg",         "response_a",
      "weight",     "capacity",  "landing",    "knockback_resist", "dodge_ground",
      "response_b", "dodge_air", "response_c", "slide_decay",      "durability"};
  static const RowKeys<15> kLegRow(kLegKeys);
  for_each_form(*doc, "leg", [&](SexpRef row) {
    SexpRef f[15];
    kLegRow.find(row, f);
    if (s.parts) {
      FightLegRow& l = s.parts->legs.emplace_back();
      l.geometry = keyed_int(f[key_at(kLegKeys, "geometry")]);
      keyed_curve(f[key_at(kLegKeys, "speed")], l.speed);
      keyed_curve(f[key_at(kLegKeys, "jump")], l.jump);
      // Uses turn_deg when the row has that list, otherwise response_a. The two dodge curves below
      // pair with response_b and response_c in the same way.
      curve_or(f[key_at(kLegKeys, "turn_deg")], f[key_at(kLegKeys, "response_a")], l.turn_deg);
      keyed_curve(f[key_at(kLegKeys, "weight")], l.weight);
      keyed_curve(f[key_at(kLegKeys, "capacity")], l.capacity);
      keyed_curve(f[key_at(kLegKeys, "landing")], l.landing);
      keyed_curve(f[key_at(kLegKeys, "knockback_resist")], l.knockback_resist);
      curve_or(f[key_at(kLegKeys, "dodge_ground")], f[key_at(kLegKeys, "response_b")], l.dodge_ground);
      curve_or(f[key_at(kLegKeys, "dodge_air")], f[key_at(kLegKeys, "response_c")], l.dodge_air);
      l.slide_decay = keyed_fixed(f[key_at(kLegKeys, "slide_decay")]);
    }
    if (s.weapons) keyed_curve(f[key_at(kLegKeys, "durability")], s.weapons->leg_durability.emplace_back());
  });
  return true;
}

// Arm or back weapons: the weight curves, or the weapon rows (whose weight
// is the same curve).
bool read_weapons(const PackFile& core, const char* file, std::vector<LevelCurve>* weights,
                  std::vector<WeaponRow>* rows, std::string& error) {
  SexpDocument own;
  const SexpDocument* doc = read_table(core, file, own, error);
  if (!doc) return false;
  // With rows given, weights is optional; without rows, weights must not be null, because the
  // other branch writes through it unchecked. The callers pass weights alone, rows alone, or both.
  if (rows) {
    rows->reserve(rows->size() + doc->forms.size());
    for_each_form(*doc, "weapon", [&](SexpRef row) {
      // The new row is filled completely before its weight is copied from rows->back(), so the two
      // vectors gain matching entries without the weight list being read twice.
      tables_read_weapon_row(row, rows->emplace_back());
      if (weights) weights->push_back(rows->back().weight);
    });
  } else {
    // Just one key is wanted here, so it is looked up directly instead of gathering all 33 lists.
    for_each_form(*doc, "weapon", [&](SexpRef row) { weights->push_back(read_curve(row, "weight")); });
  }
  return true;
}

// The weight goes to the part tables and the other ten keys to the weapon tables.
bool read_chips(const PackFile& core, PartSinks s, std::string& error) {
  SexpDocument own;
  const SexpDocument* doc = read_table(core, "chips.sexp", own, error);
  if (!doc) return false;
  static constexpr std::array<std::string_view, 11> kChipKeys = {
      "lock_kind_a", "lock_range_a", "lock_rate",     "lock_kind_b",  "lock_range_b", "lock_time",
      "lock_hit",    "crit_chance",  "shield_chance", "break_resist", "weight"};
  static const RowKeys<11> kChipRow(kChipKeys);
  for_each_form(*doc, "chip", [&](SexpRef r) {
    SexpRef f[11];
    kChipRow.find(r, f);
    if (s.parts) keyed_curve(f[key_at(kChipKeys, "weight")], s.parts->chip_weights.emplace_back());
    // Comes after the weight is stored and before a ChipRow is added, so a load of parts alone
    // gets the weights and creates no chip rows. It ends this form only.
    if (!s.weapons) return;
    ChipRow& c = s.weapons->chips.emplace_back();
    c.lock_kind_a = keyed_int(f[key_at(kChipKeys, "lock_kind_a")]);
    keyed_curve(f[key_at(kChipKeys, "lock_range_a")], c.lock_range_a);
    c.lock_rate = keyed_int(f[key_at(kChipKeys, "lock_rate")]);
    c.lock_kind_b = keyed_int(f[key_at(kChipKeys, "lock_kind_b")]);
    keyed_curve(f[key_at(kChipKeys, "lock_range_b")], c.lock_range_b);
    c.lock_time = keyed_int(f[key_at(kChipKeys, "lock_time")]);
    keyed_curve(f[key_at(kChipKeys, "lock_hit")], c.lock_hit);
    keyed_curve(f[key_at(kChipKeys, "crit_chance")], c.crit_chance);
    keyed_curve(f[key_at(kChipKeys, "shield_chance")], c.shield_chance);
    keyed_curve(f[key_at(kChipKeys, "break_resist")], c.break_resist);
  });
  return true;
}

// Splits its keys as read_chips does, but an option's weight is a single fixed value, not a curve.
bool read_options(const PackFile& core, PartSinks s, std::string& error) {
  SexpDocument own;
  const SexpDocument* doc = read_table(core, "options.sexp", own, error);
  if (!doc) return false;
  static constexpr std::array<std::string_view, 7> kOptionKeys = {
      "durability", "crit_chance", "break_resist", "laser_reduction", "camo_frames", "camo_recharge", "weight"};
  static const RowKeys<7> kOptionRow(kOptionKeys);
  for_each_form(*doc, "option", [&](SexpRef r) {
    SexpRef f[7];
    kOptionRow.find(r, f);
    if (s.parts) s.parts->option_weights.push_back(keyed_fixed(f[key_at(kOptionKeys, "weight")]));
    if (!s.weapons) return;
    OptionRow o;
    o.durability = keyed_int(f[key_at(kOptionKeys, "durability")]);
    o.crit_chance = keyed_fixed(f[key_at(kOptionKeys, "crit_chance")]);
    o.break_resist = keyed_fixed(f[key_at(kOptionKeys, "break_resist")]);
    o.laser_reduction = keyed_int(f[key_at(kOptionKeys, "laser_reduction")]);
    o.camo_frames = keyed_int(f[key_at(kOptionKeys, "camo_frames")]);
    o.camo_recharge = keyed_int(f[key_at(kOptionKeys, "camo_recharge")]);
    s.weapons->options.push_back(o);
  });
  return true;
}

// The part tables' reads in their order, each also filling the weapon
// tables when asked; then the part tables' check.
bool load_part_tables(PartTables& t, WeaponTables* weapons, const PackFile& core, std::string& error) {
  // The part tables are always filled on this path; a null weapons pointer makes the shared
  // readers skip the weapon half.
  const PartSinks s{&t, weapons};
  // The chain stops at the first reader that returns false, leaving that reader's error in place
  // and later files unread.
  if (!read_bodies(core, s, error) || !read_legs(core, s, error) ||
      !read_weapons(core, "arm_weapons.sexp", &t.arm_weights, weapons ? &weapons->arm : nullptr, error) ||
      !read_weapons(core, "back_weapons.sexp", &t.back_weights, weapons ? &weapons->back : nullptr, error) ||
      !read_chips(core, s, error) || !read_options(core, s, error) ||
      !tables_load_vantoor_presets(core, "vantoors.sexp", error, t))
    return false;
  // Catches files that were read without trouble but held no matching forms. Weapon weights, chips
  // and options aren't tested here, so a load can succeed with those empty.
  if (t.bodies.empty() || t.legs.empty() || t.presets.empty()) {
    error = "part tables empty in the core pack";
    return false;
  }
  return true;
}

// Looks at the two weapon lists alone. Empty chip, option or durability lists pass, so code that
// indexes them can't take this check as proof that they have entries.
bool check_weapon_tables(const WeaponTables& t, std::string& error) {
  if (t.arm.empty() || t.back.empty()) {
    error = "weapon tables missing in the core pack";
    return false;
  }
  return true;
}

}  // namespace

// The null weapons pointer also keeps read_weapons on its short branch, which gathers weight
// curves and builds no weapon rows.
bool tables_load_part_tables(PartTables& t, const PackFile& core, std::string& error) {
  return load_part_tables(t, nullptr, core, error);
}

// Presets aren't loaded on this path, and no separate weight lists are kept, though each WeaponRow
// still carries its own weight. The readers fill different vectors, so their order decides only
// which failure is reported first.
bool tables_load_weapon_tables(WeaponTables& t, const PackFile& core, std::string& error) {
  const PartSinks s{nullptr, &t};
  return read_weapons(core, "arm_weapons.sexp", nullptr, &t.arm, error) &&
         read_weapons(core, "back_weapons.sexp", nullptr, &t.back, error) && read_chips(core, s, error) &&
         read_options(core, s, error) && read_bodies(core, s, error) && read_legs(core, s, error) &&
         check_weapon_tables(t, error);
}

// Fills both tables from a single read of each file, where calling the two loads above in turn
// would read all but the preset file twice. The weapon check runs after the part tables have
// passed theirs, so a false result can still leave both tables filled.
bool tables_load_part_and_weapon_tables(PartTables& parts, WeaponTables& weapons, const PackFile& core,
                                        std::string& error) {
  return load_part_tables(parts, &weapons, core, error) && check_weapon_tables(weapons, error);
}
