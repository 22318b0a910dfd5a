/*
 * Runs and draws two modal panels, a consent question and a bug-report form, from one ReportScreen
 * record. Each update publishes the game state, gives the pad and pointer to the open panel, then
 * blanks them so the state beneath sees no presses; keyboard text arrives separately as SDL
 * events. A form with a picture opens in steps: one update moves the phase from wanted to
 * requested, nothing is drawn meanwhile, the run loop collects the path, and later updates take
 * input. Sending starts a message timer, and what is left in the note then decides whether the
 * form closes.
 */
#include "src/reports/report_screen.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "src/reports/reports.h"
#include "src/ui/ui_kit.h"
#include "src/versus/fightrec.h"
#include "src/world/pad.h"
#include "src/world/pad_ops.h"

namespace {

constexpr int32_t kTitleState = 21;
constexpr uint16_t kPadX = 0x400;  // the menu pad's X, next to kPadA and kPadB
constexpr uint32_t kLayer = 32765;
constexpr int32_t kMessageTicks = 120;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kAmber = 0xFFFCC400u, kPale = 0xFFB0BAD6u;
constexpr uint32_t kPanelFill = 0xF0060C24u, kNoteLit = 0xFF2A3C78u, kNoteDim = 0xFF141E40u, kVeil = 0xA0000000u;
constexpr int32_t kCueRow = 3, kCueStep = 4, kCueAccept = 5, kCueBack = 8, kCueDelete = 21;
constexpr unsigned kAcross = kStepHorizontal | kStepRepeat | kStepWrap | kStepLeftStick;
constexpr unsigned kDown = kStepRepeat | kStepLeftStick;
constexpr float kYesX = 114, kNoX = 334, kQuestionY = 280, kSendX = 104, kCancelX = 344, kButtonsY = 334;
const char* const kOffMessage = "BUG REPORTS ARE OFF. TURN THEM ON IN PC CONFIG, GAME.";

UiRect rect(float x0, float y0, float x1, float y1) {
  UiRect r;
  r.x0 = x0;
  r.y0 = y0;
  r.x1 = x1;
  r.y1 = y1;
  return r;
}
UiRect button_box(float x, float y) { return rect(x, y, x + 192, y + 40); }
// Cells are 12 wide and touch: index 0 covers x 67 to 79 and the last, index 42, covers 571 to
// 583. draw_form repeats this spacing for the glyphs.
UiRect letter_cell(int32_t i) { return rect(float(12 * i + 67), 178, float(12 * i + 79), 198); }
const UiRect kPictureRow = rect(64, 202, 576, 224);

// A developer switch as an integer, read once; unset or unreadable is -1.
int32_t dev_switch(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return -1;
  int32_t n = -1;
  const char* end = v + std::strlen(v);
  // from_chars stops at the first character it can't use, so the check against end is what makes
  // "12x" give -1 instead of 12.
  const auto [at, ec] = std::from_chars(v, end, n);
  return ec == std::errc() && at == end ? n : -1;
}

void use_up_input(Ui& ui) {
  ui.pad = PadState{};
  ui.pointer.pressed = 0;
  ui.pointer.right_click = 0;
  ui.pointer.released = 0;
}

bool clicked(const Ui& ui, const UiRect& r) { return ui.pointer.pressed && ui.pointer.over_rect(r); }

// Pad, pointer and keyboard letters all pass through here, which is what keeps the note within its
// rules: lower case becomes capitals, characters outside kReportLetters are dropped, and letters
// past kReportNoteMax are ignored.
void type_letter(ReportScreen& s, char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c == '\0' || kReportLetters.find(c) == std::string_view::npos) return;
  if (s.note.size() < kReportNoteMax) s.note.push_back(c);
}

