// Any text as the area_select layout file: its tables become the address
// map, and every table's address, every value read as an address and the
// fixed track addresses are read as keyed tracks and evaluated. Clean under
// ASan and UBSan, and never more than 17 keys a track, is the test.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/story/town_area_draw.h"
#include "src/ui/layouts_internal.h"
#include "src/ui/ui_kit.h"

namespace {

void check(const AreaValueMap& map, uint32_t address) {
  for (int32_t n : {1, 2})
    for (bool as_float : {false, true}) {
      const AreaTrack t = town_area_track(map, address, n, as_float);
      if (t.keys.size() > static_cast<size_t>(kAreaTrackKeys)) std::abort();
      if (t.keys.empty()) continue;
      for (float time : {-1e30f, -1.0f, 0.0f, 7.5f, 1e30f}) (void)town_area_track_at(t, time);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ui ui;
  const lsexp::SexpDocument doc = lsexp::sexp_parse(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<LayoutTable> tables = layout_tables_read(ui, doc);
  const AreaValueMap map = town_area_values_from_tables(tables);
  for (const LayoutTable& t : tables) check(map, static_cast<uint32_t>(t.va));
  size_t n = 0;
  for (const auto& [address, value] : map) {
    (void)town_area_value(map, address).integer();
    check(map, static_cast<uint32_t>(value.integer()));
    if (++n == 64) break;
  }
  for (uint32_t a : {0x1DABD8u, 0x1DABDCu, 0x1DABE0u, 0x1DAC78u, 0x1DACF0u}) check(map, a);
  return 0;
}
