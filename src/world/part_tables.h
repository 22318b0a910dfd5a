// The fight's weapon tables. Least form: the rows as links and their count,
// which the fight record reads; the fight set-up tables grow WeaponRow with
// the weapon's columns and WeaponTables with the chip and option tables.
#pragma once
#include <cstdint>
#include <vector>

struct WeaponRow {
  int32_t geometry = 0;
};

struct WeaponTables {
  std::vector<WeaponRow> arm;
  std::vector<WeaponRow> back;
};
