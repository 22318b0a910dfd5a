/*
 * Turns a coded text into sprite items, one for each glyph drawn, by walking the codes with a pen
 * that starts at the op's position. A call keeps no place in the text: each update lays it out
 * again from the first code, and the count decides how far it gets. What has to last between calls
 * sits in the runner: the mark for the press icon, and the speaking mark that is raised here and
 * read by the portrait code. Names are laid out by a nested pass over their own codes.
 */
#include "src/ui/talk_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "src/ui/talk_runner.h"

namespace {

// Codes outside 0 to 387 or past the loaded table take a whole cell as advance, so such a code
// still moves the pen. Only the length of left is tested, so advance must be at least as long.
void metrics(const FontAtlas& font, int code, uint32_t& left, uint32_t& advance) {
  if (code >= 0 && code <= 387 && static_cast<size_t>(code) < font.left.size()) {
    left = font.left[static_cast<size_t>(code)];
    advance = font.advance[static_cast<size_t>(code)];
  } else {
    left = 0;
    advance = static_cast<uint32_t>(font.cell);
  }
}

// The pen saturates: a script's position near the int limit plus advances
// must not overflow (such glyphs lie far outside the screen either way).
int pen_add(int pen, int64_t by) {
  const int64_t v = static_cast<int64_t>(pen) + by;
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Adds the advances up to the end code. Control codes count as nothing, so a colour code in a name
// adds no width.
int substitution_width(const FontAtlas& font, const GlyphText& text) {
  int width = 0;
  for (int16_t code : text) {
    if (code == kGlyphEnd) break;
    if (code < 0) continue;
    width +=
        code <= 387 && static_cast<size_t>(code) < font.advance.size() ? font.advance[static_cast<size_t>(code)] : 18;
  }
  return width;
}

float blink_opacity(const TalkView& view, uint32_t op_flags) {
  // The cadence divides 60: keep it to 1..60 so the period stays finite.
  const int cadence = view.cadence < 1 ? 1 : view.cadence > 60 ? 60 : view.cadence;
  // At cadence 60 p is 80 and n runs from 0 to 80: t falls from 1 at n = 0 to 0 at n = 40 and is
  // back at 1 at n = 80. At cadence 30 p is 40, so the pulse takes about the same time.
  const float p = 80.0f / static_cast<float>(60 / cadence);
  const int n = view.update_count % (static_cast<int>(p) + 1);
  const float t = std::fabs(2.0f * static_cast<float>(n) / p - 1.0f);
  // 0x2000 is tested first and wins when both bits are set. It keeps the opacity between 0.3 and
  // 1, while 0x4000 switches between 0 and 1 with nothing in between.
  if (op_flags & 0x2000u) return 0.7f * t + 0.3f;
  if (op_flags & 0x4000u) return t < 0.5f ? 0.0f : 1.0f;
  return t;
}

}  // namespace

void talk_draw_glyph(const TalkView& view, std::vector<SpriteItem>& draw, int glyph, uint32_t left, uint32_t advance,
                     int x, int y, int texture, uint32_t color, uint32_t op_flags) {
  const FontAtlas& font = *view.font;
  const int c = font.cell;
  const int r = c > 0 ? font.atlas_width / c : 0;
  SpriteItem item = talk_sprite_item();
  item.texture_ref = kTalkFontSlot;
  // In 64 bits: a wide cell times a high glyph row passes 2^31.
  const int64_t cell = c;
  // With 18 pixel cells in an atlas 504 wide, r is 28, so glyph 100 lies in column 16 of row 3 and
  // its cell starts at 288, 54.
  const float x0 = r > 0 ? static_cast<float>(cell * (glyph % r)) + static_cast<float>(left) : static_cast<float>(left);
  const float y0 = r > 0 ? static_cast<float>(cell * (glyph / r)) : 0.0f;
  item.uv0[0] = x0;
  item.uv0[1] = y0;
  item.uv1[0] = x0 + static_cast<float>(advance);
  item.uv1[1] = y0 + static_cast<float>(c);
  item.uv_size[0] = static_cast<float>(font.atlas_width);
  item.uv_size[1] = static_cast<float>(font.atlas_height);
  item.position[0] = static_cast<float>(x);
  item.position[1] = static_cast<float>(y);
  item.size[0] = static_cast<float>(advance);
  item.size[1] = static_cast<float>(c);
  item.colour = color;
  if (op_flags & (0x20u | 0x2000u | 0x4000u)) item.opacity = blink_opacity(view, op_flags);
  item.layer = static_cast<uint32_t>(texture) + 257u;
  talk_draw_list_push(draw, item);
}

namespace {

bool layout(TalkRunner& runner, const TalkView& view, const GlyphText& text, uint32_t op_flags, int x, int y,
            int texture, uint32_t color, int count, uint32_t mode, const uint8_t input[2],
            std::vector<SpriteItem>& draw, std::vector<int>& cues, bool nested) {
  if (text.empty()) return true;
  const FontAtlas& font = *view.font;
  int pen_x = x;
  int pen_y = y;
  uint32_t current = color;
  int remaining = count;
  for (int16_t code : text) {
    // The end code is tested before the count, so a text of two characters is complete with a
    // count of 2, in the same call that shows the second one.
    if (code == kGlyphEnd) return true;
    if (remaining <= 0) return false;
    if (code >= 0 || code < kGlyphPaletteLast) {
      uint32_t left = 0, advance = 0;
      metrics(font, code, left, advance);
      if (code >= 0) talk_draw_glyph(view, draw, code, left, advance, pen_x, pen_y, texture, current, op_flags);
      // With remaining at 1 this is the newest character, so a call gives at most one typing cue.
      // Glyph 0, which also stands for characters the font lacks, is silent.
      if ((mode & 1u) && code != 0 && remaining == 1) {
        cues.push_back(kTalkCueType);
        if (code > 146) runner.speaking = 1;
      }
      pen_x = pen_add(pen_x, advance);
      --remaining;
    } else if (code == kGlyphNewline) {
      pen_y = pen_add(pen_y, 18);
      pen_x = x;
      --remaining;
    } else if (code == kGlyphMarkReset) {
      --remaining;
    } else if (code == kGlyphPress) {
      if (!runner.press_icon_drawn) {
        talk_draw_glyph(view, draw, kTalkPressGlyph, 0, static_cast<uint32_t>(font.cell), pen_x, pen_y, texture,
                        current, op_flags);
        pen_x = pen_add(pen_x, font.cell);
        runner.press_icon_drawn = 1;
      }
      // The count is not used up while the marker waits, and nothing behind it is drawn.
      if (input[0] != 1) return false;
      --remaining;
    } else if (code >= kGlyphSpeakerB) {  // -5 .. -8
      const GlyphText& sub = code == kGlyphPlayer     ? view.player
                             : code == kGlyphChip     ? view.chip
                             : code == kGlyphSpeakerA ? view.speaker_a
                                                      : view.speaker_b;
      // A name is laid out once: the same codes inside it draw nothing, so a
      // name that says {player} cannot recurse without end.
      if (!nested && !sub.empty() && sub.front() != kGlyphEnd) {
        std::vector<int> quiet;
        // A name costs one of the count, so it appears whole. Mode 2 has the typing bit clear and
        // flags 0 means no blinking. The name starts from the op's own colour, not the current
        // one, and at most 9 characters are drawn, or 50 for speaker B.
        layout(runner, view, sub, 0, pen_x, pen_y, texture, code == kGlyphPlayer ? 0xFF66EEEEu : color,
               code == kGlyphSpeakerB ? 50 : 9, 2, input, draw, quiet, true);
        pen_x = pen_add(pen_x, substitution_width(font, sub));
      }
      --remaining;
    } else if (code == kGlyphOwnColor) {
      current = color;
    } else {
      current = kTalkPalette[kGlyphPaletteFirst - code];
    }
    // Passing a code clears the mark, so a marker that waits behind other codes gets its icon
    // again on the next update.
    runner.press_icon_drawn = 0;
  }
  return true;
}

}  // namespace

bool talk_layout_text(TalkRunner& runner, const TalkView& view, const GlyphText& text, uint32_t op_flags, int x, int y,
                      int texture, uint32_t color, int count, uint32_t mode, const uint8_t input[2],
                      std::vector<SpriteItem>& draw, std::vector<int>& cues) {
  return layout(runner, view, text, op_flags, x, y, texture, color, count, mode, input, draw, cues, false);
}
