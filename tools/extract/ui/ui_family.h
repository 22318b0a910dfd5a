// The extract family "ui": the data folder's ui/ folder.
//   layouts/<screen>.sexp   the screens' layout tables (ui_layouts.h)
//   timelines/<name>.sexp   the two sprite-player timelines (ui_timelines.h)
//   images/**.png, images.sexp  the render registry's sprites and the
//                           standard images, the index last (ui_images.h)
// The layout writer fills one UiUsage that the image writer reads. The
// first writer that fails stops the family; what it wrote stays. Runs on
// the setup worker.
#pragma once

#include "tools/extract/driver/extract_driver.h"

bool write_ui_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
