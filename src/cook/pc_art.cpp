/*
 * Cuts single letters out of label and button pictures and writes where they sit as S-expression
 * text. The cook maps image ids to files from ui/images.sexp, then finds runs of lit columns in
 * each picture and pairs the runs with the letters of a known caption, left to right. Labels,
 * digits and signs fill one font and buttons another. Within a font the first picture to supply a
 * character keeps it, so the order of the tables and loops decides which art is used. A picture
 * that is missing or does not match its caption is passed over, and only an unreadable image list
 * fails the cook.
 */
#include "src/cook/pc_art.h"

#include <algorithm>
#include <cstdio>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "src/cook/cook_texture.h"

namespace {

// The caption is what the picture shows, spaces included; the spaces are dropped before it is
// matched against the lit runs.
struct Label {
  int32_t image;
  const char* text;
};

// Order is priority: a letter comes from the first entry here that has it and whose run count
// matches, so moving a row can change the cut art.
constexpr Label kLabels[] = {{1600, "CONTROL TYPE"},
                             {1603, "VIEW CHANGE TYPE"},
                             {1617, "BEGINNER MODE"},
                             {1618, "DASH"},
                             {1619, "DEFAULT"},
                             {1620, "EXIT"},
                             {1621, "JUMP"},
                             {1622, "CUSTOM"},
                             {1623, "LEFT ARM WEAPONS"},
                             {1624, "LEFT BACKPACK WEAPONS"},
                             {1625, "LEFT STEP"},
                             {1628, "OPTICAL CAMOUFLAGE"},
                             {1629, "RIGHT ARM WEAPONS"},
                             {1630, "RIGHT BACKPACK WEAPONS"},
                             {1631, "RIGHT STEP"},
                             {1632, "TYPE C"},
                             {1601, "NORMAL"},
                             {1626, "OFF"}};

constexpr Label kSingles[] = {{3734, "0"}, {3735, "1"}, {3736, "2"}, {3737, "3"}, {3738, "4"}, {3739, "5"},
                              {3740, "6"}, {3741, "7"}, {3742, "8"}, {3743, "9"}, {3744, ","}, {3746, ":"},
                              {3747, "."}, {3748, "-"}, {3749, "+"}, {3750, "/"}};

// Only the picture in image is measured; lit is never loaded here and just goes into the output as
// its twin.
struct Button {
  int32_t image;
  int32_t lit;
  const char* text;
};

constexpr Button kButtons[] = {{2118, 2119, "SOUND CONFIG"}, {2125, 2126, "SCREEN ADJUST"}, {2108, 2109, "EXIT"},
                               {2515, 2516, "BGM TEST"},     {2517, 2518, "BGM VOLUME"},    {2639, 2640, "KEEP VT"},
                               {2524, 2525, "SE TEST"},      {2526, 2527, "SE VOLUME"},     {2110, 2111, "DEFAULT"}};

using Picture = CookPicture;

std::string no_spaces(const char* text) {
  std::string s;
  for (const char* p = text; *p; ++p)
    if (*p != ' ') s.push_back(*p);
  return s;
}

// Sweeps the columns in [x_begin, x_end) and joins neighbouring columns that hold a lit pixel into
// one box. Letters must therefore be parted by at least one unlit column, while a slanted gap with
// no empty column leaves two letters in one box.
template <typename Lit>
std::vector<PcArtBox> find_boxes(const uint8_t* rgba, int32_t width, int32_t x_begin, int32_t x_end, int32_t y_begin,
                                 int32_t y_end, Lit lit) {
  std::vector<PcArtBox> boxes;
  auto column_bottom = [&](int32_t x) {
    // -1 marks a column with no lit pixel, which is what ends a run; row 0 is a valid bottom.
    int32_t bottom = -1;
    for (int32_t y = y_begin; y < y_end; ++y)
      if (lit(rgba + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4)) bottom = y;
    return bottom;
  };
  int32_t x = x_begin;
  while (x < x_end) {
    int32_t b = column_bottom(x);
    if (b < 0) {
      ++x;
      continue;
    }
    PcArtBox box;
    box.x0 = x;
    box.bottom = b;
    ++x;
    while (x < x_end && (b = column_bottom(x)) >= 0) {
      box.bottom = std::max(box.bottom, b);
      ++x;
    }
    box.x1 = x;
    boxes.push_back(box);
  }
  return boxes;
}

}  // namespace

