// Virtual pads on SDL2's virtual joysticks and scripted input pushed as SDL
// events. SDL2's automatic mapping of a gamepad-typed virtual joystick puts
// the buttons in SDL_GameControllerButton order and the axes in
// SDL_GameControllerAxis order, which is what the control table below names.
#include "src/input/virtual_pads.h"

#include <SDL.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gamepads.h"
#include "src/input/virtual_pads_internal.h"

namespace {

constexpr int kMaxVirtualPads = 4;
constexpr int kVirtualPadAxes = 6;
constexpr int kVirtualPadButtons = 26;
constexpr int kTriggerLeftAxis = 4, kTriggerRightAxis = 5;
// Leaves one byte of the event's array for the terminating zero.
constexpr size_t kTextEventBytes = sizeof(SDL_TextInputEvent::text) - 1;

// Process-wide: the pads live for the run, and SDL2's integer mouse motion
// needs the fractions of scripted moves carried between pushes.
struct ScriptedRun {
  // The index is the pad number used in scripted entries, so an unplugged pad leaves a null
  // instead of being erased, which would renumber the later pads.
  std::vector<SDL_Joystick*> pads;  // attach order; null once unplugged
  float carry_dx = 0, carry_dy = 0;
};

ScriptedRun& run() {
  static ScriptedRun r;
  return r;
}

// ---- Entry parsing (sscanf's rules, with overflow and non-finite refused) ----

struct Cursor {
  std::string_view s;
  size_t at = 0;
  bool bad = false;  // a number overflowed or was not finite: ignore the entry
  void skip_space() {
    while (at < s.size() && (s[at] == ' ' || (s[at] >= '\t' && s[at] <= '\r'))) ++at;
  }
  bool literal(char c) {
    if (at < s.size() && s[at] == c) return ++at, true;
    return false;
  }
  // Reads one decimal number at the cursor and moves past it. False without bad set means no
  // digits were found; an out-of-range value also sets bad, which rejects the whole entry in
  // parse_entry.
  bool integer(int32_t& out) {
    skip_space();
    // strtoll needs a terminating zero, which a string_view does not promise, so a bounded copy is
    // parsed.
    std::string piece(s.substr(at, 32));
    const char* begin = piece.c_str();
    char* end = nullptr;
    // strtoll sets errno only on failure, so an old ERANGE must be cleared first.
    errno = 0;
    long long v = std::strtoll(begin, &end, 10);
    if (end == begin) return false;
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) bad = true;
    at += static_cast<size_t>(end - begin);
    out = static_cast<int32_t>(v);
    return !bad;
  }
  bool real(float& out) {
    skip_space();
    std::string piece(s.substr(at, 64));
    const char* begin = piece.c_str();
    char* end = nullptr;
    float v = std::strtof(begin, &end);
    if (end == begin) return false;
    // Catches overflow, which strtof returns as infinity, as well as the words "inf" and "nan",
    // which it accepts.
    if (!std::isfinite(v)) bad = true;
    at += static_cast<size_t>(end - begin);
    out = v;
    return !bad;
  }
  // sscanf's %N[^stop]: one to `limit` bytes up to `stop`.
  bool until(char stop, size_t limit, std::string& out) {
    size_t end = at;
    while (end < s.size() && s[end] != stop && end - at < limit) ++end;
    if (end == at) return false;
    out.assign(s.substr(at, end - at));
    at = end;
    return true;
  }
};

