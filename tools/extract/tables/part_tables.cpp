/*
 * Describes the part tables as data and hands them to shared writers. A RecordTable gives a
 * table's file name, row head, address, stride and row count, and a FieldSpec array gives the key,
 * offset and kind of each value in a record. cook_table_write_parts passes these pairs to
 * cook_table_write_records, leaves the weapons to cook_weapon_columns and sends colours and
 * stickers through cook_table_write_paint. A layout change is thus made in the arrays, and the
 * offsets, strides and counts must agree with the executable.
 */
#include "tools/extract/tables/part_tables.h"

#include <iterator>

#include "tools/extract/tables/table_fields_internal.h"
#include "tools/extract/tables/weapon_tables.h"

// The header's extern declaration gives this const pointer external linkage, so the weapon tables
// can share it. As an example of the rule, base 100, at_mid 20, at_max 50 and mid 50 give 120 at
// tune 50 and 150 at tune 99; with negative -1, tune -50 gives 80.
const char* const PART_CURVE_LINE =
    "a curve is (curve base at_mid at_max mid negative): at_mid and at_max are added to base, at |tune| mid and 99, "
    "linear between (docs/tables.md); a negative tune scales the addition by negative";
const char* const PART_UNITS_LINE =
    "weights in hundredths of a ton, prices in units of 10 NY (the game's money), frames at 60 Hz";

namespace {

// The position is the class value, so the order is fixed by the console data. A new name needs a
// higher count: too many names don't compile, while too few leave null pointers that note_of would
// return.
const char* const kBodyClasses[BODY_CLASS_COUNT] = {"hl", "ph", "ae", "tl", "tr", "cg", "dr", "object"};
const char* const kLegClasses[LEG_CLASS_COUNT] = {
    "hl_2leg",    "hl_4leg",    "hl_2roller", "hl_4roller", "hl_hover", "ph_2leg",  "ph_4leg",
    "ph_6leg",    "ph_3roller", "ph_6roller", "ph_hover",   "ae_2leg",  "ae_4leg",  "ae_2roller",
    "ae_4roller", "ae_6roller", "ae_hover",   "tl_4leg",    "tr_hover", "cg_hover", "dr_3roller"};

const char* note_of(int64_t value, const char* const* names, int32_t count) {
  // The unsigned cast lets one comparison reject both ends: -1 becomes a huge number and fails
  // just as a value equal to count does.
  return static_cast<uint64_t>(value) < static_cast<uint64_t>(count) ? names[value] : "unknown";
}

using K = FieldKind;

// The offset beside K::id is only a filler, since the name pointer sits at 0. An int or float
// curve takes 16 bytes and a short curve 8, so price at 0x30 ends at 0x40, the 64-byte stride.
const FieldSpec kBody[] = {
    {"id", 0, K::id},
    {"name", 0x00, K::name},
    {"body_class", 0x04, K::body_class_s8},
    {"durability", 0x08, K::int_curve},
    {"weight", 0x18, K::float_curve},
    {"sockets", 0x28, K::short_curve},
    {"price", 0x30, K::int_curve},
};

// The maker uses the same class names as body_class above but is a 32-bit value here, where the
// body record has a signed byte. The last field ends at 0xC0, the stride of 192.
const FieldSpec kLeg[] = {
    {"id", 0, K::id},
    {"name", 0x00, K::name},
    {"maker", 0x04, K::body_class_s32},
    {"geometry", 0x08, K::leg_class_s32},
    {"durability", 0x0C, K::int_curve},
    {"speed", 0x1C, K::float_curve},
    {"jump", 0x2C, K::float_curve},
    {"turn_deg", 0x3C, K::float_curve},
    {"weight", 0x4C, K::float_curve},
    {"capacity", 0x5C, K::float_curve},
    {"landing", 0x6C, K::float_curve},
    {"knockback_resist", 0x7C, K::float_curve},
    {"price", 0x8C, K::int_curve},
    {"dodge_ground", 0x9C, K::float_curve},
    {"dodge_air", 0xAC, K::float_curve},
    {"slide_decay", 0xBC, K::f32},
};

// The two lock kinds are single bytes followed by a short curve on an even offset, so the bytes at
// 0x1D and 0x29 belong to no field. The kinds must match these widths, or a neighbour's bytes
// would be read as part of the value.
const FieldSpec kChip[] = {
    {"id", 0, K::id},
    {"name", 0x00, K::name},
    {"style", 0x04, K::s32},
    {"weight", 0x08, K::float_curve},
    {"bark_profile", 0x18, K::s16},
    {"family", 0x1A, K::s16},
    {"lock_kind_a", 0x1C, K::s8},
    {"lock_range_a", 0x1E, K::short_curve},
    {"lock_rate", 0x26, K::s16},
    {"lock_kind_b", 0x28, K::s8},
    {"lock_range_b", 0x2A, K::short_curve},
    {"lock_time", 0x32, K::s16},
    {"lock_hit", 0x34, K::short_curve},
    {"crit_chance", 0x3C, K::float_curve},
    {"shield_chance", 0x4C, K::float_curve},
    {"break_resist", 0x5C, K::float_curve},
    {"price", 0x6C, K::int_curve},
};

// Plain values throughout, with no curves, so a tune has nothing to act on. The record mixes
// widths: two single bytes at 0x20 and 0x21, then two 16-bit values, then price at 0x28, which
// ends the 44 bytes.
const FieldSpec kOption[] = {
    {"id", 0, K::id},
    {"name", 0x00, K::name},
    {"style", 0x04, K::s32},
    {"durability", 0x08, K::s32},
    {"weight", 0x0C, K::f32},
    {"sockets", 0x10, K::s32},
    {"crit_chance", 0x14, K::f32},
    {"break_resist", 0x18, K::f32},
    {"unused_1c", 0x1C, K::s32},
    {"laser_reduction", 0x20, K::u8},
    {"unused_21", 0x21, K::u8},
    {"camo_frames", 0x22, K::s16},
    {"camo_recharge", 0x24, K::s16},
    {"price", 0x28, K::s32},
};

const FieldSpec kPaint[] = {
    {"id", 0, K::id},
    {"name", 0x00, K::name},
    {"selector", 0x04, K::s32},
    {"price", 0x08, K::s32},
};

// Each of these tables starts where the one before ends, which checks stride and count: 0x1B5B88 +
// 64 * 16 is 0x1B5F88, the legs, and the chips end at 0x1BAE48, the arm weapons' address below.
const RecordTable kBodies{"bodies", "body", "vt_body_table (BodyRecord)", 0x1B5B88, 64, 16};
const RecordTable kLegs{"legs", "leg", "vt_leg_table (LegRecord)", 0x1B5F88, 192, 43};
const RecordTable kChips{"chips", "chip", "vt_chip_table (ChipRecord)", 0x1B7FC8, 124, 96};
const RecordTable kOptions{"options", "option", "vt_option_table (OptionRecord)", 0x1C1F90, 44, 107};
// Shared by colours and stickers, which have the same layout; only address and row count differ,
// so the caller passes those.
constexpr uint32_t kPaintStride = 12;

}  // namespace

