/*
 * Measures a gamepad's sticks and triggers and keeps the result as that pad's calibration record.
 * pcconfig_start_calibration picks the pad and clears old readings; each call of
 * pcconfig_calibration_step then gathers resting samples in step 0 and the farthest readings in
 * step 1. A press of A moves on, and at the end of step 1 it builds and stores the record. Step 2
 * shows that record at work until A starts over. Progress lives in PcConfigScreen, which the
 * drawing functions only read.
 */
#include "src/settings/pcconfig_calibration.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "framework/lumek/framework.h"
#include "platform/gamepads.h"
#include "src/settings/install_settings.h"
#include "src/settings/pc_art.h"
#include "src/settings/pcconfig_pages.h"
#include "src/ui/ui_kit.h"

namespace {

constexpr int32_t kPcconfigCalibrationCueMove = 3, kPcconfigCalibrationCueAccept = 5, kCueReset = 12;
constexpr uint16_t kMenuPadY = 0x800;  // the menu pad's Y, next to kPadA and kPadB
constexpr int32_t kPcconfigCalibrationDelete = 76;        // SDL scancode
// Of a full reading of 32767 this is about three eighths, and the travel must be more than this to
// count.
constexpr int32_t kMinTravel = 12287;  // 0x2FFF: less than this is no edge
constexpr uint32_t kTextLayer = 259;
// Distance on screen from a stick's centre to the mark for a full reading; the dead zone, dots and
// cross are all scaled by it.
constexpr float kFullDeflection = 56.4f;
constexpr float kPi = 3.14159265358979f;

// Images of the page.
constexpr int32_t kStickBase = 1392, kCorner = 1377, kDot = 1387, kCrossPiece = 1390;
constexpr int32_t kPcconfigCalibrationGaugeFrame = 2509, kPcconfigCalibrationGaugeFill = 2523;
constexpr int32_t kPadTextureSet = 1649;

// Shows the layout of values: axis a has its centre, minimum and maximum at 3a, 3a + 1 and 3a + 2,
// then come the two trigger starts at 12 and 13 and their ends at 14 and 15. It is drawn with when
// the pad has no record.
PadCalibration neutral_record() {
  PadCalibration r;
  for (int a = 0; a < 4; ++a) r.values[3 * a] = 0, r.values[3 * a + 1] = -32768, r.values[3 * a + 2] = 32767;
  r.values[12] = r.values[13] = 0;
  r.values[14] = r.values[15] = 32767;
  return r;
}

// Asks SDL for the measured pad itself, not the menu's input. A pad that is gone reads as not
// pressed.
bool pad_button(int32_t pad, SDL_GameControllerButton b) {
  SDL_GameController* gc = SDL_GameControllerFromInstanceID(pad);
  return gc && SDL_GameControllerGetButton(gc, b) != 0;
}

// Does nothing unless the settings, their calibration and the framework are all there. forget
// passes an empty record to take the pad's calibration away.
void store(const PcConfigScreenLinks& l, int32_t pad, const std::optional<PadCalibration>& record) {
  if (!l.settings || !l.settings->calibration || !l.settings->framework) return;
  input_write_pad_calibration(*l.settings->calibration, *l.settings->framework, pad, record);
}

void clear_measurement(PcConfigScreen& s) {
  s.calib_step = 0;
  s.sample_count = 0;
  // Fills the two-dimensional array as one run of 96 numbers, 16 samples of 6 axes. The coverage
  // below is 2 sticks of 32 sectors.
  std::fill(&s.samples[0][0], &s.samples[0][0] + 16 * 6, 0);
  std::fill(s.centre, s.centre + 4, 0);
  std::fill(s.low, s.low + 4, 0);
  std::fill(s.high, s.high + 4, 0);
  std::fill(s.trigger_rest, s.trigger_rest + 2, 0);
  std::fill(s.trigger_high, s.trigger_high + 2, 0);
  std::fill(&s.coverage[0][0], &s.coverage[0][0] + 64, 0.0f);
  s.calib_message.clear();
}

// Axes 0 to 3 are the sticks, 4 and 5 the triggers. The limits start at the rest values set by
// take_rest, so each reading can only widen them. Coverage serves the picture alone; travelled
// judges by the limits.
void take_edges(PcConfigScreen& s, const int32_t v[6]) {
  for (int a = 0; a < 4; ++a) s.low[a] = std::min(s.low[a], v[a]), s.high[a] = std::max(s.high[a], v[a]);
  for (int t = 0; t < 2; ++t) s.trigger_high[t] = std::max(s.trigger_high[t], v[4 + t]);
  for (int k = 0; k < 2; ++k) {
    const float x = float(v[2 * k] - s.centre[2 * k]) / 32768, y = float(v[2 * k + 1] - s.centre[2 * k + 1]) / 32768;
    const float len = std::sqrt(x * x + y * y);
    // Close to the centre the direction is mostly noise, so a short push marks no sector.
    if (len < 0.2f) continue;
    // atan2 gives between -0.5 and 0.5 of a turn, and adding 1 makes that positive before
    // rounding. Straight up is -0.25: 0.75 * 32 + 0.5 = 24.5, sector 24. The remainder folds 32
    // and more back to the start.
    const int sector = int((std::atan2(y, x) / (2 * kPi) + 1) * 32 + 0.5f) % 32;
    s.coverage[k][sector] = std::max(s.coverage[k][sector], std::min(len, 1.2f));
  }
}

// A stick's centre is the mean of its samples, a trigger's rest the highest one, so small flutter
// at rest doesn't count as a pull. It must run before take_edges, which measures from these
// values.
void take_rest(PcConfigScreen& s) {
  // sample_count keeps growing while the array holds 16. After 40 readings j is 16, and the
  // entries are the 16 newest.
  const int32_t j = std::clamp(s.sample_count, 1, 16);
  for (int a = 0; a < 4; ++a) {
    int64_t sum = 0;
    for (int i = 0; i < j; ++i) sum += s.samples[i][a];
    s.centre[a] = s.low[a] = s.high[a] = static_cast<int32_t>(sum / j);
  }
  for (int t = 0; t < 2; ++t) {
    int32_t rest = s.samples[0][4 + t];
    for (int i = 1; i < j; ++i) rest = std::max(rest, s.samples[i][4 + t]);
    s.trigger_rest[t] = s.trigger_high[t] = rest;
  }
  std::fill(&s.coverage[0][0], &s.coverage[0][0] + 64, 0.0f);
}

// Both directions of all four stick axes must pass. Triggers are not asked for, because
// pcconfig_make_calibration gives an unpulled one the neutral range.
bool travelled(const PcConfigScreen& s) {
  for (int a = 0; a < 4; ++a)
    if (s.high[a] - s.centre[a] <= kMinTravel || s.centre[a] - s.low[a] <= kMinTravel) return false;
  return true;
}

// Goes back to step 0 without leaving the page. Zeroing sample_count makes the next take_rest use
// only readings taken from now on.
void forget(const PcConfigScreenLinks& l, Ui& ui) {
  PcConfigScreen& s = l.screen;
  store(l, s.calib_pad, std::nullopt);
  s.calib_step = 0;
  s.sample_count = 0;
  s.calib_message = "This pad reads as it came again. Let go of the sticks, then press A.";
  ui_play_sound(ui, 0, kCueReset);
  pcconfig_idle_reset(ui);
}

// Centres the image on x, y, and draws nothing when it has no sprite.
void draw_image(Ui& ui, int32_t image, float x, float y, float scale, uint32_t colour, float angle = 0) {
  SpriteDraw d;
  ui_sprite_draw(d, ui, image);
  if (d.sprite == kUiNoSprite) return;
  d.pos[0] = x, d.pos[1] = y;
  d.scale[0] = d.scale[1] = scale;
  d.angle = angle;
  d.layer = kTextLayer;
  d.colour = colour;
  d.flags = kUiCentred | kUiCentreBySource;
  ui_submit_sprite(ui, d);
}

void centred_text(Ui& ui, PcArt& art, const std::string& text, float x, float y) {
  const float w = float(pcconfig_art_text_width(art, text));
  pcconfig_draw_art_text(ui, art, text, std::floor(x - w / 2), y, kTextLayer, 0xFFFFFFFFu, 0);
}

// k is 0 for left and 1 for right, and picks axes 2k and 2k + 1 and trigger 4 + k of v. The cross
// follows the raw reading in step 0, the offset from the measured centre in step 1 and the
// calibrated reading in step 2, where a grey dot shows the raw one beside it.
void draw_stick(Ui& ui, const PcConfigScreenLinks& l, const PadCalibration& rec, const int32_t v[6], int k) {
  const PcConfigScreen& s = l.screen;
  const float cx = k == 0 ? 341.0f : 519.0f, cy = 202;
  centred_text(ui, l.art, k == 0 ? "LEFT" : "RIGHT", cx, 122);
  draw_image(ui, kStickBase, cx, cy, 0.75f, 0xC0FFFFFFu);
  const int32_t dz = l.settings ? (k == 0 ? l.settings->left_dead_zone : l.settings->right_dead_zone) : 50;
  // The dead zone is a percentage. 50 is set apart because the division would give 16383, not
  // 16384; 20 gives 6553.
  const int32_t part = dz == 50 ? 16384 : dz * 32767 / 100;
  const float r = float(part) * kFullDeflection / 32767;
  // The corner pieces shrink with a small dead zone and sit inward by 16 times their scale. At 50
  // percent r is 28.2, e is held at 0.6 and f is 28.2 - 9.6 = 18.6.
  const float e = std::clamp(r / 28, 0.3f, 0.6f), f = r - 16 * e;
  const float corners[4][2] = {{-f, -f}, {f, -f}, {f, f}, {-f, f}};
  for (int i = 0; i < 4; ++i)
    draw_image(ui, kCorner, cx + corners[i][0], cy + corners[i][1], e, 0xFFFFFFFFu, kPi / 2 * float(i));
  if (s.calib_step == 1)
    for (int i = 0; i < 32; ++i)
      if (s.coverage[k][i] > 0) {
        // Each sector reached gets a dot at its farthest push, so gaps show where the stick has
        // still to go.
        const float a = float(i) * 2 * kPi / 32, rad = s.coverage[k][i] * kFullDeflection;
        draw_image(ui, kDot, cx + std::cos(a) * rad, cy + std::sin(a) * rad, 0.4f, 0xFF60C0FFu);
      }
  float px = float(v[2 * k]) / 32768, py = float(v[2 * k + 1]) / 32768;
  if (s.calib_step == 1) {
    px = float(v[2 * k] - s.centre[2 * k]) / 32768;
    py = float(v[2 * k + 1] - s.centre[2 * k + 1]) / 32768;
  }
  uint32_t cross = 0xFF00E0B0u;
  if (s.calib_step == 2) {
    draw_image(ui, kDot, cx + px * kFullDeflection, cy + py * kFullDeflection, 0.7f, 0xE0909090u);
    const int ax = 2 * k, ay = 2 * k + 1;
    px = float(input_scale_calibrated_axis(rec.centre(ax), rec.minimum(ax), rec.maximum(ax), v[ax])) / 32767;
    py = float(input_scale_calibrated_axis(rec.centre(ay), rec.minimum(ay), rec.maximum(ay), v[ay])) / 32767;
    cross = 0xFFFFD040u;
  }
  const float x = cx + kFullDeflection * px, y = cy + kFullDeflection * py;
  for (int i = 0; i < 4; ++i) {
    const float a = kPi / 4 + kPi / 2 * float(i);
    draw_image(ui, kCrossPiece, x + 9 * std::cos(a), y + 9 * std::sin(a), 1, cross, a);
  }
  draw_image(ui, kDot, cx, cy, 0.8f, 0xFFFFFFFFu);
  // The trigger of the same side.
  pcconfig_draw_art_text(ui, l.art, k == 0 ? "LT" : "RT", cx - 92, 296, kTextLayer, 0xFFFFFFFFu, 0);
  pcconfig_draw_stretched_bar(ui, kPcconfigCalibrationGaugeFrame, cx - 70, 298, 140, kTextLayer, 0xFFFFFFFFu, 0);
  int32_t t = std::max(v[4 + k], 0);
  if (s.calib_step == 1) t = std::max(v[4 + k] - s.trigger_rest[k], 0);
  if (s.calib_step == 2) t = input_scale_calibrated_trigger(rec, k, v[4 + k]);
  // 16.5 is the bar's scale for a full pull, so a reading of 16384 gives about 8.25.
  const float fill = float(std::min(t, 32767)) * 16.5f / 32767;
  if (fill > 0) {
    SpriteDraw d;
    ui_sprite_draw(d, ui, kPcconfigCalibrationGaugeFill);
    if (d.sprite == kUiNoSprite) return;
    d.pos[0] = cx - 66, d.pos[1] = 302;
    d.scale[0] = fill;
    d.layer = kTextLayer;
    d.flags = 0;
    ui_submit_sprite(ui, d);
  }
}

}  // namespace