// The environment is read once, on the first call. A hook fires only when the update counter
// equals its value, so a number already passed is not caught up later.
void dev_hooks(FrontEnd& fe, const ReportScreenLinks& l) {
  static const int32_t report_at = dev_switch("KESTRELGRIND_DEV_REPORT");
  static const int32_t open_at = dev_switch("KESTRELGRIND_DEV_REPORT_OPEN");
  static const int32_t crash_at = dev_switch("KESTRELGRIND_DEV_CRASH");
  const int32_t now = l.update_counter;
  if (report_at >= 0 && now == report_at) {
    std::string text;
    report_player_report(text, "DEV CHECK", "", fightrec_copy_for_report(l.world));
    std::printf("report: dev report at update %d: %s\n", now, text.empty() ? "queued" : text.c_str());
    std::fflush(stdout);
  }
  if (open_at >= 0 && now == open_at && l.fighting && l.fight_paused) report_screen_open(fe, true);
  if (crash_at >= 0 && now == crash_at) report_crash_on_purpose();
}

void run_question(FrontEnd& fe, Ui& ui, ReportScreen& s) {
  const UiRect boxes[2] = {button_box(kYesX, kQuestionY), button_box(kNoX, kQuestionY)};
  int focus = s.focus;
  input_pad_step_cursor(ui.pad, focus, 0, 2, kAcross);
  if (ui.pointer.moved) {
    const int32_t over = ui.pointer.pick_rect(boxes, 2);
    if (over >= 0) focus = over;
  }
  if (focus != s.focus) {
    s.focus = focus;
    ui_play_sound(ui, 0, kCueStep);
  }
  const bool back = (ui.pad.pressed & (kPadB | kPadBack)) != 0;
  // A click counts only on the focused button; the hover step above has already moved the focus if
  // the pointer moved this tick.
  const bool accept = (ui.pad.pressed & (kPadA | kPadStart)) != 0 || clicked(ui, boxes[s.focus]);
  if (!accept && !back) return;
  // Back means no even while YES has the focus.
  report_set_enabled(s.focus == 0 && !back);
  ui_play_sound(ui, 0, kCueAccept);
  report_screen_close(fe);
}

void toggle_picture(Ui& ui, ReportScreen& s) {
  s.picture_chosen = !s.picture_chosen;
  ui_play_sound(ui, 0, kCueStep);
}

// The order of steps matters: row stepping, hovering and Start rewrite s.row and s.focus, and the
// branches further down act on the new values in the same tick.
void run_form(FrontEnd& fe, Ui& ui, ReportScreen& s) {
  // While a message shows, pad and pointer do nothing here. When it ends, an empty note closes the
  // form, as after an accepted report or the reports-off message; a refused report keeps its note,
  // so the player can edit it and send again.
  if (s.message_timer > 0) {
    if (--s.message_timer == 0 && s.note.empty()) report_screen_close(fe);
    return;
  }
  const PadState& pad = ui.pad;
  int row = s.row;
  const int step = input_pad_step_cursor(pad, row, 0, 3, kDown);
  // Without a picture, row 1 is skipped: down from 0 lands on 2, up from 2 lands on 0.
  if (row == 1 && !s.picture_allowed) row = step > 0 ? 2 : 0;
  if (row != s.row) {
    s.row = row;
    ui_play_sound(ui, 0, kCueRow);
  }
  const UiRect buttons[2] = {button_box(kSendX, kButtonsY), button_box(kCancelX, kButtonsY)};
  if (ui.pointer.moved) {
    const int32_t over = ui.pointer.pick_rect(buttons, 2);
    if (over >= 0) {
      s.row = 2;
      s.focus = over;
    }
  }
  if ((pad.pressed & kPadB) != 0 || ui.pointer.right_click) {
    ui_play_sound(ui, 0, kCueBack);
    report_screen_close(fe);
    return;
  }
  // Start works from each row: it selects SEND, and the same press then reaches the button branch
  // below in this tick.
  if ((pad.pressed & kPadStart) != 0) {
    s.row = 2;
    s.focus = 0;
  }
  const bool picture_click = s.picture_allowed && clicked(ui, kPictureRow);
  if (s.row == 0) {
    int picker = s.picker;
    input_pad_step_cursor(pad, picker, 0, int(kReportLetters.size()), kAcross);
    if (picker != s.picker) {
      s.picker = picker;
      ui_play_sound(ui, 0, kCueStep);
    }
    // Cells take clicks only while the note row is selected, which is when draw_form shows them.
    // Stopping at the first hit makes one press type one letter.
    for (int32_t i = 0; ui.pointer.pressed && i < int32_t(kReportLetters.size()); ++i) {
      if (!ui.pointer.over_rect(letter_cell(i))) continue;
      s.picker = i;
      type_letter(s, kReportLetters[size_t(i)]);
      break;
    }
    if ((pad.repeat & kPadA) != 0) type_letter(s, kReportLetters[size_t(s.picker)]);
    if ((pad.repeat & kPadX) != 0 && !s.note.empty()) {
      s.note.pop_back();
      ui_play_sound(ui, 0, kCueDelete);
    }
  } else if (s.row == 1) {
    if ((pad.pressed & (kPadLeft | kPadRight | kPadA | kPadStart)) != 0 ||
        (pad.left_pressed & (kPadLeft | kPadRight)) != 0 || picture_click)
      toggle_picture(ui, s);
    // Leaves before the picture_click test at the end, which would toggle a second time and undo
    // this one.
    return;
  } else {
    int focus = s.focus;
    input_pad_step_cursor(pad, focus, 0, 2, kAcross);
    if (focus != s.focus) {
      s.focus = focus;
      ui_play_sound(ui, 0, kCueStep);
    }
    if ((pad.pressed & (kPadA | kPadStart)) != 0 || clicked(ui, buttons[s.focus])) {
      if (s.focus == 1) {
        ui_play_sound(ui, 0, kCueBack);
        report_screen_close(fe);
      } else {
        report_screen_send(fe, ui);
      }
      return;
    }
  }
  if (picture_click) {
    s.row = 1;
    toggle_picture(ui, s);
  }
}

