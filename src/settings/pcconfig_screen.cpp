/*
 * Runs and draws PC CONFIG, either as a front-end state of its own or as an overlay on a fight.
 * pcconfig_update takes the state through fade-in, running and fade-out. Page, cursor, scroll and
 * focus live in the shared PcConfigScreen: pcconfig_run_options hands input to the page buttons or
 * to the rows by focus_items, and pcconfig_draw_screen draws the result. Rows are rebuilt through
 * pcconfig_fill_item, which picks a builder by page and refills one scratch record. pcconfig_enter
 * or pcconfig_open_overlay has to reset the screen before use, as the help ticker's clip is set
 * there.
 */
#include "src/settings/pcconfig_screen.h"

#include <algorithm>
#include <cmath>

#include "src/audio/audio.h"
#include "src/reports/report_screen.h"
#include "src/saves/saves.h"
#include "src/settings/pc_art.h"
#include "src/settings/pcconfig_binds.h"
#include "src/settings/pcconfig_calibration.h"
#include "src/settings/pcconfig_cheats.h"
#include "src/settings/pcconfig_help.h"
#include "src/settings/pcconfig_music.h"
#include "src/settings/pcconfig_pages.h"
#include "src/ui/ui_kit.h"
#include "src/world/pad_ops.h"

namespace {

// Sounds of bank 0.
constexpr int32_t kPcconfigScreenCueMove = 3, kPcconfigScreenCueAccept = 5, kCueListen = 12;
// A screen reached from this state counts as having no game in progress, even when a world exists.
constexpr int32_t kTitleState = 21;

// Images.
constexpr int32_t kBackdropImage = 2514, kFooterImage = 2520;
constexpr int32_t kRowBar = 1597, kRowBarLit = 1598;
constexpr int32_t kArrowLeft = 1588, kArrowLeftLit = 1589, kArrowRight = 1590, kArrowRightLit = 1591;
constexpr int32_t kGaugeFrame = 2509, kGaugeFill = 2523;
constexpr int32_t kScrollUp = 3171, kScrollDown = 3170;

// Draw codes.
constexpr uint32_t kLayerBackdrop = 1, kLayerRowBar = 2, kLayerButton = 3, kLayerLit = 4;
constexpr uint32_t kLayerLabel = 259, kLayerValue = 260, kLayerHelp = 263, kLayerCounters = 264;
constexpr uint32_t kGrey = 0xFF808080u, kWhite = 0xFFFFFFFFu;

// Step flags of the menu pad: up and down with repeat, left and right.
constexpr unsigned kListFlags = 22, kSideFlags = 19;

// A row's value area starts at kLabelRight, or at kWideValue when the item has wide_value. Drawing
// and pointer hits share these numbers, so moving one moves both.
constexpr float kRowLeft = 252, kRowRight = 608, kLabelRight = 448, kWideValue = 370;

// Indexed by page number, so the order has to follow the page constants, with kPcPageCheats as the
// highest index pcconfig_page_name lets through.
const char* const kPageNames[11] = {"SCREEN", "PICTURE", "SOUND", "INPUT", "BINDINGS", "GAME",
                                    "EXIT",   "OPTIONS", "MUSIC", "SONGS", "GAME"};

UiRect rect(float x0, float y0, float x1, float y1) {
  UiRect r;
  r.x0 = x0, r.y0 = y0, r.x1 = x1, r.y1 = y1, r.image = -1;
  return r;
}

// Rows are 26 apart but 32 high, so neighbours overlap by 6 pixels: row 0 covers y 98 to 130 and
// row 1 covers 124 to 156. draw_row works out the same y by itself, so change both together.
UiRect row_rect(int32_t visible_row) {
  const float y = float(98 + 26 * visible_row);
  return rect(kRowLeft, y, kRowRight, y + 32);
}

UiRect page_button(int32_t slot) { return pcconfig_button_box(46, float(98 + 43 * slot)); }

// Rows on show from the scroll position down; a page with fewer rows than the window gives its own
// count, and a scroll position past the end gives 0.
int32_t visible_rows(const PcConfigScreen& s, int32_t count) { return std::clamp(count - s.top, 0, kPcVisibleRows); }

PcCheatGame cheat_game(const PcConfigScreenLinks& l) { return l.game; }

// Half of ui.cadence, cut to whole frames: a cadence of 59 gives 29.
void start_fade_out(Ui& ui) { ui.fade_out(float(int32_t(ui.cadence * 0.5)), 0); }

// Leaving the screen: the overlay closes, state 160 fades out.
void leave(FrontEnd& fe, Ui& ui, PcConfigScreenLinks& l) {
  ui_play_sound(ui, 0, kPcconfigScreenCueAccept);
  // Music mode opened from SOUND is tested first, so leaving it goes back to that page instead of
  // closing the whole screen.
  if (l.screen.music_mode && l.screen.music_from_sound) {
    pcconfig_return_to_sound(fe, ui);
    return;
  }
  if (l.screen.in_game) {
    pcconfig_close_overlay(fe, ui);
    return;
  }
  start_fade_out(ui);
  // Step 3 makes pcconfig_update wait until the fade has covered the picture before it sets the
  // exit code.
  l.step = 3;
}

bool dpad_pressed(const Ui& ui, uint16_t bit) { return (ui.pad.pressed & bit) != 0; }

// Sends one left or right step to the module that owns the page. True means something changed,
// which is what makes run_items play the move cue; a step against the end of a range stays silent.
bool change_item(FrontEnd& fe, Ui& ui, PcConfigScreenLinks& l, int32_t step) {
  PcConfigScreen& s = l.screen;
  switch (s.page) {
    case kPcPageOptions:
      return pcconfig_change_options_item(fe, ui, s.cursor, step);
    case kPcPageCheats:
      return pcconfig_change_cheat(cheat_game(l), s.cursor, step);
    default:
      // The pad row chooses a device through the front end, so it is handled before the test for
      // install settings.
      if (pcconfig_is_pad_item(s.page, s.cursor)) return pcconfig_choose_pad(fe, step);
      if (!l.settings) return false;
      return pcconfig_change_page_item(*l.settings, s.page, s.cursor, step);
  }
}

// Accept on a row that is not adjustable.
bool accept_item(FrontEnd& fe, Ui& ui, PcConfigScreenLinks& l) {
  PcConfigScreen& s = l.screen;
  if (s.page == kPcPageCheats) return pcconfig_apply_cheat(cheat_game(l), s.cursor);
  if (pcconfig_is_cheats_item(s.page, s.cursor)) {
    // Greying a row changes only its look, so availability has to be tested again here.
    if (!pcconfig_cheats_available(fe)) return false;
    // CHEATS has no page button of its own: this row leads in, and cancel in run_items leads back.
    s.page = kPcPageCheats;
    s.cursor = s.top = 0;
    return true;
  }
  if (pcconfig_is_music_item(s.page, s.cursor)) {
    pcconfig_enter_music_mode(fe, ui, true);
    return true;
  }
  if (pcconfig_is_report_item(s.page, s.cursor)) {
    report_screen_open(fe, false);
    return true;
  }
  return l.settings && pcconfig_accept_page_item(*l.settings, s.page, s.cursor);
}

// One frame of input while the rows have the focus. The order is cursor move, pointer hover,
// scroll, value step, then accept or cancel; a value step ends the frame, so one press cannot both
// change a row and accept it.
void run_items(FrontEnd& fe, Ui& ui, PcConfigScreenLinks& l) {
  PcConfigScreen& s = l.screen;
  UiPointer& p = ui.pointer;
  const int32_t n = pcconfig_item_count(s.page);
  PcConfigItem& item = s.scratch;
  pcconfig_fill_item(fe, s.page, s.cursor, item);
  // Decided before the cursor moves: a wheel turn over the selected adjustable row changes its
  // value, and the list step is skipped so that the cursor stays on that row.
  const bool wheel_here = p.wheel != 0 && item.adjustable && p.over_rect(row_rect(s.cursor - s.top));
  if (!wheel_here && l.step_cursor(ui, s.cursor, 0, n, kListFlags, 0, kPcconfigScreenCueMove, nullptr) != 0) s.status.clear();
  // Hover counts only on frames where the pointer moved, so a resting pointer does not pull the
  // cursor back from the pad.
  if (p.moved) {
    UiRect rows[kPcVisibleRows];
    const int32_t shown = visible_rows(s, n);
    for (int32_t i = 0; i < shown; ++i) rows[i] = row_rect(i);
    const int32_t r = p.pick_rect(rows, shown);
    if (r >= 0 && s.top + r != s.cursor) {
      // The picked rectangle is a position in the window, so top is added: with top 2, the second
      // row shown (r = 1) is item 3.
      s.cursor = s.top + r;
      ui_play_sound(ui, 0, kPcconfigScreenCueMove);
      s.status.clear();
      pcconfig_idle_reset(ui);
    }
    int32_t pages[8];
    const int32_t c = pcconfig_page_list(s, pages);
    for (int32_t i = 0; i < c; ++i) {
      if (!p.over_rect(page_button(i))) continue;
      // Hovering over a page button takes the focus off the rows, even when that page is already
      // open.
      s.focus_items = false;
      // While CHEATS is open its lit button is GAME, so hovering over GAME counts as the same page
      // and does not throw CHEATS out.
      if (pages[i] != s.page && !(s.page == kPcPageCheats && pages[i] == kPcPageGame)) {
        s.page = pages[i];
        s.cursor = s.top = 0;
        ui_play_sound(ui, 0, kPcconfigScreenCueMove);
      }
      return;
    }
  }
  // Scrolls just far enough to show the cursor. When the cursor goes one past the last visible
  // row, top rises by one.
  if (s.cursor < s.top) s.top = s.cursor;
  if (s.cursor >= s.top + kPcVisibleRows) s.top = s.cursor - (kPcVisibleRows - 1);
  // Filled again because the cursor may have moved since the first fill; the tests below need the
  // new row's flags.
  pcconfig_fill_item(fe, s.page, s.cursor, item);
  const UiRect cursor_row = row_rect(s.cursor - s.top);
  int32_t step = 0;
  if (item.adjustable) {
    // A throwaway cursor in the middle of 0 to 2 leaves room for a step either way; only the
    // returned step is used.
    int scratch = 1;
    step = input_pad_step_cursor(ui.pad, scratch, 0, 3, kSideFlags);
    // However far the wheel turned, the value moves one step: counts of -3 and 3 give -1 and +1.
    if (wheel_here) step = p.wheel < 1 ? -1 : +1;
    if (p.pressed && s.cooldown == 0 && p.over_rect(cursor_row)) {
      const float c = item.wide_value ? kWideValue : kLabelRight;
      // A press left of the middle of the value area steps down, right of it up. The middle is
      // (448 + 586) / 2 = 517 on a normal row and 478 on a wide one.
      const float middle = (c + 586) / 2;
      // On a wide row a press left of 370 sets no step, which leaves it for the accept tests
      // below.
      if (!item.wide_value || p.x >= kWideValue) step = p.x < middle ? -1 : +1;
    }
  } else if (s.page == kPcPageBindings && dpad_pressed(ui, kPadLeft)) {
    // Binding rows that cannot be stepped use the pad's left to go back to the page buttons.
    s.focus_items = false;
    ui_play_sound(ui, 0, kPcconfigScreenCueMove);
    return;
  }
  if (step != 0) {
    if (change_item(fe, ui, l, step)) ui_play_sound(ui, 0, kPcconfigScreenCueMove);
    // Counts as activity even when the value was already at its limit.
    pcconfig_idle_reset(ui);
    return;
  }
  if (s.cooldown != 0) return;
  const UiRect label_area = rect(kRowLeft, cursor_row.y0, kLabelRight, cursor_row.y1);
  const bool music_page = s.page == kPcPageMusic || s.page == kPcPageSongs;
  const UiRect music_area = item.wide_value ? rect(kRowLeft, cursor_row.y0, kWideValue, cursor_row.y1) : cursor_row;
  // The pad row and the music pages take accept even on adjustable rows, so they are tested before
  // the general case, which requires a row that is not adjustable.
  if (pcconfig_is_pad_item(s.page, s.cursor) && s.page == kPcPageInput && l.accept(ui, &label_area)) {
    pcconfig_start_calibration(fe, ui);
  } else if (music_page && l.accept(ui, &music_area)) {
    if (pcconfig_accept_music_item(fe, ui, s.page, s.cursor)) ui_play_sound(ui, 0, kPcconfigScreenCueAccept);
  } else if (!item.adjustable && l.accept(ui, &cursor_row)) {
    if (s.page == kPcPageBindings) {
      // The cue plays before the binding row is accepted, whatever the row then does.
      ui_play_sound(ui, 0, kCueListen);
      pcconfig_accept_binds_item(fe, s.cursor);
    } else if (accept_item(fe, ui, l)) {
      ui_play_sound(ui, 0, kPcconfigScreenCueAccept);
    }
  } else if (l.cancel(ui)) {
    if (s.page == kPcPageCheats) {
      s.page = kPcPageGame;
      s.cursor = pcconfig_cheats_item_row();
      // Puts the list back with the CHEATS row selected, and scrolled so that the row is the last
      // one shown if it lies beyond the first window.
      s.top = s.cursor > kPcVisibleRows - 1 ? s.cursor - (kPcVisibleRows - 1) : 0;
    } else {
      s.focus_items = false;
      s.status.clear();
    }
    ui_play_sound(ui, 0, kPcconfigScreenCueMove);
  } else {
    return;
  }
  // Reached only when one of the branches above took the input; a frame without any returns
  // earlier and lets the idle time run on.
  pcconfig_idle_reset(ui);
}

// One frame of input while the page buttons have the focus. Moving along the buttons opens the
// page at once; accept, right or hovering over a row passes the focus to its rows.
void run_pages(FrontEnd& fe, Ui& ui, PcConfigScreenLinks& l) {
  PcConfigScreen& s = l.screen;
  UiPointer& p = ui.pointer;
  int32_t pages[8];
  const int32_t c = pcconfig_page_list(s, pages);
  UiRect buttons[8];
  for (int32_t i = 0; i < c; ++i) buttons[i] = page_button(i);
  // The cursor runs over positions in the current page list, not page numbers, so it is turned
  // back through pages[] after a step.
  int slot = pcconfig_page_slot(s);
  if (l.step_cursor(ui, slot, 0, c, kListFlags, 0, kPcconfigScreenCueMove, buttons) != 0) {
    s.page = pages[slot];
    s.cursor = s.top = 0;
  }
  if (p.moved && s.page != kPcPageExit) {
    UiRect rows[kPcVisibleRows];
    const int32_t shown = visible_rows(s, pcconfig_item_count(s.page));
    for (int32_t i = 0; i < shown; ++i) rows[i] = row_rect(i);
    const int32_t r = p.pick_rect(rows, shown);
    if (r >= 0) {
      s.focus_items = true;
      // The list may still be scrolled from an earlier visit, as leaving the rows keeps top; hence
      // top + r. Entering by accept starts from row 0 instead.
      s.cursor = s.top + r;
      ui_play_sound(ui, 0, kPcconfigScreenCueMove);
      pcconfig_idle_reset(ui);
      return;
    }
  }
  if (s.cooldown > 0) return;
  // Looked up again, since the step above may have changed the page.
  const UiRect& here = buttons[pcconfig_page_slot(s)];
  if (s.page != kPcPageExit) {
    if (l.accept(ui, &here) || dpad_pressed(ui, kPadRight)) {
      // A page without rows ignores accept and keeps the focus on its button.
      if (pcconfig_item_count(s.page) > 0) {
        s.focus_items = true;
        s.cursor = s.top = 0;
        s.status.clear();
        ui_play_sound(ui, 0, kPcconfigScreenCueAccept);
        pcconfig_idle_reset(ui);
      }
    } else if (l.cancel(ui)) {
      // Cancel first goes to EXIT rather than leaving, so going out from another page takes a
      // second press.
      s.page = kPcPageExit;
      ui_play_sound(ui, 0, kPcconfigScreenCueMove);
    }
    return;
  }
  // On EXIT, accept leaves in every mode, while cancel leaves only the overlay or music mode. As a
  // state of its own the screen therefore needs an accept.
  if (l.accept(ui, &here))
    leave(fe, ui, l);
  else if (l.cancel(ui) && (s.in_game || s.music_mode))
    leave(fe, ui, l);
}

// The help line shown now; the item's help lives in the screen's scratch row.
const std::string& help_text(FrontEnd& fe, PcConfigScreen& s) {
  static const std::string kToPause = "Return to the pause.";
  if (s.calibrating) {
    s.scratch.help = pcconfig_calibration_help(fe);
    return s.scratch.help;
  }
  if (s.focus_items) {
    // A status message replaces the binding row's help until the cursor moves or the focus leaves
    // the rows, where run_items clears it.
    if (s.page == kPcPageBindings && !s.status.empty()) return s.status;
    pcconfig_fill_item(fe, s.page, s.cursor, s.scratch);
    return s.scratch.help;
  }
  if (s.page == kPcPageExit && s.music_mode && s.music_from_sound) {
    s.scratch.help = "Return to SOUND.";
    return s.scratch.help;
  }
  if (s.page == kPcPageExit && s.in_game) return kToPause;
  if (s.page == kPcPageMusic || s.page == kPcPageSongs) {
    s.scratch.help = pcconfig_music_help(fe, s.page);
    return s.scratch.help;
  }
  s.scratch.help = pcconfig_page_help_text(s.page);
  return s.scratch.help;
}

void draw_help(FrontEnd& fe, Ui& ui, PcConfigScreen& s) {
  const std::string& text = help_text(fe, s);
  if (text != s.help_shown) {
    // Keeps the text as it was before pcconfig_full_width, because that is what the next frame
    // compares; storing the converted text could make the comparison fail every frame.
    s.help_shown = text;
    ui_ticker_set_text(ui, s.help_ticker, pcconfig_full_width(text, 34));
  }
  ui.draw_ticker(s.help_ticker, 0xFFF0F0F0u, kLayerHelp);
}

// The whole image at scale (sx, sy).
void draw_image(Ui& ui, int32_t image, float x, float y, uint32_t layer, uint32_t colour, uint32_t flags, float sx = 1,
                float sy = 1) {
  const float w = float(ui.sprite_width(image)), h = float(ui.sprite_height(image));
  const float src[4] = {0, 0, w, h};
  pcconfig_draw_image_part(ui, image, src, w * sx, h * sy, x, y, layer, colour, flags);
}

// Drops what the cache kept when it was drawn against another image table,
// view, overlay mark or font table.
void check_drawn(Ui& ui, PcConfigScreenLinks& l) {
  PcConfigDrawCache& d = l.screen.drawn;
  if (d.images == ui.images.images.data() && d.image_count == ui.images.images.size() && d.view == ui.view_index &&
      d.overlay == ui.overlay && d.art == &l.art && d.art_revision == l.art.revision)
    return;
  d.images = ui.images.images.data();
  d.image_count = ui.images.images.size();
  d.view = ui.view_index;
  d.overlay = ui.overlay;
  d.art = &l.art;
  d.art_revision = l.art.revision;
  d.buttons_kept = false;
  for (PcConfigDrawCache::Row& r : d.rows) r.kept = false;
}

// The quads drawn since `start`, kept.
void keep_quads(const Ui& ui, size_t start, std::vector<SpriteQuad>& out) {
  out.assign(ui.sprites.begin() + std::ptrdiff_t(start), ui.sprites.end());
}

void draw_page_buttons(Ui& ui, PcConfigScreenLinks& l, bool active) {
  PcConfigScreen& s = l.screen;
  PcConfigDrawCache& d = s.drawn;
  int32_t pages[8];
  const int32_t c = pcconfig_page_list(s, pages);
  const int32_t slot = pcconfig_page_slot(s);
  // The selected button pulses only while the buttons have the focus and the screen is active;
  // otherwise it stays lit without pulsing.
  const uint32_t pulse = active && !s.focus_items ? kUiSoftPulse : 0u;
  // The count is compared before the page lists, so std::equal reads only entries of d.pages that
  // were stored.
  if (d.buttons_kept && d.page_count == c && d.slot == slot && d.pulse == pulse &&
      std::equal(pages, pages + c, d.pages)) {
    ui_submit_quads(ui, d.buttons.data(), d.buttons.size());
    return;
  }
  const size_t start = ui.sprites.size();
  for (int32_t i = 0; i < c; ++i) {
    const UiRect b = page_button(i);
    // EXIT is drawn from ready-made images, the other buttons from their page name.
    if (pages[i] == kPcPageExit) {
      draw_image(ui, kPcButtonImage, b.x0, b.y0, kLayerButton, kWhite, kUiCentreBySource);
      if (i == slot) draw_image(ui, kPcButtonLitImage, b.x0, b.y0, kLayerLit, kWhite, kUiCentreBySource | pulse);
      continue;
    }
    const char* name = pcconfig_page_name(pages[i]);
    pcconfig_draw_button(ui, l.art, name, b.x0, b.y0, false, kLayerButton, kUiCentreBySource);
    if (i == slot) pcconfig_draw_button(ui, l.art, name, b.x0, b.y0, true, kLayerLit, kUiCentreBySource | pulse);
  }
  keep_quads(ui, start, d.buttons);
  d.buttons_kept = true;
  d.page_count = c;
  d.slot = slot;
  d.pulse = pulse;
  std::copy(pages, pages + c, d.pages);
}

// A value in the console game's font, centred and shrunk to fit.
void draw_title_value(Ui& ui, const PcConfigItem& item, float c, float y) {
  // A copy, because the trimming below removes glyphs from it.
  GlyphText glyphs = item.title_glyphs;
  if (glyphs.empty()) ui_text_to_glyphs(glyphs, ui, item.title_text);
  // On a normal row c is 448, which leaves 584 - 466 = 118 pixels; on a wide one c is 370, which
  // leaves 196.
  const float room = 584 - (c + 18);
  float width = float(ui.glyphs_width(glyphs));
  // Shrinks to no less than 0.67. A text 236 wide in 118 pixels would need 0.5, so it gets 0.67
  // and then loses glyphs from its end until it is at most about 176 wide before scaling. The
  // scale is not raised again afterwards.
  float scale = width > room && width > 0 ? std::max(room / width, 0.67f) : 1.0f;
  while (width * scale > room && glyphs.size() > 1) {
    glyphs.erase(glyphs.end() - 2);  // keep the end mark
    width = float(ui.glyphs_width(glyphs));
  }
  // 18 is the full cell size; at the smallest scale 18 * 0.67 = 12.06 gives cells of 12.
  const int32_t cell = int32_t(std::lround(18 * scale));
  const float x = c + 18 + (room - width * scale) / 2;
  ui.draw_glyphs(glyphs, x, y + 7, int32_t(kLayerValue) - 257, cell, cell, kWhite, 64, 0);
}

// Compares what a row draws. The help line is left out because it is shown elsewhere; a new field
// that affects the row's look has to be added here, or draw_row will go on showing the old quads.
bool same_item(const PcConfigItem& a, const PcConfigItem& b) {
  return a.label == b.label && a.value == b.value && a.value2 == b.value2 && a.sprite == b.sprite && a.bar == b.bar &&
         a.adjustable == b.adjustable && a.greyed == b.greyed && a.wide_value == b.wide_value &&
         a.title_text == b.title_text && a.title_glyphs == b.title_glyphs;
}

// The page, the listening flag and the lit state also shape these quads, which is why draw_row
// keeps them beside the item.
void draw_row_quads(Ui& ui, PcConfigScreenLinks& l, const PcConfigItem& item, float y, bool lit) {
  PcConfigScreen& s = l.screen;
  pcconfig_draw_stretched_bar(ui, kRowBar, kRowLeft, y, 356, kLayerRowBar, 0xFFA0A0A0u, kUiCentreBySource);
  if (lit) pcconfig_draw_stretched_bar(ui, kRowBarLit, kRowLeft, y, 356, kLayerButton, kWhite, kUiSoftPulse);
  const uint32_t colour = item.greyed ? kGrey : kWhite;
  float label_x = 260;
  if (item.sprite != -1) {
    draw_image(ui, item.sprite, 260, y + 8, kLayerLabel, kWhite, kUiCentreBySource);
    label_x = 280;
  }
  pcconfig_draw_art_text(ui, l.art, item.label, label_x, y + 6, kLayerLabel, colour, 0);
  // Binding rows have two value columns: 418 to 550 and 558 to 600, the widths 132 and 42 passed
  // below.
  if (s.page == kPcPageBindings && !item.adjustable) {
    if (lit && s.listening) {
      pcconfig_draw_art_text(ui, l.art, "PRESS", 418, y + 6, kLayerLabel, colour, kUiBlink);
      return;
    }
    pcconfig_draw_art_text(ui, l.art, pcconfig_fit_binds_text(l.art, item.value, 132), 418, y + 6, kLayerLabel, colour,
                           0);
    pcconfig_draw_art_text(ui, l.art, pcconfig_fit_binds_text(l.art, item.value2, 42), 558, y + 6, kLayerLabel, colour,
                           0);
    return;
  }
  const float c = item.wide_value ? kWideValue : kLabelRight;
  if (item.adjustable) {
    draw_image(ui, lit ? kArrowLeftLit : kArrowLeft, c, y + 8, kLayerValue, kWhite, lit ? kUiSoftPulse : 0u);
    draw_image(ui, lit ? kArrowRightLit : kArrowRight, 590, y + 8, kLayerValue, kWhite, lit ? kUiSoftPulse : 0u);
  }
  // A bar of -1 means a plain value, centred between the arrows. With c at 448 and a text 40 wide
  // it starts at (448 + 16 + 586 - 40) / 2 = 505; floor keeps it on a whole pixel.
  if (item.bar == -1) {
    if (!item.title_text.empty() || !item.title_glyphs.empty()) {
      draw_title_value(ui, item, c, y);
      return;
    }
    const float w = float(pcconfig_art_text_width(l.art, item.value));
    pcconfig_draw_art_text(ui, l.art, item.value, std::floor((c + 16 + 586 - w) / 2), y + 6, kLayerLabel, colour, 0);
    return;
  }
  pcconfig_draw_art_text(ui, l.art, item.value, c + 22, y + 6, kLayerLabel, colour, 0);
  pcconfig_draw_stretched_bar(ui, kGaugeFrame, c + 58, y + 8, 524 - c, kLayerValue, kWhite, 0);
  // A horizontal scale for the fill image, not a width in pixels: with c at 448 a full bar is 68 /
  // 8 = 8.5 and a bar of 50 is 4.25. Clamping keeps the fill inside its frame.
  const float fill = (516 - c) / 8 * float(std::clamp(item.bar, 0, 100)) / 100;
  if (fill > 0) draw_image(ui, kGaugeFill, c + 62, y + 12, kLayerValue, kWhite, 0, fill, 1);
}

// A shown row: its kept quads while it looks as it did, else drawn and kept.
// Values in the console game's font are drawn afresh, as they depend on the
// UI's own glyph font.
void draw_row(FrontEnd& fe, Ui& ui, PcConfigScreenLinks& l, int32_t i) {
  PcConfigScreen& s = l.screen;
  const int32_t row = s.top + i;
  PcConfigItem& item = s.scratch;
  pcconfig_fill_item(fe, s.page, row, item);
  const float y = float(98 + 26 * i);
  const bool lit = s.focus_items && row == s.cursor;
  // Kept by position in the window, not by item, so after scrolling the comparison fails and the
  // row is drawn anew.
  PcConfigDrawCache::Row& kept = s.drawn.rows[i];
  const bool title = !item.title_text.empty() || !item.title_glyphs.empty();
  if (kept.kept && kept.page == s.page && kept.lit == lit && kept.listening == s.listening &&
      same_item(kept.item, item)) {
    ui_submit_quads(ui, kept.quads.data(), kept.quads.size());
    return;
  }
  const size_t start = ui.sprites.size();
  draw_row_quads(ui, l, item, y, lit);
  // Clearing the flag for a title value also stops quads from an earlier item at this position
  // from being used later.
  kept.kept = !title;
  if (title) return;
  keep_quads(ui, start, kept.quads);
  kept.page = s.page;
  kept.lit = lit;
  kept.listening = s.listening;
  kept.item = item;
}

}  // namespace