// Also pulls the choice back into range, so after a pad is unplugged it rests on the last one
// left.
std::string pcconfig_pad_item_text(FrontEnd& fe) {
  PcConfigScreen& s = frontend_pcconfig_screen_links(fe).screen;
  const std::vector<SDL_JoystickID> pads = platform_gamepad_ids();
  if (pads.empty()) return "NO PAD";
  s.pad_choice = std::clamp(s.pad_choice, 0, int32_t(pads.size()) - 1);
  return "PAD " + std::to_string(s.pad_choice + 1);
}

// Stops at both ends instead of wrapping. With one pad or none, 0 is the only choice.
bool pcconfig_choose_pad(FrontEnd& fe, int32_t step) {
  PcConfigScreen& s = frontend_pcconfig_screen_links(fe).screen;
  const int32_t n = int32_t(platform_gamepad_ids().size());
  const int32_t choice = std::clamp(s.pad_choice + step, 0, n >= 2 ? n - 1 : 0);
  const bool changed = choice != s.pad_choice;
  s.pad_choice = choice;
  return changed;
}

void pcconfig_start_calibration(FrontEnd& fe, Ui& ui) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  PcConfigScreen& s = l.screen;
  const std::vector<SDL_JoystickID> pads = platform_gamepad_ids();
  if (pads.empty()) {
    ui_play_sound(ui, 0, kPcconfigCalibrationCueMove);
    return;
  }
  clear_measurement(s);
  s.pad_choice = std::clamp(s.pad_choice, 0, int32_t(pads.size()) - 1);
  // Kept as SDL's instance id, not as a place in the list, so pads coming and going don't change
  // which one is measured.
  s.calib_pad = pads[size_t(s.pad_choice)];
  ui.use_texture_set(kPadTextureSet, -1);
  const int index = platform_joystick_index_for_id(s.calib_pad);
  const char* name = index >= 0 ? SDL_GameControllerNameForIndex(index) : nullptr;
  // Must come before the glyph and width tests below, which read the art. The name loses what the
  // font can't show and is then cut from the end until it fits.
  pcconfig_load_art(l.art, ui);
  s.pad_name.clear();
  for (const char* c = name ? name : ""; *c; ++c) {
    const char up = char(std::toupper(static_cast<unsigned char>(*c)));
    if (pcconfig_art_has_glyph(l.art, up)) s.pad_name.push_back(up);
  }
  while (!s.pad_name.empty() && pcconfig_art_text_width(l.art, s.pad_name) > 286) s.pad_name.pop_back();
  // Taken now so that a button still held from opening the page isn't seen as a new press by the
  // first step.
  s.last_a = pad_button(s.calib_pad, SDL_CONTROLLER_BUTTON_A);
  s.last_b = pad_button(s.calib_pad, SDL_CONTROLLER_BUTTON_B);
  s.last_y = pad_button(s.calib_pad, SDL_CONTROLLER_BUTTON_Y);
  s.calibrating = true;
  ui_play_sound(ui, 0, kPcconfigCalibrationCueAccept);
  pcconfig_idle_reset(ui);
}

