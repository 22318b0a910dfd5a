/*
 * Lists, shows and changes the install settings on the screen, picture, sound, input and game
 * pages. Each setting has an item number from 0 to 38; page_rows turns a page and row into that
 * number, and the text table and switches work from it. A change goes through step_setting into
 * the settings record, is compared by its shown text, and only then written and applied. DEFAULT
 * resets one page and is written and applied the same way. The last functions draw the page header
 * and bars stretched from an image.
 */
#include "src/settings/pcconfig_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "src/reports/reports.h"
#include "src/settings/pc_art.h"
#include "src/settings/display_modes.h"
#include "src/settings/install_settings.h"
#include "src/settings/settings.h"
#include "src/ui/ui_kit.h"

namespace {

struct ItemText {
  const char* label;
  const char* help;
};

// Indexed by item number. The row tables, fill_value, toggled_flag and step_setting use the same
// numbers, so an entry put in the middle shifts the meaning of them all.
const ItemText kItems[39] = {
    {"DISPLAY MODE", "Window, borderless over the desktop, or fullscreen at a mode of its own."},
    {"RESOLUTION", "The window's size, or the screen's in fullscreen. Borderless is the desktop's."},
    {"REFRESH RATE", "How many times a second the screen redraws. FULLSCREEN picks it."},
    {"VSYNC", "Wait for the screen: no tearing, a little more lag."},
    {"FRAME LIMIT", "At most this many frames a second. MAX: up to 500 in a fight, the screen's rate in menus."},
    {"SHOW FRAME RATE", "The frames drawn each second, in the top right corner."},
    {"HUD WIDTH", "How far the HUD and the menus' side pieces reach into a wide window. 0 keeps the 4:3 middle."},
    {"HUD SIZE", "How big the fight's gauges and readouts are, each grown from its own corner."},
    {"RENDER SCALE", "Pixels drawn for every hundred the window has. Over 100 smooths edges."},
    {"ANTI-ALIASING", "FXAA smooths the 3D's jagged edges. The menus and the HUD stay sharp."},
    {"ASPECT", "WIDE fills the window with the 3D. 4:3 keeps the original's shape with bars."},
    {"SAFE FRAME", "The 3D in the original's TV-safe 576x448 with a black border, as on the Xbox."},
    {"BRIGHTNESS", "Lifts or lowers the 3D. The menus and the HUD stay as they are. 100 is the original."},
    {"FLASHES", "How bright blasts and shots light the scene, the sun's flare and a hit's flicker."},
    {"CAMERA SHAKE", "How hard the cockpit view shakes when hit. 100 is the original, 0 none."},
    {"FIELD OF VIEW", "How wide the fight camera sees, in degrees across a 16:9 screen. 82 is the original."},
    {"TEXTURE FILTER", "How sharp the ground and walls stay in the distance."},
    {"SOFT FOCUS", "The original's soft, hazy battle picture. OFF draws it sharp."},
    {"MASTER VOLUME", "Everything together. BGM and SE are the original's, in SOUND CONFIG."},
    {"MUSIC VOLUME", "The music and the movies, over the original's BGM volume."},
    {"EFFECTS VOLUME", "Everything else, over the original's SE volume."},
    {"MUTE IN BACKGROUND", "Silent while another window has the keyboard."},
    {"MOUSE SPEED", "How far the upper body turns for a move of the mouse."},
    {"MOUSE UP DOWN", "REVERSE looks down when the mouse goes up."},
    {"AIR TURN", "MOUSE: in the air the mouse alone turns you, not A and D. KEYS: they turn you too."},
    {"DOUBLE TAP STEP",
     "Under STANDARD, a double flick of the stick (A or D twice) steps. OFF: only the step buttons (Q and E) do."},
    {"LEFT DEAD ZONE", "How far the left stick moves before it counts. 50 is the original's; less suits newer pads."},
    {"RIGHT DEAD ZONE", "How far the right stick moves before it counts. 50 is the original's; less suits newer pads."},
    {"OUTER DEAD ZONE",
     "How much of a stick's far end already counts as full, for a worn stick. The original has none."},
    {"STICK CALIBRATION", "Teach the game where a pad's sticks rest and how far they reach. Pick the pad, press A."},
    {"VIBRATION STRENGTH", "How hard the pad shakes when hit. OPTION's VIBRATION turns it on and off."},
    {"STORY TALK", "SKIP: the story's conversations never show. The story goes on the same."},
    {"BATTLE CHATTER", "SKIP: the pilots' lines during fights never show."},
    {"PAUSE IN BACKGROUND", "A fight stops while another window has the keyboard."},
    {"CRASH REPORTS",
     "SEND: a crash, a hang or a failed start sends the log's end, the build, the system, the GPU, the settings and "
     "the fight's inputs. No names."},
    {"REPORT A BUG", "Tell the developer what went wrong, with the log's end and the build."},
    {"MUSIC", "The fights' music: the song playing, the mode, and the playlists."},
    {"CHEATS", "Money, songs, paints, garages, days and cheaper prices. A game that uses them says so in its save."},
    {"DEFAULT", "Put this page back as it was."},
};

// Each page's item numbers from top to bottom. Reordering a page needs a change here alone, since
// the rest looks items up by number. Item 38, DEFAULT, closes every page.
const int32_t kScreenRows[] = {0, 1, 2, 3, 4, 5, 6, 7, 38};
const int32_t kPictureRows[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 38};
const int32_t kSoundRows[] = {18, 19, 20, 21, 36, 38};
const int32_t kInputRows[] = {22, 23, 24, 25, 26, 27, 28, 29, 30, 38};
const int32_t kGameRows[] = {31, 32, 33, 34, 35, 37, 38};
// Leaves out 34 and 35, the crash reports and the bug report, when there is no report service.
const int32_t kGameRowsNoReports[] = {31, 32, 33, 37, 38};

// The choices left and right walk, in rising order. The leading 0 is the setting fill_value shows
// as MAX, so MAX lies to the left of 30.
const int32_t kFrameCaps[] = {0, 30, 60, 75, 90, 120, 144, 165, 240};
const int32_t kRenderScales[] = {50, 75, 100, 125, 150, 175, 200};
const int32_t kAnisotropies[] = {0, 2, 4, 8, 16};

struct Rows {
  const int32_t* rows = nullptr;
  int32_t count = 0;
};

// The view points into the array it is given, so that array must outlive it; the row tables here
// are constants at namespace scope.
template <size_t N>
Rows rows_of(const int32_t (&a)[N]) {
  return {a, static_cast<int32_t>(N)};
}

Rows page_rows(int32_t page) {
  switch (page) {
    case kPcPageScreen:
      return rows_of(kScreenRows);
    case kPcPagePicture:
      return rows_of(kPictureRows);
    case kPcPageSound:
      return rows_of(kSoundRows);
    case kPcPageInput:
      return rows_of(kInputRows);
    case kPcPageGame:
      // The game page has 7 rows or 5 depending on the service, so CHEATS is at row 5 or row 3.
      // Code that needs a row asks row_of_item instead of fixing a number.
      return report_service_available() ? rows_of(kGameRows) : rows_of(kGameRowsNoReports);
    default:
      // Other pages get an empty list, which makes their count 0 and each row lookup -1.
      return {};
  }
}

const char* on_off(bool on) { return on ? "ON" : "OFF"; }

// The entry nearest the value (the earlier on a tie), moved `step` places and
// held to the list.
template <size_t N>
int32_t step_along(const int32_t (&list)[N], int32_t value, int32_t step) {
  // A value that isn't in the list, say from an edited settings file, starts from its neighbour: a
  // frame cap of 100 is nearest to 90, so right gives 120 and left gives 75.
  int32_t best = 0;
  for (int32_t i = 1; i < int32_t(N); ++i)
    if (std::abs(list[i] - value) < std::abs(list[best] - value)) best = i;
  int32_t p = best + step;
  p = p < 0 ? 0 : p >= int32_t(N) ? int32_t(N) - 1 : p;
  return list[p];
}

int32_t clamp_step(int32_t value, int32_t by, int32_t lo, int32_t hi) {
  // The sum is taken in 64 bits so that an extreme stored value can't overflow before it is held
  // to the range. 98 plus 5 with a top of 100 gives 100.
  const int64_t v = int64_t(value) + by;
  return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v);
}