std::vector<PcArtBox> pc_art_label_boxes(const uint8_t* rgba, int32_t width, int32_t height) {
  return find_boxes(rgba, width, 0, width, 0, height, [](const uint8_t* p) { return p[3] > 100 && p[0] > 140; });
}

// Skips a frame of 6 columns at each side and 7 rows at top and bottom, so border pixels do not
// join the letters. A picture of 12 by 14 or less has nothing left inside and gives no boxes. Lit
// here means strong red and green with little blue.
std::vector<PcArtBox> pc_art_button_boxes(const uint8_t* rgba, int32_t width, int32_t height) {
  if (width <= 12 || height <= 14) return {};
  return find_boxes(rgba, width, 6, width - 6, 7, height - 7,
                    [](const uint8_t* p) { return p[3] >= 128 && p[0] > 150 && p[1] > 110 && p[2] < 90; });
}

// Takes the bottom row shared by the most boxes, so a few letters reaching lower do not move it:
// bottoms 17, 17, 20 give 17. The map runs upward and the test is strict, so a tie goes to the
// smaller row. No boxes give 0.
int32_t pc_art_pick_baseline(const std::vector<PcArtBox>& boxes) {
  std::map<int32_t, int> counts;
  for (const PcArtBox& b : boxes) ++counts[b.bottom];
  int32_t best = 0;
  int best_count = 0;
  for (const auto& [bottom, count] : counts) {
    if (count > best_count) {
      best = bottom;
      best_count = count;
    }
  }
  return best;
}

// Box i belongs to letter i, so callers check that the counts agree before they pass a whole
// caption.
void pc_art_add_glyphs(PcArtFont& font, int32_t image, int32_t width, int32_t height,
                       const std::vector<PcArtBox>& boxes, const std::string& letters, int32_t baseline) {
  for (size_t i = 0; i < boxes.size() && i < letters.size(); ++i) {
    const uint8_t ch = static_cast<uint8_t>(letters[i]);
    if (font.glyphs.count(ch)) continue;
    const PcArtBox& b = boxes[i];
    PcArtGlyph g;
    g.image = image;
    g.left = b.x0 < 2 ? 0 : b.x0 - 1;
    // Neighbours split the gap between them. With one box ending at x1 = 10 and the next starting
    // at x0 = 13, the first gets right = 24 / 2 = 12 and the second left = 23 / 2 = 11. The outer
    // edges instead take one spare column, held within the picture.
    if (i > 0) g.left = (b.x0 + boxes[i - 1].x1) / 2;
    g.right = std::min(b.x1 + 1, width);
    if (i + 1 < boxes.size()) g.right = (b.x1 + 1 + boxes[i + 1].x0) / 2;
    g.baseline = baseline;
    g.height = height;
    font.glyphs[ch] = g;
  }
}

namespace {

struct ArtCook {
  std::string data_dir;
  std::map<int32_t, std::string> images;
  std::vector<std::string>* sources = nullptr;

  // An id absent from the image list returns false silently, while a listed picture that fails to
  // load is also printed. Only pictures that did load are noted as sources, by their path relative
  // to the data folder.
  bool load(int32_t id, Picture& pic) {
    const auto it = images.find(id);
    if (it == images.end()) return false;
    const std::string full = data_dir + "/" + it->second;
    std::string error;
    if (!cook_load_picture(full, pic, error)) {
      std::fprintf(stderr, "cook: pc art: no %s\n", full.c_str());
      return false;
    }
    sources->push_back(it->second);
    return true;
  }
};

// Glyph lines come out in ascending character code because the map is ordered, so equal fonts give
// equal text. The fields are code, image, left, right, baseline and height.
void write_font(std::string& text, const char* name, const PcArtFont& font) {
  char line[160];
  std::snprintf(line, sizeof line, "(font %s (baseline %d) (space %d))\n", name, font.baseline, font.space);
  text += line;
  for (const auto& [ch, g] : font.glyphs) {
    std::snprintf(line, sizeof line, "(glyph %s %d %d %d %d %d %d)\n", name, static_cast<int>(ch), g.image, g.left,
                  g.right, g.baseline, g.height);
    text += line;
  }
}

}  // namespace