// ---- drawing ------------------------------------------------------------------

struct Painter {
  Ui& ui;
  PcArt& art;
  const ReportScreenCalls& calls;

  // Makes a solid rectangle by stretching the veil image: scale is wanted size over image size, so
  // a 32 wide image drawn 516 wide gets 16.125. The max with 1 avoids dividing by zero.
  void fill(float x, float y, float w, float h, uint32_t colour) {
    const int32_t sw = ui.sprite_width(kUiVeilImage), sh = ui.sprite_height(kUiVeilImage);
    SpriteDraw d;
    ui_sprite_draw(d, ui, kUiVeilImage);
    if (d.sprite == kUiNoSprite) return;
    d.pos[0] = x;
    d.pos[1] = y;
    d.scale[0] = w / float(std::max(sw, 1));
    d.scale[1] = h / float(std::max(sh, 1));
    d.layer = kLayer;
    d.colour = colour;
    d.flags = kUiCentreBySource;
    ui_submit_sprite(ui, d);
  }
  void panel(float x, float y, float w, float h) {
    fill(x - 2, y - 2, w + 4, h + 4, kWhite);
    fill(x, y, w, h, kPanelFill);
  }
  int32_t width(std::string_view text) const { return calls.text_width(art, text); }
  // Everything is drawn on kLayer, so the layer can't put text above its panel; callers submit
  // back to front instead.
  void text(std::string_view t, float x, float y, uint32_t colour) {
    calls.draw_text(ui, art, t, x, y, kLayer, colour, kUiCentreBySource);
  }
  void centred(std::string_view t, float y, uint32_t colour) {
    text(t, std::floor(320.0f - float(width(t)) / 2), y, colour);
  }
  void button(std::string_view label, float x, float y, bool focused) {
    calls.draw_button(ui, art, "", x, y, focused, kLayer, kUiCentreBySource);
    text(label, std::floor(x + 96 - float(width(label)) / 2), y + 12, focused ? kBlack : kAmber);
  }
  // Words joined while the line stays within width; returns the line count.
  int32_t wrapped(std::string_view t, float x, float y, float w, bool centre, uint32_t colour) {
    std::string line, trial;
    int32_t lines = 0;
    auto flush = [&] {
      if (centre)
        centred(line, y + 17.0f * float(lines), colour);
      else
        text(line, x, y + 17.0f * float(lines), colour);
      ++lines;
    };
    // A missing space gives npos, cut here to the text's end, so the last word is handled like the
    // others and at then passes t.size(). Repeated spaces give empty words, which are skipped.
    size_t at = 0;
    while (at <= t.size()) {
      const size_t space = std::min(t.find(' ', at), t.size());
      const std::string_view word = t.substr(at, space - at);
      at = space + 1;
      if (word.empty()) continue;
      trial = line.empty() ? std::string(word) : line + " " + std::string(word);
      // A word wider than w is not split: it gets a line to itself and may overrun.
      if (!line.empty() && float(width(trial)) > w) {
        flush();
        line.assign(word);
      } else {
        line.swap(trial);
      }
    }
    if (!line.empty()) flush();
    return lines;
  }
};

