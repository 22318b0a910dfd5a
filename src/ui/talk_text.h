// Talk text: the font atlas, UTF-8 text with {...} markup turned into glyph
// codes, and named talk scripts read into ops. Also the base-prefixed number
// reading that the talk files and the tables of the same family share.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/lsexp/sexp.h"

inline constexpr int32_t kTalkActors = 28;
inline constexpr int32_t kTalkExpressions = 9;
inline constexpr int32_t kTalkMaxGlyph = 0x7FFF;  // glyph codes are signed 16-bit

struct FontAtlas {
  std::map<uint32_t, int32_t> glyph_of;  // code point -> glyph; the first naming wins
  std::vector<uint8_t> left;             // by glyph code; 0 when not described
  std::vector<uint8_t> advance;          // by glyph code; 18 when not described
  int32_t atlas_width = 0;
  int32_t atlas_height = 0;
  int32_t cell = 18;
  int32_t per_row = 28;  // as the file says; the layout uses atlas_width / cell
};

// Glyph codes ended by -1. Negative codes are markup (see the enum).
using GlyphText = std::vector<int16_t>;

enum : int16_t {
  kGlyphEnd = -1,
  kGlyphNewline = -2,
  kGlyphMarkReset = -3,
  kGlyphPress = -4,
  kGlyphPlayer = -5,
  kGlyphChip = -6,
  kGlyphSpeakerA = -7,
  kGlyphSpeakerB = -8,
  kGlyphOwnColor = -9,
  kGlyphPaletteFirst = -10,  // -10 .. -18: the nine palette colours
  kGlyphPaletteLast = -18,
};

// The palette colour of code -10 - i, i = 0..8.
extern const uint32_t kTalkPalette[9];

enum TalkOpType : uint8_t {
  kTalkOpReset = 0,
  kTalkOpText = 1,
  kTalkOpWait = 2,
  kTalkOpSprite = 3,
  kTalkOpPortrait = 4,
  kTalkOpDelay = 5,
  kTalkOpPageWait = 10,
  kTalkOpFlag11 = 11,
  kTalkOpFlag12 = 12,
  kTalkOpEnd = 13,
};

struct TalkOp {
  uint8_t type = kTalkOpEnd;
  int32_t text = -1;  // index into TalkScript::texts
  int32_t speed = 0;  // updates per revealed character; below 1 at once
  uint32_t flags = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t color = 0xFFFFFFFFu;
  int32_t texture = 0;  // text: layer 257 + texture
  int32_t sprite = -1;  // image number; -1, -2 the view's variable sprites
  int32_t order = 0;    // layer code of sprites and portraits
  int32_t actor = 0;
  int32_t expression = 0;
  int32_t value = 0;  // wait and delay counts, generic ops
};

struct TalkScript {
  std::string name;
  int32_t state = -1;       // (state N); -1 absent, 0 without a value
  std::vector<TalkOp> ops;  // always ends with an end op once loaded
  std::vector<GlyphText> texts;
};

// The node's text by strtol with base 0 (decimal, 0x hexadecimal, leading 0
// octal; lsexp's sexp_base0_int .value), keeping the low 32 bits; 0 for a
// missing node, a list or text that is no number.
int talk_atom_int(lsexp::SexpRef node);
// The same by strtoul: colours and flags.
uint32_t talk_atom_uint(lsexp::SexpRef node);
// Value `index` of the child list (name a0 a1 ...) as talk_atom_int reads it.
int talk_form_int(lsexp::SexpRef list, std::string_view name, int index);
// The actor number of a name, else the name as a decimal number (atoi).
int talk_actor_index(std::string_view name);

// Reads <data_folder>/text/font.sexp.
bool talk_load_font_atlas(FontAtlas& font, const std::string& data_folder, std::string& error);
GlyphText talk_encode_text(const FontAtlas& font, std::string_view utf8);
// The family text files read for a run of script loads with one font (the
// talk skip's chain): each file is read once, and each text encoded once.
struct TalkTextFiles {
  struct Family {
    lsexp::SexpDocument doc;
    bool indexed = false;                                          // texts filled from doc
    std::unordered_map<std::string_view, std::string_view> texts;  // by id, views into doc
    std::unordered_map<std::string, GlyphText> encoded;
  };
  std::map<std::string, Family> families;  // by path
  // For scripts loaded only to be dry-run with the fast input (the talk
  // skip). That input passes each text, sprite and portrait op at once,
  // whatever its text and options, so those ops keep their type alone (a
  // text op the index its text would have) and the scripts keep no texts;
  // each family's text file is still read and must parse. Every other op
  // is as a full load makes it, so such a script's dry run with a tag
  // without kTalkTagNonInteractive takes the same steps.
  bool fast_dry_runs = false;
};

// Replaces the script on success; on failure leaves it as it was. With
// `files`, the family's texts come from there (read into it the first time).
bool talk_load_script(TalkScript& script, const FontAtlas& font, const std::string& data_folder, std::string name,
                      std::string& error, TalkTextFiles* files = nullptr);
