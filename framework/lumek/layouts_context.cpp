// The context's layouts: the reload, the variant pick and the editor's request.
#include <cstdint>
#include <vector>

#include "framework/lumek/context.h"

namespace lumek {

void layout_request_variant(FrameworkContext& context, int32_t id, int32_t width, int32_t height) {
  context.layout_editor.request_pending = true;
  context.layout_editor.request_id = id;
  context.layout_editor.request_width = width;
  context.layout_editor.request_height = height;
}

bool FrameworkContext::reload_ui_layouts() {
  ui_layouts = lumek_load_ui_layouts();
  return true;
}

// One candidate is taken as it is; among several the file's pick decides,
// and the winner becomes the editor's request.
const UiLayout* lumek_pick_layout_variant(FrameworkContext& context, int32_t id, int32_t width, int32_t height) {
  const UiLayout* only = nullptr;
  size_t count = 0;
  for (const UiLayout& l : context.ui_layouts) {
    if (l.id != id) continue;
    only = &l;
    ++count;
  }
  if (count <= 1) return only;
  const UiLayout* chosen = layout_pick_variant(context.ui_layouts, id, width, height, lumek_form_factor());
  if (chosen) layout_request_variant(context, id, chosen->width, chosen->height);
  return chosen;
}

}  // namespace lumek
