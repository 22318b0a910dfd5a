#include "src/settings/pcconfig_help.h"

namespace {

void put_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string pcconfig_full_width(std::string_view text, int lead) {
  std::string out;
  for (int i = 0; i < lead; ++i) put_utf8(out, 0x3000);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == ' ')
      put_utf8(out, 0x3000);
    else if (b >= 33 && b <= 126)
      put_utf8(out, b + 0xFEE0u);
    else
      out.push_back(c);  // copied unchanged
  }
  for (int i = 0; i < 4; ++i) put_utf8(out, 0x3000);
  return out;
}

std::string pcconfig_options_help_text() {
  return pcconfig_full_width("Set the screen, picture, sound and controls of this PC.", 30);
}
