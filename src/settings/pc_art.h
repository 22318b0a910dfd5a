// The PC text font: the letters and button faces the pack cook cut out of
// the console game's menu pictures (pc_art.sexp), measured and drawn as
// sprites of the UI kit's image table in the 640 x 480 screen space. The
// port's own screens (PC CONFIG, the pause entries, the bug-report form, the
// frame counter) write their texts with it.
//
// Loading happens once a run, on first use; a table that can't be read
// leaves both fonts empty, so texts take no room and buttons show only their
// caps and body. Texts are byte strings, one character a byte. Main thread
// only.
#pragma once
#include <cstdint>
#include <map>
#include <string_view>

#include "src/cook/pc_art.h"  // PcArtGlyph, PcArtFont: the cook's records are the reader's

struct Ui;
struct UiRect;
struct InstallSettings;
namespace lsexp {
struct SexpDocument;
}

struct PcArt {
  bool loaded = false;             // loading was tried, whatever came of it
  PcArtFont label_font;            // "thin": every text
  PcArtFont button_font;           // "button": the button faces
  std::map<int32_t, int32_t> lit;  // button glyph image -> its lit picture
  // Counts the tables read into the fonts: screens that keep laid-out text
  // lay it out again when it moves. Code that fills the fonts by hand does
  // so before drawing, or counts it here.
  uint32_t revision = 0;
};

inline constexpr int32_t kPcButtonImage = 2108;     // 192 x 40 button
inline constexpr int32_t kPcButtonLitImage = 2109;  // the same, highlighted
inline constexpr int32_t kPcPanelImage = 3708;      // plain panel behind the frame counter
inline constexpr uint32_t kPcMirrorFlag = 0x400;    // the UI kit's left-right mirror

// Reads pc_art.sexp once from whichever pack holds it; "pc art: " lines tell
// a failure (stderr) and the glyph counts (stdout).
void pcconfig_load_art(PcArt& art, Ui& ui);
// The forms of a parsed table into the two fonts and the lit map: numbers by
// strtol base 0 (missing ones 0), unknown fonts and heads skipped, later
// lines replacing earlier ones.
void pcconfig_read_art(PcArt& art, const lsexp::SexpDocument& doc);

int32_t pcconfig_font_text_width(const PcArtFont& font, std::string_view text);
int32_t pcconfig_art_text_width(const PcArt& art, std::string_view text);
// A space, a glyph, or a composable Q or Z.
bool pcconfig_art_has_glyph(const PcArt& art, char c);
// Q from O and R, Z from T, N and L, when the font lacks its own.
bool pcconfig_font_can_compose(const PcArtFont& font, char c);
// Label-font text with its pen from x; y is the top of the line.
void pcconfig_draw_art_text(Ui& ui, PcArt& art, std::string_view text, float x, float y, uint32_t layer,
                            uint32_t colour, uint32_t flags);
// (x, y, x + 192, y + 40), no anchor image.
UiRect pcconfig_button_box(float x, float y);
// A 192 x 40 button with the text centred in the button font.
void pcconfig_draw_button(Ui& ui, PcArt& art, std::string_view text, float x, float y, bool lit, uint32_t layer,
                          uint32_t flags);
// The frame counter: "<fps> FPS" right-aligned at x 604 over a dark panel,
// when show_fps is on. Called once a frame before the UI frame goes out.
void pcconfig_draw_fps(Ui& ui, PcArt& art, const InstallSettings& settings);
// The image's sprite with the source rectangle (x0, y0)-(x1, y1) scaled to
// w x h at (x, y); nothing for an empty rectangle or size.
void pcconfig_draw_image_part(Ui& ui, int32_t image, const float src[4], float w, float h, float x, float y,
                              uint32_t layer, uint32_t colour, uint32_t flags);