std::string refresh_text(float hz) {
  if (hz <= 0) return "DESKTOP";
  char buf[32];
  // Rates within a hundredth of a whole number drop their decimals: 60.0 reads 60 HZ, while 59.94
  // keeps both places.
  const bool whole = std::fabs(hz - std::round(hz)) <= 0.01f;
  std::snprintf(buf, sizeof buf, whole ? "%.0f HZ" : "%.2f HZ", double(hz));
  return buf;
}

// Writes the value text, and for some items a bar position from 0 to 100. It also decides which
// items can't be moved at the moment. The shown text matters beyond the screen:
// pcconfig_change_page_item compares it to tell whether a step did anything.
void fill_value(InstallSettings& s, int32_t item, PcConfigItem& it) {
  VideoSettings& v = s.video;
  auto num = [](int32_t n) { return std::to_string(n); };
  switch (item) {
    case 0:
      it.value = s.window_mode == kSettingsWindowed     ? "WINDOW"
                 : s.window_mode == kSettingsBorderless ? "BORDERLESS"
                                                        : "FULLSCREEN";
      break;
    case 1: {
      const SettingsResolution r = settings_current_resolution(s);
      it.value = num(r.width) + "x" + num(r.height);
      // The comma joins both assignments under the one if; borderless takes the desktop's size, so
      // there is nothing to choose.
      if (s.window_mode == kSettingsBorderless) it.greyed = true, it.adjustable = false;
      break;
    }
    case 2: {
      const SettingsResolution r = settings_current_resolution(s);
      it.value = refresh_text(r.refresh);
      // In fullscreen a size with fewer than two rates leaves no choice, so the row is greyed
      // there as it is in the other window modes.
      const bool one_rate =
          s.window_mode == kSettingsFullscreen && settings_refresh_rates(s, r.width, r.height).size() < 2;
      if (s.window_mode != kSettingsFullscreen || one_rate) it.greyed = true, it.adjustable = false;
      break;
    }
    case 3:
      it.value = on_off(v.vsync);
      break;
    case 4:
      it.value = s.frame_cap <= 0 ? "MAX" : num(s.frame_cap);
      break;
    case 5:
      it.value = on_off(s.show_fps);
      break;
    case 6:
      it.value = num(v.hud_width), it.bar = v.hud_width;
      break;
    case 7:
      it.value = num(v.hud_size);
      break;
    case 8:
      it.value = num(v.render_scale);
      break;
    case 9:
      it.value = v.antialias ? "FXAA" : "OFF";
      break;
    case 10:
      it.value = v.fit_43 ? "4:3" : "WIDE";
      break;
    case 11:
      it.value = on_off(s.safe_area);
      break;
    case 12:
      // Brightness runs from 50 to 150, so taking off 50 gives a bar from 0 to 100, with the
      // original's 100 in the middle.
      it.value = num(v.brightness), it.bar = v.brightness - 50;
      break;
    case 13:
      it.value = num(v.flashes), it.bar = v.flashes;
      break;
    case 14:
      it.value = num(v.camera_shake), it.bar = v.camera_shake;
      break;
    case 15:
      // Maps 82..130 degrees to 0..100, in hundredths to keep the division whole: 82 gives 0, 106
      // gives 2400 / 48 = 50, and 130 gives 100.
      it.value = num(v.fov), it.bar = (v.fov * 100 - 8200) / 48;
      break;
    case 16:
      it.value = v.anisotropy < 2 ? "TRILINEAR" : "ANISOTROPIC " + num(v.anisotropy);
      break;
    case 17:
      it.value = on_off(v.soft_focus);
      break;
    case 18:
      it.value = num(s.master), it.bar = s.master;
      break;
    case 19:
      it.value = num(s.music), it.bar = s.music;
      break;
    case 20:
      it.value = num(s.effects), it.bar = s.effects;
      break;
    case 21:
      it.value = on_off(s.mute_unfocused);
      break;
    case 22:
      it.value = num(s.mouse_sensitivity);
      break;
    case 23:
      it.value = s.invert_y ? "REVERSE" : "NORMAL";
      break;
    case 24:
      it.value = s.air_turn_mouse ? "MOUSE" : "KEYS";
      break;
    case 25:
      it.value = on_off(s.double_tap_step);
      break;
    case 26:
      it.value = num(s.left_dead_zone);
      break;
    case 27:
      it.value = num(s.right_dead_zone);
      break;
    case 28:
      it.value = num(s.outer_dead_zone);
      break;
    case 29:
      it.value = "PAD";
      break;
    case 30:
      it.value = num(s.vibration_strength), it.bar = s.vibration_strength;
      break;
    case 31:
      it.value = s.conversations_skip ? "SKIP" : "SHOW";
      break;
    case 32:
      it.value = s.battle_chatter_skip ? "SKIP" : "SHOW";
      break;
    case 33:
      it.value = on_off(s.focus_pause);
      break;
    case 34:
      // Read from the reports' own consent state, not from the settings record passed in.
      it.value = report_consent_state() == kConsentOn ? "SEND" : "OFF";
      break;
    case 36:
    case 37:
      it.value = "OPEN", it.adjustable = false;
      break;
    default:
      it.adjustable = false;
      break;  // 35 and 38: actions
  }
}