// Gives an empty string, not null, for a number outside the table.
const char* pcconfig_page_name(int32_t page) { return page >= 0 && page <= kPcPageCheats ? kPageNames[page] : ""; }

// Fills pages in button order and returns how many are used. The overlay's list takes up all 8
// places, so a further page needs larger arrays here and in the callers. Music mode takes
// precedence over in_game.
int32_t pcconfig_page_list(const PcConfigScreen& s, int32_t pages[8]) {
  static const int32_t kMusic[] = {kPcPageMusic, kPcPageSongs, kPcPageExit};
  static const int32_t kOverlay[] = {kPcPageOptions, kPcPageScreen,   kPcPagePicture, kPcPageSound,
                                     kPcPageInput,   kPcPageBindings, kPcPageGame,    kPcPageExit};
  static const int32_t kState[] = {kPcPageScreen,   kPcPagePicture, kPcPageSound, kPcPageInput,
                                   kPcPageBindings, kPcPageGame,    kPcPageExit};
  const int32_t* list = s.music_mode ? kMusic : s.in_game ? kOverlay : kState;
  const int32_t n = s.music_mode ? 3 : s.in_game ? 8 : 7;
  std::copy(list, list + n, pages);
  return n;
}

// The position of the open page's button. CHEATS answers with GAME's position, and a page missing
// from the list gives 0, so the result is a valid index into that list.
int32_t pcconfig_page_slot(const PcConfigScreen& s) {
  if (s.music_mode) return s.page == kPcPageExit ? 2 : s.page == kPcPageSongs ? 1 : 0;
  int32_t pages[8];
  const int32_t n = pcconfig_page_list(s, pages);
  const int32_t page = s.page == kPcPageCheats ? kPcPageGame : s.page;
  for (int32_t i = 0; i < n; ++i)
    if (pages[i] == page) return i;
  return 0;
}

