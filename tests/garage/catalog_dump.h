// The canonical text of a parts catalogue: every row with its fields,
// curves at tunes -99, 0, 50 and 99 (float bits in hex beside the value),
// names as glyph counts and Shift-JIS bytes in hex, the stock lists and
// the presets. Compared with tests/garage/catalog.golden.
#pragma once
#include <string>

#include "src/garage/parts_catalog.h"

std::string garage_catalog_dump(const PartsCatalog& catalogue);