// In SDL's axis order: left x and y, right x and y, left and right trigger. On false, out is left
// untouched.
bool pcconfig_read_pad_axes(int32_t pad, int32_t out[6]) {
  SDL_GameController* gc = SDL_GameControllerFromInstanceID(pad);
  if (!gc || !SDL_GameControllerGetAttached(gc)) return false;
  for (int a = 0; a < 6; ++a) out[a] = SDL_GameControllerGetAxis(gc, static_cast<SDL_GameControllerAxis>(a));
  return true;
}

// Moves each measured edge 3 percent towards the centre, so a full reading comes just before the
// stick's end. With centre 200 and high 32200 the maximum is 200 + 32000 * 97 / 100 = 31240.
PadCalibration pcconfig_make_calibration(const PcConfigScreen& s) {
  PadCalibration r;
  for (int a = 0; a < 4; ++a) {
    const int64_t c = s.centre[a];
    r.values[3 * a] = s.centre[a];
    r.values[3 * a + 1] = static_cast<int32_t>(c - (c - s.low[a]) * 97 / 100);
    r.values[3 * a + 2] = static_cast<int32_t>(c + (s.high[a] - c) * 97 / 100);
  }
  for (int t = 0; t < 2; ++t) {
    const int64_t travel = int64_t(s.trigger_high[t]) - s.trigger_rest[t];
    const bool enough = travel > kMinTravel;
    // A trigger resting at 0 and pulled to 32000 starts at 960 and ends at 31040. One pulled 12287
    // or less counts as not measured and gets 0 and 32767.
    r.values[12 + t] = enough ? static_cast<int32_t>(s.trigger_rest[t] + travel * 3 / 100) : 0;
    r.values[14 + t] = enough ? static_cast<int32_t>(s.trigger_rest[t] + travel * 97 / 100) : 32767;
  }
  return r;
}