// The flag an on/off item toggles, null for the others.
bool* toggled_flag(InstallSettings& s, int32_t item) {
  VideoSettings& v = s.video;
  switch (item) {
    case 3:
      return &v.vsync;
    case 5:
      return &s.show_fps;
    case 9:
      return &v.antialias;
    case 10:
      return &v.fit_43;
    case 11:
      return &s.safe_area;
    case 17:
      return &v.soft_focus;
    case 21:
      return &s.mute_unfocused;
    case 23:
      return &s.invert_y;
    case 24:
      return &s.air_turn_mouse;
    case 25:
      return &s.double_tap_step;
    case 31:
      return &s.conversations_skip;
    case 32:
      return &s.battle_chatter_skip;
    case 33:
      return &s.focus_pause;
    default:
      return nullptr;
  }
}

// The setting behind the item moved by one step; false when nothing could
// move (a resolution or refresh at its end, an action row).
bool step_setting(InstallSettings& s, int32_t item, int32_t step) {
  VideoSettings& v = s.video;
  // A flag flips whichever way the step goes, so left and right do the same on these rows.
  if (bool* flag = toggled_flag(s, item)) {
    *flag = !*flag;
    return true;
  }
  switch (item) {
    case 0:
      // Wraps both ways through the three modes: left from 0 gives ((0 - 1) % 3 + 3) % 3 = 2. The
      // lists and ranges below stop at their ends instead.
      s.window_mode = ((s.window_mode + step) % 3 + 3) % 3;
      return true;
    case 1:
      return settings_step_resolution(s, step);
    case 2:
      return settings_step_refresh(s, step);
    case 4:
      s.frame_cap = step_along(kFrameCaps, s.frame_cap, step);
      return true;
    case 8:
      v.render_scale = step_along(kRenderScales, v.render_scale, step);
      return true;
    case 16:
      v.anisotropy = step_along(kAnisotropies, v.anisotropy, step);
      return true;
    case 6:
      // Ranged items return true even when already held at an end; the caller finds out from the
      // unchanged text.
      v.hud_width = clamp_step(v.hud_width, 10 * step, 0, 100);
      return true;
    case 7:
      v.hud_size = clamp_step(v.hud_size, 10 * step, 70, 130);
      return true;
    case 12:
      v.brightness = clamp_step(v.brightness, 5 * step, 50, 150);
      return true;
    case 13:
      v.flashes = clamp_step(v.flashes, 10 * step, 0, 100);
      return true;
    case 14:
      v.camera_shake = clamp_step(v.camera_shake, 10 * step, 0, 100);
      return true;
    case 15:
      // The range must agree with the bar formula in fill_value, which counts 82 as empty and 130
      // as full.
      v.fov = clamp_step(v.fov, 2 * step, 82, 130);
      return true;
    case 18:
      s.master = clamp_step(s.master, 5 * step, 0, 100);
      return true;
    case 19:
      s.music = clamp_step(s.music, 5 * step, 0, 100);
      return true;
    case 20:
      s.effects = clamp_step(s.effects, 5 * step, 0, 100);
      return true;
    case 22:
      s.mouse_sensitivity = clamp_step(s.mouse_sensitivity, 10 * step, 10, 500);
      return true;
    case 26:
      s.left_dead_zone = clamp_step(s.left_dead_zone, 5 * step, 5, 50);
      return true;
    case 27:
      s.right_dead_zone = clamp_step(s.right_dead_zone, 5 * step, 5, 50);
      return true;
    case 28:
      s.outer_dead_zone = clamp_step(s.outer_dead_zone, 5 * step, 0, 30);
      return true;
    case 30:
      s.vibration_strength = clamp_step(s.vibration_strength, 10 * step, 0, 100);
      return true;
    default:
      return false;
  }
}

