// Talk text layout: a GlyphText drawn as glyph items up to a number of
// characters, the way a runner reveals it: pen, newlines, colour codes, the
// four name substitutions, the press marker, the typing sound and the
// "speaking" pulse that moves portrait mouths.
#pragma once

#include <cstdint>
#include <vector>

#include "src/ui/talk_draw.h"
#include "src/ui/talk_text.h"

struct ImageRegistry;
struct TalkRunner;

inline constexpr int32_t kTalkFontSlot = 518;  // the font picture's texture slot
inline constexpr int32_t kTalkPressGlyph = 100;
inline constexpr int32_t kTalkCueType = 16;

// What a runner draws with; callers set update_count and cadence before each step.
struct TalkView {
  const FontAtlas* font = nullptr;
  const ImageRegistry* images = nullptr;
  int32_t actor_slot[kTalkActors] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  GlyphText player, chip, speaker_a, speaker_b;  // texts of codes -5 .. -8
  int32_t var_sprite_a = -1;
  int32_t var_sprite_b = -1;
  int32_t update_count = 0;  // drives the blink modes
  int32_t cadence = 60;      // updates a second
};

// True when the end code was reached; false when the count ran out or a
// {press} marker waits for the accept press (input[0] == 1).
bool talk_layout_text(TalkRunner& runner, const TalkView& view, const GlyphText& text, uint32_t op_flags, int x, int y,
                      int texture, uint32_t color, int count, uint32_t mode, const uint8_t input[2],
                      std::vector<SpriteItem>& draw, std::vector<int>& cues);
void talk_draw_glyph(const TalkView& view, std::vector<SpriteItem>& draw, int glyph, uint32_t left, uint32_t advance,
                     int x, int y, int texture, uint32_t color, uint32_t op_flags);
