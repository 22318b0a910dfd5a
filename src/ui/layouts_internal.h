// The tables of a parsed layout file, apart from the Ui's cache, for the
// harness.
#pragma once
#include <vector>

#include "src/ui/layouts.h"

namespace lsexp {
struct SexpDocument;
}

std::vector<LayoutTable> layout_tables_read(const Ui& ui, const lsexp::SexpDocument& doc);