// The reading is recorded before the buttons are looked at, so the one taken as A goes down still
// counts. Going back is tested first, then Y, then A, and only one of them acts in a call.
void pcconfig_calibration_step(FrontEnd& fe, Ui& ui) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  PcConfigScreen& s = l.screen;
  int32_t v[6];
  // The pad was unplugged: there is nothing left to measure, so the page closes and stores
  // nothing.
  if (!pcconfig_read_pad_axes(s.calib_pad, v)) {
    s.calibrating = false;
    s.status.clear();
    ui_play_sound(ui, 0, kPcconfigCalibrationCueMove);
    return;
  }
  if (s.calib_step == 0) {
    // A ring of 16: the 17th reading replaces the first, so movement well before the press of A
    // drops out.
    std::copy(v, v + 6, s.samples[s.sample_count % 16]);
    ++s.sample_count;
  } else if (s.calib_step == 1) {
    take_edges(s, v);
  }
  const bool a_now = pad_button(s.calib_pad, SDL_CONTROLLER_BUTTON_A);
  const bool b_now = pad_button(s.calib_pad, SDL_CONTROLLER_BUTTON_B);
  const bool y_now = pad_button(s.calib_pad, SDL_CONTROLLER_BUTTON_Y);
  const bool a_edge = a_now && !s.last_a, b_edge = b_now && !s.last_b, y_edge = y_now && !s.last_y;
  // Saved before any of the returns below, so a held button gives one edge and not one per call.
  s.last_a = a_now, s.last_b = b_now, s.last_y = y_now;
  if (l.cancel(ui) || b_edge) {
    s.calibrating = false;
    ui_play_sound(ui, 0, kPcconfigCalibrationCueMove);
    pcconfig_idle_reset(ui);
    return;
  }
  if (y_edge || (ui.pad.pressed & kMenuPadY) != 0) {
    forget(l, ui);
    return;
  }
  if (!a_edge && !l.accept(ui, nullptr)) return;
  pcconfig_idle_reset(ui);
  switch (s.calib_step) {
    case 0:
      take_rest(s);
      s.calib_step = 1;
      break;
    case 1:
      // Stays in step 1 and keeps the limits reached so far, so the player only has to add what is
      // lacking.
      if (!travelled(s)) {
        s.calib_message = "Turn both sticks all the way round their edges first, then press A.";
        ui_play_sound(ui, 0, kPcconfigCalibrationCueMove);
        return;
      }
      store(l, s.calib_pad, pcconfig_make_calibration(s));
      s.calib_step = 2;
      break;
    // Measures again from rest. The stored record stays in place until a new one is stored or it
    // is forgotten.
    default:
      s.calib_step = 0;
      s.sample_count = 0;
      break;
  }
  s.calib_message.clear();
  ui_play_sound(ui, 0, kPcconfigCalibrationCueAccept);
}

