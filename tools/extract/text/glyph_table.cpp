/*
 * Reads the console font's glyph table from the executable, turns glyph strings into UTF-8 and
 * writes text files. read_font_glyph_order fills a FontGlyphTable in passes that build on each
 * other: codes, characters, CP932 readings, then widths. Strings go through
 * cook_text_read_glyph_codes and then cook_text_glyphs_to_utf8, which needs that table.
 * GlyphCodeMap is the open-addressing hash table that leads from a Shift-JIS code back to its
 * glyph. The file writers end in write_and_close, which takes over the descriptor.
 */
#include "tools/extract/text/glyph_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "platform/cp932.h"
#include "platform/fs.h"
#include "tools/extract/text/cp932_text.h"

namespace {

// AARRGGBB of markup codes -10 to -18.
constexpr uint32_t kPalette[9] = {0xff66eeee, 0xffee9500, 0xffee88ee, 0xff808080, 0xff308080,
                                  0xff8e4500, 0xff66ee33, 0xffeeee66, 0xff256584};

// Gives null for codes without a fixed text, which cook_text_glyphs_to_utf8 then tries as a
// palette color.
const char* markup_escape(int16_t code) {
  switch (code) {
    case -2:
      return "\n";
    case -3:
      return "{mark-reset}";
    case -4:
      return "{press}";
    case -5:
      return "{player}";
    case -6:
      return "{chip}";
    case -7:
      return "{speaker-a}";
    case -8:
      return "{speaker-b}";
    case -9:
      return "{c}";
    default:
      return nullptr;
  }
}

}  // namespace

void GlyphCodeMap::grow(size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  size_ = 0;
  // slots must be a power of two: the shift is taken from its trailing zeros (16 slots give 32 - 4
  // = 28), and the probe loops wrap with slots - 1 as a mask.
  shift_ = 32 - __builtin_ctzll(slots);
  for (const Slot& s : old)
    if (s.glyph >= 0) emplace(s.code, s.glyph);
}

void GlyphCodeMap::reserve(size_t count) {
  size_t slots = 16;
  while (slots < 2 * count) slots *= 2;  // at most half full: probes stay short
  // Grows but never shrinks. A count of 8 fits 16 slots, while 9 needs 32.
  if (slots > slots_.size()) grow(slots);
}

bool GlyphCodeMap::emplace(uint16_t code, int32_t glyph) {
  // Growing first keeps at least half the slots empty, so the probe below must end. An empty map
  // starts at 16 slots here.
  if (2 * (size_ + 1) > slots_.size()) reserve(size_ + 1);
  for (size_t i = slot_of(code);; i = (i + 1) & (slots_.size() - 1)) {
    Slot& s = slots_[i];
    // A negative glyph marks a free slot, so the glyphs stored must be 0 or more.
    if (s.glyph < 0) {
      s = {code, glyph};
      ++size_;
      return true;
    }
    if (s.code == code) return false;
  }
}

const int32_t* GlyphCodeMap::find(uint16_t code) const {
  if (slots_.empty()) return nullptr;
  for (size_t i = slot_of(code);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& s = slots_[i];
    if (s.glyph < 0) return nullptr;
    // The pointer leads into slots_ and is no longer valid once emplace or reserve grows the map.
    if (s.code == code) return &s.glyph;
  }
}

int32_t GlyphCodeMap::at(uint16_t code) const {
  const int32_t* glyph = find(code);
  if (glyph == nullptr) throw std::out_of_range("GlyphCodeMap::at");
  return *glyph;
}

bool read_font_glyph_order(const XbeImage& xbe, FontGlyphTable& table, std::string& error) {
  // Starts from a fresh table; after a failure it may be partly filled and is not to be used.
  table = FontGlyphTable{};
  uint8_t order[FONT_GLYPHS * 2];
  if (!xbe.read_bytes(FONT_SJIS_ORDER_ADDRESS, order, sizeof order)) {
    error = "font_sjis_order is in no section";
    return false;
  }
  table.glyphs.resize(FONT_GLYPHS);
  table.codes.reserve(FONT_GLYPHS);
  for (int32_t i = 0; i < FONT_GLYPHS; ++i) {
    // The pair is stored high byte first: 0x81 0x40 becomes 0x8140.
    const uint16_t code = static_cast<uint16_t>(order[2 * i] << 8 | order[2 * i + 1]);
    table.glyphs[i].sjis = code;
    table.codes.emplace(code, i);  // a repeated code keeps its first glyph
  }
  for (int32_t i = 0; i < FONT_GLYPHS; ++i) {
    const uint16_t cp = xbe.read_u16(FONT_UNICODE_ORDER_ADDRESS + 2 * static_cast<uint32_t>(i));
    // A zero ends the list, and named is then the number of glyphs that have a character from it.
    if (cp == 0) break;
    platform_append_utf8(table.glyphs[i].text, cp);
    table.named = i + 1;
  }
  std::vector<uint16_t> codes(FONT_GLYPHS);
  for (int32_t g = 0; g < FONT_GLYPHS; ++g) codes[g] = table.glyphs[g].sjis;
  std::vector<std::string> readings = sjis_codes_to_utf8(codes);
  for (int32_t g = 0; g < FONT_GLYPHS; ++g) {
    FontGlyph& glyph = table.glyphs[g];
    std::string& reading = readings[g];
    if (g < table.named) {
      // The executable's own character is kept, and the CP932 reading serves only as a comparison.
      // An empty reading counts as a disagreement too.
      if (reading != glyph.text) table.disagreeing.push_back(g);
      continue;
    }
    if (reading.empty()) {
      error = "glyph " + std::to_string(g) + " has no Unicode and no CP932 decoding";
      return false;
    }
    glyph.text = std::move(reading);
    glyph.cp932 = true;
  }
  for (int32_t g = 0; g < GLYPH_WIDTH_ENTRIES; ++g) {
    const uint16_t w = xbe.read_u16(GLYPH_WIDTHS_ADDRESS + 2 * static_cast<uint32_t>(g));
    // The low byte is left and the high byte advance, both signed: 0x12FE gives -2 and 18. Glyphs
    // past GLYPH_WIDTH_ENTRIES keep FontGlyph's defaults.
    table.glyphs[g].left = static_cast<int8_t>(w & 0xFF);
    table.glyphs[g].advance = static_cast<int8_t>(w >> 8);
  }
  return true;
}

