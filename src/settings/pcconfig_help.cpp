/*
 * Builds the help lines, widening ASCII to full-width characters byte by byte and writing each as
 * UTF-8. The page lines come back as plain ASCII; only the options line is widened here.
 */
#include "src/settings/pcconfig_help.h"

namespace {

// Writes one to three bytes, enough for code points up to U+FFFF. U+3000 becomes E3 80 80.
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
    // Plain char may be signed, which would make bytes from 0x80 up negative and spoil the range
    // tests.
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

std::string pcconfig_page_help_text(int page) {
  // The cases are bare page numbers, so they must keep step with the numbers callers pass. Numbers
  // without a case get the return line.
  switch (page) {
    case 0:
      return "Set the window, the resolution, the frame rate and the HUD's width and size.";
    case 1:
      return "Set how the picture is drawn: its scale, smoothing, shape, brightness, flashes, shake, field of view and "
             "focus.";
    case 2:
      return "Set the PC's volumes over the original's.";
    case 3:
      return "Set the mouse, the sticks' dead zones and calibration, and the pad's vibration.";
    case 4:
      return "Set the keys, mouse buttons and pad buttons.";
    case 5:
      return "Set the conversations and pausing.";
    case 7:
      return "Set the original's options a fight can take: vibration, the BGM and SE volumes and the screen adjust.";
    case 10:
      return "Cheats and cheaper prices for this game.";
    default:
      return "Return to the options.";
  }
}
