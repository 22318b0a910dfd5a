/*
 * Turns a row of the bindings page into text, and a change on that row into an edited binds
 * profile. Row 0 picks the player, rows 1 to 28 are button actions, 29 to 34 analog inputs and 35
 * the defaults. An edit takes one path: a profile is copied by pcconfig_load_binds_for_edit, the
 * copy's bind lists are changed, its indexes are rebuilt and pcconfig_store_binds hands it back.
 * While the screen's listening flag is set, pcconfig_binds_event passes the next press to
 * pcconfig_bind_event, which binds it to the cursor's row. Progress is kept in PcConfigScreen, the
 * bindings in the framework's profiles.
 */
#include "src/settings/pcconfig_binds.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "framework/lumek/framework.h"
#include "src/input/seat_pads.h"
#include "src/settings/install_settings.h"
#include "src/settings/pc_art.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

// The profile restore_defaults copies, and the last resort when neither the player nor player 1
// has one to edit.
constexpr int32_t kDefaultProfile = 100;
constexpr int32_t kPcconfigBindsCueMove = 3, kPcconfigBindsCueAccept = 5;
// These are cursor positions. Action row r reads kRowActions[r - 1] and analog row r reads
// kAnalogRows[r - 29], so a new row means moving these bounds, the tables and kPcBindRows
// together.
constexpr int32_t kFirstActionRow = 1, kLastActionRow = 28, kFirstAnalogRow = 29, kLastAnalogRow = 34;
constexpr int32_t kDefaultRow = 35;
constexpr int32_t kEscape = 41, kDelete = 76;  // SDL scancodes
constexpr int32_t kPadY = 3;                   // SDL gamepad button

// Display order, not numeric order: row 1 is action 8 and row 5 is action 15. Each action from 0
// to 27 must stand here once, or it could not be rebound and pcconfig_bind_event would not name it
// as sharing an input.
const int32_t kRowActions[28] = {8, 9, 10, 11, 15, 14, 12, 13, 6,  7,  4,  5,  0,  1,
                                 2, 3, 16, 17, 18, 19, 24, 20, 21, 22, 23, 25, 26, 27};
// The console pad slot of actions 8..15, and each slot's picture.
const int32_t kActionSlot[8] = {0, 1, 2, 3, 7, 6, 4, 5};
// Indexed by slot, not by action: action 12 has slot 7 and so picture 3124.
const int32_t kSlotImage[8] = {3121, 3122, 3129, 3130, 3125, 3126, 3128, 3124};
// Indexed by position in the button setup's buttons array; the value stored there is the slot that
// function sits on.
const char* const kFunctionNames[8] = {"RIGHT ARM",  "LEFT ARM",  "RIGHT BACKPACK", "LEFT BACKPACK",
                                       "RIGHT STEP", "LEFT STEP", "JUMP",           "CAMOUFLAGE"};

// devices and names share an index, the row's choice: 0 and 1 are the two devices and names[2] is
// the text for no binding. A second device of -1 makes a two-choice row, whose empty names[1] is
// not shown.
struct AnalogRow {
  const char* label;
  // Selects the profile's 2D or 1D bind list. Action and device numbers count separately in each,
  // which is why MOVE STICK and LEFT TRIGGER can both be action 0.
  bool two_d;
  int32_t action;
  int32_t devices[2];
  const char* names[3];
  int32_t sprite;
  const char* help;
};
const AnalogRow kAnalogRows[6] = {
    {"MOVE STICK",
     true,
     0,
     {0, 1},
     {"LS", "RS", "NONE"},
     -1,
     "The pad stick that walks and runs. LS is the original's."},
    {"AIM STICK",
     true,
     1,
     {1, 0},
     {"RS", "LS", "NONE"},
     -1,
     "The pad stick that aims, and turns under STANDARD. RS is the original's."},
    {"MOUSE AIM", true, 2, {2, -1}, {"ON", "", "OFF"}, -1, "The mouse turns and tilts the upper body in a fight."},
    {"LEFT TRIGGER",
     false,
     0,
     {0, 1},
     {"LT", "RT", "NONE"},
     3125,
     "The pad trigger that pulls the left trigger, by how far."},
    {"RIGHT TRIGGER",
     false,
     1,
     {1, 0},
     {"RT", "LT", "NONE"},
     3126,
     "The pad trigger that pulls the right trigger, by how far."},
    {"WHEEL",
     false,
     2,
     {2, -1},
     {"VIEW", "", "OFF"},
     -1,
     "The mouse wheel brings the view nearer and takes it farther."},
};

