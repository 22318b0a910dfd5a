// layouts_dump FILE: the layouts the project's reader takes from FILE, one
// line a layout and one an object, numbers with six decimals; exits 1 when
// the file does not read. layouts_read.scm prints the same from guile.
#include <cstdio>

#include "framework/layouts/layouts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: layouts_dump FILE\n");
    return 2;
  }
  const lumek::UiLayoutsFile f = lumek::layout_load_file(argv[1]);
  if (!f.ok) return 1;
  for (const lumek::UiLayout& l : f.layouts) {
    std::printf("layout %d \"%s\" %d %d %s\n", l.id, l.label.c_str(), l.width, l.height,
                lumek::layout_form_factor_name(l.form_factor));
    for (const lumek::UiLayoutObject& o : l.objects)
      std::printf("object %d \"%s\" %.6f %.6f %.6f %.6f\n", o.id, o.label.c_str(), static_cast<double>(o.x),
                  static_cast<double>(o.y), static_cast<double>(o.w), static_cast<double>(o.h));
  }
  return 0;
}
