// The install-setting pages of PC CONFIG: SCREEN, PICTURE, SOUND, INPUT and
// GAME. Each row shows one of 39 items with a fixed label and help line;
// this module builds a row's value, bar and flags, steps its setting left or
// right (writing the install settings once per real change), and puts a
// page back with its DEFAULT row. It also draws the screen's title art and
// the three-slice bar rows and panels are drawn with. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "src/settings/pcconfig_screen.h"

struct InstallSettings;
struct Ui;

// Item numbers with behaviour of their own.
enum PcConfigPageItem : int32_t {
  kPcItemFrameLimit = 4,
  kPcItemSafeFrame = 11,
  kPcItemDoubleTap = 25,
  kPcItemStickCalibration = 29,
  kPcItemCrashReports = 34,
  kPcItemReportBug = 35,
  kPcItemMusic = 36,
  kPcItemCheats = 37,
  kPcItemDefault = 38,
};

// 9, 11, 6, 10, 7 (5 without the report service); 0 for other pages.
int32_t pcconfig_page_item_count(int32_t page);
// The item number of a row, -1 for none.
int32_t pcconfig_page_item(int32_t page, int32_t row);
// An empty record when the page or row has no item.
PcConfigItem pcconfig_build_page_item(InstallSettings& settings, int32_t page, int32_t row);
void pcconfig_fill_page_item(InstallSettings& settings, int32_t page, int32_t row, PcConfigItem& out);
// One left or right step; true when the value shown changed (then written
// and applied).
bool pcconfig_change_page_item(InstallSettings& settings, int32_t page, int32_t row, int32_t step);
// Only the DEFAULT row acts: the page's settings back to their defaults.
bool pcconfig_accept_page_item(InstallSettings& settings, int32_t page, int32_t row);
bool pcconfig_is_pad_item(int32_t page, int32_t row);
// Rows that take effect only at the next fight (double-tap step, safe frame).
bool pcconfig_is_next_fight_item(int32_t page, int32_t row);
bool pcconfig_is_report_item(int32_t page, int32_t row);
bool pcconfig_is_music_item(int32_t page, int32_t row);
bool pcconfig_is_cheats_item(int32_t page, int32_t row);
// The cheats item's row on GAME (5, or 3 without the report service).
int32_t pcconfig_cheats_item_row();
// The MUSIC item's row on SOUND.
int32_t pcconfig_music_item_row();
// The screen's title from images 2519 and 2106.
void pcconfig_draw_header(Ui& ui, uint32_t layer);
// The image stretched to `width` by keeping its ends (at most 12 pixels each).
void pcconfig_draw_stretched_bar(Ui& ui, int32_t image, float x, float y, float width, uint32_t layer, uint32_t colour,
                                 uint32_t flags);
