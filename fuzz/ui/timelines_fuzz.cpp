// A timeline file is outside input: any text becomes timelines, each is
// opened and drawn 200 times. Clean under ASan and UBSan is the test.
#include <cstdint>
#include <string>

#include "src/ui/timelines_internal.h"
#include "src/ui/ui_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ui ui;
  ui.images.images.resize(64);
  for (UiImage& im : ui.images.images) im.x1 = im.y1 = 8;
  lsexp::SexpDocument doc = lsexp::sexp_parse(std::string_view(reinterpret_cast<const char*>(data), size));
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) {
    lsexp::SexpRef form = lsexp::sexp_doc_form(doc, i);
    if (!lsexp::sexp_atom_is(lsexp::sexp_head(form), "timeline")) continue;
    ui.timeline_cache["t"] = read_timeline(form);
    TimelinePlayer player;
    ui_timeline_open(ui, player, "t");
    for (int k = 0; k < 200; ++k) {
      ui.clear_draw_list();
      ui_timeline_draw(ui, player);
    }
  }
  return 0;
}