void draw_question(Painter& p, const ReportScreen& s) {
  p.panel(90, 150, 460, 190);
  p.centred("SEND CRASH REPORTS TO HELP FIX BUGS", 166, kWhite);
  p.wrapped(
      "WHEN THE GAME CRASHES OR HANGS IT SENDS THE END OF ITS LOG, THE BUILD, YOUR SYSTEM AND GPU, YOUR SETTINGS AND "
      "THE FIGHT INPUTS. NO NAMES. CHANGE IT IN PC CONFIG, GAME.",
      0, 194, 420, true, kPale);
  p.button("YES", kYesX, kQuestionY, s.focus == 0);
  p.button("NO", kNoX, kQuestionY, s.focus == 1);
}

void draw_form(Painter& p, const ReportScreen& s, bool fighting) {
  const bool quiet = s.message_timer <= 0;
  const bool on_note = s.row == 0 && quiet;
  p.panel(48, 66, 544, 316);
  p.centred("REPORT A BUG", 72, kWhite);
  p.centred("TYPE WHAT WENT WRONG, OR PICK LETTERS: A TYPES, X DELETES", 92, kPale);
  p.fill(62, 112, 516, 60, on_note ? kNoteLit : kNoteDim);
  // On for 400 ms, off for 400. The cursor is joined to the text, so it wraps with the note's last
  // word.
  const bool cursor = on_note && (SDL_GetTicks64() / 400) % 2 == 0;
  p.wrapped(cursor ? s.note + "_" : s.note, 70, 116, 500, false, kWhite);
  if (on_note) {
    const UiRect lit = letter_cell(s.picker);
    p.fill(lit.x0, lit.y0, 12, 20, kAmber);
    for (int32_t i = 0; i < int32_t(kReportLetters.size()); ++i) {
      // A space would be invisible in the row, so it shows as an underscore; picking it still
      // types a space.
      const char c = kReportLetters[size_t(i)] == ' ' ? '_' : kReportLetters[size_t(i)];
      const std::string_view one(&c, 1);
      p.text(one, std::floor(float(12 * i + 73) - float(p.width(one)) / 2), 180, i == s.picker ? kBlack : kWhite);
    }
  }
  if (s.picture_allowed) {
    const uint32_t colour = s.row == 1 ? kAmber : kWhite;
    p.text("PICTURE OF THE FIGHT", 66, 205, colour);
    const char* choice = s.picture_chosen ? "YES" : "NO";
    p.text(choice, float(572 - p.width(choice)), 205, colour);
  }
  std::string with = "WITH IT: THE END OF THE LOG, THE BUILD, YOUR SYSTEM AND GPU, YOUR SETTINGS";
  if (s.picture_allowed && s.picture_chosen) with += ", THE PICTURE";
  with += fighting ? " AND THE FIGHT INPUTS." : ".";
  const int32_t lines = p.wrapped(with, 0, 230, 500, true, kPale);
  // The line count puts the message below the paragraph: two lines give y = 232 + 34 = 266.
  if (!quiet) p.wrapped(s.message, 0, 232.0f + 17.0f * float(lines), 500, true, kAmber);
  p.button("SEND", kSendX, kButtonsY, s.row == 2 && s.focus == 0);
  p.button("CANCEL", kCancelX, kButtonsY, s.row == 2 && s.focus == 1);
}

}  // namespace

