// Bytes as a script: the first sets the field's maximum, then each command
// byte either types the next (byte & 31) bytes, presses Backspace (with Ctrl
// when bit 5 is set), or commits the text as a slider's value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/menus/runtime.h"

using namespace lumek;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Well-formed UTF-8: no stray continuation, overlong form, surrogate or
// code point past U+10FFFF.
bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t max = 1 + data[0] % 40;
  std::string text;
  float value = 0.5f;
  MenuRuntime rt;
  MenuItem slider;
  slider.id = 1;
  slider.kind = static_cast<uint8_t>(MenuItemKind::slider);
  slider.value = &value;
  slider.min = -2.0f;
  slider.max = 3.0f;
  slider.text = &text;
  slider.text_max = max;
  rt.items.push_back(slider);
  menu_begin_text_edit(rt, rt.items[0], false);
  size_t i = 1;
  while (i < size) {
    const uint8_t op = data[i++];
    switch (op >> 6) {
      case 0: {
        const size_t n = std::min<size_t>(op & 31, size - i);
        const std::string typed(reinterpret_cast<const char*>(data + i), n);
        i += n;
        menu_edit_append(rt, typed.c_str());
        break;
      }
      case 1:
        menu_edit_backspace(rt, (op & 32) != 0);
        break;
      default:
        menu_commit_text(rt);
        check(std::isfinite(value) && value >= slider.min && value <= slider.max);
        break;
    }
    check(text.size() <= static_cast<size_t>(max));
    check(valid_utf8(text));
  }
  menu_end_text_edit(rt);
  check(std::isfinite(value));
  return 0;
}
