// The context's layouts: the reload, the variant pick and the editor's request.
#include <cmath>
#include <cstdint>
#include <limits>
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

const UiLayout* lumek_pick_layout_variant(FrameworkContext& context, int32_t id, int32_t width, int32_t height) {
  std::vector<const UiLayout*> candidates;
  for (const UiLayout& l : context.ui_layouts)
    if (l.id == id) candidates.push_back(&l);
  if (candidates.empty()) return nullptr;
  if (candidates.size() == 1) return candidates[0];

  auto score = [&](const UiLayout& l) {
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    const float own = static_cast<float>(l.width) / static_cast<float>(l.height);
    const float dx = static_cast<float>(int64_t{width} - l.width);
    const float dy = static_cast<float>(int64_t{height} - l.height);
    return std::fabs(ratio - own) * 1000.0f + std::sqrt(dx * dx + dy * dy);
  };
  // A candidate wins only with a score below the best so far, so neither a
  // score that is not a number nor an infinite one is ever chosen.
  struct Pick {
    bool any = false;  // some candidate was of the kind asked for
    const UiLayout* best = nullptr;
  };
  auto best_of = [&](bool same_form_factor_only) {
    Pick p;
    float best_score = std::numeric_limits<float>::infinity();
    for (const UiLayout* l : candidates) {
      if (same_form_factor_only && l->form_factor != lumek_form_factor()) continue;
      p.any = true;
      float s = score(*l);
      if (s < best_score) {
        p.best = l;
        best_score = s;
      }
    }
    return p;
  };
  Pick pick = best_of(true);
  if (!pick.any) pick = best_of(false);
  const UiLayout* chosen = pick.best;
  if (!chosen) return nullptr;
  layout_request_variant(context, id, chosen->width, chosen->height);
  return chosen;
}

}  // namespace lumek