// A message from forget or from the travel test stands in for the step's text until it is cleared.
std::string pcconfig_calibration_help(FrontEnd& fe) {
  const PcConfigScreen& s = frontend_pcconfig_screen_links(fe).screen;
  if (!s.calib_message.empty()) return s.calib_message;
  switch (s.calib_step) {
    case 0:
      return "Let go of both sticks and triggers, then press A. B goes back, Y or Delete puts this pad back as it "
             "came.";
    case 1:
      return "Turn both sticks slowly round their edges and pull both triggers all the way, then press A.";
    default:
      return "Kept for this pad. The dots show what the game reads now. A measures again, B goes back.";
  }
}

// Looks the record up on each draw, so step 2 shows the one just stored. If the pad can't be read,
// v stays zero and the sticks are drawn from zero readings.
void pcconfig_draw_calibration(FrontEnd& fe, Ui& ui) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  const PcConfigScreen& s = l.screen;
  centred_text(ui, l.art, s.pad_name, 430, 102);
  static const char* const kTitles[3] = {"LET GO", "TURN THE STICKS", "CALIBRATED"};
  centred_text(ui, l.art, kTitles[std::clamp(s.calib_step, 0, 2)], 430, 330);
  int32_t v[6] = {};
  pcconfig_read_pad_axes(s.calib_pad, v);
  std::optional<PadCalibration> rec;
  if (l.settings && l.settings->calibration) rec = input_find_pad_calibration(*l.settings->calibration, s.calib_pad);
  const PadCalibration record = rec ? *rec : neutral_record();
  for (int k = 0; k < 2; ++k) draw_stick(ui, l, record, v, k);
}

// Doesn't test whether the page is open, so the caller must. Repeats are refused, so holding
// Delete resets once.
bool pcconfig_reset_calibration_event(FrontEnd& fe, Ui& ui, const SDL_Event& e) {
  if (e.type != SDL_KEYDOWN || e.key.repeat || e.key.keysym.scancode != kPcconfigCalibrationDelete) return false;
  forget(frontend_pcconfig_screen_links(fe), ui);
  return true;
}
