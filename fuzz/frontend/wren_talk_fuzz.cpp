// The wren talk menu's topic reader over arbitrary text, then the tree
// walks the menu makes on what it read: every child rank names a topic of
// that parent, and nothing reads past the list.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/frontend/wren_talk.h"
#include "src/ui/ui_kit.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Ui ui;
  const std::string text(reinterpret_cast<const char*>(data), size);
  lsexp::SexpDocument doc = lsexp::sexp_parse(text);
  std::vector<WrenTalkItem> items;
  wren_talk_read_items(items, ui, doc);
  check(items.size() <= text.size());
  // A few parents are enough: each walk is already linear in the list.
  for (size_t i = 0; i < items.size() && i < 8; ++i) {
    const WrenTalkItem& item = items[i];
    const int32_t n = wren_children(items, item.parent);
    check(n >= 1);
    for (int32_t r = 0; r < n; ++r) {
      const int32_t t = wren_child_topic(items, item.parent, r);
      check(t >= 0 && static_cast<size_t>(t) < items.size() && items[static_cast<size_t>(t)].parent == item.parent);
    }
    check(wren_child_topic(items, item.parent, n) == -1);
    check(wren_child_topic(items, item.parent, -1) == -1);
  }
  return 0;
}