// In the order of SDL's controller buttons. bind_name reads entries 0 to 19 and answers PAD for
// any other code.
const char* const kPadNames[21] = {"A",  "B",    "X",    "Y",     "BACK", "GUIDE", "START", "LS", "RS", "LB", "RB",
                                   "UP", "DOWN", "LEFT", "RIGHT", "MISC", "P1",    "P2",    "P3", "P4", "PAD"};
// SDL counts mouse buttons from 1, so button 1 is entry 0.
const char* const kMouseNames[5] = {"L CLICK", "M CLICK", "R CLICK", "MOUSE 4", "MOUSE 5"};

// Actions 8 to 15 are named after the function the player's button setup puts on their slot.
// Action 12 is slot 7, so if buttons[6] holds 7 the row reads JUMP; the first match wins, and a
// slot no function uses reads NOTHING. Without a world, a default PlayerButtons is searched
// instead.
const char* action_label(const World* w, int32_t action) {
  // The null entries are the actions answered by the code below before this table is read. A null
  // left for any other action would end up in a std::string.
  static const char* const kFixed[28] = {
      "VIEW NEARER",   "VIEW FARTHER", "LAST VIEW", "NEXT VIEW", "PAUSE",     "MENU BACK",       "DASH",
      "RECENTRE VIEW", nullptr,        nullptr,     nullptr,     nullptr,     nullptr,           nullptr,
      nullptr,         nullptr,        "FORWARD",   "BACK",      nullptr,     nullptr,           "AIM UP",
      "AIM DOWN",      nullptr,        nullptr,     "WALK",      "SKIP TEXT", "TURN STAND LEFT", "TURN STAND RIGHT"};
  // Under control 1, actions 18 and 19 turn instead of strafing, and 22 and 23 aim instead of
  // turning. The bindings themselves don't change, only the labels.
  const bool preferred = w && w->profile.button_config.control == 1;
  switch (action) {
    case 18:
      return preferred ? "TURN LEFT" : "STRAFE LEFT";
    case 19:
      return preferred ? "TURN RIGHT" : "STRAFE RIGHT";
    case 22:
      return preferred ? "AIM LEFT" : "TURN LEFT";
    case 23:
      return preferred ? "AIM RIGHT" : "TURN RIGHT";
    default:
      break;
  }
  if (action >= 8 && action <= 15) {
    const int32_t slot = kActionSlot[action - 8];
    const PlayerButtons defaults;
    const int32_t* entries = w ? w->profile.button_config.buttons : defaults.buttons;
    for (int32_t f = 0; f < 8; ++f)
      if (entries[f] == slot) return kFunctionNames[f];
    return "NOTHING";
  }
  return action >= 0 && action < 28 ? kFixed[action] : "";
}

// Sorts binds into the page's two columns. A code that doesn't decode counts as not pad, so it
// shows as ? among the keys and goes when the keys are cleared.
bool decodes_as_pad(int32_t code) {
  DecodedBind d;
  return input_decode_bind(code, d) && d.kind == kPcBindPad;
}

std::string bind_name(const PcArt& art, int32_t code) {
  DecodedBind d;
  if (!input_decode_bind(code, d)) return "?";
  switch (d.kind) {
    case kPcBindKey:
      return pcconfig_key_name(art, d.code);
    case kPcBindMouse:
      return d.code >= 1 && d.code <= 5 ? kMouseNames[d.code - 1] : "MOUSE";
    case kPcBindPad:
      return d.code >= 0 && d.code <= 19 ? kPadNames[d.code] : "PAD";
    default:
      return "?";
  }
}

