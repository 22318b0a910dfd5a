#include "src/world/machine/pad_script.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string_view>

namespace {

constexpr const char* kBadLine = ": want steps lx ly rx ry buttons";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next white-space separated word of text from pos on; empty at the end.
std::string_view next_word(std::string_view text, size_t& pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
  size_t start = pos;
  while (pos < text.size() && !is_space(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

// A whole word of an optional sign and decimal digits within int32.
bool read_steps(std::string_view w, int32_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
  if (i == w.size()) return false;
  int64_t v = 0;
  for (; i < w.size(); ++i) {
    if (w[i] < '0' || w[i] > '9') return false;
    v = v * 10 + (w[i] - '0');
    if (v > int64_t{1} << 31) return false;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// A whole word that strtof reads as a decimal number. Hex forms, "inf" and
// "nan" are refused by the character set; an out-of-range exponent reads as
// infinity, which clamps like any large value when played.
bool read_stick(std::string_view w, float& out) {
  if (w.empty()) return false;
  for (char c : w)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
  std::string s(w);
  char* end = nullptr;
  float v = std::strtof(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return false;
  out = v;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The word's leading hex digits after an optional "0x" (which needs at least
// one after it); trailing text is ignored, a value past 32 bits is refused.
bool read_buttons(std::string_view w, uint32_t& out) {
  if (w.size() >= 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) w.remove_prefix(2);
  if (w.empty() || hex_digit(w[0]) < 0) return false;
  uint64_t v = 0;
  for (char c : w) {
    int d = hex_digit(c);
    if (d < 0) break;
    v = v * 16 + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFu) return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

// -1..1 to a stick axis: below -1 gives -32,767, NaN plays as centred.
int16_t stick_axis(float v) {
  if (std::isnan(v)) return 0;
  if (v < -1.0f) return -32767;
  double x = static_cast<double>(std::fmin(v, 1.0f)) * 32767.0;
  return static_cast<int16_t>(std::round(x));
}

}  // namespace

bool sim_read_input_script(PadScript& script, const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "can't open " + path;
    return false;
  }
  std::string text;
  long line_no = 0;
  while (std::getline(in, text)) {
    ++line_no;
    std::string_view body(text);
    body = body.substr(0, body.find('#'));
    size_t pos = 0;
    PadScriptLine l;
    if (!read_steps(next_word(body, pos), l.steps)) continue;
    if (!read_stick(next_word(body, pos), l.lx) || !read_stick(next_word(body, pos), l.ly) ||
        !read_stick(next_word(body, pos), l.rx) || !read_stick(next_word(body, pos), l.ry) ||
        !read_buttons(next_word(body, pos), l.buttons)) {
      error = path + ":" + std::to_string(line_no) + kBadLine;
      return false;
    }
    script.lines.push_back(l);
  }
  return true;
}

int32_t sim_input_script_length(const PadScript& script) {
  int64_t n = 0;
  for (const PadScriptLine& l : script.lines) {
    n += l.steps;
    // Each term is within 32 bits, so clamping as we go keeps the sum exact
    // until it leaves the range, and saturated after.
    n = std::max<int64_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max()),
                          std::numeric_limits<int32_t>::min());
  }
  return static_cast<int32_t>(n);
}

PadState sim_input_script_pad(PadScript& s) {
  const int32_t count = static_cast<int32_t>(std::min<size_t>(s.lines.size(), std::numeric_limits<int32_t>::max()));
  const PadScriptLine* l = nullptr;
  if (s.line >= 0 && s.line < count) {
    if (s.line_step < s.lines[s.line].steps) {
      l = &s.lines[s.line];
    } else {
      do {
        ++s.line;
        s.line_step = 0;
      } while (s.line < count && s.lines[s.line].steps <= 0);
      if (s.line < count) l = &s.lines[s.line];
    }
  }
  PadState pad;
  pad.connected = 1;
  uint16_t b = 0;
  if (l != nullptr) {
    pad.left_x = stick_axis(l->lx);
    pad.left_y = stick_axis(l->ly);
    pad.right_x = stick_axis(l->rx);
    pad.right_y = stick_axis(l->ry);
    b = static_cast<uint16_t>(l->buttons & 0xFFFFu);
    ++s.line_step;
  }
  pad.previous = s.prev_buttons;
  pad.buttons = b;
  pad.pressed = static_cast<uint16_t>(b & ~s.prev_buttons);
  pad.released = static_cast<uint16_t>(s.prev_buttons & ~b);
  s.prev_buttons = b;
  return pad;
}
