// Least form of the frame counter: the PC font it draws with comes later.
#include "src/settings/settings.h"

void pcconfig_draw_fps(Ui&, PcArt&, InstallSettings& settings) {
  if (!settings.show_fps) return;
  // The counter's letters and backing panel are images of the UI kit's table,
  // which the least UI kit does not have yet: nothing to draw them with.
}