// Words for punctuation the font has no glyph for, by ASCII code. Anything not listed, such as a
// comma, becomes KEY.
const char* char_name(unsigned char c) {
  switch (c) {
    case 33:
      return "EXCLAIM";
    case 34:
      return "QUOTE";
    case 35:
      return "HASH";
    case 36:
      return "DOLLAR";
    case 37:
      return "PERCENT";
    case 38:
      return "AND";
    case 39:
      return "APOSTROPHE";
    case 40:
      return "L PAREN";
    case 41:
      return "R PAREN";
    case 42:
      return "STAR";
    case 59:
      return "SEMICOLON";
    case 60:
      return "LESS";
    case 61:
      return "EQUALS";
    case 62:
      return "GREATER";
    case 63:
      return "QUESTION";
    case 64:
      return "AT";
    case 91:
      return "L BRACKET";
    case 92:
      return "BACKSLASH";
    case 93:
      return "R BRACKET";
    case 94:
      return "CARET";
    case 95:
      return "UNDERSCORE";
    case 96:
      return "GRAVE";
    case 123:
      return "L BRACE";
    case 124:
      return "BAR";
    case 125:
      return "R BRACE";
    case 126:
      return "TILDE";
    default:
      return "KEY";
  }
}

// Null unless the framework is there and has a context, so callers need only one test before they
// touch profiles.
lumek::Framework* framework_of(const PcConfigScreenLinks& l) {
  lumek::Framework* f = l.settings ? l.settings->framework : nullptr;
  return f && f->has_context() ? f : nullptr;
}

// Works the choice out from the profile by looking for a bind that joins the row's action to one
// of its devices. The first device wins when both are bound. For LEFT TRIGGER, axis 0 gives 0
// (LT), axis 1 gives 1 (RT), and no profile or no match gives 2 (NONE).
int32_t analog_choice(const lumek::BindsProfile* p, int32_t r) {
  if (!p) return 2;
  const AnalogRow& a = kAnalogRows[r];
  auto uses = [&](int32_t device) {
    if (a.two_d)
      return std::any_of(p->analog_2d_binds.begin(), p->analog_2d_binds.end(),
                         [&](const lumek::Axis2DBind& b) { return b.action == a.action && b.device_stick == device; });
    return std::any_of(p->analog_1d_binds.begin(), p->analog_1d_binds.end(),
                       [&](const lumek::Axis1DBind& b) { return b.action == a.action && b.device_axis == device; });
  };
  if (a.devices[0] != -1 && uses(a.devices[0])) return 0;
  if (a.devices[1] == -1) return 2;
  return uses(a.devices[1]) ? 1 : 2;
}

// Removes every bind of the row's action before adding the chosen device, so at most one is left.
// Choice 2 adds nothing. The caller still has to store the profile.
void set_analog(lumek::BindsProfile& p, int32_t r, int32_t choice) {
  const AnalogRow& a = kAnalogRows[r];
  if (a.two_d)
    std::erase_if(p.analog_2d_binds, [&](const lumek::Axis2DBind& b) { return b.action == a.action; });
  else
    std::erase_if(p.analog_1d_binds, [&](const lumek::Axis1DBind& b) { return b.action == a.action; });
  // The range test must come first: choice 2 would read past the two devices.
  if (choice <= 1 && a.devices[choice] != -1) {
    if (a.two_d)
      p.analog_2d_binds.push_back({a.devices[choice], a.action, 1.0f, 1.0f, 0.0f});
    else
      p.analog_1d_binds.push_back({a.devices[choice], a.action, 1.0f, 0.0f});
  }
  // Each edit of the bind lists on this page is followed by this call before the profile is
  // stored.
  p.rebuild_indexes();
}

// Moves one place with wrap-around, however large the step. False means a step of 0 or no profile
// to edit.
bool cycle_analog(FrontEnd& fe, int32_t r, int32_t step) {
  lumek::BindsProfile p;
  if (step == 0 || !pcconfig_load_binds_for_edit(fe, p)) return false;
  const bool two_choices = kAnalogRows[r].devices[1] == -1;
  // A two-choice row leaves out choice 1, so place counts positions in this list and not choices.
  const int32_t list[3] = {0, two_choices ? 2 : 1, 2};
  const int32_t n = two_choices ? 2 : 3;
  const int32_t current = analog_choice(&p, r);
  int32_t place = 0;
  for (int32_t i = 0; i < n; ++i)
    if (list[i] == current) place = i;
  // Adding n keeps a step back from going negative. WHEEL at VIEW is place 0 of 2, and one step
  // left gives (0 - 1 + 2) % 2 = 1, which is choice 2, OFF.
  place = (place + (step > 0 ? 1 : -1) + n) % n;
  set_analog(p, r, list[place]);
  pcconfig_store_binds(fe, p);
  return true;
}