// Returns false only when ui/images.sexp cannot be read; with no usable picture it still writes
// both font lines. The caller's out is replaced, but sources is added to.
bool cook_pc_art(const std::string& data_dir, std::vector<uint8_t>& out, std::vector<std::string>& sources,
                 std::string& error) {
  lsexp::SexpDocument doc;
  if (!lsexp::sexp_load_file(data_dir + "/ui/images.sexp", doc, error)) return false;
  ArtCook cook;
  cook.data_dir = data_dir;
  cook.sources = &sources;
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) {
    const lsexp::SexpRef form = lsexp::sexp_doc_form(doc, i);
    if (!lsexp::sexp_is_list(form) || !lsexp::sexp_atom_is(lsexp::sexp_head(form), "image")) continue;
    const int32_t id = lsexp::sexp_find_int(form, "id").value_or(-1);
    cook.images[id] = "ui/images/" + lsexp::sexp_find_string(form, "file").value_or("");
  }

  PcArtFont thin, button;
  std::vector<int32_t> baselines;
  for (const Label& label : kLabels) {
    Picture pic;
    if (!cook.load(label.image, pic)) continue;
    const std::vector<PcArtBox> boxes = pc_art_label_boxes(pic.rgba.data(), pic.width, pic.height);
    const std::string letters = no_spaces(label.text);
    // Touching or broken letters change the run count and would shift each later letter onto the
    // wrong box, so the whole picture is dropped. "TYPE C" needs exactly 5 runs.
    if (boxes.size() != letters.size()) continue;
    const int32_t baseline = pc_art_pick_baseline(boxes);
    baselines.push_back(baseline);
    pc_art_add_glyphs(thin, label.image, pic.width, pic.height, boxes, letters, baseline);
  }
  thin.space = 9;
  std::sort(baselines.begin(), baselines.end());
  // The middle of the sorted baselines, the upper one for an even count (index 2 of 4), keeps one
  // odd label from moving the font; 17 stands in when no label matched.
  thin.baseline = baselines.empty() ? 17 : baselines[baselines.size() / 2];

  Picture zero;
  // The zero picture sets the baseline for all the single characters, so without it none of them,
  // nor the "x", is added.
  if (cook.load(3734, zero)) {
    const std::vector<PcArtBox> zb = pc_art_label_boxes(zero.rgba.data(), zero.width, zero.height);
    const int32_t digit_baseline = zb.empty() ? zero.height - 1 : zb.front().bottom;
    for (const Label& single : kSingles) {
      Picture pic;
      if (!cook.load(single.image, pic)) continue;
      const std::vector<PcArtBox> boxes = pc_art_label_boxes(pic.rgba.data(), pic.width, pic.height);
      if (boxes.empty()) continue;
      // One character may break into several runs, so the box is stretched from the first run to
      // the last. Its own bottom is not used: a "-" ends well above the line and would otherwise
      // sit wrongly.
      PcArtBox whole = boxes.front();
      whole.x1 = boxes.back().x1;
      pc_art_add_glyphs(thin, single.image, pic.width, pic.height, {whole}, single.text, digit_baseline);
    }
    Picture cross;
    if (cook.load(3756, cross)) {
      const std::vector<PcArtBox> boxes = pc_art_label_boxes(cross.rgba.data(), cross.width, cross.height);
      // The last run is the wanted one, and a picture with a single run is skipped. The lowercase
      // key keeps it apart from the "X" of the labels.
      if (boxes.size() >= 2)
        pc_art_add_glyphs(thin, 3756, cross.width, cross.height, {boxes.back()}, "x", digit_baseline);
    }
  }

  std::map<int32_t, int32_t> lit;
  for (const Button& b : kButtons) {
    Picture pic;
    if (!cook.load(b.image, pic)) continue;
    const std::vector<PcArtBox> boxes = pc_art_button_boxes(pic.rgba.data(), pic.width, pic.height);
    const std::string letters = no_spaces(b.text);
    if (boxes.size() != letters.size()) continue;
    pc_art_add_glyphs(button, b.image, pic.width, pic.height, boxes, letters, pc_art_pick_baseline(boxes));
    // Reached only when the caption matched, so a skipped button gets no lit line either.
    lit[b.image] = b.lit;
  }
  button.baseline = 22;
  button.space = 6;

  std::string text = "; PC CONFIG's letters, cut from the original's art by the cook (src/cook/cook_pc_art)\n";
  write_font(text, "thin", thin);
  write_font(text, "button", button);
  for (const auto& [image, twin] : lit) {
    char line[64];
    std::snprintf(line, sizeof line, "(lit %d %d)\n", image, twin);
    text += line;
  }
  out.assign(text.begin(), text.end());
  // Several tables can load the same picture, as the zero is here, so repeats are removed. This
  // sorts the caller's earlier entries too.
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  return true;
}