// Gives other files the names while the arrays stay private here: 3 is "tl", and 8 is already
// "unknown".
const char* cook_table_body_class_note(int64_t value) { return note_of(value, kBodyClasses, BODY_CLASS_COUNT); }
const char* cook_table_leg_class_note(int64_t value) { return note_of(value, kLegClasses, LEG_CLASS_COUNT); }

bool cook_table_write_paint(TableWriter& writer, const char* name, const char* head, const char* decomp,
                            uint32_t address, uint32_t rows) {
  return cook_table_write_records(writer, {name, head, decomp, address, kPaintStride, rows}, kPaint, std::size(kPaint),
                                  {PART_UNITS_LINE, "selector equals the row in every record (archive)"});
}

// One chain of && operands, so their order is the order of the files and a false result skips the
// rest. The field counts come from std::size and follow the arrays when a field is added.
bool cook_table_write_parts(TableWriter& w) {
  return cook_table_write_records(
             w, kBodies, kBody, std::size(kBody),
             {PART_CURVE_LINE, PART_UNITS_LINE,
              "body_class: Vantoor::body_class (hl, ph, ae, tl, tr, cg, dr: the makers' codes); names with "
              "\xE6\x95\xB5 are opponent-only parts"}) &&
         cook_table_write_records(
             w, kLegs, kLeg, std::size(kLeg),
             {PART_CURVE_LINE, PART_UNITS_LINE, "maker (+0x04): in every row the maker's body class",
              "geometry: Vantoor::leg_class, selects the leg assets; speed km/h, jump metres",
              "turn_deg (degrees a tick), dodge_ground and dodge_air (units a tick): the rates "
              "chassis_apply_performance scales; landing: Actor.leg_6c, landing recovery scaled by (100 - it) / 100",
              "slide_decay: Actor.leg_bc, a float (tables.h types it int), scales the skid each frame"}) &&
         cook_table_write_records(
             w, kChips, kChip, std::size(kChip),
             {PART_CURVE_LINE, PART_UNITS_LINE,
              "style: menu class (archive); bark_profile picks the battle barks (rumble_reaction_profiles row); "
              "family: with bark_profile the archive's packed family and variant",
              "lock_*: guesses from the Actor fields they fill (chip_lock_kind_a ...); lock_rate reads as /999 * "
              "0.08 + 0.02, lock_hit as a percent",
              "crit_chance, shield_chance (the shield part) and break_resist are percent chances"}) &&
         cook_weapon_columns(w, "arm_weapons", "vt_arm_table (WeaponRecord)", 0x1BAE48, 76) &&
         cook_weapon_columns(w, "back_weapons", "vt_back_table (WeaponRecord)", 0x1BE9A8, 69) &&
         cook_table_write_records(
             w, kOptions, kOption, std::size(kOption),
             {PART_UNITS_LINE,
              "options have plain values, no curves. style: menu class (archive). crit_chance, break_resist and "
              "laser_reduction add to the fighter's (damage_options_apply)",
              "camo_frames: optical camouflage time (rule \"No O.C.\" sums it); camo_recharge: frames. unused_1c "
              "(+0x1C), unused_21 (+0x21): no reader read"}) &&
         cook_table_write_paint(w, "colors", "color", "vt_color_table (PaintRecord)", 0x1C31F8, 57) &&
         cook_table_write_paint(w, "stickers", "sticker", "vt_sticker_table (PaintRecord)", 0x1C34A8, 206);
}
