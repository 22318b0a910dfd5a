// Arbitrary pc_art.sexp text read into the PC text font, then measured and
// drawn: no undefined behaviour (the sanitizers abort on any), and never
// more than 256 glyphs a font, one for each 8-bit character.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "framework/lsexp/sexp.h"
#include "src/settings/pc_art.h"
#include "src/ui/ui_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PcArt art;
  art.loaded = true;
  pcconfig_read_art(art, lsexp::sexp_parse(text));
  if (art.label_font.glyphs.size() > 256 || art.button_font.glyphs.size() > 256) std::abort();
  static std::unique_ptr<Ui> ui = [] {
    auto u = std::make_unique<Ui>();
    u->images.images.assign(64, UiImage{});
    for (UiImage& im : u->images.images) im.x1 = 32, im.y1 = 32;
    return u;
  }();
  ui->clear_draw_list();
  const std::string_view sample = text.substr(0, 64);
  pcconfig_art_text_width(art, sample);
  pcconfig_draw_art_text(*ui, art, sample, 0, 0, 1, 0xFFFFFFFFu, 0);
  pcconfig_draw_button(*ui, art, sample, 0, 0, true, 1, 0);
  return 0;
}
