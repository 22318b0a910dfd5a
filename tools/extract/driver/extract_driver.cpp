#include "tools/extract/driver/extract_driver.h"

#include <iterator>

#include "tools/extract/tables/tables_family.h"

namespace {

const ExtractFamily kFamilies[] = {
    {"tables", "Game tables", cook_table_write_family, 1, 0},
};

}  // namespace

const ExtractFamily* import_family_table() { return kFamilies; }
size_t import_family_table_size() { return std::size(kFamilies); }