void pcconfig_reset_screen(PcConfigScreen& s) {
  // Replaces the draw cache too, so the ticker's clip has to be set after this.
  s = PcConfigScreen{};
  s.help_ticker.clip_right = 640;
  s.help_ticker.clip_bottom = 480;
}

int32_t pcconfig_item_count(int32_t page) {
  switch (page) {
    case kPcPageOptions:
      // Has to match the rows 0 to 5 handled in pcconfig_fill_options_item and
      // pcconfig_change_options_item.
      return 6;
    case kPcPageCheats:
      return kPcCheatRows;
    case kPcPageBindings:
      return kPcBindRows;
    // MUSIC and SONGS list their rows once their pages are built.
    case kPcPageMusic:
    case kPcPageSongs:
    case kPcPageExit:
      return 0;
    default:
      return pcconfig_page_item_count(page);
  }
}

// Cheats need a game in progress: not the overlay, a world present, and a screen that was not
// entered from the title.
bool pcconfig_cheats_available(FrontEnd& fe) {
  const PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  return !l.screen.in_game && l.has_state && l.game.world && l.previous_state != kTitleState;
}

// `it` is often the reused scratch row, so a page without items resets it rather than leaving the
// last row's text. The page module sees only the settings; whatever depends on the running game or
// the connected pad is added here afterwards.
void pcconfig_fill_item(FrontEnd& fe, int32_t page, int32_t row, PcConfigItem& it) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  if (page == kPcPageOptions) return pcconfig_fill_options_item(fe, row, it);
  if (page == kPcPageCheats) return pcconfig_fill_cheat_item(l.game, row, it);
  if (page == kPcPageBindings) return pcconfig_fill_binds_item(fe, row, it);
  if (page == kPcPageMusic || page == kPcPageSongs) return pcconfig_fill_music_item(fe, page, row, it);
  if (pcconfig_item_count(page) == 0 || !l.settings) return pcconfig_reset_item(it);
  pcconfig_fill_page_item(*l.settings, page, row, it);
  if (pcconfig_is_cheats_item(page, row) && !pcconfig_cheats_available(fe)) {
    // Affects the look and text only; accept_item makes its own check.
    it.greyed = true;
    it.value = l.screen.in_game ? "NOT IN A FIGHT" : "IN A GAME";
    it.help += l.screen.in_game ? " Open them from the menus between fights." : " Load or start a game first.";
  }
  if (page == kPcPageInput && pcconfig_is_pad_item(page, row)) {
    it.value = pcconfig_pad_item_text(fe);
    it.greyed = it.value == "NO PAD";
  }
  if (l.screen.in_game && pcconfig_is_next_fight_item(page, row)) {
    it.value += " NEXT FIGHT";
    it.help += " This fight keeps the one it started with.";
  }
}