// Reads "I(:I)*" then "(:F)*" by the pattern's letters: i integer, f float,
// k key name (31 bytes), n control name (15 bytes up to ':'), t text.
ScriptedEntry parse_entry(std::string_view text, const char* pattern) {
  // Fields counts the letters read in full, and reading stops at the first that fails: "12:x"
  // against "iff" gives 1. Callers compare the count with what they need, so values past it stay
  // at their defaults.
  ScriptedEntry e;
  Cursor c{text};
  int ni = 0, nf = 0;
  for (const char* p = pattern; *p; ++p) {
    if (p != pattern && !c.literal(':')) break;
    bool ok = false;
    switch (*p) {
      case 'i':
        ok = ni < 4 && c.integer(e.ints[ni++]);
        break;
      case 'f':
        ok = nf < 3 && c.real(e.floats[nf++]);
        break;
      case 'k':
        ok = c.until(',', 31, e.text);
        break;
      case 'n':
        ok = c.until(':', 15, e.text);
        break;
      case 't':
        // Takes the rest of the entry, colons included. Commas cannot occur here, because
        // input_parse_scripted has already split the list at them.
        e.text.assign(text.substr(c.at));
        ok = true;
        break;
    }
    if (!ok) break;
    ++e.fields;
  }
  // -1 fails each caller's check on fields, so an entry with an overflowing number is dropped
  // whole, even if its earlier fields were good.
  if (c.bad) e.fields = -1;
  return e;
}

const char* pattern_of(ScriptedFormat f) {
  switch (f) {
    case ScriptedFormat::kMouseMove:
      return "iff";
    case ScriptedFormat::kMouseWheel:
      return "if";
    case ScriptedFormat::kMouseClick:
      return "ii";
    case ScriptedFormat::kKeyPress:
      return "ik";
    case ScriptedFormat::kText:
      return "it";
    case ScriptedFormat::kPadUnplug:
      return "ii";
    case ScriptedFormat::kPadSpin:
      return "iiifff";
    case ScriptedFormat::kPadPress:
      return "iini";
  }
  return "";
}

// Reads and parses the variable again on each call; an unset variable gives an empty list, so the
// callers' loops do nothing.
std::vector<ScriptedEntry> entries_of(const char* variable, ScriptedFormat format) {
  const char* value = SDL_getenv(variable);
  if (!value) return {};
  return input_parse_scripted(format, value);
}

// ---- Pads ----------------------------------------------------------------------

int16_t axis_level(float unit) {
  // Maps -1..1 to -32767..32767 and clamps beyond that, so 1.5 gives 32767. The negated test below
  // also catches NaN, which must not reach the integer cast.
  float v = unit * 32767.0f;
  if (!(v > -32768.0f)) return -32768;
  if (v > 32767.0f) return 32767;
  return static_cast<int16_t>(v);
}

// Null covers both a number out of range and a pad already unplugged; callers must check for it.
SDL_Joystick* pad_at(int32_t index) {
  std::vector<SDL_Joystick*>& pads = run().pads;
  if (index < 0 || static_cast<size_t>(index) >= pads.size()) return nullptr;
  return pads[static_cast<size_t>(index)];
}

// SDL2 detaches by device index; the instance id finds it.
void detach_by_id(SDL_JoystickID id) {
  // Device indices shift as devices come and go, so the index is looked up just before use. The
  // virtual check keeps a real joystick from being detached.
  const int index = platform_joystick_index_for_id(id);
  if (index >= 0 && SDL_JoystickIsVirtual(index)) SDL_JoystickDetachVirtual(index);
}

void unplug(int32_t index) {
  SDL_Joystick* joy = pad_at(index);
  if (!joy) return;
  // The id must be read while the joystick is open, since closing it ends the use of the pointer.
  SDL_JoystickID id = SDL_JoystickInstanceID(joy);
  SDL_JoystickClose(joy);
  // With the slot null, a second unplug or a later press on this pad does nothing.
  run().pads[static_cast<size_t>(index)] = nullptr;
  detach_by_id(id);
  std::printf("virtual pad %d: pulled out\n", index);
  std::fflush(stdout);
}

// Number is an axis or a button index depending on axis; press and release are the raw levels
// written for each state.
struct PadControl {
  const char* name;
  bool axis;
  int number;
  int16_t press, release;
};