// Resets only what the given page shows and neither writes nor applies it;
// pcconfig_accept_page_item does both afterwards.
void put_defaults(InstallSettings& s, int32_t page) {
  VideoSettings& v = s.video;
  switch (page) {
    case kPcPageScreen:
      s.window_mode = kSettingsWindowed;
      s.window_width = s.window_height = 0;
      s.fullscreen_width = s.fullscreen_height = 0;
      s.fullscreen_refresh = 0;
      v.vsync = true;
      s.frame_cap = 0;
      s.show_fps = false;
      v.hud_width = 100;
      v.hud_size = 100;
      break;
    case kPcPagePicture:
      v.render_scale = 100;
      v.fit_43 = false;
      v.anisotropy = 0;
      v.soft_focus = true;
      v.antialias = false;
      v.brightness = v.flashes = v.camera_shake = 100;
      v.fov = 82;
      s.safe_area = false;
      break;
    case kPcPageSound:
      s.master = s.music = s.effects = 100;
      s.mute_unfocused = true;
      break;
    case kPcPageInput:
      s.mouse_sensitivity = 100;
      s.invert_y = false;
      s.air_turn_mouse = true;
      s.double_tap_step = true;
      s.vibration_strength = 100;
      // 50 is also the top of the range step_setting allows, so from the default the dead zones
      // can only be made smaller.
      s.left_dead_zone = s.right_dead_zone = 50;
      s.outer_dead_zone = 0;
      break;
    case kPcPageGame:
      // The crash report consent is on this page too but isn't part of the install settings, so
      // DEFAULT leaves it as it is.
      s.conversations_skip = s.battle_chatter_skip = false;
      s.focus_pause = true;
      break;
    default:
      break;
  }
}