PcConfigItem pcconfig_build_item(FrontEnd& fe, int32_t page, int32_t row) {
  PcConfigItem it;
  pcconfig_fill_item(fe, page, row, it);
  return it;
}

// Drops whole names from the end, at each '/', until the text with its '+' fits: "A/B/C" becomes
// "A/B+", then "A+". A single name is never cut, so the result can still be wider than `width`.
std::string pcconfig_fit_binds_text(const PcArt& art, std::string_view text, int32_t width) {
  std::string t(text);
  bool cut = false;
  while (pcconfig_art_text_width(art, cut ? t + "+" : t) > width) {
    const size_t slash = t.rfind('/');
    if (slash == std::string::npos) break;
    t.resize(slash);
    cut = true;
  }
  return cut ? t + "+" : t;
}

void pcconfig_fill_options_item(FrontEnd& fe, int32_t row, PcConfigItem& it) {
  // Done before the checks, so missing options or a row outside 0 to 5 give an empty record.
  pcconfig_reset_item(it);
  const GameOptions* o = frontend_pcconfig_screen_links(fe).game_options;
  if (!o || row < 0 || row > 5) return;
  switch (row) {
    case 0:
      it.label = "VIBRATION";
      // Stored the other way round: 0 means on.
      it.value = o->vibration == 0 ? "ON" : "OFF";
      it.help = "The pad shakes when hit. PC CONFIG's INPUT sets how hard.";
      break;
    case 1:
      it.label = "BGM VOLUME";
      it.value = std::to_string(o->music_volume);
      // Turns 0 to 255 into a percentage, rounded down: 255 gives 100 and 127 gives 49.
      it.bar = o->music_volume * 100 / 255;
      it.help = "The original's music volume, kept with the game's save.";
      break;
    case 2:
      it.label = "SE VOLUME";
      it.value = std::to_string(o->se_volume);
      it.bar = o->se_volume * 100 / 255;
      it.help = "The original's sound effects volume, kept with the game's save.";
      break;
    case 3:
      it.label = "SCREEN LEFT RIGHT";
      it.value = std::to_string(o->screen_shift[0]);
      it.help = "The original's screen adjust: the picture moved across the screen.";
      break;
    case 4:
      it.label = "SCREEN UP DOWN";
      it.value = std::to_string(o->screen_shift[1]);
      it.help = "The original's screen adjust: the picture moved up or down.";
      break;
    default:
      it.label = "BUTTON CONFIG";
      it.value = "NOT IN A FIGHT";
      it.greyed = true;
      it.adjustable = false;
      it.help =
          "Not during a fight: the buttons are part of the fight's record. Change them in OPTION outside a fight.";
      break;
  }
  return;
}

