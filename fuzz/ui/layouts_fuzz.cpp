// A layout file is outside input: any text becomes tables, and every lookup
// and walk runs over each table by name and by address, with the number
// drawing over whatever "number_fonts" it holds. Clean under ASan and UBSan
// is the test.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/ui/layouts_internal.h"
#include "src/ui/ui_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ui ui;
  ui.images.images.resize(64);
  for (UiImage& im : ui.images.images) im.x1 = im.y1 = 8;
  lsexp::SexpDocument doc = lsexp::sexp_parse(std::string_view(reinterpret_cast<const char*>(data), size));
  ui.layout_cache["font"] = layout_tables_read(ui, doc);
  std::vector<std::string> names;
  for (const LayoutTable& t : ui.layout_cache["font"]) {
    names.push_back(t.name);
    char va[16];
    std::snprintf(va, sizeof va, "D_%08X", static_cast<uint32_t>(t.va));
    names.emplace_back(va);
  }
  names.emplace_back("missing");
  std::vector<double> nums;
  std::vector<std::string> strs;
  std::vector<SpriteSlot> slots;
  std::string s;
  for (const std::string& n : names) {
    ui_table_values(nums, ui, "font", n, 40);
    ui_table_strings(strs, ui, "font", n, 5, 3);
    ui_table_string(s, ui, "font", n, 1);
    ui_table_int(ui, "font", n, 0, -1);
    ui_table_sprite(ui, "font", n, 0);
    ui_table_text_layer(ui, "font", n, 0);
    ui_table_slots(slots, ui, "font", n);
    for (SpriteSlot slot : slots) ui_draw_entry_moved(ui, slot, 1, 1);
  }
  for (int32_t font = -1; font < 6; ++font)
    ui_draw_number(ui, 0x7F, -1234567, -3.75f, 320, 10, 257, 0, 12, 3, 10, font);
  return 0;
}