// SDL's vertical axes grow downwards, so "ly+" (up) writes -32768. Sticks rest at 0, but triggers
// rest at -32768, the low end of their axis.
constexpr PadControl kControls[] = {
    {"a", false, 0, 1, 0},          {"b", false, 1, 1, 0},       {"x", false, 2, 1, 0},
    {"y", false, 3, 1, 0},          {"start", false, 6, 1, 0},   {"back", false, 4, 1, 0},
    {"up", false, 11, 1, 0},        {"down", false, 12, 1, 0},   {"left", false, 13, 1, 0},
    {"right", false, 14, 1, 0},     {"lb", false, 9, 1, 0},      {"rb", false, 10, 1, 0},
    {"ls", false, 7, 1, 0},         {"rs", false, 8, 1, 0},      {"lt", true, 4, 32767, -32768},
    {"rt", true, 5, 32767, -32768}, {"lx+", true, 0, 32767, 0},  {"lx-", true, 0, -32768, 0},
    {"ly+", true, 1, -32768, 0},    {"ly-", true, 1, 32767, 0},  {"rx+", true, 2, 32767, 0},
    {"rx-", true, 2, -32768, 0},    {"ry+", true, 3, -32768, 0}, {"ry-", true, 3, 32767, 0},
};

const PadControl* find_control(const std::string& name) {
  for (const PadControl& c : kControls)
    if (name == c.name) return &c;
  return nullptr;
}

// Both directions of a stick axis share one number, so releasing "lx-" centres the axis even if
// "lx+" is still held.
void set_control(SDL_Joystick* joy, const PadControl& c, bool press) {
  int16_t level = press ? c.press : c.release;
  if (c.axis)
    SDL_JoystickSetVirtualAxis(joy, c.number, level);
  else
    SDL_JoystickSetVirtualButton(joy, c.number, static_cast<Uint8>(level));
}

// ---- Each variable -------------------------------------------------------------

void push(SDL_Event& e) { SDL_PushEvent(&e); }

// SDL2's motion is in whole counts: the fraction rides on to the next move.
int32_t whole_counts(float& carry, float delta) {
  // Three moves of 0.6 give 0, 1 and 0 counts: the carry goes 0.6, then 1.2 less 1, then about
  // 0.8. Truncation works toward zero, so negative moves behave the same way.
  carry += delta;
  if (!(std::fabs(carry) < 1e9f)) {  // an absurd total is dropped rather than overflowing
    carry = 0;
    return 0;
  }
  float whole = std::trunc(carry);
  carry -= whole;
  return static_cast<int32_t>(whole);
}

void inject_mouse(int32_t frame) {
  for (const ScriptedEntry& e : entries_of("KESTRELGRIND_MOUSE_MOVE", ScriptedFormat::kMouseMove)) {
    // The frame must match exactly, and an entry with a missing or refused number is skipped.
    if (e.fields != 3 || e.ints[0] != frame) continue;
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = SDL_MOUSEMOTION;
    ev.motion.xrel = whole_counts(run().carry_dx, e.floats[0]);
    ev.motion.yrel = whole_counts(run().carry_dy, e.floats[1]);
    push(ev);
  }
  for (const ScriptedEntry& e : entries_of("KESTRELGRIND_MOUSE_WHEEL", ScriptedFormat::kMouseWheel)) {
    // The size limit keeps the cast to Sint32 below in range.
    if (e.fields != 2 || e.ints[0] != frame || !(std::fabs(e.floats[0]) < 1e9f)) continue;
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = SDL_MOUSEWHEEL;
    // The whole part goes in y and the full value in preciseY, so 0.5 gives y 0 and preciseY 0.5.
    ev.wheel.y = static_cast<Sint32>(e.floats[0]);
    ev.wheel.preciseY = e.floats[0];
    ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(ev);
  }
  for (const ScriptedEntry& e : entries_of("KESTRELGRIND_MOUSE_CLICK", ScriptedFormat::kMouseClick)) {
    if (e.fields != 2 || e.ints[0] != frame) continue;
    // Down and up are pushed in the same frame. The press is still seen, because
    // input_accumulate_event gathers presses from events and not only from the held state.
    for (bool down : {true, false}) {
      SDL_Event ev;
      SDL_zero(ev);
      ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      ev.button.button = static_cast<Uint8>(e.ints[1]);
      ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
      push(ev);
    }
  }
}

