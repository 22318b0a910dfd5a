// PC art cook: the PC CONFIG screens' letters, cut from the console game's
// label and button pictures into a small S-expression font table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PcArtBox {
  int32_t x0 = 0;      // first lit column
  int32_t x1 = 0;      // first column after the run
  int32_t bottom = 0;  // largest row of a lit pixel in the run
};

struct PcArtGlyph {
  int32_t image = 0;
  int32_t left = 0;
  int32_t right = 0;
  int32_t baseline = 0;
  int32_t height = 0;
};

struct PcArtFont {
  std::map<uint8_t, PcArtGlyph> glyphs;
  int32_t baseline = 0;
  int32_t space = 0;
};

bool cook_pc_art(const std::string& data_dir, std::vector<uint8_t>& out, std::vector<std::string>& sources,
                 std::string& error);

// Steps of cook_pc_art, on RGBA pictures (4 bytes a pixel, red first).
std::vector<PcArtBox> pc_art_label_boxes(const uint8_t* rgba, int32_t width, int32_t height);
std::vector<PcArtBox> pc_art_button_boxes(const uint8_t* rgba, int32_t width, int32_t height);
int32_t pc_art_pick_baseline(const std::vector<PcArtBox>& boxes);
void pc_art_add_glyphs(PcArtFont& font, int32_t image, int32_t width, int32_t height,
                       const std::vector<PcArtBox>& boxes, const std::string& letters, int32_t baseline);
