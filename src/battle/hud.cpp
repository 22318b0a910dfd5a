#include "src/battle/hud.h"

bool hud_init(HudState& hud, Ui&, const World&, std::string&) {
  hud.tables_loaded = 1;
  return true;
}

// The bark step takes the skip press.
void hud_step(HudState& hud, Ui&, const World&) { hud.bark_skip = 0; }

void hud_draw(HudState&, Ui&, const World&, const HudViewDesc&, float) {}

int32_t hud_measure_bark(HudState&, Ui&, int32_t) { return 0; }