// The way back from an item to its row on the page as it is listed now, or -1 when the page
// doesn't have it.
int32_t row_of_item(int32_t page, int32_t item) {
  const Rows r = page_rows(page);
  for (int32_t i = 0; i < r.count; ++i)
    if (r.rows[i] == item) return i;
  return -1;
}

// One piece of an image at scale (sx, sy).
void draw_part(Ui& ui, int32_t image, float x0, float y0, float x1, float y1, float x, float y, float sx, float sy,
               uint32_t layer, uint32_t colour, uint32_t flags) {
  // The corners are in the image's own pixels; the size drawn is the cut's size times the scale,
  // so a scale of 1 keeps it pixel for pixel.
  const float src[4] = {x0, y0, x1, y1};
  pcconfig_draw_image_part(ui, image, src, (x1 - x0) * sx, (y1 - y0) * sy, x, y, layer, colour, flags);
}

}  // namespace

int32_t pcconfig_page_item_count(int32_t page) { return page_rows(page).count; }

int32_t pcconfig_page_item(int32_t page, int32_t row) {
  const Rows r = page_rows(page);
  return row >= 0 && row < r.count ? r.rows[row] : -1;
}

void pcconfig_fill_page_item(InstallSettings& settings, int32_t page, int32_t row, PcConfigItem& it) {
  // Reset comes before the lookup, so a row off the page yields a blank item and not what the
  // caller's record held before.
  pcconfig_reset_item(it);
  const int32_t item = pcconfig_page_item(page, row);
  if (item < 0) return;
  it.label = kItems[item].label;
  it.help = kItems[item].help;
  fill_value(settings, item, it);
  return;
}

PcConfigItem pcconfig_build_page_item(InstallSettings& settings, int32_t page, int32_t row) {
  PcConfigItem it;
  pcconfig_fill_page_item(settings, page, row, it);
  return it;
}

// Moves one setting and saves it only when the shown value really changed. The crash report row
// turns off here, before the settings are touched.
bool pcconfig_change_page_item(InstallSettings& settings, int32_t page, int32_t row, int32_t step) {
  const int32_t item = pcconfig_page_item(page, row);
  if (item < 0 || step == 0) return false;
  if (item == kPcItemCrashReports) {
    // The consent is the reports' own file: the install settings stay unwritten.
    report_set_enabled(report_consent_state() != kConsentOn);
    return true;
  }
  // The text from before the step. Pressing right on a volume of 100 succeeds in step_setting yet
  // still shows 100, and this comparison then spares a file write and a fresh apply.
  const std::string kept = pcconfig_build_page_item(settings, page, row).value;
  if (!step_setting(settings, item, step)) return false;
  if (pcconfig_build_page_item(settings, page, row).value == kept) return false;
  settings_write_install(settings);
  // The flag is true just for items 0 to 2, the display mode, resolution and refresh rate.
  // pcconfig_accept_page_item passes true for the screen page, whose defaults include those three.
  settings_apply_install(settings, item <= 2);
  return true;
}

bool pcconfig_accept_page_item(InstallSettings& settings, int32_t page, int32_t row) {
  // Accept acts on the DEFAULT row alone; for any other row false tells the caller that nothing
  // was done here.
  if (pcconfig_page_item(page, row) != kPcItemDefault) return false;
  put_defaults(settings, page);
  settings_write_install(settings);
  settings_apply_install(settings, page == kPcPageScreen);
  return true;
}

