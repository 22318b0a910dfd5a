// The fight's part and weapon tables from the core pack's tables/*.sexp:
// part weights, leg values and the vantoor presets (PartTables), then the
// weapon, chip and option values and the durability curves (WeaponTables).
#pragma once
#include <string>

#include "src/packs/pack_file.h"
#include "src/world/part_tables.h"

// False at the first table that can't be read (the reader's text), or with
// "part tables empty in the core pack" when bodies, legs or presets are empty.
bool tables_load_part_tables(PartTables& tables, const PackFile& core, std::string& error);
// False at the first table that can't be read, or with "weapon tables
// missing in the core pack" when the arm or back rows are empty.
bool tables_load_weapon_tables(WeaponTables& tables, const PackFile& core, std::string& error);
// Both, as tables_load_part_tables then tables_load_weapon_tables (the same
// values and the same first error), each table walked once.
bool tables_load_part_and_weapon_tables(PartTables& parts, WeaponTables& weapons, const PackFile& core,
                                        std::string& error);