void inject_keys(int32_t frame) {
  for (const ScriptedEntry& e : entries_of("KESTRELGRIND_KEY_PRESS", ScriptedFormat::kKeyPress)) {
    if (e.fields != 2 || e.ints[0] != frame) continue;
    SDL_Scancode sc = SDL_GetScancodeFromName(e.text.c_str());
    for (bool down : {true, false}) {
      SDL_Event ev;
      SDL_zero(ev);
      ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      ev.key.keysym.scancode = sc;
      push(ev);
    }
  }
  for (const ScriptedEntry& e : entries_of("KESTRELGRIND_TEXT", ScriptedFormat::kText)) {
    if (e.fields != 2 || e.ints[0] != frame) continue;
    // The event holds the bytes itself; a long text goes as several events.
    for (const std::string& piece : input_split_utf8(e.text, kTextEventBytes)) {
      SDL_Event ev;
      SDL_zero(ev);
      ev.type = SDL_TEXTINPUT;
      SDL_strlcpy(ev.text.text, piece.c_str(), sizeof ev.text.text);
      push(ev);
    }
  }
}

// Drives both sticks and both triggers of one pad through a test run: centred before start, two
// circles over length frames, a held diagonal for half as long, then centred again. Radius
// defaults to 1 and the centre to 0, 0.
void spin_pad(int32_t frame, const ScriptedEntry& e) {
  const int32_t start = e.ints[0], length = e.fields >= 3 ? e.ints[2] : 1;
  const float radius = e.fields >= 4 ? e.floats[0] : 1.0f;
  const float cx = e.fields >= 5 ? e.floats[1] : 0.0f, cy = e.fields >= 6 ? e.floats[2] : 0.0f;
  SDL_Joystick* joy = pad_at(e.ints[1]);
  if (!joy || length <= 0) return;
  // Widened to 64 bits so that a far negative start cannot overflow the subtraction.
  const int64_t t = static_cast<int64_t>(frame) - start;
  float x = cx, y = cy, g = -1.0f;
  if (t >= 0 && t < length) {
    // 12.566371 is two full turns. With length 60, t = 15 gives half a turn, so x is cx - radius
    // and y is about cy.
    float a = static_cast<float>(t) * 12.566371f / static_cast<float>(length);
    x = cx + std::cos(a) * radius;
    y = cy + std::sin(a) * radius;
    // Maps radius 0..1 to the trigger axis's -1..1: radius 1 pulls fully, 0.5 gives the middle.
    g = 2 * radius - 1;
  } else if (t >= length && t < static_cast<int64_t>(length) + length / 2) {
    // Up and to the right at 45 degrees, since negative y is up; 0.7071 keeps the distance from
    // the centre at radius. For length 60 this lasts from t = 60 to 89.
    x = cx + 0.7071f * radius;
    y = cy - 0.7071f * radius;
    g = 2 * radius - 1;
  }
  SDL_JoystickSetVirtualAxis(joy, 0, axis_level(x));
  SDL_JoystickSetVirtualAxis(joy, 2, axis_level(x));
  SDL_JoystickSetVirtualAxis(joy, 1, axis_level(y));
  SDL_JoystickSetVirtualAxis(joy, 3, axis_level(y));
  SDL_JoystickSetVirtualAxis(joy, kTriggerLeftAxis, axis_level(g));
  SDL_JoystickSetVirtualAxis(joy, kTriggerRightAxis, axis_level(g));
}

void inject_pads(int32_t frame) {
  for (const ScriptedEntry& e : entries_of("KESTRELGRIND_PAD_UNPLUG", ScriptedFormat::kPadUnplug))
    if (e.fields == 2 && e.ints[0] == frame) unplug(e.ints[1]);

  // Only the first entry is used. It writes all six axes on each frame, also outside its run, and
  // goes before the presses so that a press on the same axis wins on its own frame.
  std::vector<ScriptedEntry> spin = entries_of("KESTRELGRIND_PAD_SPIN", ScriptedFormat::kPadSpin);
  if (!spin.empty() && spin[0].fields >= 3) spin_pad(frame, spin[0]);

  if (run().pads.empty()) return;
  for (const ScriptedEntry& e : entries_of("KESTRELGRIND_PAD_PRESS", ScriptedFormat::kPadPress)) {
    if (e.fields < 3) continue;
    // "120:0:a:5" presses on frame 120 and releases on frame 125; without the last number the
    // release comes on frame 121. The 64-bit sum cannot overflow.
    const int64_t hold = e.fields >= 4 ? e.ints[2] : 1;
    const bool press = e.ints[0] == frame, release = static_cast<int64_t>(e.ints[0]) + hold == frame;
    if (!press && !release) continue;
    const PadControl* control = find_control(e.text);
    SDL_Joystick* joy = pad_at(e.ints[1]);
    if (!control || !joy) continue;
    set_control(joy, *control, press);
  }
}

}  // namespace

