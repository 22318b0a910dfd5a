/*
 * Holds the table of screen sizes offered by the video window, with lookups from a size to a row
 * and from a row to its label. Rows are known by position: the groups and preset_tag both carry
 * fixed row numbers, so inserting or moving a row means changing them as well.
 * preset_follow_form_factor stands apart and works from the size alone, without the table.
 */
#include <string>

#include "framework/debug/debug.h"

namespace lumek {
namespace {

constexpr int32_t kDesktop = 0, kTablet = 1, kPhone = 2;
constexpr int32_t kTabletWidthLimit = 1501;  // landscape sizes narrower than this are tablets

}  // namespace

// The array size is fixed by the header's count. A row too many does not compile, while a missing
// one leaves a null label, which preset_display_label could not turn into a string.
const ResolutionPreset kResolutionPresets[kResolutionPresetCount] = {
    {"1280x720 (720p)", 1280, 720, kDesktop},
    {"1366x768 (16:9)", 1366, 768, kDesktop},
    {"1920x1080 (1080p)", 1920, 1080, kDesktop},
    {"2560x1440 (1440p)", 2560, 1440, kDesktop},
    {"3840x2160 (4K)", 3840, 2160, kDesktop},
    {"7680x4320 (8K)", 7680, 4320, kDesktop},
    {"1280x800 (16:10)", 1280, 800, kTablet},
    {"1440x900 (16:10)", 1440, 900, kDesktop},
    {"1680x1050 (16:10)", 1680, 1050, kDesktop},
    {"1920x1200 (WUXGA)", 1920, 1200, kDesktop},
    {"2560x1600 (WQXGA)", 2560, 1600, kDesktop},
    {"2880x1800 (Retina)", 2880, 1800, kDesktop},
    {"2560x1080 (21:9)", 2560, 1080, kDesktop},
    {"3440x1440 (UWQHD)", 3440, 1440, kDesktop},
    {"5120x2160 (5K2K)", 5120, 2160, kDesktop},
    {"3840x1080 (32:9)", 3840, 1080, kDesktop},
    {"5120x1440 (DQHD)", 5120, 1440, kDesktop},
    {"1280x720 (Switch HD)", 1280, 720, kTablet},
    {"640x480 (SD Consoles)", 640, 480, kDesktop},
    {"480x272 (PSP)", 480, 272, kTablet},
    {"480x270 (PSP Crop)", 480, 270, kTablet},
    {"320x240 (N64/PS1)", 320, 240, kTablet},
    {"256x192 (Nintendo DS)", 256, 192, kTablet},
    {"240x160 (GBA)", 240, 160, kTablet},
    {"160x144 (Game Boy)", 160, 144, kPhone},
    {"720x1280 (HD Phone)", 720, 1280, kPhone},
    {"1080x1920 (FHD Phone)", 1080, 1920, kPhone},
    {"1080x2340 (19.5:9)", 1080, 2340, kPhone},
    {"1080x2400 (20:9)", 1080, 2400, kPhone},
    {"1170x2532 (iPhone 12/13)", 1170, 2532, kPhone},
    {"1179x2556 (iPhone 14/15)", 1179, 2556, kPhone},
    {"1440x3200 (QHD+ Phone)", 1440, 3200, kPhone},
    {"1536x2048 (iPad)", 1536, 2048, kTablet},
    {"1668x2388 (iPad Pro 11\")", 1668, 2388, kTablet},
    {"2048x2732 (iPad Pro 12.9\")", 2048, 2732, kTablet},
    {"1600x2560 (Android Tablet)", 1600, 2560, kTablet},
};

// Each group starts where the one before it ends, as 24 + 8 = 32 for the two portrait groups, and
// together they cover rows 0 to 35.
const ResolutionPresetGroup kResolutionPresetGroups[kResolutionPresetGroupCount] = {
    {"16:9 Desktop / TV", 0, 6},
    {"16:10 Laptops", 6, 6},
    {"Ultrawide 21:9", 12, 3},
    {"Super Ultrawide 32:9", 15, 2},
    {"Console & Retro Landscape", 17, 7},
    {"Phone Portrait", 24, 8},
    {"Tablet Portrait", 32, 4},
};

// 1280x720 stands in rows 0 and 17, and this gives 0, the desktop one.
int32_t preset_for_size(int32_t width, int32_t height) {
  for (int32_t i = 0; i < kResolutionPresetCount; ++i)
    if (kResolutionPresets[i].width == width && kResolutionPresets[i].height == height) return i;
  return -1;
}

// The tag follows the row's place in the list, not its form factor: the
// Game Boy row is a phone-portrait entry with a landscape size.
const char* preset_tag(int32_t row) {
  // These ranges agree with the form factors in the table as it stands: rows 24 to 31 are the
  // phones.
  if (row >= 24 && row <= 31) return "Mob";
  if (row == 6 || row == 17 || (row >= 19 && row <= 23) || (row >= 32 && row <= 35)) return "Tab";
  return "PC";
}

std::string preset_display_label(int32_t row) {
  // A row outside the table gives "[PC] " with nothing after it; row 17 gives "[Tab] 1280x720
  // (Switch HD)".
  const char* label = row >= 0 && row < kResolutionPresetCount ? kResolutionPresets[row].label : "";
  return std::string("[") + preset_tag(row) + "] " + label;
}

int32_t preset_follow_form_factor(int32_t width, int32_t height, int32_t form_factor) {
  if (width <= 0 || height <= 0) return form_factor;
  if (height > width) return kPhone;
  // Leaving phone: 1280x800 gives tablet and 1920x1080 gives desktop. From desktop or tablet a
  // landscape size changes nothing, so a tablet stays one even at 3840x2160.
  if (form_factor == kPhone) return width < kTabletWidthLimit ? kTablet : kDesktop;
  return form_factor;
}

}  // namespace lumek
