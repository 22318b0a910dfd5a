#include "tools/extract/driver/extract_driver.h"

#include <iterator>

#include "tools/extract/tables/tables_family.h"
#include "tools/extract/textures/systemdata_family.h"
#include "tools/extract/textures/textures_family.h"

namespace {

const ExtractFamily kFamilies[] = {
    {"textures", "Pictures", write_textures_family, 820, 1304},
    {"systemdata", "Pictures", write_systemdata_family, 2, 0},
    {"tables", "Game tables", cook_table_write_family, 1, 0},
};

}  // namespace

const ExtractFamily* import_family_table() { return kFamilies; }
size_t import_family_table_size() { return std::size(kFamilies); }