// Works byte by byte. The bytes of a multi-byte UTF-8 character are not in kReportLetters, so
// accented letters are left out whole.
void report_screen_type_text(ReportScreen& screen, std::string_view text) {
  for (char c : text) type_letter(screen, c);
}

// Does nothing without a report service. Otherwise it resets the form but keeps picker, and also
// asked, which must outlive the form for the question to come once a run.
void report_screen_open(FrontEnd& fe, bool with_picture) {
  if (!report_service_available()) return;
  const ReportScreenLinks l = frontend_report_screen_links(fe);
  ReportScreen& s = l.screen;
  s.mode = kReportForm;
  s.row = 0;
  s.focus = 0;
  s.note.clear();
  s.message.clear();
  s.message_timer = 0;
  s.picture_allowed = with_picture;
  s.picture_chosen = true;
  s.picture_phase = with_picture ? kPictureWanted : kPictureNone;
  // The flag stops a reopened form from starting text input twice, and tells the close that there
  // is something to stop.
  if (l.window && !s.text_input) {
    SDL_StartTextInput();
    s.text_input = true;
  }
  // kConsentNotAsked counts as off too. The note was just cleared, so run_form closes the form
  // when this message ends.
  if (report_consent_state() != kConsentOn) {
    s.message = kOffMessage;
    s.message_timer = kMessageTicks;
  }
}

// Serves both panels. The picture file is removed whether or not it was sent, and a failed removal
// is ignored since there may be no file.
void report_screen_close(FrontEnd& fe) {
  const ReportScreenLinks l = frontend_report_screen_links(fe);
  ReportScreen& s = l.screen;
  const std::string shot = report_shot_path();
  if (!shot.empty()) std::remove(shot.c_str());
  if (s.text_input && l.window) SDL_StopTextInput();
  s.text_input = false;
  s.mode = kReportClosed;
}

void report_screen_send(FrontEnd& fe, Ui& ui) {
  const ReportScreenLinks l = frontend_report_screen_links(fe);
  ReportScreen& s = l.screen;
  // The player's choice is not enough: without the taken phase the report would name a picture
  // this form never got.
  const bool with_picture = s.picture_allowed && s.picture_chosen && s.picture_phase == kPictureTaken;
  std::string refusal;
  report_player_report(refusal, s.note, with_picture ? report_shot_path() : std::string(),
                       fightrec_copy_for_report(l.world));
  ui_play_sound(ui, 0, refusal.empty() ? kCueAccept : kCueBack);
  s.message = refusal.empty() ? "SENT. THANK YOU." : refusal;
  s.message_timer = kMessageTicks;
  // The empty note is what makes run_form close the form once the message ends.
  if (refusal.empty()) s.note.clear();
}

void report_screen_update(FrontEnd& fe, Ui& ui) {
  const ReportScreenLinks l = frontend_report_screen_links(fe);
  ReportScreen& s = l.screen;
  report_set_game_state(l.state, l.fighting, l.calls.rules_text(l.world));
  // Runs before the mode is read, so a form opened by a hook is handled in this same tick.
  dev_hooks(fe, l);
  if (s.mode == kReportClosed) {
    // The question waits for the title with no fade running. asked is set when it appears, not
    // when it is answered.
    if (s.asked || l.state != kTitleState || ui.fade_state != 0 || !report_should_ask()) return;
    s.asked = true;
    s.mode = kReportQuestion;
    s.focus = 0;
  }
  // The form neither reads input nor draws in this tick, which leaves the next frame free of it.
  if (s.mode == kReportForm && s.picture_phase == kPictureWanted) {
    s.picture_phase = kPictureRequested;  // the run loop captures the frame drawn next
    use_up_input(ui);
    return;
  }
  if (s.picture_phase == kPictureRequested) s.picture_phase = kPictureNone;  // not taken in time
  if (s.mode == kReportQuestion)
    run_question(fe, ui, s);
  else
    run_form(fe, ui, s);
  // The state updated after this sees no input.
  use_up_input(ui);
}