std::vector<ScriptedEntry> input_parse_scripted(ScriptedFormat format, std::string_view list) {
  std::vector<ScriptedEntry> out;
  const char* pattern = pattern_of(format);
  size_t at = 0;
  // The <= lets an empty piece at the end count as an entry: "5:1,,7:2" gives three, the middle
  // one with no fields. After the last piece at is size + 1, which ends the loop.
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string_view::npos) comma = list.size();
    out.push_back(parse_entry(list.substr(at, comma - at), pattern));
    at = comma + 1;
  }
  return out;
}

std::vector<std::string> input_split_utf8(std::string_view text, size_t limit) {
  std::vector<std::string> out;
  if (limit == 0) return out;
  size_t at = 0;
  while (at < text.size()) {
    // With limit 31 and a two-byte character starting at byte 30, cut moves back from 31 to 30,
    // and the character opens the next piece.
    size_t end = std::min(text.size(), at + limit);
    // Back off continuation bytes so a sequence is never cut, unless a
    // malformed run of them fills the whole piece.
    size_t cut = end;
    if (end < text.size())
      while (cut > at && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // Each round must take at least one byte, or the loop would never end.
    if (cut == at) cut = end;
    out.emplace_back(text.substr(at, cut - at));
    at = cut;
  }
  return out;
}

void input_close_virtual_pads() {
  ScriptedRun& r = run();
  for (size_t i = 0; i < r.pads.size(); ++i)
    if (r.pads[i]) {
      // Same order as in unplug: read the id, close, then detach.
      SDL_JoystickID id = SDL_JoystickInstanceID(r.pads[i]);
      SDL_JoystickClose(r.pads[i]);
      detach_by_id(id);
    }
  // Also drops the carried mouse fractions, so a later run starts from zero.
  r = ScriptedRun{};
}

void input_attach_virtual_pads() {
  const char* value = SDL_getenv("KESTRELGRIND_PADS");
  if (!value) return;
  // Text that is not a number reads as 0 and attaches nothing; more than kMaxVirtualPads is cut to
  // that number.
  long n = std::strtol(value, nullptr, 10);
  if (n <= 0) return;
  for (int k = 0; k < std::min<long>(n, kMaxVirtualPads); ++k) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    // SDL refuses a description whose version does not match.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = kVirtualPadAxes;
    desc.nbuttons = kVirtualPadButtons;
    desc.name = "Virtual pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* joy = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!joy) {
      // Attached but not opened: detach it, so that no pad remains that the list does not hold.
      if (index >= 0) SDL_JoystickDetachVirtual(index);
      std::fprintf(stderr, "virtual pad: %s\n", SDL_GetError());
      continue;
    }
    run().pads.push_back(joy);
    // A virtual axis starts at 0, which for a trigger is half pulled, so both are set to their
    // rest level.
    SDL_JoystickSetVirtualAxis(joy, kTriggerLeftAxis, -32768);
    SDL_JoystickSetVirtualAxis(joy, kTriggerRightAxis, -32768);
    std::printf("virtual pad %d: joystick %u\n", k, static_cast<unsigned>(SDL_JoystickInstanceID(joy)));
  }
  std::fflush(stdout);
}

// Call once for each frame number, in step with the run: entries match by equality, so a skipped
// frame loses its entries and a repeated one pushes them again.
void input_inject_scripted(int32_t frame) {
  inject_mouse(frame);
  inject_keys(frame);
  inject_pads(frame);
}
