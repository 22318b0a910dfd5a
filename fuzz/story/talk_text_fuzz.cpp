// The same bytes as a font file and as talk text: the font loads or fails with
// a message, and the text encodes and lays out (names, press markers, blink
// modes at both cadences) through whichever font loaded. Clean under ASan and
// UBSan is the test.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/ui/talk_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzz::scratch_dir() + "/data";
  fuzz::scratch_file("data/text/font.sexp", data, size);
  FontAtlas font;
  std::string error;
  if (!talk_load_font_atlas(font, root, error)) {
    if (error.empty()) std::abort();
    font = FontAtlas{};
    font.atlas_width = font.atlas_height = 180;
    font.left.assign(64, 3);
    font.advance.assign(64, 12);
    for (uint32_t c = 0; c < 64; ++c) font.glyph_of[0x30 + c] = static_cast<int32_t>(c);
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  const GlyphText glyphs = talk_encode_text(font, text);
  if (glyphs.empty() || glyphs.back() != kGlyphEnd) std::abort();
  TalkView view;
  view.font = &font;
  view.player = glyphs;
  view.speaker_b = glyphs;
  std::vector<SpriteItem> draw;
  std::vector<int> cues;
  TalkRunner runner;
  for (uint8_t press : {0, 1}) {
    view.cadence = press ? 30 : 60;
    view.update_count = static_cast<int32_t>(size);
    const uint8_t input[2] = {press, 0};
    draw.clear();
    talk_layout_text(runner, view, glyphs, 0x20u | (size % 3 == 0 ? 0x2000u : 0x4000u), 32, 16, 0, 0xFFFFFFFFu,
                     static_cast<int>(size % 50) + 1, 1, input, draw, cues);
  }
  return 0;
}