PcConfigItem pcconfig_build_options_item(FrontEnd& fe, int32_t row) {
  PcConfigItem it;
  pcconfig_fill_options_item(fe, row, it);
  return it;
}

bool pcconfig_change_options_item(FrontEnd& fe, Ui& ui, int32_t row, int32_t step) {
  GameOptions* o = frontend_pcconfig_screen_links(fe).game_options;
  if (!o) return false;
  // Compared at the end, so a step stopped by a limit reports no change: 250 goes to 255 and
  // returns true, another step up stays at 255 and returns false.
  const GameOptions before = *o;
  switch (row) {
    case 0:
      // A toggle, so left and right do the same.
      o->vibration = o->vibration == 0 ? 1 : 0;
      break;
    case 1:
      o->music_volume = std::clamp(o->music_volume + 15 * step, 0, 255);
      // Volumes and picture shifts take effect at once, so the player hears or sees the step being
      // made.
      if (ui.audio) ui.audio->set_music_level(o->music_volume, 1.0f);
      break;
    case 2:
      o->se_volume = std::clamp(o->se_volume + 15 * step, 0, 255);
      if (ui.audio) ui.audio->set_sfx_level(o->se_volume);
      break;
    case 3:
      o->screen_shift[0] = std::clamp(o->screen_shift[0] + step, -32, 30);
      ui.picture_offset[0] = o->screen_shift[0];
      break;
    case 4:
      o->screen_shift[1] = std::clamp(o->screen_shift[1] + step, -16, 14);
      ui.picture_offset[1] = o->screen_shift[1];
      break;
    default:
      return false;
  }
  return o->vibration != before.vibration || o->music_volume != before.music_volume ||
         o->se_volume != before.se_volume || o->screen_shift[0] != before.screen_shift[0] ||
         o->screen_shift[1] != before.screen_shift[1];
}