bool report_screen_event(FrontEnd& fe, Ui&, const SDL_Event& event) {
  ReportScreen& s = frontend_report_screen_links(fe).screen;
  if (s.mode != kReportForm) return false;
  if (event.type == SDL_TEXTINPUT) {
    if (s.message_timer > 0) return false;
    report_screen_type_text(s, std::string_view(event.text.text, strnlen(event.text.text, sizeof event.text.text)));
    return true;
  }
  if (event.type != SDL_KEYDOWN) return false;
  switch (event.key.keysym.sym) {
    case SDLK_BACKSPACE:
      if (!s.note.empty()) s.note.pop_back();
      return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // Only selects SEND. The key goes on to the game's binds, and run_form acts if they turn it
      // into a pad press.
      s.row = 2;
      s.focus = 0;
      return false;  // the game's binds see it too
    case SDLK_ESCAPE:
      report_screen_close(fe);
      return true;
    case SDLK_RIGHT:
    case SDLK_LEFT:
    case SDLK_DOWN:
    case SDLK_UP:
      return false;
    // Swallowed so that typing a letter doesn't also trigger a game action bound to its key; the
    // letter itself arrives as SDL_TEXTINPUT.
    default:
      return true;
  }
}

void report_screen_draw(FrontEnd& fe, Ui& ui) {
  const ReportScreenLinks l = frontend_report_screen_links(fe);
  const ReportScreen& s = l.screen;
  if (s.mode == kReportClosed) return;
  // A captured picture never holds the form.
  if (s.picture_phase == kPictureWanted || s.picture_phase == kPictureRequested) return;
  l.calls.load_art(l.art, ui);
  Painter p{ui, l.art, l.calls};
  const int32_t vw = std::max(ui.sprite_width(kUiVeilImage), 1), vh = std::max(ui.sprite_height(kUiVeilImage), 1);
  // Scales the image 22 by 17 times from -32, -32: a 32 by 32 image would reach 672, 512 and so
  // cover the 640 x 480 space.
  p.fill(-32, -32, float(22 * vw), float(17 * vh), kVeil);
  if (s.mode == kReportQuestion)
    draw_question(p, s);
  else
    draw_form(p, s, l.fighting);
}

// Handing out the path sets the phase to taken, so a form asks for one capture and is visible from
// then on. The file doesn't exist yet at that point; report_screen_shot_failed takes the phase
// back.
std::string report_screen_shot_request(FrontEnd& fe) {
  ReportScreen& s = frontend_report_screen_links(fe).screen;
  if (s.mode != kReportForm || s.picture_phase != kPictureRequested) return {};
  // The reports folder is made on the first report: before it, a picture
  // has nowhere to go unless the folder is made here.
  const std::string path = report_shot_path();
  std::error_code ec;
  if (!path.empty()) std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (path.empty() || ec) {
    s.picture_phase = kPictureNone;
    return {};
  }
  s.picture_phase = kPictureTaken;
  return path;
}

void report_screen_shot_failed(FrontEnd& fe) {
  ReportScreen& s = frontend_report_screen_links(fe).screen;
  // The test keeps a late failure from disturbing a form reopened since, whose phase is wanted
  // again.
  if (s.picture_phase == kPictureTaken) s.picture_phase = kPictureNone;
}

int32_t report_screen_state(const FrontEnd& fe) { return frontend_report_screen(fe).mode; }

bool report_screen_capturing(const FrontEnd& fe) {
  const ReportScreen& s = frontend_report_screen(fe);
  return s.mode == kReportForm && s.picture_phase == kPictureRequested;
}
