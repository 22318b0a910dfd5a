/*
 * Describes one weapon record as a list of columns and passes it to the shared record writer,
 * which makes a table file from rows of that shape. kWeapon holds what is the same for both weapon
 * tables: each column's name, byte offset and kind. cook_weapon_columns adds what differs, the
 * file name, address and row count, along with the notes for the file's reader. No state is kept
 * between calls.
 */
#include "tools/extract/tables/weapon_tables.h"

#include <iterator>

#include "tools/extract/tables/part_tables.h"
#include "tools/extract/tables/table_fields_internal.h"

namespace {

using K = FieldKind;

// Offsets and kinds have to agree by hand. The spacing shows the sizes: weight at +0x0C runs to
// +0x1C, 16 bytes for a float_curve; shots at +0x52 runs to +0x5A, 8 bytes for a short_curve;
// price at +0xB8 fills the last 16 of the 200 bytes. No column covers +0x2A, +0x2B or +0x39 to
// +0x3B.
const FieldSpec kWeapon[] = {
    {"id", 0, K::id},
    {"name", 0x00, K::name},
    {"maker", 0x04, K::body_class_s32},
    {"geometry", 0x08, K::s32},
    {"weight", 0x0C, K::float_curve},
    {"behavior", 0x1C, K::behavior_u8},
    {"delivery", 0x1D, K::delivery_u8},
    {"lock_rule", 0x1E, K::u8},
    {"impact", 0x1F, K::u8},
    {"impact_alt", 0x20, K::u8},
    {"muzzle_fx", 0x21, K::u8},
    {"shot_model", 0x22, K::u8},
    {"impact_fx", 0x23, K::u8},
    {"elevation_deg", 0x24, K::s16},
    {"refire_frames", 0x26, K::u16},
    {"shot_life", 0x28, K::u16},
    {"shot_speed", 0x2C, K::f32},
    {"beam_length", 0x30, K::f32},
    {"beam_rate", 0x34, K::f32},
    {"spread_deg", 0x38, K::u8},
    {"turn_min_deg", 0x3C, K::f32},
    {"turn_deg", 0x40, K::float_curve},
    {"shots_min", 0x50, K::s16},
    {"shots", 0x52, K::short_curve},
    {"damage_min", 0x5A, K::s16},
    {"damage", 0x5C, K::short_curve},
    {"blast_radius_end", 0x64, K::short_curve},
    {"blast_radius_start", 0x6C, K::s16},
    {"impact_frames", 0x6E, K::short_curve},
    {"impact_damage", 0x76, K::short_curve},
    {"resource_min", 0x7E, K::s16},
    {"resource", 0x80, K::short_curve},
    {"recharge_frames", 0x88, K::short_curve},
    {"stagger", 0x90, K::short_curve},
    {"knockback", 0x98, K::float_curve},
    {"break_chance", 0xA8, K::float_curve},
    {"price", 0xB8, K::int_curve},
};

}  // namespace

bool cook_weapon_columns(TableWriter& writer, const char* name, const char* decomp, uint32_t address, uint32_t rows) {
  // std::size takes the column count from the array, so a column added to kWeapon needs no second
  // edit here.
  return cook_table_write_records(
      writer, {name, "weapon", decomp, address, WEAPON_RECORD_SIZE, rows}, kWeapon, std::size(kWeapon),
      {PART_CURVE_LINE, PART_UNITS_LINE,
       "a fitted record is copied to Weapon +0x20; stat+N in tables.h is Weapon +0x20+N. maker (+0x04): in every row "
       "the maker's body class",
       "geometry: Vantoor::weapon_class, selects the weapon assets (-1 none). behavior: the controller (0..4 fire, 5 "
       "laser, 6 melee), 1 takes a lock",
       "delivery: shot update (straight, rotating, guided); lock_rule: AiWeapon; impact/impact_alt: impact profile "
       "(0x98E5A)",
       "muzzle_fx: 0, 1 flash models 0x39E/0x39F, 2 model 0x3F3, 3 and 4 a sound only, 5 the laser's, 6 none; "
       "shot_model: row of the shot look table 0x2533C0, 255 none",
       "impact_fx: row of impact_fx.sexp. *_deg fields hold degrees the game turns to radians; shot_speed, beam_length "
       "and beam_rate are floats (tables.h types them int)",
       "elevation_deg (+0x24): stat+0x04; blast_radius_end (+0x64): stat+0x2C; blast_radius_start (+0x6C): stat+0x30; "
       "*_min: lower limit of the curve's value"});
}
