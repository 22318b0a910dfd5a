/*
 * Makes the output folders, then runs the layout, timeline and image writers in turn, stopping at
 * the first failure.
 */
#include "tools/extract/ui/ui_family.h"

#include <filesystem>

#include "tools/extract/ui/ui_images.h"
#include "tools/extract/ui/ui_layouts.h"
#include "tools/extract/ui/ui_timelines.h"

bool write_ui_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  // A folder that can't be made shows as its writer's first failed file.
  std::error_code ignored;
  for (const char* dir : {"/ui/layouts", "/ui/timelines", "/ui/images"})
    std::filesystem::create_directories(output.root + dir, ignored);
  UiUsage usage;
  // Has to come before cook_ui_images, which reads the usage collected here.
  if (!cook_ui_layouts(source, output.root, usage, manifest)) return false;
  if (!cook_ui_timelines(source, output, manifest)) return false;
  return cook_ui_images(source, output.root, usage, manifest);
}
