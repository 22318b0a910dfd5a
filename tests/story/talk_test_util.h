// Shared by the talk tests: a font of the letters A..Z (glyphs 200..225,
// left 0, advance 14, cell 18 in a 180 x 180 atlas) and a view drawing with it.
#pragma once

#include "src/ui/talk_layout.h"
#include "src/ui/talk_text.h"

namespace talk_test {

inline FontAtlas letters_font() {
  FontAtlas f;
  f.atlas_width = f.atlas_height = 180;
  f.left.assign(300, 0);
  f.advance.assign(300, 14);
  for (int i = 0; i < 26; ++i) f.glyph_of['A' + i] = 200 + i;
  return f;
}

inline TalkView view_of(const FontAtlas& font) {
  TalkView view;
  view.font = &font;
  return view;
}

}  // namespace talk_test