GlyphCodes cook_text_read_glyph_codes(const XbeImage& xbe, uint32_t address) {
  GlyphCodes codes;
  for (;;) {
    uint8_t b[2];
    if (!xbe.read_bytes(address, b, 2)) return {};
    // Here the low byte comes first: FE FF is -2, a line break.
    const int16_t code = static_cast<int16_t>(b[0] | b[1] << 8);
    if (code == -1) return codes;
    // Checked after the end code, so a string of exactly the maximum length still passes. Failure
    // gives an empty result, the same as a string that begins with -1.
    if (codes.size() >= GLYPH_STRING_MAX_CODES) return {};
    codes.push_back(code);
    address += 2;
  }
}

std::string cook_text_glyphs_to_utf8(const FontGlyphTable& table, const GlyphCodes& codes) {
  std::string out;
  out.reserve(codes.size() * 3);
  const int32_t count = static_cast<int32_t>(table.glyphs.size());
  char buf[32];
  for (const int16_t code : codes) {
    if (code >= 0 && code < count) {
      out += table.glyphs[code].text;
    } else if (code >= 0) {
      std::snprintf(buf, sizeof buf, "{glyph:%d}", code);
      out += buf;
    } else if (const char* escape = markup_escape(code)) {
      out += escape;
    } else if (code <= -10 && code >= -18) {
      // Code -12 takes index 2 and becomes {c:ffee88ee}. The range test keeps the index within the
      // nine colors.
      std::snprintf(buf, sizeof buf, "{c:%08x}", kPalette[-10 - code]);
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "{ctl:%d}", code);
      out += buf;
    }
  }
  return out;
}

std::string cook_text_fold_to_ascii(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  const size_t n = utf8.size();
  const auto b = [&](size_t i) { return static_cast<uint8_t>(utf8[i]); };
  size_t i = 0;
  while (i < n) {
    if (b(i) == 0xEF && i + 2 < n) {
      const uint32_t cp = (b(i) & 0x0Fu) << 12 | (b(i + 1) & 0x3Fu) << 6 | (b(i + 2) & 0x3Fu);
      // Full-width forms lie 0xFEE0 above ASCII: EF BC A1 is U+FF21, which becomes 0x41, "A".
      if (cp >= 0xFF01 && cp <= 0xFF5E) {
        out += static_cast<char>(cp - 0xFEE0);
        i += 3;
        continue;
      }
    }
    if (i + 2 < n && b(i) == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) {
      out += ' ';
      i += 3;
    } else if (i + 2 < n && b(i) == 0xE2 && b(i + 1) == 0x80 && b(i + 2) == 0x99) {
      out += '\'';
      i += 3;
    } else if (b(i) == '\n') {
      out += " / ";
      ++i;
    } else {
      // Other bytes are copied one at a time, so characters without a rule above stay as they were
      // and the result may still hold non-ASCII text.
      out += utf8[i++];
    }
  }
  return out;
}

namespace {

bool write_and_close(int fd, std::string_view head, std::string_view text = {}) {
  if (fd < 0) return false;
  const bool ok = platform_write_fully(fd, head.data(), head.size()) &&
                  (text.empty() || platform_write_fully(fd, text.data(), text.size()));
  // close stands first in the condition so that it runs even after a failed write; its own failure
  // counts as a failed write too.
  return ::close(fd) == 0 && ok;
}

}  // namespace

// Straight through the system's calls: the scripts family writes over a
// hundred small files, and a stream's set-up costs as much as the writing.
bool cook_text_write_file(const std::string& path, const std::string& text) {
  return write_and_close(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), text);
}

bool cook_text_write_file(const std::string& path, std::string_view head, std::string_view text) {
  return write_and_close(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), head, text);
}

bool cook_text_write_open_file(int fd, const std::string& text) { return write_and_close(fd, text); }

// Opens without O_CREAT or O_TRUNC: the file must already exist, and should be empty, since old
// bytes past the new text would remain.
bool cook_text_write_made_file(const std::string& path, const std::string& text) {
  return write_and_close(::open(path.c_str(), O_WRONLY | O_CLOEXEC), text);
}