void pcconfig_enter(FrontEnd& fe, Ui&) { pcconfig_reset_screen(frontend_pcconfig_screen_links(fe).screen); }

void pcconfig_run_options(FrontEnd& fe, Ui& ui) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  PcConfigScreen& s = l.screen;
  pcconfig_sync_music_rows(fe, ui);
  // Counted before input is handled: a cooldown of 3 blocks accept and cancel for the next two
  // runs, and the third run takes them again.
  if (s.cooldown > 0) --s.cooldown;
  if (s.listening) {
    // With 3 ticks left, listening ends on the third run. That run returns as well, so its input
    // does not also reach the rows.
    if (s.listen_ticks-- <= 1) {
      s.listening = false;
      s.status = "Stopped listening.";
    }
    return;
  }
  if (s.calibrating) {
    pcconfig_calibration_step(fe, ui);
    return;
  }
  if (s.focus_items)
    run_items(fe, ui, l);
  else
    run_pages(fe, ui, l);
}

void pcconfig_draw_screen(FrontEnd& fe, Ui& ui, bool active) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  PcConfigScreen& s = l.screen;
  // The overlay darkens the fight with a stretched, half-transparent black panel that starts
  // outside the top left corner; the state has its own backdrop.
  if (s.in_game)
    draw_image(ui, kPcPanelImage, -32, -32, kLayerBackdrop, 0xA0000000u, 0, 22, 17);
  else
    draw_image(ui, kBackdropImage, 0, 0, kLayerBackdrop, kWhite, kUiCentreBySource);
  pcconfig_draw_header(ui, kLayerLit);
  if (!s.in_game) {
    if (l.has_state && l.game.world && l.previous_state != kTitleState) {
      ui_draw_day_counter(ui, *l.game.world, kLayerCounters);
      ui_draw_money_counter(ui, *l.game.world, kLayerCounters);
    }
    draw_image(ui, kFooterImage, 0, 376, kLayerLit, kWhite, kUiCentreBySource);
  }
  draw_help(fe, ui, s);
  // Comes before the buttons and rows, which may submit kept quads.
  check_drawn(ui, l);
  draw_page_buttons(ui, l, active);
  const int32_t n = pcconfig_item_count(s.page);
  if (s.calibrating)
    pcconfig_draw_calibration(fe, ui);
  else
    for (int32_t i = 0; i < visible_rows(s, n); ++i) draw_row(fe, ui, l, i);
  // The scroll marks appear only while rows are hidden above or below the window.
  if (s.top > 0) draw_image(ui, kScrollUp, 422, 84, kLayerValue, kWhite, kUiCentreBySource);
  if (s.top + kPcVisibleRows < n) draw_image(ui, kScrollDown, 422, 358, kLayerValue, kWhite, kUiCentreBySource);
  // The timeline and the music ticker are opened in step 0 of pcconfig_update, which opening the
  // overlay does not go through.
  if (!s.in_game) {
    ui_timeline_draw(ui, l.stage.timeline);
    ui_music_ticker_draw(ui, l.stage.music);
  }
}