// The player's profile is loaded only for its id and name. The defaults are copied and stored
// under that id, so profile 100 itself stays as it is.
void restore_defaults(FrontEnd& fe, PcConfigScreen& s) {
  lumek::Framework* f = framework_of(frontend_pcconfig_screen_links(fe));
  lumek::BindsProfile edit;
  if (!f || !f->find_binds_profile(kDefaultProfile) || !pcconfig_load_binds_for_edit(fe, edit)) return;
  lumek::BindsProfile copy = *f->find_binds_profile(kDefaultProfile);
  copy.id = edit.id;
  copy.name = edit.name;
  copy.rebuild_indexes();
  pcconfig_store_binds(fe, copy);
  s.status = "Every binding is back as it was.";
}

bool action_row(int32_t row) { return row >= kFirstActionRow && row <= kLastActionRow; }

}  // namespace

// Upper-cases SDL's name, shortens it, then spells out each character the font can't draw. A
// scancode SDL has no name for gives an empty string.
std::string pcconfig_key_name(const PcArt& art, int32_t scancode) {
  std::string name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The space is part of the match, so LEFT SHIFT becomes L SHIFT while the arrow key LEFT keeps
  // its name.
  if (name.size() > 4 && name.compare(0, 5, "LEFT ") == 0) name.replace(0, 5, "L ");
  if (name.size() > 5 && name.compare(0, 6, "RIGHT ") == 0) name.replace(0, 6, "R ");
  static const std::pair<const char*, const char*> kShort[] = {
      {"PAGEDOWN", "PG DOWN"}, {"RETURN", "ENTER"}, {"ESCAPE", "ESC"}, {"PAGEUP", "PG UP"}, {"BACKSPACE", "BKSP"}};
  for (const auto& [whole, shortened] : kShort)
    if (name == whole) name = shortened;
  std::string out;
  for (char c : name) {
    if (c == ' ' || pcconfig_art_has_glyph(art, c)) {
      out.push_back(c);
      continue;
    }
    // A word gets a space before it only if none is there, and trailing spaces are trimmed after
    // the loop. A lone [ without a glyph thus ends as exactly L BRACKET.
    if (!out.empty() && out.back() != ' ') out.push_back(' ');
    out += char_name(static_cast<unsigned char>(c));
    out.push_back(' ');
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The pointer is into the framework's own profiles. Callers here fetch it again after a store
// instead of keeping it.
const lumek::BindsProfile* pcconfig_shown_binds(FrontEnd& fe) {
  const PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  lumek::Framework* f = framework_of(l);
  if (!f) return nullptr;
  if (const lumek::BindsProfile* own = f->find_binds_profile(l.screen.bind_player + 1)) return own;
  return f->find_binds_profile(1);
}

// The copy takes the player's id even when it came from player 1 or the defaults. The first change
// made for player 3 is therefore stored as profile 3, and from then on that player no longer
// follows player 1.
bool pcconfig_load_binds_for_edit(FrontEnd& fe, lumek::BindsProfile& out) {
  const PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  lumek::Framework* f = framework_of(l);
  if (!f) return false;
  const int32_t id = l.screen.bind_player + 1;
  const lumek::BindsProfile* from = f->find_binds_profile(id);
  if (!from) from = f->find_binds_profile(1);
  if (!from) from = f->find_binds_profile(kDefaultProfile);
  if (!from) return false;
  out = *from;
  out.id = id;
  out.name = "Player " + std::to_string(id);
  out.rebuild_indexes();
  return true;
}

void pcconfig_store_binds(FrontEnd& fe, const lumek::BindsProfile& profile) {
  if (lumek::Framework* f = framework_of(frontend_pcconfig_screen_links(fe))) f->store_binds_profile(profile);
}

// The item is reset first, so a reused one keeps nothing of an earlier row, and a row out of range
// leaves it at that.
void pcconfig_fill_binds_item(FrontEnd& fe, int32_t row, PcConfigItem& it) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  pcconfig_reset_item(it);
  if (row < 0 || row >= kPcBindRows) return;
  const lumek::BindsProfile* shown = pcconfig_shown_binds(fe);
  if (row == 0) {
    const int32_t n = l.screen.bind_player + 1;
    it.label = "PLAYER";
    it.value = std::to_string(n);
    lumek::Framework* f = framework_of(l);
    if (n == 1)
      it.help = "Player 1's bindings: alone, and P1 in VS. Each VS player has their own.";
    else if (f && f->find_binds_profile(n))
      it.help = "Player " + std::to_string(n) + "'s own bindings, for VS.";
    else
      it.help = "Player " + std::to_string(n) + " plays with player 1's bindings until one is changed here.";
    return;
  }
  if (action_row(row)) {
    const int32_t action = kRowActions[row - 1];
    it.label = action_label(l.game.world, action);
    // Only these eight actions have a picture, found through the slot: action 15 is slot 5,
    // picture 3126.
    if (action >= 8 && action <= 15) it.sprite = kSlotImage[kActionSlot[action - 8]];
    it.adjustable = false;
    it.help =
        "Accept, then press the key, mouse button or pad button for it. Delete clears the keys, Shift+Delete or Y "
        "the pad buttons.";
    // Without a profile the label and help still show, with both columns empty.
    if (!shown) return;
    for (const lumek::ButtonBind& b : shown->button_binds) {
      if (b.action != action) continue;
      // Pad buttons go in the second column, keys and mouse buttons in the first. Several in one
      // column are joined, as in W/UP.
      std::string& column = decodes_as_pad(b.device_button) ? it.value2 : it.value;
      if (!column.empty()) column += "/";
      column += bind_name(l.art, b.device_button);
    }
    return;
  }
  if (row <= kLastAnalogRow) {
    const AnalogRow& a = kAnalogRows[row - kFirstAnalogRow];
    it.label = a.label;
    it.sprite = a.sprite;
    it.help = a.help;
    // A null profile is fine here: analog_choice answers 2, which reads NONE or OFF.
    it.value = a.names[analog_choice(shown, row - kFirstAnalogRow)];
    return;
  }
  it.label = "DEFAULT";
  it.help = "Put this player's bindings back as they were.";
  it.adjustable = false;
  return;
}

PcConfigItem pcconfig_build_binds_item(FrontEnd& fe, int32_t row) {
  PcConfigItem it;
  pcconfig_fill_binds_item(fe, row, it);
  return it;
}

bool pcconfig_change_binds_item(FrontEnd& fe, int32_t row, int32_t step) {
  PcConfigScreen& s = frontend_pcconfig_screen_links(fe).screen;
  if (row == 0) {
    const int32_t before = s.bind_player;
    // The second remainder brings a negative result back into 0 to 3: from 0 with step -1, -1 % 4
    // is -1, plus 4 is 3, so player 1 steps back to player 4.
    s.bind_player = ((s.bind_player + step) % 4 + 4) % 4;
    return s.bind_player != before;
  }
  if (row >= kFirstAnalogRow && row <= kLastAnalogRow) return cycle_analog(fe, row - kFirstAnalogRow, step);
  return false;
}

// An action row only arms the listener; the binding is made later, when pcconfig_binds_event sees
// a press. Row 0 and the analog rows do nothing on accept.
void pcconfig_accept_binds_item(FrontEnd& fe, int32_t row) {
  PcConfigScreen& s = frontend_pcconfig_screen_links(fe).screen;
  if (action_row(row)) {
    s.listening = true;
    s.listen_ticks = kPcListenTicks;
    s.status = "Press a key, mouse button or pad button. Escape stops.";
  } else if (row == kDefaultRow) {
    restore_defaults(fe, s);
  }
}

// Replaces one column of the action and leaves the other. With W and pad A bound, pad true and
// code -1 removes A and keeps W. Other actions on the same code keep it.
void pcconfig_rebind_action(FrontEnd& fe, int32_t action, bool pad, int32_t code) {
  lumek::BindsProfile p;
  if (!pcconfig_load_binds_for_edit(fe, p)) return;
  std::erase_if(p.button_binds, [&](const lumek::ButtonBind& b) {
    return b.action == action && decodes_as_pad(b.device_button) == pad;
  });
  if (code >= 0) p.button_binds.push_back({code, action});
  p.rebuild_indexes();
  pcconfig_store_binds(fe, p);
}

// analog_row counts from 0, not from the page's row 29. Choice 2 means no device.
void pcconfig_clear_analog_bind(FrontEnd& fe, int32_t analog_row) {
  lumek::BindsProfile p;
  if (analog_row < 0 || analog_row > 5 || !pcconfig_load_binds_for_edit(fe, p)) return;
  set_analog(p, analog_row, 2);
  pcconfig_store_binds(fe, p);
}

// Listening ends whatever the outcome, so after a refused input the row must be accepted again.
// Other actions already on the same input are named in the status, not unbound.
void pcconfig_bind_event(FrontEnd& fe, Ui& ui, int32_t kind, int32_t code) {
  PcConfigScreenLinks l = frontend_pcconfig_screen_links(fe);
  PcConfigScreen& s = l.screen;
  s.listening = false;
  int32_t found = -1;
  // Runs input_decode_bind backwards: tries each profile code until one decodes to this kind and
  // number. If none does, found stays -1 and the input is refused.
  for (int32_t c = 0; c < lumek::kDeviceButtonCount && found < 0; ++c) {
    DecodedBind d;
    if (input_decode_bind(c, d) && d.kind == kind && d.code == code) found = c;
  }
  if (found < 0 || !action_row(s.cursor)) {
    s.status = "That can't be bound.";
    ui_play_sound(ui, 0, kPcconfigBindsCueMove);
    return;
  }
  const int32_t action = kRowActions[s.cursor - 1];
  pcconfig_rebind_action(fe, action, kind == kPcBindPad, found);
  std::string also;
  // Looked up after the store, so the search sees the profile with the new binding in it.
  if (const lumek::BindsProfile* shown = pcconfig_shown_binds(fe)) {
    for (int32_t other : kRowActions) {
      if (other == action) continue;
      for (const lumek::ButtonBind& b : shown->button_binds) {
        if (b.action != other || b.device_button != found) continue;
        if (!also.empty()) also += ", ";
        also += action_label(l.game.world, other);
        // One match is enough; a second bind of the same input must not name the action twice.
        break;
      }
    }
  }
  s.status = also.empty() ? "Bound." : "Bound. It also does: " + also + ".";
  s.cooldown = kPcBindCooldown;
  ui_play_sound(ui, 0, kPcconfigBindsCueAccept);
}

// While listening, this takes key, mouse button and pad button presses and the wheel. Otherwise it
// takes only the clearing keys, with the cursor among the items.
bool pcconfig_binds_event(FrontEnd& fe, Ui& ui, const SDL_Event& e) {
  PcConfigScreen& s = frontend_pcconfig_screen_links(fe).screen;
  if (s.page != kPcPageBindings) return false;
  if (s.listening) {
    switch (e.type) {
      case SDL_KEYDOWN:
        // Repeats are used up but not bound, or a key still held from starting the listener would
        // become the binding.
        if (e.key.repeat) return true;
        // Tested before binding, so Escape can't be bound from this page.
        if (e.key.keysym.scancode == kEscape) {
          s.listening = false;
          s.status.clear();
          s.cooldown = kPcBindCooldown;
          ui_play_sound(ui, 0, kPcconfigBindsCueMove);
          return true;
        }
        pcconfig_bind_event(fe, ui, kPcBindKey, e.key.keysym.scancode);
        return true;
      case SDL_MOUSEBUTTONDOWN:
        pcconfig_bind_event(fe, ui, kPcBindMouse, e.button.button);
        return true;
      case SDL_CONTROLLERBUTTONDOWN:
        pcconfig_bind_event(fe, ui, kPcBindPad, e.cbutton.button);
        return true;
      // Used up without being bound, so turning the wheel doesn't end the listening.
      case SDL_MOUSEWHEEL:
        return true;
      default:
        return false;
    }
  }
  if (!s.focus_items) return false;
  const bool del = e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == kDelete;
  const bool pad_y = e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button == kPadY;
  if (action_row(s.cursor) && (del || pad_y)) {
    // pad_y is tested first because SDL_Event is a union: the key's modifiers mean something only
    // for a key event.
    const bool pad = pad_y || (e.key.keysym.mod & KMOD_SHIFT) != 0;  // Shift+Delete: the pad buttons
    pcconfig_rebind_action(fe, kRowActions[s.cursor - 1], pad, -1);
    s.status = pad ? "The pad buttons are cleared." : "The keys are cleared.";
    ui_play_sound(ui, 0, kPcconfigBindsCueMove);
    return true;
  }
  // Analog rows answer to Delete alone. The pad's Y is reported as not used there.
  if (del && s.cursor >= kFirstAnalogRow && s.cursor <= kLastAnalogRow) {
    pcconfig_clear_analog_bind(fe, s.cursor - kFirstAnalogRow);
    ui_play_sound(ui, 0, kPcconfigBindsCueMove);
    return true;
  }
  return false;
}