bool pcconfig_is_pad_item(int32_t page, int32_t row) {
  return pcconfig_page_item(page, row) == kPcItemStickCalibration;
}
bool pcconfig_is_next_fight_item(int32_t page, int32_t row) {
  const int32_t item = pcconfig_page_item(page, row);
  return item == kPcItemDoubleTap || item == kPcItemSafeFrame;
}
bool pcconfig_is_report_item(int32_t page, int32_t row) { return pcconfig_page_item(page, row) == kPcItemReportBug; }
bool pcconfig_is_music_item(int32_t page, int32_t row) { return pcconfig_page_item(page, row) == kPcItemMusic; }
bool pcconfig_is_cheats_item(int32_t page, int32_t row) { return pcconfig_page_item(page, row) == kPcItemCheats; }

int32_t pcconfig_cheats_item_row() {
  const int32_t r = row_of_item(kPcPageGame, kPcItemCheats);
  // Falls back to the top row, so the result can serve as a cursor position even if the item isn't
  // listed.
  return r < 0 ? 0 : r;
}
// Row 4 with the present sound table; pcconfig_return_to_sound puts the cursor there.
int32_t pcconfig_music_item_row() { return row_of_item(kPcPageSound, kPcItemMusic); }

void pcconfig_draw_header(Ui& ui, uint32_t layer) {
  constexpr int32_t kTitle = 2519, kTitleEnd = 2106;
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  const float w = float(ui.sprite_width(kTitle)), h = float(ui.sprite_height(kTitle));
  // The whole image goes down first, and the pieces below are then laid over part of it.
  draw_part(ui, kTitle, 0, 0, w, h, 0, 0, 1, 1, layer, kWhite, kUiCentreBySource);
  struct Piece {
    int32_t image;
    float x0, y0, x1, y1, x, y, sx;
  };
  // Each entry is an image, its cut (x0, y0, x1, y1), the place it goes and a sideways scale. The
  // first spreads a cut 16 pixels wide to 16 * 9.5625 = 153, covering x 296 to 449. The other five
  // fall inside that span, so the order of the list matters. Each piece keeps its source height
  // and y.
  static const Piece kPieces[] = {
      {kTitle, 604, 30, 620, 67, 296, 30, 9.5625f}, {kTitleEnd, 481, 30, 502, 48, 397, 30, 1},
      {kTitleEnd, 480, 48, 502, 57, 396, 48, 1},    {kTitleEnd, 478, 57, 502, 67, 394, 57, 1},
      {kTitle, 449, 30, 477, 48, 417, 30, 1},       {kTitle, 449, 48, 473, 67, 417, 48, 1},
  };
  for (const Piece& p : kPieces)
    draw_part(ui, p.image, p.x0, p.y0, p.x1, p.y1, p.x, p.y, p.sx, 1, layer, kWhite, kUiCentreBySource);
}

// Keeps both ends of the image at their own width and stretches just the middle to fill the rest,
// so the ends don't smear at any width.
void pcconfig_draw_stretched_bar(Ui& ui, int32_t image, float x, float y, float width, uint32_t layer, uint32_t colour,
                                 uint32_t flags) {
  const int32_t w = ui.sprite_width(image), h = ui.sprite_height(image);
  // At most 12 pixels an end and no more than a third of the image, which leaves a middle to
  // stretch. An image 30 wide gives ends of 10.
  const int32_t e = std::min(w / 3, 12);
  // For a width of 100 with ends of 10 the middle is 80, drawn from 10 source pixels at a scale of
  // 8. A width below both ends gives 0: the middle is left out and the ends still take their full
  // 20.
  const float m = std::max(width - 2.0f * float(e), 0.0f);
  if (e > 0 && h > 0) {
    draw_part(ui, image, 0, 0, float(e), float(h), x, y, 1, 1, layer, colour, flags);
    draw_part(ui, image, float(w - e), 0, float(w), float(h), x + float(e) + m, y, 1, 1, layer, colour, flags);
  }
  // An image under 3 pixels wide has no ends, so this part alone draws all of it across the full
  // width. The test also prevents a division by zero when the image has no width.
  if (w - e > e && m > 0)
    draw_part(ui, image, float(e), 0, float(w - e), float(h), x + float(e), y, m / float(w - 2 * e), 1, layer, colour,
              flags);
}