// Steps: 0 loads and starts the fade-in, 1 waits for it, 2 takes input, 3 waits for the fade-out,
// 4 goes on drawing after the exit code is set. Without install settings it exits with code 0 at
// once.
void pcconfig_update(FrontEnd& fe, Ui& ui) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  if (!l.settings) {
    l.exit_code = 0;
    return;
  }
  switch (l.step) {
    case 0:
      for (int32_t set : {1680, 1669, 1655, 1660}) ui.use_texture_set(set, -1);
      pcconfig_load_art(l.art, ui);
      ui_timeline_open(ui, l.stage.timeline, "level_meter_a");
      ui_music_ticker_start(ui, l.stage.music, 0, 419, 23);
      l.play_state_music(fe, ui, 26);
      ui.fade_in(float(int32_t(ui.cadence * 0.5)));
      l.step = 1;
      break;
    case 1:
      pcconfig_draw_screen(fe, ui, false);
      if (ui.fade_state == 0) l.step = 2;
      break;
    case 2:
      pcconfig_run_options(fe, ui);
      // The step is read again after running because leave() may have set it to 3 through its own
      // links, which refer to the same front-end state.
      pcconfig_draw_screen(fe, ui, l.step == 2);  // not active once it left
      break;
    case 3:
      pcconfig_draw_screen(fe, ui, false);
      if (ui.fade_state == 2) {  // covered: the fade-out has run
        l.exit_code = l.screen.result;
        l.step = 4;
      }
      break;
    default:
      pcconfig_draw_screen(fe, ui, false);
      break;
  }
}

void pcconfig_open_overlay(FrontEnd& fe, Ui& ui, int32_t page) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  if (!l.settings) return;
  // Comes before in_game and page are set, since the reset would wipe them.
  pcconfig_reset_screen(l.screen);
  l.screen.in_game = true;
  l.screen.page = page;
  l.overlay_open = true;
  pcconfig_load_art(l.art, ui);
  pcconfig_idle_reset(ui);
}

void pcconfig_close_overlay(FrontEnd& fe, Ui& ui) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  // The screen itself is not reset here, so these two modes are ended by hand; otherwise their
  // flags would stay set after closing.
  l.screen.listening = false;
  l.screen.calibrating = false;
  l.overlay_open = false;
  pcconfig_idle_reset(ui);
}

// Brings the time since the last activity to zero. Call it when input was really used, not every
// frame, or the screen would never count as idle.
void pcconfig_idle_reset(Ui& ui) { ui.last_activity = ui.frame_counter; }
